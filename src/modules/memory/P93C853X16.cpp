// 93-series Microwire EEPROMs in 16-bit organisation on model 853: each word two
// buffer bytes, low byte first; sampling and supply as P93C853.
#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/microwire.h"

namespace {

constexpr MicrowirePins kPins = kMicrowire853Pins;
// A 93C57 by 16 takes 7 address bits where a 93C56 takes 8: row 6 is its own.
constexpr MicrowireRow kP93C853X16Rows[] = {
    Microwire("Exit", 0, 16, 0, kPins),
    Microwire("1: 93c46    64x16", 6, 16, 127, kPins),
    Microwire("2: 93c56/7  128x16", 8, 16, 255, kPins),
    Microwire("3: 93c66    256x16", 8, 16, 511, kPins),
    Microwire("4: 93c76    512x16", 10, 16, 1023, kPins),
    Microwire("5: 93c86    1Kx16", 10, 16, 2047, kPins),
    Microwire("6: 93c57    128x16", 7, 16, 255, kPins),
};
constexpr size_t kP93C853X16RowCount = std::size(kP93C853X16Rows);

MicrowireRow P93C853X16_Table[kP93C853X16RowCount];
MicrowireState P93C853X16_State;

constexpr MicrowireMember kP93C853X16Member{
    .sampler = kModel853Sampler, .wordBuffer = true, .model853 = true, .orgEachAccess = true};
constexpr DeviceKey kP93C853X16Keys[] = {kOneGridSetKey};

bool P93C853X16_Choose(MicrowireState& s) {
  return ChooseMicrowireRow(s, P93C853X16_Table, kP93C853X16Rows, kP93C853X16Member);
}

constexpr Family<MicrowireState> kP93C853X16Family{
    .keys = kP93C853X16Keys,
    .choose = P93C853X16_Choose,
    .setUp = Microwire853SetUp,
    .chip = MicrowireChip,
    .lists = {.fixedList = kMicrowire853X16List, .configSets = kOneEmptyGridSet},
    .ops = kMicrowireOps,
    .builtIn = OnSocketPins,
};

}  // namespace

const FamilyFacts P93C853X16_Facts{1, static_cast<int32_t>(kP93C853X16RowCount - 1), kP93C853X16Keys};

int32_t P93C853X16_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P93C853X16_State, kP93C853X16Family, op, buffer, arg, directives);
}
