// Samsung S3 flash microcontrollers through their serial tool-programming
// interface: a clock and one data line both ways, clocked bit by bit on FPGA
// control lines 1 (data) and 2 (clock), with 12 V on the chip's VPP (TEST) pin
// and control lines 3 to 5 as the mode lines of the entry. The chip sits on the
// in-circuit cable (row 0) or in the socket, directly or in an adapter, one
// configuration per pin count. Code size from len=; the three protections of
// the grid are bits 0 to 2 of Options [0], each set in a power cycle of its
// own. The chip gives no status: erase and write read the whole array back,
// protect the no-read protection (a chip that reads 0x00 everywhere may be
// protected: read and verify say so). Family key SAMSUNG3X.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "catalogue/device_keys.h"
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/avr/avr_texts.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/shared_routines.h"
#include "shell/pictures.h"

namespace {

struct S3Row {
  char name[20];
  const char* bitstream;
  int vpp;  // the chip's TEST pin
  int vcc;
  int gnd;
  uint64_t contacts;  // 0: no contact check
};

constexpr S3Row kS3Rows[] = {
    {"Samsung3xxxx(ISP)", "Samsung3isp.bit", 22, 21, 0, 0},
    {"20PIN", "Samsung3f20pin.bit", 14, 30, 11, 0x3FFFFC00},   // 11 to 30
    {"16PIN", "Samsung3f20pin.bit", 14, 30, 11, 0x3FC3FC00},   // 11 to 18, 23 to 30
    {"8PIN", "Samsung3f20pin.bit", 14, 30, 11, 0x3C003C00},    // 11 to 14, 27 to 30
    {"QFP44", "Samsung3f44pin.bit", 13, 9, 10, 0x9780},        // 8, 9, 10, 11, 13, 16
    {"*8PIN", "Samsung3f8pin.bit", 20, 24, 17, 0xE90000},      // 17, 20, 22, 23, 24
    {"*14PIN", "Samsung3f14pin.bit", 17, 27, 14, 0x7092000},   // 14, 17, 20, 25, 26, 27
    {"*16PIN", "Samsung3f16pin.bit", 16, 28, 13, 0xE048000},   // 16, 19, 26, 27, 28
    {"*18PIN", "Samsung3f18pin.bit", 15, 29, 12, 0x1C024800},  // 12, 15, 18, 27, 28, 29
    {"*20PIN", "Samsung3f20pin.bit", 14, 30, 11, 0x3FFFFC00},  // 11 to 30
    {"*24PIN", "Samsung3f24pin.bit", 12, 32, 9, 0xE0004900},   // 9, 12, 15, 30, 31, 32
    {"*28PIN", "Samsung3f28pin.bit", 10, 34, 7, 0x380001240},  // 7, 10, 13, 32, 33, 34
    {"*30PIN", "Samsung3f30pin.bit", 9, 35, 6, 0x700000920},   // 6, 9, 12, 33, 34, 35
    {"*32PIN", "Samsung3f32pin.bit", 8, 36, 5, 0xE00000490},   // 5, 8, 11, 34, 35, 36
    {"*42PIN", "Samsung3f42pin.bit", 14, 10, 11, 0x12780},     // 8, 9, 10, 11, 14, 17
    {"*44PIN", "Samsung3f44pin.bit", 13, 9, 10, 0x93C0},       // 7, 8, 9, 10, 13, 16
};
constexpr size_t kS3RowCount = std::size(kS3Rows);
S3Row SAMSUNG3X_Table[kS3RowCount];

constexpr int32_t kSocket16Row = 2;  // a 16-pin chip in the 20-pin row's wiring
constexpr int32_t kSocket8Row = 3;

struct S3State : FrameState {
  const S3Row* row = nullptr;
  uint32_t size = 0;     // bytes of code
  int32_t readMv = 0;    // VCC of blank check, verify and read
};
S3State SAMSUNG3X_State;

constexpr int32_t kProgramMv = 5000;
constexpr int32_t kPictureOfQfp44 = 44;

constexpr DeviceKey kS3Keys[] = {
    {"len=", KeyKind::kSize, 0, 1, 0x10000, true},  // the commands start at address 0 and count 16 bits
    {"vcc=", KeyKind::kVoltage, kProgramMv, 2000, 5500, false},
    {"vpp=", KeyKind::kVoltage, 12000, 11000, 13000, false},
    {"pkg=", KeyKind::kVariant, 0, 0, 48, false},  // the picture; 0: the cable's
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

const char* const kS3List[] = {"$Fonc:",    "21 Стир.",   "22 Пров.", "23 Зпс. ",
                               "24 Сверка", "26 Защита ", "$DisTool:", "25,28,29,30,31,",
                               "$end"};

// Bits 0, 1 and 2 of Options [0].
const char* const kS3Sets[] = {"0: (只有一种类型)",
                               "n=No read(禁止读),v=1,l=1,a=0,b=0",
                               "n=Protect(写保护),v=1,l=1,a=0,b=1",
                               "n=LCD lock(LCD保护),v=1,l=1,a=0,b=2",
                               "$end"};

const char* const kCableLegend[] = {"1----SCK", "9----SDT", "7----VCC", "8----VPP", "2----GND",
                                    "5----RESET(可选)", "end"};

// --- The serial link -----------------------------------------------------------

constexpr uint8_t kDataLine = 1;  // set drives the data line low; cleared it is released
constexpr uint8_t kClockLine = 2;
constexpr uint8_t kModeLine3 = 3;
constexpr uint8_t kModeLine4 = 4;
constexpr uint8_t kModeLine5 = 5;

constexpr uint8_t kCapture = 0x01;     // the byte the chip drove in the last eight clocks
constexpr uint8_t kBitPause = 0x19;
constexpr uint8_t kLongWait = 0x1B;
constexpr uint8_t kModePause = 0x1D;

constexpr uint8_t kRead = 0x61;   // then the address 00 00; bytes stream from 0
constexpr uint8_t kWrite = 0x60;  // the same for programming
constexpr uint8_t kErase[] = {0xE0, 0x15, 0x55, 0xAA};
constexpr uint8_t kProtectHead = 0xE0;
constexpr uint8_t kProtectCode = 0x0E;
constexpr uint8_t kNoRead = 0x3F;  // less the protection's bit: 0x3E write protect, 0x3D LCD lock
constexpr int kProtections = 3;
constexpr const char* kNoProtectionChosen = "Биты защиты не выбраны!*未选择加密位!";
constexpr const char* kProtectionUnseen =
    "Защиту не проверить: ИМС уже читается как защищённая!*无法确认加密: 芯片读出已如加密!";

constexpr uint32_t kReadBlock = 64;  // bytes to a reply
constexpr uint32_t kWriteFlushEvery = 16;

constexpr int32_t kSupplyWait = 5;
constexpr int32_t kModeLowWait = 6;
constexpr int32_t kEntryWait = 1;
constexpr int32_t kWriteStartWait = 2;
constexpr int32_t kByteProgramPauses = 4;
constexpr int32_t kEraseWait = 100;  // ten long waits: a slow chip's erase outlasts six
constexpr int32_t kProtectWait = 10;

void Clock() {
  ClearControlLine(kClockLine);
  SetControlLine(kClockLine);
}

// Most significant bit first.
void SendByte(uint8_t b) {
  for (int bit = 7; bit >= 0; --bit) {
    if (((b >> bit) & 1) != 0) {
      ClearControlLine(kDataLine);
    } else {
      SetControlLine(kDataLine);
    }
    Clock();
  }
}

void SendCommand(uint8_t b) {
  SendByte(b);
  Clock();
  PutCmd1(kBitPause);
}

// VCC and the mode lines, then 12 V on TEST. The supply is checked before the
// high voltage goes on; a weak one switches everything off (ErrorFlag 1).
bool Enter(const S3State& s) {
  LeavePinTestMode();
  SetControlLine(kClockLine);
  SetControlLine(kModeLine5);
  SetControlLine(kModeLine3);
  SetControlLine(kDataLine);
  ClearControlLine(kModeLine4);
  SetVccPin(0);
  WaitSteps(kSupplyWait);
  QueueVccPin(s.row->vcc);
  WaitSteps(kSupplyWait);
  ClearControlLine(kModeLine3);
  ClearControlLine(kModeLine5);
  WaitSteps(kModeLowWait);
  SetControlLine(kModeLine5);
  SetControlLine(kModeLine3);
  if (CheckPower() == 0) {
    PowerDown();
    return false;
  }
  QueueVppPin(s.row->vpp);
  PutCmd1(kLongWait);
  SetControlLine(kModeLine4);
  ClearControlLine(kDataLine);
  ClearControlLine(kClockLine);
  SetControlLine(kDataLine);
  SetControlLine(kClockLine);
  PutCmd1(kModePause);
  ClearControlLine(kClockLine);
  ClearControlLine(kDataLine);
  SetControlLine(kClockLine);
  SetControlLine(kDataLine);
  WaitSteps(kEntryWait);
  return true;
}

void Leave() {
  PutCmd1(kModePause);
  ClearControlLine(kDataLine);
  ClearControlLine(kClockLine);
  SetControlLine(kDataLine);
  SetControlLine(kClockLine);
  PutCmd1(kModePause);
}

// kScan reads without copying or comparing: for what protect checks.
enum class Pass { kRead, kBlankCheck, kVerify, kScan };

// The no-read protection makes every read answer 0x00; the chip gives no other
// sign of it.
bool AllZero(const uint8_t* bytes, uint32_t n) {
  return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0x00; });
}

