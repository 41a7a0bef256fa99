// PEEL20CG10 in DIP24 under Peel22cv10: 136 chip rows of 44 in 17 groups, of
// which the JEDEC map's 92 rows are those left after each group's leading rows
// (the skip table), in chip order; four configuration cells per macrocell.
#include <cstdint>
#include <iterator>

#include "modules/family_entries.h"
#include "modules/pld/peel_ops.h"

namespace {

constexpr uint8_t kEntryLines[] = {2, 3, 1, 5, 0};
constexpr PeelWiring kWiring{"Peel22cv10.bit", 24, 1, kEntryLines, 10, false, Peel24_ReadColumn};

constexpr int8_t kSkip[17] = {0, 0, 2, 2, 2, 6, 0, 8, 0, 8, 0, 4, 2, 4, 0, 2, 0};

constexpr PeelChip kRows[] = {
    {"0:   ", 0, 0, 0, 0, 0, false, nullptr, 0, 0, 0, 0, 0, nullptr},
    {"1: 24pin", 9, 32, 14000, 44, 17, false, kSkip, 92, 4, 44 * 92 + 40, 93, SocketPins(9, 32), &kWiring},
};
constexpr size_t kRowCount = std::size(kRows);

PeelChip PEEL20GC10_Table[kRowCount];
PeelState PEEL20GC10_State;

constexpr DeviceKey kKeys[] = {kFuseGridSetKey};

bool PEEL20GC10_Choose(PeelState& s) {
  const PeelChip* chip = SelectRow(s, PEEL20GC10_Table, kRows);
  if (chip == nullptr) return false;
  Peel_Choose(s, *chip);
  return true;
}

constexpr Family<PeelState> kFamily{
    .keys = kKeys,
    .choose = PEEL20GC10_Choose,
    .setUp = Peel_SetUp,
    .chip = Peel_Chip,
    .lists = {.fixedList = kFuseList, .configSets = kFuseGridSets},
    .ops = kPeelOps,
};

}  // namespace

const FamilyFacts PEEL20GC10_Facts{1, static_cast<int32_t>(kRowCount - 1), kKeys};

int32_t PEEL20GC10_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PEEL20GC10_State, kFamily, op, buffer, arg, directives);
}
