// Battery-backed NVRAMs DS1220 to DS1250 and static RAMs (W24129, 62512): a
// plain write cycle per byte, verify and read. Selected as TESTRAM it is the
// static-RAM test: write the buffer, then verify it. Every operation ends with
// the chip's supply lowered to 2.5 V and left on, so that a static RAM keeps
// what was written until the verify.
#include <cstring>
#include <iterator>
#include <span>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/memory_frame.h"
#include "shell/apply_chip.h"
#include "shell/pictures.h"

namespace {

constexpr int32_t kWorkingMv = 5000;
constexpr int32_t kKeepingMv = 2500;  // left on after every operation: a static RAM keeps its data
constexpr uint8_t kCmdWait1C = 0x1C;
// A8..A18 in the static-RAM pin-out: A14 on pin 7, A15 on 35.
constexpr int8_t kDSRAMHighPins[] = {31, 30, 27, 29, 8, 32, 7, 35, 6, 34, 5};
constexpr int kWePin28 = 33;  // write enable of the 28- and 32-pin parts, held high while addressing
// The lines the programmer's address counter steps, A8 first: the EPROM
// pin-out, in which pin 33 is A14 and pin 29 A11, a RAM's write enable.
constexpr int8_t kCounterHighPins[12] = {31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 35, 5};
constexpr uint32_t kCounterTop = 0xFFFFF;  // it stops there

struct RamRow {
  char name[28];
  uint32_t lastAddress;
  uint32_t forcedHigh;
  int16_t vccPin;
  int8_t wePin;
};

constexpr RamRow Ram(const char* name, uint32_t last, int vccPin, int wePin) {
  RamRow row{};
  CopyName(row.name, name);
  row.lastAddress = last;
  row.forcedHigh = ~last;
  row.vccPin = static_cast<int16_t>(vccPin);
  row.wePin = static_cast<int8_t>(wePin);
  return row;
}

constexpr RamRow kDSRAMRows[] = {
    Ram("???", 0, 0, 0),
    Ram("DS1220AB (2Kx8)", 0x7FF, 32, 29),
    Ram("DS1225AB/AD (8Kx8)", 0x1FFF, 34, 33),
    Ram("W24129 (16Kx8)", 0x3FFF, 34, 33),
    Ram("DS1230Y/AB (32Kx8)", 0x7FFF, 34, 33),
    Ram("62512 (64Kx8)", 0xFFFF, 36, 33),
    Ram("DS1245Y (128Kx8)", 0x1FFFF, 36, 33),
    Ram("DS1249 (256Kx8)", 0x3FFFF, 36, 33),
    Ram("DS1250Y (512Kx8)", 0x7FFFF, 36, 33),
};
constexpr size_t kDSRAMRowCount = sizeof kDSRAMRows / sizeof kDSRAMRows[0];

// The write strobe of each write-enable pin; pin 29 (the 24-pin parts) has none.
struct Strobe {
  int pin;
  uint8_t command;
};
constexpr Strobe kStrobes[] = {{35, 0x2B}, {33, 0x2C}, {5, 0x2D}, {7, 0x2E}};

struct DSRAMState : MemoryState {
  const RamRow* ram = nullptr;
  int32_t supplyMv = kWorkingMv;
};

RamRow DSRAM_Table[kDSRAMRowCount];
DSRAMState DSRAM_State;

constexpr DeviceKey kDSRAMKeys[] = {kOneGridSetKey};

const char* const kDSRAMList[] = {"$Fonc:", "23 Зпс. ", "24 Сверка", "$DisTool:", "21,22,25,26,28,29,30,31,", "$end"};

bool ServesRam(const RamRow& row) { return row.lastAddress != 0; }

bool DSRAM_Choose(DSRAMState& s) {
  const RamRow* row = SelectRow(s, DSRAM_Table, kDSRAMRows, ServesRam);
  if (row == nullptr) return false;
  s.ram = row;
  s.lastAddress = row->lastAddress;
  s.pins = ChipPins{SocketPins(2 * kMemGroundPin + 1 - row->vccPin, row->vccPin), kMemGroundPin, row->vccPin};
  return true;
}

void DSRAM_Init(DSRAMState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  ShowChipByCode(s.ram->vccPin);
  SetAllPins(0);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
  SetVppLevel(0);
  SetGndPin(kMemGroundPin);
  s.supplyMv = kWorkingMv;
  SetVccLevel(s.supplyMv);
}

// No contact mask: the operations run without the pin-contact check.
ChipDescription DSRAM_Chip(const DSRAMState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.ram->lastAddress);
  chip.gndPin = kMemGroundPin;
  return chip;
}

