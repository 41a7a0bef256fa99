// 93-series Microwire EEPROMs on model 853, which loads no configuration: its
// data port latch (0x03) reads the chip's DO, and its VPP routing feeds the
// chip's supply pin. Each location one buffer byte, as P93.
#include "catalogue/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/microwire.h"

namespace {

constexpr MicrowirePins kPins = kMicrowire853Pins;
constexpr MicrowireRow kP93C853Rows[] = {
    Microwire("Exit", 0, 8, 0, kPins),
    Microwire("1: 93c46    128x8", 7, 8, 127, kPins),
    Microwire("2: 93c56  256x8", 9, 8, 255, kPins),
    Microwire("3: 93c66    512x8", 9, 8, 511, kPins),
    Microwire("4: 93c46    64x16", 6, 16, 63, kPins),
    Microwire("5: 93c56  128x16", 8, 16, 127, kPins),
    Microwire("6: 93c66    256x16", 8, 16, 255, kPins),
    Microwire("7: 93c57  256x8", 8, 8, 255, kPins),
    Microwire("8: 93c86   2Kx8", 11, 8, 2047, kPins),
    Microwire("9: 93c86   1Kx16", 10, 16, 1023, kPins),
};
constexpr size_t kP93C853RowCount = std::size(kP93C853Rows);

MicrowireRow P93C853_Table[kP93C853RowCount];
MicrowireState P93C853_State;

constexpr MicrowireMember kP93C853Member{.sampler = kModel853Sampler, .model853 = true};
constexpr DeviceKey kP93C853Keys[] = {kOneGridSetKey};

bool P93C853_Choose(MicrowireState& s) {
  return ChooseMicrowireRow(s, P93C853_Table, kP93C853Rows, kP93C853Member);
}

constexpr Family<MicrowireState> kP93C853Family{
    .keys = kP93C853Keys,
    .choose = P93C853_Choose,
    .setUp = Microwire853SetUp,
    .chip = MicrowireChip,
    .lists = {.fixedList = kMicrowire853List, .configSets = kOneEmptyGridSet},
    .ops = kMicrowireOps,
};

}  // namespace

const FamilyFacts P93C853_Facts{1, static_cast<int32_t>(kP93C853RowCount - 1), kP93C853Keys};

int32_t P93C853_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P93C853_State, kP93C853Family, op, buffer, arg, directives);
}
