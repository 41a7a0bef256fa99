// F640: 28F boot-block and uniform-block flash with the status-register
// command set (0x20/0xD0 erase, 0x40 program, 0x60 lock bits, 0x70 status,
// 0x90 identifier, 0xFF read) on the TSOP48, TSOP40, SO44 and DIP32 adapters.
// Every erase and write ends by reading the chip's status: a busy, locked or
// failed chip is a failure.
#include <algorithm>
#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/detect.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/id_check.h"
#include "modules/memory/parallel_shared.h"
#include "modules/memory/sector_flash.h"
#include "shell/apply_chip.h"
#include "shell/pictures.h"

namespace {

// Adapter commands of the block-erase configurations.
constexpr uint8_t kAdapterProgramTime = 0x44;   // t: the program time, sent at select
constexpr uint8_t kAdapterStatusWord = 0x47;    // lo hi: 0x40 and the word, polled, then the next word
constexpr uint8_t kAdapterStatusByte = 0x48;    // b: the same for a byte

// The status-register command set.
constexpr uint16_t kReadArray = 0xFF;
constexpr uint16_t kReadIdentifier = 0x90;
constexpr uint16_t kReadStatus = 0x70;
constexpr uint16_t kBlockErase = 0x20;
constexpr uint16_t kConfirm = 0xD0;
constexpr uint16_t kLockSetup = 0x60;
constexpr uint16_t kClearStatus = 0x50;
constexpr uint16_t kLockDown = 0x2F;
constexpr uint8_t kStatusReady = 0x80;
constexpr uint8_t kStatusErrors = 0x3A;  // erase, program, VPP low, block locked
constexpr uint8_t kLockedDown = 0x02;    // bit 1 of a block's lock word
constexpr uint32_t kLockWord = 2;        // a block's lock word in identifier mode

constexpr int kPollWaits = 25;       // long waits per dly= unit of an erase
constexpr int kUnlockEvery = 4096;   // bytes between two unlocks of a write
constexpr int kWriteProgressStep = 1024;
constexpr uint32_t kStatusBlock = 64;
constexpr int32_t kDefaultVppMv = 12000;
constexpr int32_t kJumperModel = 2049;
constexpr int kRangeStartWord = 64;  // Options [64], [65], [66]: the range

constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kWriteFailed = "Ошибка записи!*出错！";
constexpr const char* kLockFailed = "Ошибка защиты!*失败!";
constexpr const char* kJumperLine = "Close Exoda-40TS P20,P21*需要将Exoda-40TS适配器P20与P21连接";

// The parts' supply has no safe default.
constexpr DeviceKey kBlockVccKey{"vcc=", KeyKind::kVoltage, 0, 1800, 5500, true};

struct F640Row {
  AdapterBusRow bus;
  int8_t gnd2Pin;
  uint32_t parameterBlock, mainBlock;  // words on 16-bit rows, bytes on 8-bit rows
  bool lockDown;                       // the parts of the row have lock-down
};

struct F640State : AdapterBusState {
  const F640Row* row = nullptr;
  int32_t dly = 1, oth = 0, vcc = 0;
  bool Unlocks() const { return (oth & 2) != 0; }
};

constexpr std::array<uint64_t, 8> kTsop40Masks = {
    0,
    Pins(1, 18) | Pins(20, 26) | Pins(29, 40),
    Pin(1) | Pins(4, 18) | Pins(20, 26) | Pins(29, 40),
    Pins(1, 18) | Pins(20, 26) | Pins(29, 40),
    Pins(1, 18) | Pins(20, 26) | Pins(29, 40),
    Pins(1, 18) | Pins(20, 26) | Pins(29, 40),
    Pins(1, 18) | Pins(20, 26) | Pins(29, 40),
    Pins(1, 18) | Pins(20, 26) | Pins(29, 40)};
constexpr std::array<uint64_t, 8> kSop44Masks = {kTsop48At49[0], kTsop48At49[1], kTsop48At49[2], kTsop48At49[3],
                                                 kTsop48At49[4]};

// The 8-bit TSOP40 parts have 64 KiB main blocks: a walk in 128 KiB steps
// would leave every other one unerased. The 28F001BX's two 4 KiB parameter
// blocks lie between its boot and main blocks: its walk goes in 4 KiB steps.
constexpr F640Row kF640Rows[] = {
    {{nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}}, 0, 0, 0, false},
    {{"intel48tsop16.bit", 0, 16, 21, 0, 100, 45, 0, 0, Offered(1, 7), kTsop48At49}, 0, 0x1000, 0x8000, true},
    {{"intel40ts08.bit", 0, 8, 101, 0, 13, 1, 0, 0, Offered(1, 7), kTsop40Masks}, 0, 0x2000, 0x10000, false},
    {{"intel48tsop16.bit", 0, 16, 21, 0, 100, 45, 0, 0, Offered(1, 7), kTsop48At49}, 0, 0x1000, 0x10000, true},
    {{"intel40ts08.bit", 0, 8, 21, 20, 13, 1, 0, 0, Offered(1, 7), kTsop40Masks}, 29, 0x2000, 0x10000, false},
    {{"intel44sop.bit", 0, 16, 21, 0, 100, 47, 0, 0, Offered(1, 4), kSop44Masks}, 0, 0x1000, 0x8000, false},
    {{"intel44sop.bit", 0, 8, 21, 0, 100, 47, 0, 0, Offered(1, 4), kSop44Masks}, 0, 0x1000, 0x8000, false},
    {{"intel44sop.bit", 0, 8, 11, 0, 5, 32, 0, 0, Offered(1, 4), kSop44Masks}, 0, 0x1000, 0x8000, false},
    {{"p28f001bxdip32.bit", 0, 8, 36, 0, 20, 5, 0, 0, Offered(1, 7), {}}, 0, 0x1000, 0x1000, false},
};
constexpr size_t kF640RowCount = std::size(kF640Rows);