// The read stream from address 0, 64 bytes to a reply: copied into the buffer
// (only bytes of the code area), or every byte compared with 0xFF or the
// buffer. The first difference fails at its offset with the chip's byte, and
// `differs` is logged when given; where every byte read so far was 0x00 the
// log adds that the chip may be protected. A read or verify that found 0x00
// everywhere fails saying so. Ends with everything off; `zeros` (when given)
// tells whether every byte read was 0x00. False when the chip was not entered.
bool ReadPass(const S3State& s, Pass pass, const char* differs = nullptr, bool* zeros = nullptr) {
  SetVccLevel(s.readMv);
  if (!Enter(s)) return false;
  SendCommand(kRead);
  SendCommand(0x00);
  SendCommand(0x00);
  ClearControlLine(kModeLine4);
  bool allZero = true;
  for (uint32_t offset = 0; offset < s.size; offset += kReadBlock) {
    ShowProgress(static_cast<int32_t>(offset));
    for (uint32_t k = 0; k < kReadBlock; ++k) {
      SendByte(0xFF);
      PutCmd1(kCapture);
      Clock();
    }
    ReadReply64(ReplyBuffer);
    const uint32_t count = std::min(kReadBlock, s.size - offset);
    allZero = allZero && AllZero(ReplyBuffer, count);
    if (pass == Pass::kScan) continue;
    if (pass == Pass::kRead) {
      std::memcpy(s.buffer + offset, ReplyBuffer, count);
      continue;
    }
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t expected = pass == Pass::kBlankCheck ? 0xFF : s.buffer[offset + k];
      if (ReplyBuffer[k] != expected) {
        Leave();
        ShowProgress(-1);
        FailAt(offset + k, ReplyBuffer[k]);
        if (differs != nullptr) LogLine(differs);
        if (allZero) LogLine(kMaybeLocked);
        return true;
      }
    }
  }
  Leave();
  ShowProgress(-1);
  PowerDown();
  if (zeros != nullptr) *zeros = allZero;
  if (allZero && (pass == Pass::kRead || pass == Pass::kVerify)) FailWith(kMaybeLocked);
  return true;
}

