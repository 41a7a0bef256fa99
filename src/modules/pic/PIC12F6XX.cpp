// 14-bit flash PICs with data EEPROM over ICSP in the socket: PIC12F635,
// PIC16F636/639, PIC16F68x and the PIC16F182x/12F1822/1840 (and the grid group
// of the 12F629/675): bulk erase, blank check, write, verify, read, user ID and
// configuration words, data EEPROM. The model unit of the PIC frame: every
// loop is the frame's, at 3300 mV, with erases at 5 V (the maker's least bulk
// erase supply of the older parts is 4.5 V).
#include "modules/family_entries.h"
#include "modules/pic/pic12f6xx_units.h"

namespace {

constexpr DeviceKey kPic12f6xxKeys[] = {
    PicProgramKey(kPicLargestFla),
    PicDataKey(kPicLargestData),
    kPicDelayKey,
    kPicPackageKey,
    PicGridKey(3),
    {"cfs=", KeyKind::kVariant, 1, 1, 3, false},  // configuration words written from 0x2007
    PicConfigAddressKey(0x2000),
};

constexpr Pic12f6xxUnit kPic12f6xx{
    .keys = kPic12f6xxKeys,
    .packages = kPic12f6xxPackages,
    .list = kPic12f6xxList,
    .noDataList = kPic12f6xxNoDataList.data(),
    .groups = kPic12f6xxGroups,
    .groupVppMv = {kPicOscCalVppMv, kPic14VppMv, kPic14VppMv, kPicLowVppMv},  // 629/675, 635/636/639, 68x, 182x
    .dataReadLog = "OK,Запись данных на 4200h",
};

using Module = Pic12f6xxModule<kPic12f6xx>;

}  // namespace

const FamilyFacts PIC12F6XX_Facts = Module::facts;

int32_t PIC12F6XX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return Module::Entry(op, buffer, arg, directives);
}