F640Row F640_Table[kF640RowCount];
F640State F640_State;

constexpr DeviceKey kF640Keys[] = {
    {"mem=", KeyKind::kVariant, 0, 0, 7, false},
    // Erase polls of a block, in units of 25 long waits (0.25 s).
    {"dly=", KeyKind::kDelay, 0, 1, 1000, true},
    {"oth=", KeyKind::kVariant, 0, 0, 255, false},
    {"prt=", KeyKind::kVariant, 0, 0, 255, false},
    {"vpv=", KeyKind::kVoltage, 0, 0, 12600, false},
    kBlockVccKey,
    kOneGridSetKey,
};

const char* const kF640List[] = {"$Fonc:",    "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка",
                                 "$DisTool:", "30,31,",   "$end"};

bool ServesF640Row(const F640Row& row) { return row.bus.bitstream != nullptr; }

F640State& F640Of(AdapterBusState& base) { return static_cast<F640State&>(base); }

// A second supply or ground pin: by its own code on firmware 5 and later, with
// bit 7 on older firmware, not at all on model 2049.
template <class SetPin>
void SecondPin(int pin, SetPin set) {
  if (pin == 0) return;
  if (FirmwareMajor() >= '5')
    set(pin);
  else if (Model() != kJumperModel)
    set(pin | 0x80);
}

bool F640_PowerUp(AdapterBusState& base) {
  F640State& s = F640Of(base);
  LeavePinTestMode();
  SetVccPin(0);
  SetGndPin(s.bus->gndPin);
  SecondPin(s.row->gnd2Pin, [](int p) { SetGndPin(p); });
  PutCmd1(kCmdLongWait);
  SetVccPin(s.bus->vccPin);
  SecondPin(s.bus->vcc2Pin, [](int p) { SetVccPin(p); });
  PutCmd1(kCmdLongWait);
  if (!PowerStillGood()) return false;
  SelectBusMode(0);
  for (int n : {kSignalChipEnable, kSignalWrite, kSignalOutputEnable, kSignalPower}) SignalHigh(n);
  SignalLow(kSignalMode);
  AdapterSetAddress(0);
  SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  SetPortMode(0);
  FlushCommands();
  return true;
}

void EndOperation() {
  ShowProgress(-1);
  PowerDown();
}

