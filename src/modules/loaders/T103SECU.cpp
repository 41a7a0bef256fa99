// STM32F103 production programming through the USART boot loader
// (modules/loaders/stm32_isp.h): the one pass from the Go list (unprotect, erase,
// write, read back, readout protection) on model 82 with firmware 5; the tool
// actions that would write, verify, write the option block or read are
// disabled. Family key T103SECU.
#include "link/link_state.h"
#include "modules/loaders/stm32_isp.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/list_join.h"

namespace {

constexpr int32_t kProductionModel = 82;

bool ProductionProgrammer() { return Model() == kProductionModel && FirmwareMajor() == '5'; }

constexpr StmPackage kPackages[] = {
    {0, "stm32secu.bit", StmPicture::kCable, nullptr, 0, 40, 0, 0},
    {36, "stm32secu36.bit", StmPicture::kChipPins, nullptr, 0, 0, 0, 0},
    {48, "stm32secu48.bit", StmPicture::kPlace, "LQFP48.bmp", 25, 26, 0, 0},
    {64, "stm32secu64.bit", StmPicture::kNone, nullptr, 0, 0, 0, 0},
};

constexpr StmVariant kVariant = Stm32LoaderVariant({
    .programmerServed = ProductionProgrammer,
    .programmerRefused = "Устр-во не поддерживается!",
    .packages = kPackages,
    .leavePinTestFirst = false,
    .notFound = "Устр-во отсутствует!*未发现芯片!",
    .unprotected = "Чтениу разблокир. OK!*解除读保护OK！",
});

constexpr auto kList = JoinLists({"$Fonc:", "40 АвтоЗапись", "$DisTool:", "23,24,25,27,30,31,"},
                               kStmDelayBox, {kStm32WriteProtectTitle}, kStmWriteProtectRows);


constexpr FamilyOp<StmState> kOps[] = {
    {21, StmErase}, {22, StmBlankCheck}, {24, StmVerify},      {25, StmWriteOptions},
    {27, StmRead},  {28, StmReadId},     {29, StmReadOptions}, {40, StmAutoWrite},
};

StmState T103SECU_State;

bool T103SECU_Choose(StmState& s) {
  s.variant = &kVariant;
  return StmChoose(s);
}

constexpr Family<StmState> kFamily{
    .keys = kStm32Keys,
    .choose = T103SECU_Choose,
    .setUp = StmInit,
    .chip = StmChip,
    .lists = {.fixedList = kList.data(), .addressRange = false, .configSets = kStm32Sets},
    .pickList = nullptr,
    .ops = kOps,
};

}  // namespace

const FamilyFacts T103SECU_Facts{0, 8, kStm32Keys};

int32_t T103SECU_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(T103SECU_State, kFamily, op, buffer, arg, directives);
}
