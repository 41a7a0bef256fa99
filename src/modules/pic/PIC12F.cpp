// PIC12F629/675 over ICSP in the socket: program memory without its factory
// OSCCAL word, data EEPROM, user ID and configuration word with the chip's
// band-gap bits. The erase choice is option box 2, the oscillator box 1.
#include "modules/family_entries.h"
#include "modules/pic/pic12f_units.h"

namespace {

constexpr PicPackage kPic12fPackages[] = {
    {40, 0, 0, PicByCode(40), "pic16dip40.bit", 1, 32, 31, kPicDip40Mask},
    {28, 0, 0, PicByCode(34), "pic16dip28.bit", 7, 26, 25, kPicDip28Mask},
    {18, 0, 0, PicByCode(29), "pic16dip18.bit", 15, 25, 16, 0x1FFFF800},
    // 14 and 20 pins lie turned end for end below model 3100, both as 14 pins
    {14, 0, 3100, PicTurned(8, 14), "pic16dip14.bit", 30, 27, 14, 0x24003800},
    {20, 0, 3100, PicTurned(8, 14), "pic16dip14.bit", 30, 27, 14, 0x24003800},
    {14, 3100, 0, PicByCode(27), "pic16dip14std.bit", 17, 14, 27, 0x07012000},
    {8, 0, 0, PicByCode(24), "pic16dip08.bit", 20, 17, 24, 0x00FF0000},
};

constexpr Pic12fUnit kPic12f{.packages = kPic12fPackages, .eraseBox = 2};

const char* const kPic12fGroups[] = {
    "0: pic12f629/675",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=FOSC2,v=1,a=0,b=2,c=1,m=0x04",
    "n=WDTEN (看门狗),l=1,v=1,a=0,b=3",
    "n=PWRTE,v=1,a=0,b=4",
    "n=MCLRE,l=1,v=1,a=0,b=5",
    "n=BODEN,l=1,v=1,a=0,b=6",
    "n=CP (加密),v=1,a=0,b=7",
    "n=CPD (Data加密),v=1,a=0,b=8",
    "n=BG0,v=1,a=0,b=12",
    "n=BG1,v=1,a=0,b=13",
    "$end",
};

PicRow PIC12F_Table[kPicRowCount];
PicState PIC12F_State;

bool PIC12F_Choose(PicState& s) { return Pic12fChoose(s, PIC12F_Table, kPic12f); }
const char* const* PIC12F_PickList(const PicState& s) { return Pic12fList(s, kPic12f.eraseBox); }

using Handlers = Pic12fHandlers<kPic12f>;

constexpr Family<PicState> kPic12fFamily{
    .keys = kPic12fKeys,
    .choose = PIC12F_Choose,
    .setUp = Handlers::Init,
    .chip = Pic12fChip,
    .lists = {.fixedList = nullptr, .configSets = kPic12fGroups},
    .pickList = PIC12F_PickList,
    .ops = Handlers::ops,
};

}  // namespace

const FamilyFacts PIC12F_Facts{1, static_cast<int32_t>(kPicRowCount) - 1, kPic12fKeys};

int32_t PIC12F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PIC12F_State, kPic12fFamily, op, buffer, arg, directives);
}