// Power, then the chip in `mode` (read array or identifier) from address 0.
bool F640_StartRead(F640State& s, uint16_t mode) {
  if (!s.powerUp(s)) return false;
  AdapterSetAddress(0);
  DriveBus();
  AdapterCommandCycle(mode);
  FlushCommands();
  SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  FlushCommands();
  return true;
}

// Power with VPP on the row's pin once VCC is checked; a weak supply then
// switches VPP, then VCC, off.
bool PowerWithVpp(F640State& s) {
  if (!s.powerUp(s)) return false;
  DriveBus();
  SetVppPin(s.bus->vppPin);
  return PowerStillGood();
}

// The status register (0x70), read as the array reads: the address moves on.
bool ReadStatus(uint8_t& status, uint32_t at) {
  AdapterCommandCycle(kReadStatus);
  SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  FlushCommands();
  if (!AdapterFetch(ReplyBuffer, kStatusBlock, at)) return false;
  status = ReplyBuffer[0];
  DriveBus();
  return true;
}

// A status that is not ready or shows an error fails at `at` with `text`.
bool StatusGood(uint8_t status, uint32_t at, const char* text) {
  if ((status & kStatusReady) != 0 && (status & kStatusErrors) == 0) return true;
  PowerDown();
  FailWith(text);
  ErrorAddress = static_cast<int32_t>(at);
  ErrorKind = kFailureAtAddress;
  ErrorValue = status;
  return false;
}

// Whether the programmer answers the status sample (information byte 2 bit 1).
bool PollsStatus() { return (ProgrammerInfo[2] & 2) != 0; }

// Blocks in bus units (words on 16-bit rows): eight parameter blocks at each
// end, main blocks between; the walk stops before the chip's end.
uint32_t BusUnits(const F640State& s) { return s.Wide() ? (s.lastAddress + 1) / 2 : s.lastAddress + 1; }
uint32_t NextBlock(const F640State& s, uint32_t a) {
  const uint64_t p = s.row->parameterBlock;
  const bool atEnd = a < 8 * p || uint64_t{a} + 8 * p >= BusUnits(s);
  return a + static_cast<uint32_t>(atEnd ? p : s.row->mainBlock);
}
uint32_t ByteAddress(const F640State& s, uint32_t a) { return s.Wide() ? a * 2 : a; }

void Unlock() {
  AdapterCommandCycle(kLockSetup);
  AdapterCommandCycle(kConfirm);
}

// Erases the block at bus address a and reads its status; false when the
// status could not be read.
bool EraseBlock(F640State& s, uint32_t a, uint8_t& status) {
  AdapterSetAddress(a);
  ShowProgress(static_cast<int32_t>(ByteAddress(s, a)));
  DriveBus();
  if (s.Unlocks()) Unlock();
  AdapterCommandCycle(kBlockErase);
  AdapterCommandCycle(kConfirm);
  for (int k = 0; k < s.dly * kPollWaits; ++k) {
    PutCmd1(kCmdLongWait);
    if (!PollsStatus()) continue;
    AdapterCommandCycle(kReadStatus);
    SignalHigh(kSignalDirection);
    SignalLow(kSignalOutputEnable);
    PutCmd1(kAdapterSampleStatus);
    ReadReply64(ReplyBuffer);
    DriveBus();
    if ((ReplyBuffer[0] & kStatusReady) != 0) break;
  }
  FlushCommands();
  return ReadStatus(status, ByteAddress(s, a));
}

// The identifier (maker and device; words on 16-bit rows, low byte first)
// into LastReadId; false at a weak supply or a lost link.
bool FetchId(F640State& s) {
  if (!F640_StartRead(s, kReadIdentifier)) return false;
  if (!AdapterFetch(ReplyBuffer, kAdapterIdBlock, 0)) return false;
  PowerDown();
  std::copy(ReplyBuffer, ReplyBuffer + 4, LastReadId);
  return true;
}

// Before erase, write and lock (and so Go): four bytes on 16-bit rows, two on 8-bit
// rows, against the device line's. A line without them is not checked.
bool CheckId(F640State& s) {
  if (ExpectedId[0] == 0) return true;
  if (!FetchId(s)) return false;
  FlushCommands();
  return IdAccepted(LastReadId, s.Wide() ? 4 : 2);
}