// --- Selection -------------------------------------------------------------------

bool Routes(int (*pinAt)(int), int pin) {
  for (int i = 0; i < 64 && pinAt(i) != 0; ++i) {
    if (pinAt(i) == pin) return true;
  }
  return false;
}

// A row whose supply, TEST or ground pin the connected model cannot switch
// would leave the chip unpowered or put 12 V elsewhere: refused.
std::string RoutingRefusal(const S3Row& row) {
  const char* what = nullptr;
  int pin = 0;
  if (!Routes(VccPinAt, row.vcc)) {
    what = "VCC ";
    pin = row.vcc;
  } else if (!Routes(VppPinAt, row.vpp)) {
    what = "VPP ";
    pin = row.vpp;
  } else if (row.gnd != 0 && !Routes(GndPinAt, row.gnd)) {
    what = "GND ";
    pin = row.gnd;
  } else {
    return "";
  }
  const std::string model = std::to_string(Model());
  const std::string named = what + std::to_string(pin);
  return Refusal(named + " (модель " + model + ")", named + " (型号 " + model + ")");
}

bool SAMSUNG3X_Choose(S3State& s) {
  S3Row* row = SelectRow<S3Row, kS3RowCount>(s, SAMSUNG3X_Table, kS3Rows, nullptr, {.firstRow = 0});
  if (row == nullptr) return false;
  if (std::string why = RoutingRefusal(*row); !why.empty()) return Refuse(s, why);
  s.row = row;
  s.size = static_cast<uint32_t>(s.Key("len="));
  s.readMv = s.Key("vcc=");
  s.pins = ChipPins{row->contacts, row->gnd, row->vcc};
  return true;
}

void ShowPicture(const S3State& s) {
  const int32_t pkg = s.Key("pkg=");
  if (pkg == 0) {
    ShowIspPicture(kCableLegend);
  } else if (ChipIndex == kSocket16Row) {
    ShowChipInSocket(11, 16, 0, 0);
  } else if (ChipIndex == kSocket8Row) {
    ShowChipInSocket(11, 8, 0, 0);
  } else if (pkg == kPictureOfQfp44) {
    ShowPackagePicture("QFP44.bmp");
  } else {
    ShowChipPins(pkg);
  }
}

