// The X24C00 (16 x 8 serial EEPROM) driven pin by pin: each transfer is start,
// a command byte (10 read or 01 write, the address A3..A0, two bits the chip
// ignores), its acknowledge, the data byte, and stop, as its data sheet gives
// them. Write, verify and read of the whole chip, chip address = buffer offset.
#include <iterator>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/memory_frame.h"
#include "modules/memory/pin_serial.h"

namespace {

struct X24C00Row {
  char name[16];
  uint32_t lastAddress;
  int8_t sdaPin, sclPin, vccPin, gndPin;
};
// A 16 x 8 chip: its last address is 15.
constexpr X24C00Row kX24C00Rows[] = {{"Exit", 0, 0, 0, 0, 0}, {"1: 24c00  16x8", 15, 21, 22, 24, 20}};
constexpr size_t kX24C00RowCount = std::size(kX24C00Rows);

struct X24C00State : MemoryState {
  const X24C00Row* chip = nullptr;
};

X24C00Row X24C00_Table[kX24C00RowCount];
X24C00State X24C00_State;

constexpr DeviceKey kX24C00Keys[] = {kOneGridSetKey};

const char* const kX24C00List[] = {"$Fonc:",     "23 Зпс. ",  "24 Сверка",  "$DisTool:",  "21,22,25,26,28,29,30,31,",
                                   "$Radio1:04,Скорст.Зп.", "1 мс/байт ", "2 мс/байт", "3 мс/байт", "4 мс/байт ",
                                   "5 мс/байт ", "$end"};
constexpr int kDelayBox = 1;
constexpr int32_t kDelayItems = 5;  // item k: k + 1 short waits, as its text says

constexpr uint8_t kReadCommand = 0x80;
constexpr uint8_t kWriteCommand = 0x40;
uint8_t Command(uint8_t instruction, uint32_t a) { return static_cast<uint8_t>(instruction | ((a & 0x0F) << 2)); }

BitI2c Bus(const X24C00State& s) { return BitI2c{s.chip->sdaPin, s.chip->sclPin, kDataPin21Sampler}; }

bool X24C00_Choose(X24C00State& s) {
  s.chip = SelectRow(s, X24C00_Table, kX24C00Rows, +[](const X24C00Row& r) { return r.lastAddress != 0; });
  if (s.chip == nullptr) return false;
  s.lastAddress = s.chip->lastAddress;
  s.pins = ChipPins{SocketPins(17, 24), s.chip->gndPin, s.chip->vccPin};
  return true;
}

void X24C00_Init(X24C00State&) { BitI2cSetUp(); }

// Ground, SDA, SCL and VCC: the chip's only pins.
ChipDescription X24C00_Chip(const X24C00State& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.chip->lastAddress);
  chip.gndPin = s.chip->gndPin;
  for (int pin : {s.chip->gndPin, s.chip->sdaPin, s.chip->sclPin, s.chip->vccPin})
    chip.contactMask |= uint64_t{1} << (pin - 1);
  return chip;
}

bool X24C00_PowerUp(const X24C00State& s) {
  SetVppPin(0);
  SetVccPin(0);
  SetAllPins(0);
  SetAllPins(1);
  SetPinTestMode(0);
  SetGndPin(s.chip->gndPin);
  return PowerUp(s.chip->vccPin);
}

void QueueRead(const X24C00State& s, uint32_t a) {
  const BitI2c bus = Bus(s);
  bus.Start();
  bus.Send(Command(kReadCommand, a));
  bus.Acknowledge();
  bus.Receive();
  bus.Stop();
}

// The write of buffer [a], the chosen wait, then a write command byte whose
// acknowledge says the write cycle is over.
void QueueWrite(const X24C00State& s, uint32_t a, int32_t waits) {
  const BitI2c bus = Bus(s);
  bus.Start();
  bus.Send(Command(kWriteCommand, a));
  bus.Acknowledge();
  bus.Send(s.buffer[a]);
  bus.Acknowledge();
  bus.Stop();
  for (int32_t w = 0; w < waits; ++w) PutCmd1(kCmdShortWait);
  bus.Start();
  bus.Send(Command(kWriteCommand, a));
  bus.Acknowledge(true);
  bus.Stop();
}

// Read (verify when `compare`), eight bytes a reply.
void ReadChip(X24C00State& s, bool compare) {
  if (!X24C00_PowerUp(s)) return;
  ReadOrVerifyBytes(kDataPin21Sampler, s.buffer, s.lastAddress, compare, [&](uint32_t a) { QueueRead(s, a); });
}

void X24C00_Read(X24C00State& s) { ReadChip(s, false); }
void X24C00_Verify(X24C00State& s) { ReadChip(s, true); }

void X24C00_Write(X24C00State& s) {
  int32_t item;
  if (!ItemChosen(s, kDelayBox, kDelayItems, item) || !X24C00_PowerUp(s)) return;
  WriteAllBytes(kDataPin21Sampler, s.buffer, s.lastAddress, [&](uint32_t a) { QueueWrite(s, a, item + 1); });
  // An acknowledge is no proof that a byte took: the chip is read back.
  if (ErrorFlag == 0) ReadChip(s, true);
}

constexpr FamilyOp<X24C00State> kX24C00Ops[] = {
    {kOpWrite, X24C00_Write}, {kOpVerify, X24C00_Verify}, {kOpRead, X24C00_Read}};
constexpr Family<X24C00State> kX24C00Family{
    .keys = kX24C00Keys,
    .choose = X24C00_Choose,
    .setUp = X24C00_Init,
    .chip = X24C00_Chip,
    .lists = {.fixedList = kX24C00List, .configSets = kOneEmptyGridSet},
    .ops = kX24C00Ops,
    .builtIn = OnSocketPins,
};

}  // namespace

const FamilyFacts X24C00_Facts{1, static_cast<int32_t>(kX24C00RowCount - 1), kX24C00Keys};

int32_t X24C00_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(X24C00_State, kX24C00Family, op, buffer, arg, directives);
}