void DSRAM_SetAddress(DSRAMState& s, uint32_t address) {
  DriveAddress(s, address | s.ram->forcedHigh, kDSRAMHighPins);
  SetPinHigh(kWePin28);
}

// The counter as DSRAM_SetAddress(address) leaves its lines.
uint32_t CounterAt(const RamRow& row, uint32_t address) {
  const uint32_t a = address | row.forcedHigh;
  uint32_t counter = a & 0xFF;
  for (size_t k = 0; k < std::size(kCounterHighPins); ++k) {
    int level = kCounterHighPins[k] == kWePin28 ? 1 : 0;
    for (size_t j = 0; j < std::size(kDSRAMHighPins); ++j)
      if (kDSRAMHighPins[j] == kCounterHighPins[k]) level = static_cast<int>((a >> (8 + j)) & 1);
    counter |= static_cast<uint32_t>(level) << (8 + k);
  }
  return counter;
}

// Whether the counter's step from `address` carries into the chip's write
// enable and pulls it low: with CE low that writes whatever the data lines hold.
bool StepWritesFrom(const RamRow& row, uint32_t address) {
  int line = -1;
  for (size_t k = 0; k < std::size(kCounterHighPins); ++k)
    if (kCounterHighPins[k] == row.wePin) line = static_cast<int>(8 + k);
  const uint32_t counter = CounterAt(row, address);
  if (line < 0 || counter == kCounterTop) return false;
  return ((counter >> line) & 1) != 0 && (((counter + 1) >> line) & 1) == 0;
}

// A block read steps past its last byte. Where that step would write (at
// every 16 KiB of the larger parts), the block is read from one byte before
// and its last byte alone.
bool FetchRamBlock(DSRAMState& s, uint32_t block, uint8_t* dest) {
  const uint32_t last = block + kMemBlock - 1;
  if (block == 0 || !StepWritesFrom(*s.ram, last)) {
    DSRAM_SetAddress(s, block);
    return FetchBlock(block, dest);
  }
  DSRAM_SetAddress(s, block - 1);
  if (!FetchBlock(block, ReplyBuffer)) return false;
  std::memmove(dest, ReplyBuffer + 1, kMemBlock - 1);
  DSRAM_SetAddress(s, last);
  PutCmd1(kCmdLatchData);
  dest[kMemBlock - 1] = ReadReply64(ReplyBuffer);
  return true;
}

void WriteStrobe(const RamRow& row) {
  for (const Strobe& strobe : kStrobes) {
    if (strobe.pin == row.wePin) {
      PutCmd1(strobe.command);
      return;
    }
  }
  SetPinLow(row.wePin);
  SetPinHigh(row.wePin);
}

// The chip's supply lowered, and left on.
void KeepPowered() {
  ShowProgress(-1);
  SetVccLevel(kKeepingMv);
}

bool RamHolds(DSRAMState& s, uint32_t end);

