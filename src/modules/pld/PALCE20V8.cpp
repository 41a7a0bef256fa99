// PALCE20V8 in DIP24 at the socket's lower end (9-32) under "Palce22v10": the
// 16V8's design with 40 rows, its own strobe line and erase lines, and a
// presence test at power-up (the chip answers a sample taken with the
// programming level briefly on pin 10).
#include <cstdint>
#include <iterator>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pld/palce_v8.h"
#include "shell/pictures.h"

namespace {

struct Palce20v8Row {
  char name[12];
  int8_t vppPin, vccPin, gndPin;
  int8_t rows;  // R
  uint64_t contacts;
};
constexpr Palce20v8Row kPalce20v8Rows[] = {
    {"0:   ", 0, 0, 0, 0, 0},
    {"1: 24pin", 11, 32, 20, 40, SocketPins(9, 32)},
};
constexpr size_t kPalce20v8RowCount = std::size(kPalce20v8Rows);

Palce20v8Row PALCE20V8_Table[kPalce20v8RowCount];
PalceV8State PALCE20V8_State;

constexpr DeviceKey kPalce20v8Keys[] = {kFuseGridSetKey};

constexpr int32_t kFuseCount = 2706;
constexpr int32_t kVppMv = 10000;
constexpr uint8_t kLastLine = 11;
constexpr uint8_t kStrobeLine = 10;
constexpr uint8_t kHeldLines[] = {4, 5, 6, 7};  // held cleared while the chip is sampled
constexpr int kPresencePin = 10;
constexpr uint8_t kCmdSample = 0x03;
constexpr uint8_t kPresentBit = 0x40;  // of the sample taken with VPP on the presence pin
constexpr int32_t kSettleWaits = 50;
constexpr int32_t kVppWaits = 10;
constexpr const char* kNoChip = "Не найдена ИМС!*没有连接芯片！";

// VCC on and checked, then the presence sample: with no chip VPP goes off at
// once, before it could reach the programming pin.
bool Palce20v8_PowerUp(PalceV8State& s) {
  SetPullUps(0);
  for (uint8_t n = 1; n <= kLastLine; ++n) SetControlLine(n);
  if (!FusePowerUp(s.vccPin)) return false;
  PalceShortWaits(kSettleWaits);
  for (uint8_t n : kHeldLines) ClearControlLine(n);
  PalceShortWaits(1);
  PutCmd1(kCmdSample);
  SetVppPin(kPresencePin);
  PalceShortWaits(1);
  PutCmd1(kCmdSample);
  SetVppPin(0);
  ReadReply64(ReplyBuffer);
  if ((ReplyBuffer[1] & kPresentBit) == 0) {
    PowerDown();
    LogLine(kNoChip);
    ErrorFlag = 1;
    return false;
  }
  SetVppPin(s.vppPin);
  PalceShortWaits(kVppWaits);
  for (uint8_t n : kHeldLines) SetControlLine(n);
  FlushCommands();
  return true;
}

void Palce20v8_HoldEraseLines() {
  ClearControlLine(1);
  ClearControlLine(kStrobeLine);
}

constexpr PalceV8Wiring kPalce20v8Wiring{Palce20v8_PowerUp, Palce20v8_HoldEraseLines, kStrobeLine, 0, 0};

bool PALCE20V8_Choose(PalceV8State& s) {
  const Palce20v8Row* chip = SelectRow(s, PALCE20V8_Table, kPalce20v8Rows);
  if (chip == nullptr) return false;
  s.wiring = &kPalce20v8Wiring;
  s.configuration = "Palce22v10.bit";
  s.vppPin = chip->vppPin;
  s.vccPin = chip->vccPin;
  s.gndPin = chip->gndPin;
  s.contacts = chip->contacts;
  s.pins = ChipPins{chip->contacts, s.gndPin, s.vccPin};
  PalceV8_Geometry(s, kFuseCount, chip->rows);
  return true;
}

void PALCE20V8_Init(PalceV8State& s) {
  LoadFpgaBitstream(s.configuration);
  ShowChipPins(24);
  SetGndPin(s.gndPin);
  SetVccLevel(kPalceVccMv);
  SetVppLevel(kVppMv);
  PalceV8_PublishFuseMap(s);
}

constexpr Family<PalceV8State> kPalce20v8Family{
    .keys = kPalce20v8Keys,
    .choose = PALCE20V8_Choose,
    .setUp = PALCE20V8_Init,
    .chip = PalceV8_Chip,
    .lists = {.fixedList = kFuseList, .configSets = kFuseGridSets},
    .ops = kPalceV8Ops,
};

}  // namespace

const FamilyFacts PALCE20V8_Facts{1, static_cast<int32_t>(kPalce20v8RowCount - 1), kPalce20v8Keys};

int32_t PALCE20V8_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PALCE20V8_State, kPalce20v8Family, op, buffer, arg, directives);
}