// Every block the chip lets go of is erased; a block that refuses (a boot
// block without 12 V on RP#, a locked one) is reported at the end. A chip
// still busy stops the walk: it takes no other command.
void F640_Erase(F640State& s) {
  if (!CheckId(s) || !PowerWithVpp(s)) return;
  PutCmd1(kCmdLongWait);
  uint32_t refusedAt = 0;
  uint8_t refusal = 0;
  for (uint32_t a = 0; a < BusUnits(s); a = NextBlock(s, a)) {
    uint8_t status = 0;
    if (!EraseBlock(s, a, status)) return;
    if ((status & kStatusReady) == 0) {
      StatusGood(status, ByteAddress(s, a), kEraseFailed);
      return;
    }
    if ((status & kStatusErrors) == 0) continue;
    AdapterCommandCycle(kClearStatus);
    if (refusal != 0) continue;
    refusedAt = ByteAddress(s, a);
    refusal = status;
  }
  if (refusal != 0 && !StatusGood(refusal, refusedAt, kEraseFailed)) return;
  SignalHigh(kSignalChipEnable);
  EndOperation();
}

void F640_Verify(F640State& s);

void F640_Write(F640State& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  if (s.Wide() && !CheckStartAlignment(&s.arg[kRangeStartWord], 2)) return;
  if (!CheckId(s) || !PowerWithVpp(s)) return;
  ErrorFlag = 0;
  AdapterSetAddress(s.BusAddress(range.start));
  const uint32_t unit = s.Wide() ? 2 : 1;
  for (uint32_t a = range.start; a <= range.end; a += unit) {
    if (s.Unlocks() && (a == range.start || a % kUnlockEvery == 0)) Unlock();
    if (a % kWriteProgressStep == 0) {
      ShowProgress(static_cast<int32_t>(a));
      FlushCommands();
    }
    const uint8_t lo = RangeByte(s, range, a);
    if (s.Wide())
      PutCmd3(kAdapterStatusWord, lo, range.Holds(a + 1) ? RangeByte(s, range, a + 1) : 0xFF);
    else
      PutCmd2(kAdapterStatusByte, lo);
    PutCmd1(0x00);
    PutCmd1(0x00);
  }
  // The status bits stay set once a word failed: one read tells the whole write.
  uint8_t status = 0;
  if (!ReadStatus(status, range.end) || !StatusGood(status, range.start, kWriteFailed)) return;
  EndOperation();
  SetPinLow(kMemOePin);
  SetPinHigh(kMemCePin);
  FlushCommands();
  // A good status is no proof that every word took: the range is read back.
  F640_Verify(s);
}

// Lock-down of every block, then each block's lock word must say so. A chip
// that answers nothing reads all ones, lock bits too: the maker's code, read in
// the same mode, must show that a chip answers.
void F640_Lock(F640State& s) {
  if (!s.row->lockDown) {
    FailNotSupported();
    return;
  }
  // A lock of another chip is asked about first, as its erase and write are.
  if (!CheckId(s) || !PowerWithVpp(s)) return;
  for (uint32_t a = 0; a < BusUnits(s); a = NextBlock(s, a)) {
    AdapterSetAddress(a);
    ShowProgress(static_cast<int32_t>(ByteAddress(s, a)));
    AdapterCommandCycle(kLockSetup);
    AdapterCommandCycle(kLockDown);
    FlushCommands();
  }
  AdapterSetAddress(0);
  DriveBus();
  AdapterCommandCycle(kReadIdentifier);
  SignalHigh(kSignalDirection);
  SignalLow(kSignalOutputEnable);
  FlushCommands();
  if (!AdapterFetch(ReplyBuffer, kStatusBlock, 0)) return;
  if (ReplyBuffer[0] == 0xFF) {
    PowerDown();
    FailWith(kLockFailed);
    return;
  }
  // Read back where a block begins whichever end holds the parameter blocks:
  // at every main-block boundary.
  for (uint32_t a = 0; a < BusUnits(s); a += s.row->mainBlock) {
    AdapterSetAddress(a + kLockWord);
    DriveBus();
    AdapterCommandCycle(kReadIdentifier);
    SignalHigh(kSignalDirection);
    SignalLow(kSignalOutputEnable);
    FlushCommands();
    if (!AdapterFetch(ReplyBuffer, kStatusBlock, ByteAddress(s, a))) return;
    if ((ReplyBuffer[0] & kLockedDown) != 0) continue;
    PowerDown();
    FailWith(kLockFailed);
    ErrorAddress = static_cast<int32_t>(ByteAddress(s, a));
    ErrorKind = kFailureAtAddress;
    ErrorValue = ReplyBuffer[0];
    return;
  }
  SignalHigh(kSignalChipEnable);
  EndOperation();
}