// Every block the write reaches is read back: a RAM that is not there, or a
// cell that does not hold, fails the write at its address.
void DSRAM_Write(DSRAMState& s) {
  const RamRow& row = *s.ram;
  SetVccPin(0);
  SetAllPins(0);
  PutCmd1(kCmdWait1C);
  SetVccLevel(kWorkingMv);
  SetVccPin(row.vccPin);
  PutCmd1(kCmdLongWait);
  SetPortMode(s.writeMode);
  if (!PowerStillGood()) return;
  PutCmd1(kCmdWait1C);
  SetPinHigh(row.wePin);
  SetPinHigh(kMemCePin);
  SetPinLow(kMemOePin);
  ErrorFlag = 0;
  const auto end = static_cast<uint32_t>(s.arg[65]);
  for (uint32_t block = 0; block <= row.lastAddress && block <= end; block += kMemBlock) {
    SetPinHigh(row.wePin);
    DSRAM_SetAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    SetPinLow(kMemCePin);
    SetPinHigh(kMemOePin);
    for (uint32_t i = 0; i < kMemBlock; ++i) {
      WritePort(2, s.buffer[block + i]);
      WriteStrobe(row);
      // No step past the block's end: the counter's carry there can reach the
      // write-enable line, and with CE low that writes a byte past the block.
      if (i + 1 < kMemBlock) PutCmd1(kCmdNextAddress);
    }
    FlushCommands();
  }
  SetPinHigh(kMemCePin);
  SetPinLow(kMemOePin);
  FlushCommands();
  if (RamHolds(s, end)) KeepPowered();
}

// Verify and read: full supply, write enable and CE high, then both enables low.
bool ReadSetUp(DSRAMState& s) {
  const RamRow& row = *s.ram;
  SetVccLevel(s.supplyMv);
  SetPinHigh(row.wePin);
  SetPinHigh(kMemCePin);
  SetPinLow(kMemOePin);
  SetPortMode(s.readMode);
  SetVccPin(row.vccPin);
  SetVccPin(row.vccPin);
  if (!PowerStillGood()) return false;
  // An NVRAM left at 2.5 V runs from its battery and, once VCC is back, keeps
  // its outputs off for up to 125 ms: the supply check alone may not last that.
  PutCmd1(kCmdWait1C);
  DSRAM_SetAddress(s, 0);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  FlushCommands();
  return true;
}

// Every byte of the blocks from address 0 through the one that holds `end`,
// against the buffer at the same offsets; false after reporting the first that
// differs.
bool RamHolds(DSRAMState& s, uint32_t end) {
  if (!ReadSetUp(s)) return false;
  ErrorFlag = 0;
  static uint8_t read[kMemBlock];
  for (uint32_t block = 0; block <= end && block < s.lastAddress; block += kMemBlock) {
    ShowProgress(static_cast<int32_t>(block));
    if (!FetchRamBlock(s, block, read)) return false;
    for (uint32_t i = 0; i < kMemBlock; ++i) {
      if (read[i] == s.buffer[block + i]) continue;
      ReportMismatch(block + i, read[i]);
      return false;
    }
  }
  return true;
}

void DSRAM_Verify(DSRAMState& s) {
  if (RamHolds(s, s.lastAddress)) KeepPowered();
}

void DSRAM_Read(DSRAMState& s) {
  if (!ReadSetUp(s)) return;
  for (uint32_t block = 0; block <= s.lastAddress; block += kMemBlock) {
    ShowProgress(static_cast<int32_t>(block));
    if (!FetchRamBlock(s, block, s.buffer + block)) return;
  }
  FlushCommands();
  ShowProgress(-1);
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
  SetVccLevel(kKeepingMv);
}

constexpr FamilyOp<DSRAMState> kDSRAMOps[] = {
    {kOpWrite, DSRAM_Write},
    {kOpVerify, DSRAM_Verify},
    {kOpRead, DSRAM_Read},
};
constexpr Family<DSRAMState> kDSRAMFamily{
    .keys = kDSRAMKeys,
    .choose = DSRAM_Choose,
    .setUp = DSRAM_Init,
    .chip = DSRAM_Chip,
    .lists = {.fixedList = kDSRAMList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kDSRAMOps,
};

}  // namespace

const FamilyFacts DSRAM_Facts{1, static_cast<int32_t>(kDSRAMRowCount - 1), kDSRAMKeys};

int32_t DSRAM_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(DSRAM_State, kDSRAMFamily, op, buffer, arg, directives);
}
