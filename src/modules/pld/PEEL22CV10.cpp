// PEEL22CV10 in DIP24 under Peel22cv10: 132 rows of 44 fuses in 17 groups
// (the last group half-filled), two configuration cells per macrocell.
#include <cstdint>
#include <iterator>

#include "modules/family_entries.h"
#include "modules/pld/peel_ops.h"

namespace {

constexpr uint8_t kEntryLines[] = {2, 3, 1, 5, 0};
constexpr PeelWiring kWiring{"Peel22cv10.bit", 24, 1, kEntryLines, 10, false, Peel24_ReadColumn};

// The fuse total 5828 is 132 * 44 = 5808 array fuses plus 20 configuration cells, two for each of
// ten macrocells. The 132 rows are 17 * 8 = 136 less the four the last group lacks, so no skip
// table is given.
constexpr PeelChip kRows[] = {
    {"0:   ", 0, 0, 0, 0, 0, false, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"1: 24pin", 9, 32, 14000, 44, 17, false, nullptr, 132, 2, 5828, 134, SocketPins(9, 32), &kWiring},
};
constexpr size_t kRowCount = std::size(kRows);

PeelChip PEEL22CV10_Table[kRowCount];
PeelState PEEL22CV10_State;

constexpr DeviceKey kKeys[] = {kFuseGridSetKey};

bool PEEL22CV10_Choose(PeelState& s) {
  const PeelChip* chip = SelectRow(s, PEEL22CV10_Table, kRows);
  // A null row must stop here, since the next line dereferences it.
  if (chip == nullptr) return false;
  Peel_Choose(s, *chip);
  return true;
}

constexpr Family<PeelState> kFamily{
    .keys = kKeys,
    .choose = PEEL22CV10_Choose,
    .setUp = Peel_SetUp,
    .chip = Peel_Chip,
    .lists = {.fixedList = kFuseList, .configSets = kFuseGridSets},
    .ops = kPeelOps,
};

}  // namespace

// Row 0 is a placeholder, so with two table rows both bounds come out as 1; adding a row raises
// the upper one.
const FamilyFacts PEEL22CV10_Facts{1, static_cast<int32_t>(kRowCount - 1), kKeys};

int32_t PEEL22CV10_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PEEL22CV10_State, kFamily, op, buffer, arg, directives);
}
