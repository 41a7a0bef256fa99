// PIC16C55 and PIC16C57 EPROM and OTP parts in parallel mode, in the 28-pin
// socket position: one to three 100 µs pulses a word (the speed box), the
// oscillator box merged into the configuration word.
#include "modules/family_entries.h"
#include "modules/list_join.h"
#include "modules/pic/pic_baseline.h"
#include "modules/pic/pic_parallel.h"

namespace {

// Chip pin n sits on socket pin n + 6: MCLR 34, VDD 8, VSS 10; chip pins 3
// and 5 are not connected.
constexpr uint64_t kDip28Mask = 0x3FFFFFAC0ull;
constexpr PicRow kRows[] = {
    MakePicRow("Exit", 0, 0, 0, 0, 0, 0),
    MakePicRow("4: PIC16C55 (512)", 0x3FF, 0, 34, 8, 10, kDip28Mask),
    MakePicRow("5: PIC16C57 (2k)", 0xFFF, 0, 34, 8, 10, kDip28Mask),
};
PicRow P16C57_Table[std::size(kRows)];

constexpr DeviceKey kKeys[] = {
    k16c5xSupplyKey,
    k16c5xVppKey,
    PicGridKey(0),
    Pic16c5xConfigWordKey(4095),
};

bool Choose(PicState& s) { return Choose16c5x(s, P16C57_Table, kRows); }

constexpr Pic16c5xUnit kUnit{
    .configuration = "pic16c57dip28.bit",
    .pictureCode = 34,
    .groundAtSelection = true,
    .speedBox = 2,
    .writeSettles = false,
    .readSettles = true,
    .configLog = "Config=%04x,ID=%04x",
};
using Ops = Pic16c5xOps<kUnit>;

constexpr auto kList = JoinLists(k16c5xListHead, {"$Radio2:00,Скорость", "100 µс", "200 µс", "300 µс", "$end"});

constexpr Family<PicState> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Ops::SetUp,
    .chip = Pic16c5xChip,
    .lists = {.fixedList = kList.data(), .configSets = k16c5xGroups},
    .ops = Ops::ops,
};

PicState P16C57_State;

}  // namespace

const FamilyFacts P16C57_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t P16C57_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P16C57_State, kFamily, op, buffer, arg, directives);
}
