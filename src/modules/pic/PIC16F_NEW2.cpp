// The enhanced mid-range PIC16F182x and PIC12F1822/1840 over ICSP in the
// socket: the model unit's operations with the chip image of these parts
// (configuration space at word 0x8000, data EEPROM at byte 0x1E000), writes at
// vcc=, blank check and verify over whole blocks, and one long wait for every
// configuration-space word but the first.
#include "modules/family_entries.h"
#include "modules/pic/pic12f6xx_units.h"

namespace {

// The image of a part with 16K words ends at byte 0x8000; its configuration
// words sit at 0x10000 (cfa 0x8000), the data EEPROM at 0x1E000.
constexpr int32_t kLargestFla = 0x3FFF;
constexpr int32_t kDataArea = 0x1E000;

constexpr DeviceKey kPic16fNew2Keys[] = {
    PicProgramKey(kLargestFla),
    PicDataKey(kPicLargestData),
    kPicDelayKey,
    kPicPackageKey,
    PicGridKey(3),
    {"cfs=", KeyKind::kVariant, 1, 1, 3, false},
    PicConfigAddressKey(0x8000),
    {"vcc=", KeyKind::kVoltage, 0, 0, 5500, false},  // below 1800 mV: 3.3 V
};

constexpr Pic12f6xxUnit kPic16fNew2{
    .keys = kPic16fNew2Keys,
    .packages = kPic12f6xxPackages,
    .list = kPic12f6xxList,
    .noDataList = kPic12f6xxNoDataList.data(),
    .groups = kPic12f6xxGroups,
    .dataArea = kDataArea,
    .vccFloorMv = 1800,
    .erasesFromConfig = true,
    .groupVppMv = {kPicLowVppMv, kPicLowVppMv, kPicLowVppMv, kPicLowVppMv},
    .wholeBlocks = true,
    .longConfigWaits = true,
};

using Module = Pic12f6xxModule<kPic16fNew2>;

}  // namespace

const FamilyFacts PIC16F_NEW2_Facts = Module::facts;

int32_t PIC16F_NEW2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return Module::Entry(op, buffer, arg, directives);
}
