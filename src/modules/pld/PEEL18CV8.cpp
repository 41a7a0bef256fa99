// PEEL18CV8 in DIP20 under Peel_18cv8: 72 rows of 36 fuses in nine groups,
// group g at address 8 - g. The map's fuses after the array (2592 on, the
// macrocell configuration) are reached by no command here: a map that clears
// one is refused rather than written without it.
#include <cstdint>
#include <iterator>
#include <span>

#include "link/link_state.h"
#include "modules/family_entries.h"
#include "modules/pld/peel_ops.h"

namespace {

constexpr uint8_t kEntryLines[] = {1, 2, 3, 4, 9, 11, 0};
constexpr PeelWiring kWiring{"Peel_18cv8.bit", 20, 4, kEntryLines, 0, true, Peel20_ReadColumn};

constexpr PeelChip kRows[] = {
    {"0:   ", 0, 0, 0, 0, 0, false, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"1: 20pin", 11, 30, 12500, 36, 9, true, nullptr, 72, 0, 2696, 75, 0, &kWiring},
};
constexpr size_t kRowCount = std::size(kRows);

PeelChip PEEL18CV8_Table[kRowCount];
PeelState PEEL18CV8_State;

constexpr std::span<const DeviceKey> kKeys{};

// The programmer takes a pin map from firmware 5 on, and none is known for
// this wiring: the chip would be driven through another one.
constexpr char kFirstPinMapFirmware = '5';
constexpr const char* kNoPinMap =
    "PEEL18CV8: нет карты выводов Peel_18cv8 для прошивки 5 и новее!*PEEL18CV8: 5及以上版本固件没有Peel_18cv8引脚配置!";

bool PEEL18CV8_Choose(PeelState& s) {
  const PeelChip* chip = SelectRow(s, PEEL18CV8_Table, kRows);
  if (chip == nullptr) return false;
  if (FirmwareMajor() >= kFirstPinMapFirmware) return Refuse(s, kNoPinMap);
  Peel_Choose(s, *chip);
  return true;
}

constexpr Family<PeelState> kFamily{
    .keys = kKeys,
    .choose = PEEL18CV8_Choose,
    .setUp = Peel_SetUp,
    .chip = Peel_Chip,
    .lists = {.fixedList = kFuseList},
    .ops = kPeelOps,
};

}  // namespace

const FamilyFacts PEEL18CV8_Facts{1, static_cast<int32_t>(kRowCount - 1), kKeys};

int32_t PEEL18CV8_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PEEL18CV8_State, kFamily, op, buffer, arg, directives);
}
