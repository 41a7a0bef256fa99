// Silicon Labs C8051F flash over the two-wire C2 interface, in circuit at the
// cable (row 0) or in one of twelve socket packages: erase, blank check,
// write, verify, lock, read and the identification. The configuration clocks
// C2CK and C2D; the module builds every C2 frame from one-byte strobes and
// reads what the programmer collected in 64-byte replies. Flash moves in
// 128-byte blocks through the flash programming register FPDAT (Block Read,
// Block Write, Device Erase), every flash command answered with 0x0D.
//
// Each status wait polls the C2 address register a bounded number of times: a
// target that never gets ready fails the operation with everything off.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "catalogue/device_keys.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "shell/pictures.h"

namespace {

// --- Chip table ----------------------------------------------------------------

struct C2Row {
  char name[32];
  const char* configuration;
  int32_t vccPin;
  int32_t gndPin;
  int32_t lastAddress;  // the flash lock byte; from len= at selection
  uint64_t contactMask;
  int32_t packageCode;  // 0 in circuit; 32 or 48 an LQFP picture; else a chip of that many pins
};

constexpr uint64_t Pins(std::initializer_list<int> pins) {
  uint64_t mask = 0;
  for (int p : pins) mask |= uint64_t{1} << (p - 1);
  return mask;
}

constexpr C2Row Row(const char* name, const char* configuration, int32_t vcc, int32_t gnd, uint64_t mask,
                    int32_t package) {
  C2Row row{{}, configuration, vcc, gnd, 0, mask, package};
  CopyName(row.name, name);
  return row;
}

// The cable's VDD line (its pin 4) feeds a board that has no supply of its own.
constexpr int32_t kCableVddPin = 21;

constexpr C2Row kC8051C2Rows[] = {
    Row("C8051Fxxx", "C8051c2isp.bit", kCableVddPin, 0, 0, 0),
    Row("C8051F320_pin32", "C8051c2Pin32.bit", 14, 11, Pins({11, 14, 17, 18}), 32),
    Row("C8051F320_pin28", "C8051c2Pin28.bit", 16, 13, Pins({13, 16, 19, 20}), 28),
    Row("C8051F41x_pin28", "C8051f41x28pin.bit", 16, 13, Pins({9, 11, 15, 16}), 28),
    Row("C8051F41x_pin32", "C8051f41x32pin.bit", 15, 14, Pins({10, 14, 15, 35}), 32),
    Row("C8051F52x10pin", "C8051f52x10pin.bit", 19, 18, Pins({16, 18, 19, 25}), 10),
    Row("C8051F53xDip20", "C8051f53xDip20.bit", 16, 15, Pins({13, 15, 16, 27}), 20),
    Row("C8051F920_24pin", "C8051f920_24pin.bit", 14, 13, Pins({13, 14, 17, 18}), 24),
    Row("C8051F920_32pin", "C8051f920_32pin.bit", 11, 10, Pins({10, 11, 14, 15}), 32),
    Row("C8051F340_48PIN", "C8051f340pin48.bit", 21, 20, Pins({10, 11, 20, 21}), 48),
    Row("C8051F360_48pin", "C8051f360pin48.bit", 12, 9, Pins({9, 12, 15, 16}), 48),
    Row("C8051F361_32pin", "C8051f361pin32.bit", 12, 11, Pins({11, 12, 13, 14}), 32),
    Row("C8051F350_32pin", "C8051f350pin32.bit", 29, 30, Pins({19, 20, 29, 30}), 32),
};
constexpr size_t kC8051C2RowCount = std::size(kC8051C2Rows);
C2Row C8051C2_Table[kC8051C2RowCount];

struct C8051C2State : FrameState {
  C2Row* row = nullptr;
  uint32_t blockLength = 128;
  uint8_t fpdat = 0;  // FPDAT's C2 address on the chip the device check found
};
C8051C2State C8051C2_State;

constexpr uint32_t kBlock = 128;
constexpr uint32_t kReplyBytes = 64;
// Several of the parts take 3.6 V at most: a line without vcc= gets 3.3 V.
constexpr int32_t kDefaultVccMv = 3300;

// The lock byte ends a 128-byte block (it is the last byte of a flash page on
// every part), and a lock byte below 127 would put its block before address 0.
constexpr DeviceKey kC8051C2Keys[] = {
    {"len=", KeyKind::kSize, 0, static_cast<int32_t>(kBlock) - 1, 0xFFFF, true},
    {"vcc=", KeyKind::kVoltage, kDefaultVccMv, 1800, 5500, false},
};

const char* const kCableLegend[] = {"1----C2CK (RST)", "9----C2D", "2----GND", "4----VDD (3V)", "end"};

// Item 1 of the box, every block, is the default: a sampled compare only when
// the operator asks for it.
const char* const kC8051C2List[] = {"$Fonc:",   "21 Стир.",      "22 Пров.",          "23 Зпс. ",
                                    "24 Сверка", "26 Защ.",       "$DisTool:",         "25,30,29,31,",
                                    "$Radio1:01,Реж. Сверки", "Скоростной", "Медленный", "$end"};
constexpr int32_t kSampledItem = 0;
constexpr uint32_t kBlankStride = 16;  // blocks per sample of the fast blank check
constexpr uint32_t kVerifyStride = 8;

constexpr const char* kNotFound = "Не найдено устр-во!*接好芯片!";
constexpr const char* kCommandRefused = "Error 01";
constexpr const char* kAddressRefused = "Error 02";
constexpr const char* kEraseRefused = "Ошибка стир-я";
constexpr const char* kWriteFailed = "Ошибка записи!*出错！";
constexpr const char* kLockFailed = "Ошибка защиты!*加密失败!";
constexpr const char* kStillBusy = "ИМС занята: время ожидания истекло!*芯片忙: 等待超时!";
constexpr const char* kBlankSampled = "Сверка выборочная: 128 байт из каждых 2048!*抽样校验: 每2048字节校验128字节!";
constexpr const char* kVerifySampled = "Сверка выборочная: 128 байт из каждых 1024!*抽样校验: 每1024字节校验128字节!";

// --- C2 strobes and frames -------------------------------------------------------

constexpr uint8_t kBit0 = 0x60;         // one C2CK strobe, C2D 0
constexpr uint8_t kBit1 = 0x61;         // C2D 1; START, STOP and read strobes
constexpr uint8_t kResetBegin = 0x62;
constexpr uint8_t kReadEnd = 0x63;      // ends a read frame and the reset
constexpr uint8_t kIdPrefix = 0x64;
constexpr uint8_t kWaitField = 0x67;
constexpr uint8_t kStoreByte = 0x02;    // the 8 bits just read join the reply
constexpr uint8_t kPause = 0x19;
constexpr uint8_t kResetPulse = 0x1D;
constexpr uint8_t kLongWait = 0x1B;

// C2 registers and flash commands of the programming note.
constexpr uint8_t kDeviceIdRegister = 0x00;
constexpr uint8_t kRevisionRegister = 0x01;
constexpr uint8_t kFpctl = 0x02;
constexpr uint8_t kFpdatCommon = 0xB4;
constexpr uint8_t kFpdatUsbWide = 0xAD;  // the C8051F34x
constexpr uint8_t kDeviceIdF34x = 0x0F;
constexpr uint8_t kDeviceErase = 0x03;
constexpr uint8_t kBlockRead = 0x06;
constexpr uint8_t kBlockWrite = 0x07;
constexpr uint8_t kCommandOk = 0x0D;
constexpr uint8_t kEraseArm[] = {0xDE, 0xAD, 0xA5};
constexpr uint8_t kOutReady = 0x01;
constexpr uint8_t kInBusy = 0x02;
constexpr uint8_t kNoTarget = 0xFF;  // C2D floats high
// Each poll is one USB exchange: well over a second before a target is given up.
constexpr int kMostPolls = 1000;

uint8_t LocalReply[kReplyBytes];

void SendBits(int n, uint32_t value) {
  for (int i = 0; i < n; ++i) PutCmd1(((value >> i) & 1) != 0 ? kBit1 : kBit0);
}

void Strobes(int n, uint8_t strobe) {
  for (int i = 0; i < n; ++i) PutCmd1(strobe);
}

void C2Reset() {
  PutCmd1(kReadEnd);
  PutCmd1(kResetBegin);
  PutCmd1(kResetPulse);
  PutCmd1(kReadEnd);
}

void AddressWrite(uint8_t address) {
  PutCmd1(kBit1);
  PutCmd1(kBit1);
  PutCmd1(kBit1);
  SendBits(8, address);
  PutCmd1(kBit1);
}

uint8_t AddressRead() {
  PutCmd1(kBit1);
  PutCmd1(kBit0);
  PutCmd1(kBit1);
  PutCmd1(kBit1);
  Strobes(8, kBit1);
  PutCmd1(kReadEnd);
  PutCmd1(kStoreByte);
  return ReadReply64(LocalReply);
}

void DataWrite(uint8_t d) {
  PutCmd1(kBit1);
  PutCmd1(kBit1);
  PutCmd1(kBit0);
  PutCmd1(kBit0);
  PutCmd1(kBit0);
  SendBits(8, d);
  PutCmd1(kBit1);
  PutCmd1(kWaitField);
}

void QueueDataRead() {
  PutCmd1(kBit1);
  Strobes(4, kBit0);
  PutCmd1(kBit1);
  PutCmd1(kWaitField);
  Strobes(8, kBit1);
  PutCmd1(kReadEnd);
  PutCmd1(kStoreByte);
}

uint8_t DataRead() {
  QueueDataRead();
  return ReadReply64(LocalReply);
}

// --- Status waits ----------------------------------------------------------------

// Polls until the status bit reads `wanted`. A target that never does fails
// the operation: logged, ErrorFlag 1, supplies off.
bool WaitStatus(uint8_t bit, bool wanted) {
  for (int k = 0; k < kMostPolls; ++k)
    if (((AddressRead() & bit) != 0) == wanted) return true;
  LogLine(kStillBusy);
  PowerDown();
  ErrorFlag = 1;
  return false;
}
bool WaitNotBusy() { return WaitStatus(kInBusy, false); }
bool WaitReady() { return WaitStatus(kOutReady, true); }

bool CommandWrite(uint8_t command) {
  DataWrite(command);
  return WaitNotBusy();
}

enum class Flash { kDone, kRefused, kDead };

// The answer of a flash command: 0x0D when taken. `refusal` is logged when not
// (nullptr: the caller says nothing, as the lock's read-back).
Flash Accepted(const char* refusal) {
  if (!WaitReady()) return Flash::kDead;
  if (DataRead() == kCommandOk) return Flash::kDone;
  if (refusal != nullptr) {
    LogLine(refusal);
    ErrorFlag = 1;
  }
  return Flash::kRefused;
}

// Block Read or Block Write up to the data: the command, then address and
// length, each answered.
Flash BlockCommand(const C8051C2State& s, uint8_t command, uint32_t address, bool quiet = false) {
  AddressWrite(s.fpdat);
  if (!CommandWrite(command)) return Flash::kDead;
  Flash f = Accepted(quiet ? nullptr : kCommandRefused);
  if (f != Flash::kDone) return f;
  for (uint8_t b : {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                    static_cast<uint8_t>(s.blockLength)})
    if (!CommandWrite(b)) return Flash::kDead;
  return Accepted(quiet ? nullptr : kAddressRefused);
}

// One block into `to`, 64 data frames to a reply.
Flash BlockRead(const C8051C2State& s, uint32_t address, uint8_t* to, bool quiet = false) {
  const Flash f = BlockCommand(s, kBlockRead, address, quiet);
  if (f != Flash::kDone) return f;
  for (uint32_t g = 0; g < s.blockLength; g += kReplyBytes) {
    for (uint32_t i = 0; i < kReplyBytes; ++i) QueueDataRead();
    ReadReply64(to + g);
  }
  return Flash::kDone;
}

// One block from the buffer at `address`, the whole block queued before the
// next status poll sends it; the flash write ends with its answer.
Flash BlockWrite(const C8051C2State& s, uint32_t address) {
  const Flash f = BlockCommand(s, kBlockWrite, address);
  if (f != Flash::kDone) return f;
  for (uint32_t i = 0; i < s.blockLength; ++i) {
    DataWrite(s.buffer[address + i]);
    PutCmd1(kPause);
  }
  return Accepted(kWriteFailed);
}

// --- Program mode ----------------------------------------------------------------

uint8_t FpdatOf(uint8_t deviceId) { return deviceId == kDeviceIdF34x ? kFpdatUsbWide : kFpdatCommon; }

// Supply on and checked, then DEVICEID: a target that does not answer ends the
// operation with the supplies off. The answer picks FPDAT's address.
bool CheckDevice(C8051C2State& s) {
  SetVccPin(s.row->vccPin);
  if (!CheckPower()) {
    PowerDown();
    return false;
  }
  C2Reset();
  AddressWrite(kDeviceIdRegister);
  const uint8_t id = DataRead();
  if (id == kNoTarget) {
    LogLine(kNotFound);
    ErrorFlag = 1;
    PowerDown();
    return false;
  }
  s.fpdat = FpdatOf(id);
  return true;
}

// FPCTL unlocked by 0x02 then 0x01 after a reset, then the note's 20 ms.
void EnterProgramming() {
  C2Reset();
  AddressWrite(kFpctl);
  DataWrite(0x02);
  DataWrite(0x01);
  PutCmd1(kLongWait);
  PutCmd1(kLongWait);
}

bool Begin(C8051C2State& s) {
  if (!CheckDevice(s)) return false;
  SetVccPin(s.row->vccPin);
  EnterProgramming();
  return true;
}

// --- Selection -------------------------------------------------------------------

bool Routes(int (*at)(int), int pin) {
  for (int i = 0; i < 64 && at(i) != 0; ++i)
    if (at(i) == pin) return true;
  return false;
}

bool C8051C2_Choose(C8051C2State& s) {
  // Row 0 is the cable, not a placeholder.
  C2Row* row = SelectRow<C2Row>(s, C8051C2_Table, kC8051C2Rows, nullptr, RowRule{.firstRow = 0});
  if (row == nullptr) return false;
  const int32_t len = s.Key("len=");
  if (len % static_cast<int32_t>(kBlock) != static_cast<int32_t>(kBlock) - 1)
    return Refuse(s, KeyRefusal("len=", len, "не конец блока 128 байт", "不是128字节块的末尾"));
  // A supply the programmer cannot switch onto the row's pins would leave the
  // chip unpowered.
  const std::string model = std::to_string(Model());
  if (!Routes(VccPinAt, row->vccPin)) {
    const std::string what = "VCC " + std::to_string(row->vccPin);
    return Refuse(s, Refusal(what + " (модель " + model + ")", what + " (型号 " + model + ")"));
  }
  if (row->gndPin != 0 && !Routes(GndPinAt, row->gndPin)) {
    const std::string what = "GND " + std::to_string(row->gndPin);
    return Refuse(s, Refusal(what + " (модель " + model + ")", what + " (型号 " + model + ")"));
  }
  row->lastAddress = len;
  s.row = row;
  s.blockLength = kBlock;
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

void C8051C2_Init(C8051C2State& s) {
  LoadFpgaBitstream(s.row->configuration);
  switch (s.row->packageCode) {
    case 0:
      ShowIspPicture(kCableLegend);
      break;
    case 32:
      ShowPlacePicture("LQFP32.bmp");
      break;
    case 48:
      ShowPlacePicture("LQFP48.bmp");
      break;
    default:
      ShowChipPins(s.row->packageCode);
  }
  GndPin = s.row->gndPin;
  SocketVccPin = s.row->vccPin;
  SocketVppPin = 0;
  SetGndPin(s.row->gndPin);
  SetVccLevel(s.Key("vcc="));
  SetVppLevel(0);
}

ChipDescription C8051C2_Chip(const C8051C2State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = s.row->lastAddress;
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  return chip;
}

// --- Operations ------------------------------------------------------------------

void C8051C2_Erase(C8051C2State& s) {
  if (!Begin(s)) return;
  AddressWrite(s.fpdat);
  if (!CommandWrite(kDeviceErase)) return;
  Flash f = Accepted(kEraseRefused);
  for (uint8_t b : kEraseArm)
    if (f == Flash::kDone && !CommandWrite(b)) return;
  // The erase's own answer, when the flash is done.
  if (f == Flash::kDone) f = Accepted(kEraseRefused);
  if (f == Flash::kDead) return;
  ShowProgress(-1);
  PowerDown();
}

enum class Pass { kRead, kBlankCheck, kVerify };

// Blocks from 0 up to the lock byte's; the fast compares sample one block in
// 16 (blank check) or 8 (verify). Verify leaves out the lock byte, which write
// and lock set in the buffer.
void Blocks(C8051C2State& s, Pass pass) {
  if (!Begin(s)) return;
  const bool sampled = pass != Pass::kRead && s.arg[128] == kSampledItem;
  const uint32_t stride = kBlock * (!sampled ? 1 : pass == Pass::kBlankCheck ? kBlankStride : kVerifyStride);
  const auto last = static_cast<uint32_t>(s.row->lastAddress);
  uint8_t block[kBlock];
  for (uint32_t a = 0; a < last; a += stride) {
    ShowProgress(static_cast<int32_t>(a));
    const Flash f = BlockRead(s, a, block);
    if (f == Flash::kDead) return;
    // The part refuses to read a block its flash lock covers; the lock byte
    // lies in a locked page itself and cannot be read then.
    if (f == Flash::kRefused) {
      PowerDown();
      return FailWith(kMaybeLocked);
    }
    if (pass == Pass::kRead) {
      std::memcpy(s.buffer + a, block, kBlock);
      continue;
    }
    for (uint32_t i = 0; i < kBlock; ++i) {
      if (pass == Pass::kVerify && a + i == last) continue;
      const uint8_t expected = pass == Pass::kBlankCheck ? 0xFF : s.buffer[a + i];
      if (block[i] != expected) {
        FailAt(a + i, block[i]);
        return;
      }
    }
  }
  ShowProgress(-1);
  PowerDown();
  // A sampled pass vouches only for the blocks it read.
  if (sampled) LogLine(pass == Pass::kBlankCheck ? kBlankSampled : kVerifySampled);
}

void C8051C2_BlankCheck(C8051C2State& s) { Blocks(s, Pass::kBlankCheck); }
void C8051C2_Verify(C8051C2State& s) { Blocks(s, Pass::kVerify); }
void C8051C2_Read(C8051C2State& s) { Blocks(s, Pass::kRead); }

// Every block, the lock byte left erased; a refused block is reported at its
// address and the others are still written. The blocks are read back.
void C8051C2_Write(C8051C2State& s) {
  if (!Begin(s)) return;
  const auto last = static_cast<uint32_t>(s.row->lastAddress);
  s.buffer[last] = 0xFF;
  bool refused = false;
  for (uint32_t a = 0; a < last; a += kBlock) {
    ShowProgress(static_cast<int32_t>(a));
    const Flash f = BlockWrite(s, a);
    if (f == Flash::kDead) return;
    if (f == Flash::kRefused && !refused) {
      refused = true;
      ErrorAddress = static_cast<int32_t>(a);
      ErrorKind = kFailureAtAddress;
    }
  }
  ShowProgress(-1);
  PowerDown();
  if (ErrorFlag == 0) C8051C2_Verify(s);
}

// 0x00 into the lock byte by the block that ends with it; then that block read
// back: a part that still serves it must show the lock byte written.
void C8051C2_Lock(C8051C2State& s) {
  if (!Begin(s)) return;
  const auto last = static_cast<uint32_t>(s.row->lastAddress);
  const uint32_t first = last - (kBlock - 1);
  s.buffer[last] = 0x00;
  Flash f = BlockWrite(s, first);
  if (f == Flash::kDead) return;
  if (f == Flash::kRefused) {
    ErrorAddress = static_cast<int32_t>(last);
    ErrorKind = kFailureAtAddress;
    PowerDown();
    return;
  }
  uint8_t block[kBlock];
  f = BlockRead(s, first, block, true);
  if (f == Flash::kDead) return;
  PowerDown();
  if (f == Flash::kDone && block[kBlock - 1] != 0x00) {
    FailWith(kLockFailed);
    ErrorAddress = static_cast<int32_t>(last);
    ErrorKind = kFailureAtAddress;
    ErrorValue = block[kBlock - 1];
  }
}

// DEVICEID and REVID, logged; no answer is a failure.
void C8051C2_ReadId(C8051C2State& s) {
  LeavePinTestMode();
  PutCmd1(kIdPrefix);
  PutCmd1(kResetBegin);
  SetVccPin(s.row->vccPin);
  if (!CheckPower()) {
    PowerDown();
    return;
  }
  C2Reset();
  PutCmd1(kPause);
  AddressWrite(kDeviceIdRegister);
  PutCmd1(kPause);
  QueueDataRead();
  AddressWrite(kRevisionRegister);
  QueueDataRead();
  FlushCommands();
  ReadReply64(ReplyBuffer);
  const uint8_t id = ReplyBuffer[0];
  const uint8_t revision = ReplyBuffer[1];
  PowerDown();
  char text[32];
  std::snprintf(text, sizeof text, "ID:%02x, Revision:%02x", id, revision);
  LogLine(text);
  if (id == kNoTarget) FailWith(kNotFound);
}

constexpr FamilyOp<C8051C2State> kC8051C2Ops[] = {
    {kOpErase, C8051C2_Erase},   {kOpBlankCheck, C8051C2_BlankCheck}, {kOpWrite, C8051C2_Write},
    {kOpVerify, C8051C2_Verify}, {kOpProtect, C8051C2_Lock},          {kOpRead, C8051C2_Read},
    {kOpReadId, C8051C2_ReadId},
};
constexpr Family<C8051C2State> kC8051C2Family{
    .keys = kC8051C2Keys,
    .choose = C8051C2_Choose,
    .setUp = C8051C2_Init,
    .chip = C8051C2_Chip,
    .lists = {.fixedList = kC8051C2List},
    .ops = kC8051C2Ops,
};

}  // namespace

const FamilyFacts C8051C2_Facts{0, static_cast<int32_t>(kC8051C2RowCount - 1), kC8051C2Keys};

int32_t C8051C2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(C8051C2_State, kC8051C2Family, op, buffer, arg, directives);
}
