// 24-series I2C EEPROMs 24C01A to 24C1024 and X24C01 driven pin by pin (no byte
// engine): start, acknowledge and stop made by hand on SDA (socket pin 21) and
// SCL (22), every read bit one sample of SDA in bit 3 of the data port latch.
// Byte writes, each awaited by an acknowledge poll; verify and read of the whole
// chip, chip address = buffer offset. Chips, sizes and device bytes are those of
// the I2C byte-engine modules.
#include <algorithm>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/i2c_engine.h"
#include "modules/memory/pin_serial.h"

namespace {

I2cChipRow P24C853_Table[kI2c24RowCount];
I2cState P24C853_State;

constexpr DeviceKey kP24C853Keys[] = {kOneGridSetKey};

const char* const kP24C853List[] = {"$Fonc:",     "23 Зпс. ",   "24 Сверка",   "$DisTool:",  "21,22,25,26,28,29,30,31,",
                                    "$Radio1:03,Скорость", "1  мс/байт", "2  мс/байт", "5  мс/байт ", "10 мс/байт",
                                    "20 мс/байт", "50 мс/байт ", "$end"};
constexpr int32_t kDelayWaits[] = {1, 2, 5, 10, 20, 50};
constexpr int kDelayBox = 1;

BitI2c Bus(const I2cState& s) { return BitI2c{s.chip->sdaPin, s.chip->sclPin, kDataPin21Sampler}; }

bool P24C853_Choose(I2cState& s) { return ChooseI2cRow(s, P24C853_Table); }

void P24C853_Init(I2cState&) { BitI2cSetUp(); }

ChipDescription P24C853_Chip(const I2cState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.chip->lastAddress);
  return chip;
}

// Every pin high, the chip's address and write-protect pins low, its VCC pin
// driven high as well, then the supply on and checked.
bool P24C853_PowerUp(const I2cState& s) {
  const I2cChipRow& row = *s.chip;
  SetVppPin(0);
  SetVccPin(0);
  SetAllPins(0);
  SetAllPins(1);
  SetPinTestMode(0);
  SetGndPin(row.gndPin);
  SetPinHigh(row.vccPin);
  for (int pin : {row.a0Pin, row.a1Pin, row.a2Pin, row.wpPin}) SetPinLow(pin);
  if (PowerUp(row.vccPin)) return true;
  SetPinLow(row.vccPin);
  FlushCommands();
  return false;
}

// Start, the write device byte and the word address of a, each acknowledged
// (the X24C01 takes its address in the device byte).
void AddressPhase(const I2cState& s, uint32_t a) {
  const BitI2c bus = Bus(s);
  bus.Start();
  bus.Send(I2cDeviceByte(*s.chip, a, false));
  bus.Acknowledge();
  if (s.chip->addressInDeviceByte) return;
  if (s.chip->lastAddress > 2047) {
    bus.Send(static_cast<uint8_t>(a >> 8));
    bus.Acknowledge();
  }
  bus.Send(static_cast<uint8_t>(a));
  bus.Acknowledge();
}

// A random read of byte a: its eight samples.
void QueueRead(const I2cState& s, uint32_t a) {
  const BitI2c bus = Bus(s);
  if (!s.chip->addressInDeviceByte) AddressPhase(s, a);
  bus.Start();
  bus.Send(I2cDeviceByte(*s.chip, a, true));
  bus.Acknowledge();
  bus.Receive();
  bus.Stop();
}

// A byte write of buffer [a], the chosen wait, and one acknowledge poll.
void QueueWrite(const I2cState& s, uint32_t a, int32_t waits) {
  const BitI2c bus = Bus(s);
  AddressPhase(s, a);
  bus.Send(s.buffer[a]);
  bus.Acknowledge();
  bus.Stop();
  for (int32_t w = 0; w < waits; ++w) PutCmd1(kCmdShortWait);
  bus.Start();
  bus.Send(I2cDeviceByte(*s.chip, a, false));
  bus.Acknowledge(true);
  bus.Stop();
}

// The VCC pin was driven high as a logic pin too: low with the supply off, so
// that nothing feeds the chip after the operation.
void ReleaseVccPin(const I2cState& s) {
  SetPinLow(s.chip->vccPin);
  FlushCommands();
}

// Read (verify when `compare`), eight bytes a reply.
void ReadChip(I2cState& s, bool compare) {
  if (!P24C853_PowerUp(s)) return;
  ReadOrVerifyBytes(kDataPin21Sampler, s.buffer, s.lastAddress, compare, [&](uint32_t a) { QueueRead(s, a); });
  ReleaseVccPin(s);
}

void P24C853_Read(I2cState& s) { ReadChip(s, false); }
void P24C853_Verify(I2cState& s) { ReadChip(s, true); }

void P24C853_Write(I2cState& s) {
  int32_t item;
  if (!ItemChosen(s, kDelayBox, static_cast<int32_t>(std::size(kDelayWaits)), item)) return;
  if (!P24C853_PowerUp(s)) return;
  WriteAllBytes(kDataPin21Sampler, s.buffer, s.lastAddress, [&](uint32_t a) { QueueWrite(s, a, kDelayWaits[item]); });
  ReleaseVccPin(s);
  // An acknowledge is no proof that a byte took: the chip is read back.
  if (ErrorFlag == 0) ReadChip(s, true);
}

constexpr FamilyOp<I2cState> kP24C853Ops[] = {
    {kOpWrite, P24C853_Write}, {kOpVerify, P24C853_Verify}, {kOpRead, P24C853_Read}};
constexpr Family<I2cState> kP24C853Family{
    .keys = kP24C853Keys,
    .choose = P24C853_Choose,
    .setUp = P24C853_Init,
    .chip = P24C853_Chip,
    .lists = {.fixedList = kP24C853List, .configSets = kOneEmptyGridSet},
    .ops = kP24C853Ops,
    .builtIn = OnSocketPins,
};

}  // namespace

const FamilyFacts P24C853_Facts{1, static_cast<int32_t>(kI2c24RowCount - 1), kP24C853Keys};

int32_t P24C853_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P24C853_State, kP24C853Family, op, buffer, arg, directives);
}
