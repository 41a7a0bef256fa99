// 93-series Microwire EEPROMs 93C46 to 93C86 clocked pin by pin on the "p93cxxx"
// configuration, in 8- or 16-bit organisation, each location one buffer byte
// (a 16-bit location's high byte written 0): erase, blank check, write, verify
// and read of the whole chip.
#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/microwire.h"

namespace {

constexpr P93RowSet kP93Rows = P93Rows(kMicrowireFootPins, "9 93c76 1x8", 11, 8, 1023);
constexpr size_t kP93RowCount = std::size(kP93Rows.rows);

MicrowireRow P93_Table[kP93RowCount];
MicrowireState P93_State;

constexpr MicrowireMember kP93Member{.sampler = kP93Sampler, .supplyBox = true};
constexpr DeviceKey kP93Keys[] = {kOneGridSetKey};

bool P93_Choose(MicrowireState& s) { return ChooseMicrowireRow(s, P93_Table, kP93Rows.rows, kP93Member); }

constexpr Family<MicrowireState> kP93Family{
    .keys = kP93Keys,
    .choose = P93_Choose,
    .setUp = MicrowireSetUp,
    .chip = MicrowireChip,
    .lists = {.fixedList = kMicrowireList, .configSets = kOneEmptyGridSet},
    .ops = kMicrowireOps,
};

}  // namespace

const FamilyFacts P93_Facts{1, static_cast<int32_t>(kP93RowCount - 1), kP93Keys};

int32_t P93_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P93_State, kP93Family, op, buffer, arg, directives);
}
