// UV-erasable JEDEC EPROMs 2716 to 27080 at 12.7, 21 and 25 V in the standard
// placement: blank check, write with a check of every block, verify, read and
// the identification read. Erasing is the UV lamp's.
#include <iterator>
#include <span>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/id_check.h"
#include "modules/memory/memory_frame.h"
#include "shell/apply_chip.h"
#include "shell/pictures.h"

namespace {

// A8..A19: the standard lines, A18 on pin 35 and A19 on pin 5.
constexpr int8_t kP27HighPins[12] = {31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 35, 5};
constexpr int kPin35 = 35;
constexpr int kPulseItems = 8;
constexpr size_t kLast2716 = 3;  // rows 1 to 3 have their own loop
constexpr size_t kLast24Pin = 6;  // the 2716 and 2732

constexpr uint64_t k24Pin = SocketPins(9, 32);
constexpr uint64_t k2764 = SocketPins(8, 31) | SocketPins(33, 34);
constexpr uint64_t k28Pin = SocketPins(8, 34);
constexpr uint64_t k27010 = SocketPins(6, 33) | SocketPins(35, 36);
constexpr uint64_t k32Pin = SocketPins(6, 36);

// Programming levels. The CMOS rows serve the AMD, Atmel, Intel and ST parts
// alike: 12.9 V on VPP and 6.4 V on VCC lie inside both published windows, ST's
// (12.75 V and 6.25 V) and Atmel's (13.0 V and 6.5 V), each +-0.25 V. Pulses
// and the block check run at that VCC, as the makers' algorithms do; read,
// verify and blank check at 5 V. No source gives a programming VCC for the
// NMOS rows nor any level of the 27c513 row, nor VPP for the NMOS rows but the
// 25 V 2716 and 2732: they keep what they had, VCC at 5 V (unsourced).
constexpr int32_t kCmosVppMv = 12900;
constexpr int32_t kCmosProgramVccMv = 6400;
constexpr int32_t kReadVccMv = 5000;

constexpr ChipRow kP27Rows[] = {
    MemoryRow("???", 0, 0, 0, 0, 0, 0),
    MemoryRow("2716    12.7v", 0x7FF, 32, 29, 26, 12500, k24Pin),
    MemoryRow("2716    21v", 0x7FF, 32, 29, 26, 21000, k24Pin),
    MemoryRow("2716    25v", 0x7FF, 32, 29, 26, 25000, k24Pin),
    MemoryRow("2732    12.7v", 0xFFF, 32, 28, 26, 12500, k24Pin),
    MemoryRow("2732    21v", 0xFFF, 32, 28, 26, 21000, k24Pin),
    MemoryRow("2732    25v", 0xFFF, 32, 28, 26, 25000, k24Pin),
    MemoryRow("2764    12.7v", 0x1FFF, 34, 7, 33, 12700, k2764),
    MemoryRow("2764    21v", 0x1FFF, 34, 7, 33, 21000, k2764),
    MemoryRow("2764    25v", 0x1FFF, 34, 7, 33, 25000, k2764),
    MemoryRow("27128   12.7v", 0x3FFF, 34, 7, 33, 12700, k28Pin),
    MemoryRow("27128   21v", 0x3FFF, 34, 7, 33, 21000, k28Pin),
    MemoryRow("27128   25v", 0x3FFF, 34, 7, 33, 25000, k28Pin),
    MemoryRow("27c256   12.7v", 0x7FFF, 34, 7, 26, kCmosVppMv, k28Pin),
    MemoryRow("27c512   12.7v", 0xFFFF, 34, 28, 26, kCmosVppMv, k28Pin),
    MemoryRow("27c513   12.7v", 0xFFFF, 34, 28, 26, 12700, k28Pin),
    MemoryRow("27010   12.7v", 0x1FFFF, 36, 5, 35, kCmosVppMv, k27010),
    MemoryRow("27020   12.7v", 0x3FFFF, 36, 5, 35, kCmosVppMv, k32Pin),
    MemoryRow("27040   12.7v", 0x7FFFF, 36, 5, 26, kCmosVppMv, k32Pin),
    MemoryRow("27080   12.7v", 0xFFFFF, 36, 28, 26, kCmosVppMv, k32Pin),
    MemoryRow("ST27256   12.7v", 0x7FFF, 34, 7, 26, kCmosVppMv, k28Pin),
    MemoryRow("ST27512   12.7v", 0xFFFF, 34, 28, 26, kCmosVppMv, k28Pin),
};
constexpr size_t kP27RowCount = sizeof kP27Rows / sizeof kP27Rows[0];
// VCC while programming, by row.
constexpr int32_t kP27ProgramVccMv[] = {
    kReadVccMv,                                                // ???
    kReadVccMv,        kReadVccMv,        kReadVccMv,          // 2716
    kReadVccMv,        kReadVccMv,        kReadVccMv,          // 2732
    kReadVccMv,        kReadVccMv,        kReadVccMv,          // 2764
    kReadVccMv,        kReadVccMv,        kReadVccMv,          // 27128
    kCmosProgramVccMv, kCmosProgramVccMv, kReadVccMv,          // 27c256, 27c512, 27c513
    kCmosProgramVccMv, kCmosProgramVccMv, kCmosProgramVccMv,  // 27010, 27020, 27040
    kCmosProgramVccMv, kCmosProgramVccMv, kCmosProgramVccMv,  // 27080, ST27256, ST27512
};
static_assert(std::size(kP27ProgramVccMv) == kP27RowCount);

ChipRow P27_Table[kP27RowCount];
MemoryState P27_State;

constexpr DeviceKey kP27Keys[] = {kOneGridSetKey};

// The two lists differ only in the pulse chosen at selection: CMOS parts take
// the shortest, the others 5 ms.
const char* const kP27CmosList[] = {"$Fonc:",
                                    "22 Пров.",
                                    "23 Зпс. ",
                                    "24 Сверка",
                                    "$DisTool:",
                                    "21,25,26,29,30,31,",
                                    "$Radio1:00,Задержка",
                                    "100 µс",
                                    "200 µс",
                                    "1 мс",
                                    "2 мс",
                                    "5 мс",
                                    "10 мс",
                                    "20 мс",
                                    "50 мс",
                                    "$end"};
const char* const kP27OtherList[] = {"$Fonc:",
                                     "22 Пров.",
                                     "23 Зпс. ",
                                     "24 Сверка",
                                     "$DisTool:",
                                     "21,25,26,29,30,31,",
                                     "$Radio1:04,Задержка",
                                     "100 µс",
                                     "200 µс",
                                     "1 мс",
                                     "2 мс",
                                     "5 мс",
                                     "10 мс",
                                     "20 мс",
                                     "50 мс",
                                     "$end"};

void P27_SetAddress(MemoryState& s, uint32_t address) { DriveAddress(s, address, kP27HighPins); }

void P27_Wait(int n) {
  for (int i = 0; i < n; ++i) PutCmd1(kCmdShortWait);
}

// The program pulse of option box 1: 100 µs, 200 µs, then 1 to 50 ms.
void P27_Pulse(const MemoryState& s) {
  static constexpr int kShortWaits[kPulseItems] = {0, 0, 1, 2, 5, 10, 20, 50};
  int item = s.arg[128];
  if (item < 0 || item >= kPulseItems) return;
  if (item < 2) {
    for (int i = 0; i <= item; ++i) PutCmd1(kCmdWait19);
    return;
  }
  P27_Wait(kShortWaits[item]);
}

bool P27_Choose(MemoryState& s) { return ChooseByteWideRow(s, P27_Table, kP27Rows); }

void P27_Init(MemoryState& s) {
  const ChipRow* row = s.row;
  LoadFpgaBitstream("vtm2003.bit");
  SetVccLevel(kReadVccMv);
  s.readMode = kReadPortMode;
  s.writeMode = kWritePortMode;
  ResetProgrammerPins();
  SetGndPin(kMemGroundPin);
  SetVppLevel(row->vppMv);
  SetVccLevel(kReadVccMv);
  ShowChipByCode(row->vccPin);
}

const char* const* P27_PickList(const MemoryState&) {
  bool cmos = DeviceHasOption("27C") || DeviceHasOption("27HC");
  return cmos ? kP27CmosList : kP27OtherList;
}

// A pulse item outside the box would program nothing and still pass where no
// block is read back.
bool PulseChosen(const MemoryState& s) {
  int32_t item;
  return ItemChosen(s, 1, kPulseItems, item);
}

// 2716: CE/PGM pulsed high with OE high, one flush per byte; the range is read
// back once every byte had its pulse (P27_Verify, from the caller).
void P27_Write2716(MemoryState& s, const AddressRange& range) {
  const ChipRow& row = *s.row;
  SetPinLow(kMemCePin);
  if (!PowerUp(row.vccPin)) return;
  SetPortMode(s.writeMode);
  SetPinHigh(kMemOePin);
  SetVppPin(row.vppPin);
  for (uint32_t a = range.start; a <= range.end; ++a) {
    if (a == range.start || (a & 0xFF) == 0) P27_SetAddress(s, a);
    ShowProgress(static_cast<int32_t>(a));
    WritePort(2, RangeByte(s, range, a));
    SetPinHigh(kMemCePin);
    P27_Pulse(s);
    SetPinLow(kMemCePin);
    PutCmd1(kCmdNextAddress);
    FlushCommands();
  }
  SetVppPin(0);
  ShowProgress(-1);
  SetVccPin(0);
}

// Programs the in-range bytes of one block, one pulse each, then reads the block
// back with VPP off.
bool P27_WriteBlock(MemoryState& s, const AddressRange& range, uint32_t block) {
  const ChipRow& row = *s.row;
  SetPortMode(s.writeMode);
  P27_SetAddress(s, block);
  ShowProgress(static_cast<int32_t>(block));
  SetPinHigh(row.programPin);
  SetPinHigh(kMemCePin);
  SetPinHigh(kMemOePin);
  SetVppPin(row.vppPin);
  PutCmd1(kCmdLongWait);
  for (uint32_t a = block; a < block + kMemBlock; ++a) {
    if (range.Holds(a)) {
      WritePort(2, RangeByte(s, range, a));
      SetPinLow(kMemCePin);
      SetPinLow(row.programPin);
      P27_Pulse(s);
      SetPinHigh(row.programPin);
    }
    // No step past the block's end: it serves nothing, and past the chip's last
    // byte the counter carries into the forced-high lines, where the program pin
    // of the 2764, 27128, 27010 and 27020 sits, with CE low and VPP on.
    if (a + 1 < block + kMemBlock) PutCmd1(kCmdNextAddress);
  }
  FlushCommands();

  SetVppPin(0);
  SetPortMode(s.readMode);
  P27_SetAddress(s, block);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  return FetchBlock(block, ReplyBuffer) && CompareBlock(s, range, block);
}

void P27_WriteBlocks(MemoryState& s, const AddressRange& range) {
  const ChipRow& row = *s.row;
  if (!PowerUp(row.vccPin)) return;
  SetPinHigh(row.programPin);
  PutCmd1(kCmdLongWait);
  if (!PowerStillGood()) return;
  ErrorFlag = 0;
  for (uint32_t block = 0; block < s.lastAddress; block += kMemBlock) {
    if (block > range.end) break;
    if (block + (kMemBlock - 1) < range.start) continue;
    if (!P27_WriteBlock(s, range, block)) return;
  }
  SetVppPin(0);
  ShowProgress(-1);
  SetVccPin(0);
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
}

// Before a write: the chip's signature against the device line's. The 2716
// and 2732 have none and take no 12 V on A9.
bool P27_CheckId(const MemoryState& s) {
  return s.row <= &P27_Table[kLast24Pin] || SignatureAccepted(s.row->vccPin, s.row->vppMv);
}

void P27_Verify(MemoryState& s);

// The row's programming VCC for the write, and back to the reading level
// however the write ends.
void P27_Write(MemoryState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !PulseChosen(s) || !P27_CheckId(s)) return;
  if (s.row <= &P27_Table[kLast2716]) {
    P27_Write2716(s, range);
    if (ErrorFlag == 0) P27_Verify(s);
    return;
  }
  const int32_t programVcc = kP27ProgramVccMv[s.row - P27_Table];
  if (programVcc != kReadVccMv) SetVccLevel(programVcc);
  P27_WriteBlocks(s, range);
  if (programVcc != kReadVccMv) SetVccLevel(kReadVccMv);
}

