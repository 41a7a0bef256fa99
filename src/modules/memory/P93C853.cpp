// 93-series Microwire EEPROMs on model 853, which loads no configuration: its
// data port latch (0x03) reads the chip's DO, and its VPP routing feeds the
// chip's supply pin. Each location one buffer byte, as P93.
#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/microwire.h"

namespace {

constexpr P93RowSet kP93C853Rows = P93Rows(kMicrowire853Pins, "9: 93c86   1Kx16", 10, 16, 1023);
constexpr size_t kP93C853RowCount = std::size(kP93C853Rows.rows);

MicrowireRow P93C853_Table[kP93C853RowCount];
MicrowireState P93C853_State;

constexpr MicrowireMember kP93C853Member{.sampler = kModel853Sampler, .model853 = true};
constexpr DeviceKey kP93C853Keys[] = {kOneGridSetKey};

bool P93C853_Choose(MicrowireState& s) {
  return ChooseMicrowireRow(s, P93C853_Table, kP93C853Rows.rows, kP93C853Member);
}

constexpr Family<MicrowireState> kP93C853Family{
    .keys = kP93C853Keys,
    .choose = P93C853_Choose,
    .setUp = Microwire853SetUp,
    .chip = MicrowireChip,
    .lists = {.fixedList = kMicrowire853List, .configSets = kOneEmptyGridSet},
    .ops = kMicrowireOps,
    .builtIn = OnSocketPins,
};

}  // namespace

const FamilyFacts P93C853_Facts{1, static_cast<int32_t>(kP93C853RowCount - 1), kP93C853Keys};

int32_t P93C853_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P93C853_State, kP93C853Family, op, buffer, arg, directives);
}
