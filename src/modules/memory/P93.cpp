// 93-series Microwire EEPROMs 93C46 to 93C86 clocked pin by pin on the "p93cxxx"
// configuration, in 8- or 16-bit organisation, each location one buffer byte
// (a 16-bit location's high byte written 0): erase, blank check, write, verify
// and read of the whole chip.
#include "catalogue/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/microwire.h"

namespace {

constexpr MicrowirePins kPins = kMicrowireFootPins;
constexpr MicrowireRow kP93Rows[] = {
    Microwire("Exit", 0, 8, 0, kPins),
    Microwire("1: 93c46    128x8", 7, 8, 127, kPins),
    Microwire("2: 93c56  256x8", 9, 8, 255, kPins),
    Microwire("3: 93c66    512x8", 9, 8, 511, kPins),
    Microwire("4: 93c46    64x16", 6, 16, 63, kPins),
    Microwire("5: 93c56  128x16", 8, 16, 127, kPins),
    Microwire("6: 93c66    256x16", 8, 16, 255, kPins),
    Microwire("7: 93c57  256x8", 8, 8, 255, kPins),
    Microwire("8: 93c86   2Kx8", 11, 8, 2047, kPins),
    Microwire("9 93c76 1x8", 11, 8, 1023, kPins),
};
constexpr size_t kP93RowCount = std::size(kP93Rows);

MicrowireRow P93_Table[kP93RowCount];
MicrowireState P93_State;

constexpr MicrowireMember kP93Member{.sampler = kP93Sampler, .supplyBox = true};
constexpr DeviceKey kP93Keys[] = {kOneGridSetKey};

bool P93_Choose(MicrowireState& s) { return ChooseMicrowireRow(s, P93_Table, kP93Rows, kP93Member); }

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
