// STC10Fxx and STC10Lxx 8051s through the boot loader in their ROM
// (modules/loaders/stc_isp.h): in the socket in DIP40 or on the LQFP48 adapter, or
// on the in-circuit cable of the models below 800. One pass erases, writes every
// block that is not blank and sets the option bytes; erase, the loader's
// information and the option bytes read back are the other operations. A sync
// answer that is not the loader's ends the connection at once. Family key
// STC10ISP.
#include "catalogue/device_keys.h"
#include "modules/loaders/stc_isp.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"

namespace {

constexpr StcPackage kPackages[] = {
    kStcDip40,
    // The adapter takes the chip's pins to the DIP40 positions: ground, supply
    // and clock as there, or the chip would never be powered or clocked.
    {48, StcPicture::kPlace, 0, 48, "LQFP48.bmp", "Stc10isp48.bit", 20, 40, 19, 0},
};

constexpr StcIspTable kLoader{
    .packages = kPackages,
    .inCircuitClockPin = 19,
    .notFound = "Устр-во не найдено!*未发现芯片!",
    .autoErase = {"46b96a008c84ff000200003000000000000000000000000080", 100, 50, 16, false},
    .erase = {"46b96a008c84ff000200002000000000000000000000000080", 100, 30, 16, false},
    .blockWaits = false,
    .written = "Записано!*写完成",
    .endOfWriting = true,
    .optionPayload = StcShortOptionPayload,
    .optionAnswer = 49,
    .optionFailed = "Ошибка записи конф!",
    .moreOptions = nullptr,
    .foreignSync = "Ошибка чтения данных!*数据错误!",
    .eraseBy512 = true,
};

const char* const kList[] = {
    "$Fonc:", "40 АвтоЗапись", "$DisTool:", "22,23,24,25,26,27,30,31,", "$Radio1:07 WDT(预分频)", "2", "4", "8",
    "16", "32", "64", "128", "256", "$end"};

const char* const kSets[] = {
    "0: (只有一种类型)",
    "n=P4.7/Reset,v=1,a=0,b=0,0=P4.7,1=Reset",
    "n=Low RST(低压复位),v=1,a=0,b=6,0=3.8v,1=3.3v",
    "n=OSC(振荡方式),v=1,a=1,b=1,0=RC,1=Ext",
    "n=Gain(震荡增益),v=1,a=1,b=6,0=Low,1=High",
    "n=Reset(延迟),v=1,a=1,b=7,0=Yes,1=No",
    "n=Idle(空闲),v=1,a=2,b=3,0=Yes,1=No",
    "n=WDT(上电启动),v=1,a=2,b=5,0=Yes,1=No",
    "n=P1.0/1(下载相关),v=1,a=3,b=0,0=Yes,1=No",
    "n=EraseData,v=1,a=3,b=1,0=Yes,1=No",
    "$end",
};

StcState STC10ISP_State;

bool STC10ISP_Choose(StcState& s) {
  s.loader = &kLoader;
  return StcChoose(s);
}

constexpr Family<StcState> kFamily{
    .keys = kStcKeys,
    .choose = STC10ISP_Choose,
    .setUp = StcInit,
    .chip = StcChip,
    .lists = {.fixedList = kList, .addressRange = false, .configSets = kSets},
    .pickList = nullptr,
    .ops = kStcOps,
};

}  // namespace

const FamilyFacts STC10ISP_Facts{0, 1, kStcKeys};

int32_t STC10ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STC10ISP_State, kFamily, op, buffer, arg, directives);
}
