// 93-series Microwire EEPROMs 93C46 to 93C86 in 16-bit organisation on the
// "p93cxxx" configuration, each word two buffer bytes, low byte first.
#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/microwire.h"

namespace {

// Supplies the rows and flags for 16-bit parts and leaves set-up, chip access and operations to
// the shared Microwire code, reached from P93X16_Entry through RunFamilyEntry.
constexpr MicrowirePins kPins = kMicrowireFootPins;
// The last address counts buffer bytes: 256 words end at 2 x 256 - 1 = 511. The address width is
// what the chip clocks in, so the 93c56 takes 8 bits although 128 words need only 7.
constexpr MicrowireRow kP93X16Rows[] = {
    Microwire("Exit", 0, 16, 0, kPins),
    Microwire("1: 93c46    64x16", 6, 16, 127, kPins),
    Microwire("2: 93c56  128x16", 8, 16, 255, kPins),
    Microwire("3: 93c66    256x16", 8, 16, 511, kPins),
    Microwire("4: 93c76   512x16", 10, 16, 1023, kPins),
    Microwire("5: 93c86   1Kx16", 10, 16, 2047, kPins),
};
constexpr size_t kP93X16RowCount = std::size(kP93X16Rows);

MicrowireRow P93X16_Table[kP93X16RowCount];
MicrowireState P93X16_State;

// wordBuffer must agree with the rows, whose last addresses allow two bytes a word.
constexpr MicrowireMember kP93X16Member{.sampler = kP93Sampler, .wordBuffer = true, .supplyBox = true};
constexpr DeviceKey kP93X16Keys[] = {kOneGridSetKey};

bool P93X16_Choose(MicrowireState& s) { return ChooseMicrowireRow(s, P93X16_Table, kP93X16Rows, kP93X16Member); }

constexpr Family<MicrowireState> kP93X16Family{
    .keys = kP93X16Keys,
    .choose = P93X16_Choose,
    .setUp = MicrowireSetUp,
    .chip = MicrowireChip,
    .lists = {.fixedList = kMicrowireList, .configSets = kOneEmptyGridSet},
    .ops = kMicrowireOps,
};

}  // namespace

const FamilyFacts P93X16_Facts{1, static_cast<int32_t>(kP93X16RowCount - 1), kP93X16Keys};

int32_t P93X16_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P93X16_State, kP93X16Family, op, buffer, arg, directives);
}
