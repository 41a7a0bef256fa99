// PIC16F630/676 over ICSP in the socket: as PIC12F with the 14-pin packages
// only, VPP at 13 V, the longer erase wait, and the erase choice in option box 1.
#include "modules/family_entries.h"
#include "modules/pic/pic12f_units.h"

namespace {

constexpr PicPackage kPic16f630Packages[] = {
    {40, 0, 0, PicByCode(40), "pic16dip40.bit", 1, 32, 31, kPicDip40Mask},
    {28, 0, 0, PicByCode(34), "pic16dip28.bit", 7, 26, 25, kPicDip28Mask},
    {18, 0, 0, PicByCode(29), "pic16dip18.bit", 15, 25, 16, 0x1FFFF800},
    {14, 0, 3100, PicTurned(8, 14), "pic16dip14.bit", 30, 27, 14, 0x24003800},
    {20, 0, 3100, PicTurned(8, 14), "pic16dip14.bit", 30, 27, 14, 0x24003800},
    {14, 3100, 0, PicByCode(27), "pic16dip14std.bit", 17, 14, 27, 0x07012000},
};

constexpr Pic12fUnit kPic16f630{.packages = kPic16f630Packages,
                                .eraseWait = 0x1C,
                                .flushesEachWait = true,
                                .vppMv = 13000,
                                .logsUserId = false,
                                .logsConfigWrite = true,
                                .dataProgress = false};

const char* const kPic16f630Groups[] = {
    "0: pic12f629/675",
    "n=FOSC0,v=1,a=0,b=0,c=2,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=2,m=0x02",
    "n=FOSC2,v=1,a=0,b=2,c=2,m=0x04",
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

PicRow PIC16F630_Table[kPicRowCount];
PicState PIC16F630_State;

bool PIC16F630_Choose(PicState& s) { return Pic12fChoose(s, PIC16F630_Table, kPic16f630); }
const char* const* PIC16F630_PickList(const PicState& s) { return Pic12fList(s, kPic16f630.eraseBox); }

using Handlers = Pic12fHandlers<kPic16f630>;

constexpr Family<PicState> kPic16f630Family{
    .keys = kPic12fKeys,
    .choose = PIC16F630_Choose,
    .setUp = Handlers::Init,
    .chip = Pic12fChip,
    .lists = {.fixedList = nullptr, .configSets = kPic16f630Groups},
    .pickList = PIC16F630_PickList,
    .ops = Handlers::ops,
};

}  // namespace

const FamilyFacts PIC16F630_Facts{1, static_cast<int32_t>(kPicRowCount) - 1, kPic12fKeys};

int32_t PIC16F630_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PIC16F630_State, kPic16f630Family, op, buffer, arg, directives);
}
