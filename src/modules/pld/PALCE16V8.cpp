// PALCE16V8 in DIP20 through the FPGA's control lines, on two adapter
// generations: the chip at the socket's lower end (11-30) on models 3000 and
// later, in the second adapter's position (5-14, 27-36) on the older models,
// which always take that row whatever the device line names.
#include <cstdint>
#include <iterator>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pld/palce_v8.h"
#include "shell/pictures.h"

namespace {

// Serves the chip by filling one shared state object and handing it to the operations common to
// the V8 parts. PALCE16V8_Choose copies the selected row's pins and bitstream into that state, and
// PALCE16V8_Init then loads the bitstream and sets ground and levels from it. The shared
// operations get this part's power-up and erase lines through the wiring pointer, so Choose has to
// succeed before anything else uses the state.
struct Palce16v8Row {
  char name[40];
  const char* bitstream;
  int8_t vppPin, vccPin, gndPin;
  int8_t rows;  // R
  uint64_t contacts;
};
// Both rows reach the same chip pins: VPP on pin 3 (13 - 11 + 1, or 7 - 5 + 1), ground on 10, VCC
// on 20.
constexpr Palce16v8Row kPalce16v8Rows[] = {
    {"0:   ", "", 0, 0, 0, 0, 0},
    {"1: не для ZO77", "Palce16v8Vtm3000.bit", 13, 30, 20, 32, SocketPins(11, 30)},
    {"2: для VA79 и новейших  ", "Palce16v8Vtm2000.bit", 7, 36, 14, 32, SocketPins(5, 14) | SocketPins(27, 36)},
};
constexpr size_t kPalce16v8RowCount = std::size(kPalce16v8Rows);

Palce16v8Row PALCE16V8_Table[kPalce16v8RowCount];
PalceV8State PALCE16V8_State;

constexpr DeviceKey kPalce16v8Keys[] = {kFuseGridSetKey};

constexpr int32_t kFuseCount = 2194;
constexpr int32_t kVppMv = 9500;
constexpr int32_t kFirstLowerEndModel = 3000;  // older models take the second adapter
constexpr int32_t kSecondAdapterRow = 2;
constexpr uint8_t kLastLine = 9;
constexpr uint8_t kStrobeLine = 8;
constexpr uint8_t kModeLineB = 6;

bool Palce16v8_PowerUp(PalceV8State& s) {
  SetPullUps(0);
  for (uint8_t n = 1; n <= kLastLine; ++n) SetControlLine(n);
  if (!FusePowerUp(s.vccPin)) return false;
  SetVppPin(s.vppPin);
  FlushCommands();
  return true;
}

// Returns with the strobe line still cleared; the loop in Palce16v8_PowerUp sets it again.
void Palce16v8_HoldEraseLines() {
  SetControlLine(1);
  ClearControlLine(kModeLineB);
  PalceShortWaits(1);
  SetControlLine(kModeLineB);
  ClearControlLine(kStrobeLine);
}

constexpr PalceV8Wiring kPalce16v8Wiring{Palce16v8_PowerUp, Palce16v8_HoldEraseLines, kStrobeLine, 1, 100};

bool PALCE16V8_Choose(PalceV8State& s) {
  // Replaced before SelectRow, which is passed no index of its own.
  if (Model() < kFirstLowerEndModel) ChipIndex = kSecondAdapterRow;
  const Palce16v8Row* chip = SelectRow(s, PALCE16V8_Table, kPalce16v8Rows);
  if (chip == nullptr) return false;
  s.wiring = &kPalce16v8Wiring;
  s.configuration = chip->bitstream;
  s.vppPin = chip->vppPin;
  s.vccPin = chip->vccPin;
  s.gndPin = chip->gndPin;
  s.contacts = chip->contacts;
  s.pins = ChipPins{chip->contacts, s.gndPin, s.vccPin};
  PalceV8_Geometry(s, kFuseCount, chip->rows);
  return true;
}

void PALCE16V8_Init(PalceV8State& s) {
  if (Model() < kFirstLowerEndModel)
    ShowChipInSocket(5, 20, 0, 0);
  else
    ShowChipPins(20);
  LoadFpgaBitstream(s.configuration);
  // Only ground and the levels are set here; the VCC and VPP pins wait for Palce16v8_PowerUp.
  SetGndPin(s.gndPin);
  SetVccLevel(kPalceVccMv);
  SetVppLevel(kVppMv);
  PalceV8_PublishFuseMap(s);
}

constexpr Family<PalceV8State> kPalce16v8Family{
    .keys = kPalce16v8Keys,
    .choose = PALCE16V8_Choose,
    .setUp = PALCE16V8_Init,
    .chip = PalceV8_Chip,
    .lists = {.fixedList = kFuseList, .configSets = kFuseGridSets},
    .ops = kPalceV8Ops,
};

}  // namespace

// Row 0 is a placeholder, so three table entries give the range 1 to 2.
const FamilyFacts PALCE16V8_Facts{1, static_cast<int32_t>(kPalce16v8RowCount - 1), kPalce16v8Keys};

int32_t PALCE16V8_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PALCE16V8_State, kPalce16v8Family, op, buffer, arg, directives);
}