void F640_Read(F640State& s) {
  if (!F640_StartRead(s, kReadArray) || !AdapterReadChip(s)) return;
  EndOperation();
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
}

void F640_Verify(F640State& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !F640_StartRead(s, kReadArray) || !AdapterCompareRange(s, range)) return;
  EndOperation();
}

void F640_BlankCheck(F640State& s) {
  if (!F640_StartRead(s, kReadArray) || !AdapterBlankCheck(s)) return;
  EndOperation();
}

void F640_ReadId(F640State& s) {
  if (!FetchId(s)) return;
  char text[40];
  if (s.Wide())
    std::snprintf(text, sizeof text, "MFG ID=%02x,%02x,%02x,%02x", LastReadId[0], LastReadId[1], LastReadId[2],
                  LastReadId[3]);
  else
    std::snprintf(text, sizeof text, "MFG ID=%02x,%02x", LastReadId[0], LastReadId[1]);
  LogLine(text);
}

// The program-time byte of the adapter: (prt= - 6) x 3, prt= 8 when not given.
uint8_t ProgramTime(int32_t prt) {
  const int32_t p = prt == 0 ? 8 : prt;
  return static_cast<uint8_t>(std::clamp((p - 6) * 3, 1, 255));
}

bool F640_Choose(F640State& s) {
  const F640Row* row = SelectRow(s, F640_Table, kF640Rows, ServesF640Row);
  if (row == nullptr) return false;
  s.row = row;
  s.bus = &row->bus;
  s.powerUp = F640_PowerUp;
  s.mem = s.Key("mem=");
  s.dly = s.Key("dly=");
  s.oth = s.Key("oth=");
  s.vcc = s.Key("vcc=");
  s.lastAddress = AdapterLastAddress(row->bus, s.mem);
  if (s.lastAddress == 0) return Refuse(s, KeyRefusal("mem=", s.mem, "нет такого размера", "无此容量"));
  return true;
}

void F640_Init(F640State& s) {
  LoadFpgaBitstream(s.bus->bitstream);
  ShowAdapterPicture();
  PutCmd2(kAdapterProgramTime, ProgramTime(s.Key("prt=")));
  const int32_t vpv = s.Key("vpv=");
  SetVppLevel(vpv != 0 ? vpv : kDefaultVppMv);
  SetVccLevel(s.vcc);
  SetGndPin(s.bus->gndPin);
  if (Model() == kJumperModel && s.row == &F640_Table[4]) LogLine(kJumperLine);
}

ChipDescription F640_Chip(const F640State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.lastAddress);
  chip.gndPin = s.bus->gndPin;
  chip.contactMask = s.bus->contactMask[static_cast<size_t>(s.mem)];
  return chip;
}

constexpr FamilyOp<F640State> kF640Ops[] = {
    {kOpErase, F640_Erase},   {kOpBlankCheck, F640_BlankCheck}, {kOpWrite, F640_Write},
    {kOpVerify, F640_Verify}, {kOpProtect, F640_Lock},          {kOpRead, F640_Read},
    {kOpReadId, F640_ReadId},
};

constexpr Family<F640State> kF640{
    .keys = kF640Keys,
    .choose = F640_Choose,
    .setUp = F640_Init,
    .chip = F640_Chip,
    .lists = {.fixedList = kF640List, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kF640Ops};

}  // namespace

const FamilyFacts F640_Facts{1, kF640RowCount - 1, kF640Keys};

int32_t F640_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(F640_State, kF640, op, buffer, arg, directives);
}