void P27_Read(MemoryState& s) {
  const ChipRow& row = *s.row;
  const uint32_t stopAbove = static_cast<uint32_t>(s.arg[65]);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  if (!PowerUp(row.vccPin)) return;
  PutCmd1(kCmdLongWait);
  SetPortMode(s.readMode);
  P27_SetAddress(s, 0);
  SetPinHigh(kPin35);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  FlushCommands();
  for (uint32_t block = 0; block <= s.lastAddress; block += kMemBlock) {
    P27_SetAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    if (!FetchBlock(block, s.buffer + block)) return;
    if (block > stopAbove) break;
  }
  ShowProgress(-1);
  SetAllPins(0);
  SetVccPin(0);
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
}

void P27_Verify(MemoryState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  if (!PowerUp(s.row->vccPin)) return;
  SetPortMode(s.readMode);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  P27_SetAddress(s, 0);
  for (uint32_t block = 0; block <= s.lastAddress; block += kMemBlock) {
    P27_SetAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    if (!FetchBlock(block, ReplyBuffer) || !CompareBlock(s, range, block)) return;
    if (uint64_t{block} + kMemBlock > range.end) break;
  }
  ShowProgress(-1);
  SetAllPins(0);
  SetVccPin(0);
}

void P27_BlankCheck(MemoryState& s) {
  if (!PowerUp(s.row->vccPin)) return;
  SetPortMode(s.readMode);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  if (!BlankCheckBlocks(s, P27_SetAddress, static_cast<uint32_t>(s.arg[64]))) return;
  ShowProgress(-1);
  SetAllPins(0);
  SetVccPin(0);
}

// The 2716 and 2732 have no electronic signature, and 12.5 V on their A9
// would break its rating.
void P27_ReadId(MemoryState& s) {
  if (s.row <= &P27_Table[kLast24Pin]) {
    FailNotSupported();
    return;
  }
  ReadDeviceIdBytes(s.row->vccPin);
}

constexpr FamilyOp<MemoryState> kP27Ops[] = {
    {kOpBlankCheck, P27_BlankCheck}, {kOpWrite, P27_Write}, {kOpVerify, P27_Verify}, {kOpRead, P27_Read},
    {kOpReadId, P27_ReadId},
};
constexpr Family<MemoryState> kP27Family{
    .keys = kP27Keys,
    .choose = P27_Choose,
    .setUp = P27_Init,
    .chip = ByteWideChip,
    .lists = {.fixedList = kP27OtherList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .pickList = P27_PickList,
    .ops = kP27Ops,
};

}  // namespace

const FamilyFacts P27_Facts{1, static_cast<int32_t>(kP27RowCount - 1), kP27Keys};

int32_t P27_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P27_State, kP27Family, op, buffer, arg, directives);
}
