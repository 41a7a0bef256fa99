// 2816A, 28C16, 2817A, 2864A, 28C64 and 28C256 EEPROMs written one byte at a
// time with a timed wait after each, in groups of 64; the chip clear with 12 V
// on OE for the parts that have one (era=); verify, read and blank check.
#include <span>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/ee_eprom.h"
#include "modules/memory/jedec_flash.h"
#include "modules/memory/parallel_shared.h"
#include "shell/pictures.h"

namespace {

// A8..A14; then pins 34 and 33 high (VCC and WE of the 28-pin chips).
constexpr int8_t kP2816HighPins[7] = {31, 30, 27, 29, 8, 32, 7};
constexpr int kPin33 = 33;
constexpr int kPin34 = 34;
constexpr uint32_t kGroup = 64;
constexpr uint32_t kCheckEvery = 1024;
constexpr int32_t kClearMv = 12000;  // OE of the chip clear
constexpr int kDelayItems = 5;
constexpr int kClearSteps = 100;   // long waits after the clear pulse
constexpr int kByteLoadWaits = 2;  // 0x19 each: the byte-load window of the page parts

constexpr uint64_t k24Pin = SocketPins(9, 32);
constexpr uint64_t k2864 = SocketPins(8, 31) | SocketPins(33, 34);

// Row 1, the 21 V 2816, is kept for its variant number only: its write-enable
// pin names no socket pin and its byte erase and shaped 21 V pulse are not done.
constexpr size_t kRow21V = 1;
constexpr ChipRow kP2816Rows[] = {
    MemoryRow("???", 0, 0, 0, 0, 0, 0),
    MemoryRow("2816    21v", 0x7FF, 32, 29, 0, 21000, k24Pin),
    MemoryRow("2816A   5v", 0x7FF, 32, 0, 29, 0, k24Pin),
    MemoryRow("28c16   5v", 0x7FF, 32, 0, 29, 0, k24Pin),
    MemoryRow("2817A   5v", 0x7FF, 34, 0, 33, 0, k24Pin),
    MemoryRow("28c17   5v", 0x7FF, 34, 0, 33, 0, 0),
    MemoryRow("2864A   5v", 0x1FFF, 34, 0, 33, 0, k2864),
    MemoryRow("28c64   5v", 0x1FFF, 34, 0, 33, 0, k2864),
    MemoryRow("28c256   5v", 0x7FFF, 34, 0, 33, 0, k2864),
};
constexpr size_t kP2816RowCount = sizeof kP2816Rows / sizeof kP2816Rows[0];

ChipRow P2816_Table[kP2816RowCount];
MemoryState P2816_State;

// era= 1: the chip has the 12 V chip clear.
constexpr DeviceKey kP2816Keys[] = {kOneGridSetKey, {"era=", KeyKind::kVariant, 0, 0, 1, false}};

const char* const kP2816ClearList[] = {
    "$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:", "25,26,28,29,30,31,", "$Radio1:03,Задержка",
    "  10мс", "  20мс",   "  30мс",   "  40мс",   "  50мс",    "$end"};
const char* const kP2816WriteList[] = {"$Fonc:",
                                       "23 Зпс. ",
                                       "24 Сверка",
                                       "$DisTool:",
                                       "21,22,25,26,28,29,30,31,",
                                       "$Radio1:03,Задержка",
                                       "  10мс",
                                       "  20мс",
                                       "  30мс",
                                       "  40мс",
                                       "  50мс",
                                       "$end"};

bool HasChipClear(const MemoryState& s) { return s.Key("era=") != 0; }

void P2816_SetAddress(MemoryState& s, uint32_t address) {
  DriveAddress(s, address, kP2816HighPins);
  SetPinHigh(kPin34);
  SetPinHigh(kPin33);
}

bool P2816_Choose(MemoryState& s) {
  if (ChipIndex == static_cast<int32_t>(kRow21V)) return Refuse(s, kTextChipNotServed);
  return ChooseByteWideRow(s, P2816_Table, kP2816Rows);
}

void P2816_Init(MemoryState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  ShowChipByCode(s.row->vccPin);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
  SetVppLevel(0);
  ResetProgrammerPins();
  SetVccLevel(5000);
  SetGndPin(kMemGroundPin);
}

const char* const* P2816_PickList(const MemoryState& s) { return HasChipClear(s) ? kP2816ClearList : kP2816WriteList; }

// One byte: a WE pulse with CE low and OE high, then the wait of the chosen
// item. Parts with a page start their write cycle only once the byte-load
// window (150 us at most) has passed: the wait counts from there.
void P2816_WriteByte(const MemoryState& s, uint8_t b, int waits) {
  WritePort(2, b);
  SetPinHigh(kMemOePin);
  SetPinLow(kMemCePin);
  SetPinLow(s.row->programPin);
  SetPinHigh(s.row->programPin);
  SetPinHigh(kMemCePin);
  SetPinLow(kMemOePin);
  QueueRun(kCmdWait19, kByteLoadWaits);
  QueueRun(kCmdShortWait, waits);
}

// The group's in-range bytes as the chip holds them now.
bool P2816_CheckGroup(MemoryState& s, const AddressRange& range, uint32_t group) {
  SetPortMode(s.readMode);
  P2816_SetAddress(s, group);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  if (!FetchBlock(group, ReplyBuffer)) return false;
  for (uint32_t i = 0; i < kGroup; ++i) {
    const uint32_t a = group + i;
    if (range.Holds(a) && RangeByte(s, range, a) != ReplyBuffer[i]) {
      ReportMismatch(a, ReplyBuffer[i]);
      return false;
    }
  }
  SetPinHigh(kMemCePin);
  SetPinLow(kMemOePin);
  return true;
}

// Bytes outside the range are stepped over, not written: the chip keeps them.
void P2816_Write(MemoryState& s) {
  static constexpr int kByteWaits[kDelayItems] = {1, 2, 5, 10, 20};
  AddressRange range;
  int32_t item;
  if (!TakeAddressRange(s, range) || !ItemChosen(s, 1, kDelayItems, item)) return;
  if (!CheckStartAlignment(s.arg + 64, static_cast<int>(kGroup))) return;
  P2816_SetAddress(s, range.start);
  SetPinHigh(kMemCePin);
  SetPinLow(kMemOePin);
  if (!PowerUp(s.row->vccPin)) return;
  ErrorFlag = 0;
  const uint32_t lastGroup = range.end & ~(kGroup - 1);
  for (uint32_t group = range.start; group <= lastGroup; group += kGroup) {
    ShowProgress(static_cast<int32_t>(group));
    SetPortMode(s.writeMode);
    P2816_SetAddress(s, group);
    for (uint32_t a = group; a < group + kGroup; ++a) {
      if (range.Holds(a)) P2816_WriteByte(s, RangeByte(s, range, a), kByteWaits[item]);
      if (a + 1 < group + kGroup) PutCmd1(kCmdNextAddress);
    }
    QueueRun(kCmdLongWait, item + 2);
    FlushCommands();
    // The last group is read back too: nothing passes on the waits alone.
    if ((group % kCheckEvery == 0 || group == lastGroup) && !P2816_CheckGroup(s, range, group)) return;
  }
  ShowProgress(-1);
  PowerDown();
  SetPinLow(kMemOePin);
  SetPinHigh(kMemCePin);
  // The groups between the checks: the whole range is read back.
  VerifyChip(s, P2816_SetAddress);
}

// The chip clear: CE low and a long WE pulse with 12 V on OE, only after the
// chip's own supply is on and checked; then every byte must read FF.
void P2816_Erase(MemoryState& s) {
  const ChipRow& row = *s.row;
  if (!HasChipClear(s)) {
    FailNotSupported();
    return;
  }
  SetPortMode(s.writeMode);
  P2816_SetAddress(s, 0);
  SetGndPin(kMemGroundPin);
  SetVppLevel(kClearMv);
  SetPinHigh(kMemCePin);
  SetPinHigh(kMemOePin);
  if (!PowerUp(row.vccPin)) return;
  SetVppPin(kMemOePin);
  if (!PowerStillGood()) return;
  SetPinLow(kMemCePin);
  SetPinLow(row.programPin);
  PutCmd1(kCmdWait1C);
  SetPinHigh(row.programPin);
  SetPinHigh(kMemCePin);
  SetVppPin(0);
  SetPinLow(kMemOePin);
  for (int i = 0; i < kClearSteps; ++i) {
    ShowProgress(static_cast<int32_t>(s.lastAddress / kClearSteps * i));
    PutCmd1(kCmdLongWait);
    FlushCommands();
  }
  ErasedWhole(s, P2816_SetAddress);
}

void P2816_Read(MemoryState& s) { ReadChip(s, P2816_SetAddress, s.lastAddress); }

void P2816_Verify(MemoryState& s) { VerifyChip(s, P2816_SetAddress); }

void P2816_BlankCheck(MemoryState& s) { BlankCheckChip(s, P2816_SetAddress, 0); }

constexpr FamilyOp<MemoryState> kP2816Ops[] = {
    {kOpErase, P2816_Erase}, {kOpBlankCheck, P2816_BlankCheck}, {kOpWrite, P2816_Write}, {kOpVerify, P2816_Verify},
    {kOpRead, P2816_Read},
};
constexpr Family<MemoryState> kP2816Family{
    .keys = kP2816Keys,
    .choose = P2816_Choose,
    .setUp = P2816_Init,
    .chip = ByteWideChip,
    .lists = {.fixedList = kP2816WriteList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .pickList = P2816_PickList,
    .ops = kP2816Ops,
};

}  // namespace

const FamilyFacts P2816_Facts{1, static_cast<int32_t>(kP2816RowCount - 1), kP2816Keys};

int32_t P2816_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P2816_State, kP2816Family, op, buffer, arg, directives);
}
