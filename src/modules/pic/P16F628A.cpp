// PIC16F627A/628A/648A over ICSP in the socket at 5 V: no factory calibration,
// so erase, write, blank check and verify take every word. Begin Programming
// is decoded in all six bits on these parts (0x08, never 0xF8), and a code
// erase starts in configuration memory so that it takes code protection too.
#include "modules/family_entries.h"
#include "modules/pic/pic12f_units.h"

namespace {

constexpr PicPackage kP16f628aPackages[] = {
    {40, 0, 0, PicByCode(40), "pic16dip40.bit", 1, 32, 31, kPicDip40Mask},
    {28, 0, 0, PicByCode(34), "pic16dip28.bit", 7, 26, 25, kPicDip28Mask},
    {18, 0, 0, PicByCode(29), "pic16dip18.bit", 15, 25, 16, 0x1FFFF800},
    {14, 0, 0, PicByCode(27), "pic16dip14.bit", 30, 27, 14, 0x24003800},
};

constexpr Pic12fUnit kP16f628a{.packages = kP16f628aPackages,
                               .keepsCalibration = false,
                               .blankBegin = kIcspBeginProgramming,
                               .readsVccKey = false,
                               .logsUserId = false,
                               .logsConfigWrite = true,
                               .dataProgress = false,
                               .erasesFromConfig = true};

const char* const kP16f628aGroups[] = {
    "0: pic12f629/675",
    "n=FOSC0,v=1,a=0,b=0,c=2,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=2,m=0x02",
    "n=FOSC2,v=1,a=0,b=4,c=2,m=0x04",
    "n=WDTEN (看门狗),l=1,v=1,a=0,b=2",
    "n=PWRTE,v=1,a=0,b=3",
    "n=MCLRE,l=1,v=1,a=0,b=5",
    "n=BODEN,l=1,v=1,a=0,b=6",
    "n=LVP,l=1,v=1,a=0,b=7",
    "n=CPD (Data加密),v=1,a=0,b=8",
    "n=CP (加密),v=1,a=0,b=13",
    "$end",
};

PicRow P16F628A_Table[kPicRowCount];
PicState P16F628A_State;

bool P16F628A_Choose(PicState& s) { return Pic12fChoose(s, P16F628A_Table, kP16f628a); }
const char* const* P16F628A_PickList(const PicState& s) { return Pic12fList(s, kP16f628a.eraseBox); }

using Handlers = Pic12fHandlers<kP16f628a>;

constexpr Family<PicState> kP16f628aFamily{
    .keys = kPic12fKeysWithoutVcc,
    .choose = P16F628A_Choose,
    .setUp = Handlers::Init,
    .chip = Pic12fChip,
    .lists = {.fixedList = nullptr, .configSets = kP16f628aGroups},
    .pickList = P16F628A_PickList,
    .ops = Handlers::ops,
};

}  // namespace

const FamilyFacts P16F628A_Facts{1, static_cast<int32_t>(kPicRowCount) - 1, kPic12fKeysWithoutVcc};

int32_t P16F628A_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P16F628A_State, kP16f628aFamily, op, buffer, arg, directives);
}
