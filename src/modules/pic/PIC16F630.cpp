// PIC16F630/676 over ICSP in the socket: as PIC12F without the 8-pin package,
// with VPP at 13 V, the longer erase wait, the erase choice in option box 1
// and the FOSC rows on box 2.
#include "modules/family_entries.h"
#include "modules/pic/pic12f_units.h"

namespace {

constexpr PicPackage kPic16f630Packages[] = {
    kPicDip40,
    kPicDip28,
    kPicDip18,
    kPicDip14Turned,
    {20, 0, 3100, PicTurned(8, 14), "pic16dip14.bit", 30, 27, 14, 0x24003800},
    kPicDip14,
};

const char* const kPic16f630Group[] = {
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

constexpr Pic12fUnit kPic16f630{.packages = kPic16f630Packages,
                                .keys = kPic12fKeys,
                                .groups = kPic16f630Group,
                                .eraseWait = 0x1C,
                                .flushesEachWait = true,
                                .vppMv = 13000,
                                .logsUserId = false,
                                .logsConfigWrite = true,
                                .dataProgress = false};

using Module = Pic12fModule<kPic16f630>;

}  // namespace

const FamilyFacts PIC16F630_Facts = Module::facts;

int32_t PIC16F630_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return Module::Entry(op, buffer, arg, directives);
}