void SAMSUNG3X_Init(S3State& s) {
  PutCmd2(0x4A, 8);
  PutCmd2(0x4B, 8);
  LoadFpgaBitstream(s.row->bitstream);
  SetGndPin(s.row->gnd);
  SetVccLevel(s.readMv);
  SetVppLevel(s.Key("vpp="));
  ShowPicture(s);
}

ChipDescription SAMSUNG3X_Chip(const S3State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.size) - 1;
  chip.gndPin = s.row->gnd;
  chip.contactMask = s.row->contacts;
  return chip;
}

// --- Operations --------------------------------------------------------------------

// The chip tells nothing of the erase: every cell is read back.
void SAMSUNG3X_Erase(S3State& s) {
  SetVccLevel(kProgramMv);
  if (!Enter(s)) return;
  for (uint8_t b : kErase) SendCommand(b);
  WaitSteps(kEraseWait);
  Leave();
  PowerDown();
  ReadPass(s, Pass::kBlankCheck, kNotErased);
}

void SAMSUNG3X_BlankCheck(S3State& s) { ReadPass(s, Pass::kBlankCheck); }

// Byte by byte in one stream from address 0, the queue sent before every 16th
// byte; then, as the chip reports nothing, the whole area is read back.
void SAMSUNG3X_Write(S3State& s) {
  SetVccLevel(kProgramMv);
  if (!Enter(s)) return;
  SendCommand(kWrite);
  SendCommand(0x00);
  SendCommand(0x00);
  WaitSteps(kWriteStartWait);
  for (uint32_t i = 0; i < s.size; ++i) {
    if (i % kWriteFlushEvery == 0) {
      ShowProgress(static_cast<int32_t>(i));
      FlushCommands();
    }
    SendByte(s.buffer[i]);
    Clock();
    for (int32_t k = 0; k < kByteProgramPauses; ++k) PutCmd1(kBitPause);
  }
  FlushCommands();
  ShowProgress(-1);
  PowerDown();
  ReadPass(s, Pass::kVerify, kWriteFailed);
}

void SAMSUNG3X_Verify(S3State& s) { ReadPass(s, Pass::kVerify); }

void SAMSUNG3X_Read(S3State& s) { ReadPass(s, Pass::kRead); }

// Each protection chosen in the grid in a power cycle of its own. Only the
// no-read one shows (every read then answers 0x00): it is read back, on a chip
// that did not read so before; write protect and the LCD lock show in nothing
// the programmer can read, which the result line says.
void SAMSUNG3X_Protect(S3State& s) {
  const int32_t chosen = s.arg[0] & ((1 << kProtections) - 1);
  if (chosen == 0) return FailWith(kNoProtectionChosen);
  const bool noRead = (chosen & 1) != 0;
  bool zeros = false;
  if (noRead && (!ReadPass(s, Pass::kScan, nullptr, &zeros) || ErrorFlag != 0)) return;
  if (zeros) return FailWith(kProtectionUnseen);
  SetVccLevel(kProgramMv);
  for (int bit = 0; bit < kProtections; ++bit) {
    if (((chosen >> bit) & 1) == 0) continue;
    if (!Enter(s)) return;
    SendCommand(kProtectHead);
    SendCommand(kProtectCode);
    SendCommand(static_cast<uint8_t>(kNoRead - bit));
    SendCommand(0x00);
    WaitSteps(kProtectWait);
    PowerDown();
  }
  if (noRead && (!ReadPass(s, Pass::kScan, nullptr, &zeros) || ErrorFlag != 0)) return;
  if (noRead && !zeros) return FailWith(kLockNotWritten);
  if ((chosen & ~1) != 0) NoteResult(kLockNotChecked);
}

constexpr FamilyOp<S3State> kS3Ops[] = {
    {kOpErase, SAMSUNG3X_Erase}, {kOpBlankCheck, SAMSUNG3X_BlankCheck}, {kOpWrite, SAMSUNG3X_Write},
    {kOpVerify, SAMSUNG3X_Verify}, {kOpProtect, SAMSUNG3X_Protect},       {kOpRead, SAMSUNG3X_Read},
};

constexpr Family<S3State> kS3Family{
    .keys = kS3Keys,
    .choose = SAMSUNG3X_Choose,
    .setUp = SAMSUNG3X_Init,
    .chip = SAMSUNG3X_Chip,
    .lists = {.fixedList = kS3List, .addressRange = false, .configSets = kS3Sets},
    .pickList = nullptr,
    .ops = kS3Ops,
};

}  // namespace

const FamilyFacts SAMSUNG3X_Facts{0, static_cast<int32_t>(kS3RowCount - 1), kS3Keys};

int32_t SAMSUNG3X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SAMSUNG3X_State, kS3Family, op, buffer, arg, directives);
}
