// PIC16C54, PIC16C56 and PIC16C58 EPROM and OTP parts in parallel mode, in the
// 18-pin socket position: two 100 µs pulses a word, the oscillator box merged
// into the configuration word.
#include "modules/family_entries.h"
#include "modules/list_join.h"
#include "modules/pic/pic_baseline.h"
#include "modules/pic/pic_parallel.h"

namespace {

// Chip pin n sits on socket pin n + 11: MCLR 15, VDD 25, VSS 16.
constexpr uint64_t kDip18Mask = 0x1FFFF800;
constexpr PicRow kRows[] = {
    MakePicRow("Exit", 0, 0, 0, 0, 0, 0),
    MakePicRow("1: PIC16C54 (512)", 0x3FF, 0, 15, 25, 16, kDip18Mask),
    MakePicRow("2: PIC16C56 (1K)", 0x7FF, 0, 15, 25, 16, kDip18Mask),
    MakePicRow("3: PIC16C58 (2K)", 0xFFF, 0, 15, 25, 16, kDip18Mask),
};
PicRow P16C54_Table[std::size(kRows)];

constexpr DeviceKey kKeys[] = {
    k16c5xSupplyKey,
    k16c5xVppKey,
    PicGridKey(0),
    Pic16c5xConfigWordKey(1023),
};

bool Choose(PicState& s) { return Choose16c5x(s, P16C54_Table, kRows); }

constexpr Pic16c5xUnit kUnit{
    .configuration = "pic16c54dip18.bit",
    .pictureCode = 29,
    .groundAtSelection = false,
    .speedBox = 0,
    .writeSettles = true,
    .readSettles = false,
    .configLog = "Config=%04x,UserInfo=%04x",
};
using Ops = Pic16c5xOps<kUnit>;

constexpr auto kList = JoinLists(k16c5xListHead, {"$end"});

constexpr Family<PicState> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Ops::SetUp,
    .chip = Pic16c5xChip,
    .lists = {.fixedList = kList.data(), .configSets = k16c5xGroups},
    .ops = Ops::ops,
};

PicState P16C54_State;

}  // namespace

const FamilyFacts P16C54_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t P16C54_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P16C54_State, kFamily, op, buffer, arg, directives);
}
