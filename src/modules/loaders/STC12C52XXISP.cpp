// STC12C52xx and STC12LE52xx 8051s through the boot loader in their ROM
// (modules/loaders/stc_isp.h): in the socket in DIP16, DIP18, DIP20 or DIP40, or on
// the in-circuit cable of the models below 800. One pass erases, writes every
// block that is not blank and sets the option bytes; erase, the loader's
// information and the option bytes read back are the other operations. Each
// block's answer is followed by a long programmer wait. Family key
// STC12C52XXISP.
#include "catalogue/device_keys.h"
#include "modules/loaders/stc_isp.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"

namespace {

constexpr StcPackage kPackages[] = {
    kStcDip40,
    kStcDip20,
    kStcDip16,
    kStcDip18,
};

constexpr StcIspTable kLoader{
    .packages = kPackages,
    .inCircuitClockPin = 19,
    .notFound = "Не найдено устр-во!*未发现芯片!",
    .autoErase = {"46b96a008c84ff00f00000f000000000000000000000000080", 100, 50, 9, true},
    .erase = {"46b96a008c84ff00f00000f000000000000000000000000080", 100, 50, 9, false},
    .blockWaits = false,
    .written = "Запись OK!*完成",
    .endOfWriting = true,
    .optionPayload = StcLongOptionPayload,
    .optionAnswer = 31,
    .optionFailed = "Ошибка записи конф!",
    .moreOptions = nullptr,
    .longWaitAfterAnswer = true,
};

const char* const kList[] = {
    "$Fonc:", "40 АвтоЗапись", "$DisTool:", "22,23,24,25,26,27,30,31,", "$Radio1:07 WDT(预分频)", "2", "4", "8",
    "16", "32", "64", "128", "256", "$end"};

const char* const kSets[] = {
    "0: (只有一种类型)",
    "n=RESET2,v=1,a=0,b=6,0=Reset2,1=P1.2",
    "n=OSC(振荡方式),v=1,a=1,b=1,0=RC,1=Ext",
    "n=Gain(震荡增益),v=1,a=1,b=6,0=Low,1=High",
    "n=Idle(空闲),v=1,a=2,b=3,0=Yes,1=No",
    "n=WDT(上电启动),v=1,a=2,b=5,0=Yes,1=No",
    "n=P1.0/1(下载相关),v=1,a=3,b=0,0=Yes,1=No",
    "n=EraseData,v=1,a=3,b=1,0=Yes,1=No",
    "$end",
};

StcState STC12C52XXISP_State;

bool STC12C52XXISP_Choose(StcState& s) {
  s.loader = &kLoader;
  return StcChoose(s);
}

constexpr Family<StcState> kFamily{
    .keys = kStcKeys,
    .choose = STC12C52XXISP_Choose,
    .setUp = StcInit,
    .chip = StcChip,
    .lists = {.fixedList = kList, .addressRange = false, .configSets = kSets},
    .pickList = nullptr,
    .ops = kStcOps,
};

}  // namespace

const FamilyFacts STC12C52XXISP_Facts{0, 1, kStcKeys};

int32_t STC12C52XXISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STC12C52XXISP_State, kFamily, op, buffer, arg, directives);
}
