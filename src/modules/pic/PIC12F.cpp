// PIC12F629/675 over ICSP in the socket: program memory without its factory
// OSCCAL word, data EEPROM, user ID and configuration word with the chip's
// band-gap bits. The erase choice is option box 2, the oscillator box 1.
#include "modules/family_entries.h"
#include "modules/pic/pic12f_units.h"

namespace {

constexpr PicPackage kPic12fPackages[] = {
    kPicDip40,
    kPicDip28,
    kPicDip18,
    kPicDip14Turned,
    // 20 pins as 14, turned, below model 3100
    {20, 0, 3100, PicTurned(8, 14), "pic16dip14.bit", 30, 27, 14, 0x24003800},
    kPicDip14,
    {8, 0, 0, PicByCode(24), "pic16dip08.bit", 20, 17, 24, 0x00FF0000},
};

// The FOSC rows follow option box 1.
const char* const kPic12fGroup[] = {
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

// VPP 13 V: the 629/675 take 12.75-13.5 V.
constexpr Pic12fUnit kPic12f{
    .packages = kPic12fPackages, .keys = kPic12fKeys, .groups = kPic12fGroup, .eraseBox = 2, .vppMv = 13000};

using Module = Pic12fModule<kPic12f>;

}  // namespace

const FamilyFacts PIC12F_Facts = Module::facts;

int32_t PIC12F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return Module::Entry(op, buffer, arg, directives);
}
