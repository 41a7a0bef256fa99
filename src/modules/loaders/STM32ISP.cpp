// STM32 microcontrollers through the USART boot loader in their ROM
// (modules/loaders/stm32_isp.h): on the in-circuit cable or in the 48-pin adapter
// (the 36- and 64-pin ones route no supply and are refused). Erase (unprotecting first), blank check, write, verify,
// read, the option block, readout protection, and the one pass that does all
// of it. Family key STM32ISP.
#include "ground/texts.h"
#include "modules/loaders/stm32_isp.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/list_join.h"

namespace {

constexpr StmPackage kPackages[] = {
    {0, "stm32isp.bit", StmPicture::kCable, nullptr, 0, 40, 0, 0},
    {36, "stm32isp36.bit", StmPicture::kChipPins, nullptr, 0, 0, 0, 0},
    {48, "stm32isp48.bit", StmPicture::kPlace, "LQFP48.bmp", 25, 26, kStmLqfp48Contacts, 0},
    {64, "stm32isp64.bit", StmPicture::kNone, nullptr, 0, 0, 0, 0},
};

constexpr StmVariant kVariant = Stm32LoaderVariant({
    .programmerServed = StmFirmware5,
    .programmerRefused = "Эта ИМС не поддерживается!(версия прошивки < 5)*不支持此芯片!(固件版本 < 5)",
    .packages = kPackages,
    .leavePinTestFirst = true,
    .notFound = "Устр-во онсутствует!*未发现芯片!",
    .unprotected = "Чтение разблокир. OK!*解除读保护OK！",
});

constexpr auto kList = JoinLists({"$Fonc:", "40 АвтоЗапись", "$DisTool:", "30,31,"},
                               kStmDelayBox, {kStm32WriteProtectTitle}, kStmWriteProtectRows);


constexpr FamilyOp<StmState> kOps[] = {
    {21, StmErase},        {22, StmBlankCheck},     {23, StmWrite}, {24, StmVerify},
    {25, StmWriteOptions}, {26, StmReadoutProtect}, {27, StmRead},  {28, StmReadId},
    {29, StmReadOptions},  {40, StmAutoWrite},
};

StmState STM32ISP_State;

bool STM32ISP_Choose(StmState& s) {
  s.variant = &kVariant;
  return StmChoose(s);
}

constexpr Family<StmState> kFamily{
    .keys = kStm32Keys,
    .choose = STM32ISP_Choose,
    .setUp = StmInit,
    .chip = StmChip,
    .lists = {.fixedList = kList.data(), .addressRange = false, .configSets = kStm32Sets},
    .pickList = nullptr,
    .ops = kOps,
};

}  // namespace

const FamilyFacts STM32ISP_Facts{0, 8, kStm32Keys};

int32_t STM32ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STM32ISP_State, kFamily, op, buffer, arg, directives);
}
