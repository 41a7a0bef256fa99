// PIC16F627A/628A/648A over ICSP in the socket at 5 V: no factory calibration,
// so erase, write, blank check and verify take every word. Begin Programming
// is decoded in all six bits on these parts (0x08, never 0xF8), and a code
// erase starts in configuration memory so that it takes code protection too.
#include "modules/family_entries.h"
#include "modules/pic/pic12f_units.h"

namespace {

constexpr PicPackage kP16f628aPackages[] = {
    kPicDip40,
    kPicDip28,
    kPicDip18,
    {14, 0, 0, PicByCode(27), "pic16dip14.bit", 30, 27, 14, 0x24003800},
};

const char* const kP16f628aGroup[] = {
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

constexpr Pic12fUnit kP16f628a{.packages = kP16f628aPackages,
                               .keys = kPic12fKeysWithoutVcc,
                               .groups = kP16f628aGroup,
                               .keepsCalibration = false,
                               .blankBegin = kIcspBeginProgramming,
                               .readsVccKey = false,
                               .logsUserId = false,
                               .logsConfigWrite = true,
                               .dataProgress = false,
                               .erasesFromConfig = true};

using Module = Pic12fModule<kP16f628a>;

}  // namespace

const FamilyFacts P16F628A_Facts = Module::facts;

int32_t P16F628A_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return Module::Entry(op, buffer, arg, directives);
}
