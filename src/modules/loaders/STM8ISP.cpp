// STM8 microcontrollers through the UART boot loader in their ROM
// (modules/loaders/stm32_isp.h): on the in-circuit cable or in the 32- and 48-pin
// adapters (the 64-pin one routes no supply and is refused). The loader
// starts on an empty chip or with its boot option set; flash from 0x8000,
// written in blocks of 128 bytes, erased bytes read 0x00. It has no Get ID,
// no readout commands and no option-block form, so those operations are not
// offered. Family key STM8ISP.
#include "modules/loaders/stm32_isp.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"

namespace {

constexpr StmPackage kPackages[] = {
    {0, "stm8isp.bit", StmPicture::kCable, nullptr, 0, 40, 0, 0},
    {32, "stm8isp32.bit", StmPicture::kPlace, "LQFP32.bmp", 12, 14, 0, 0},
    {48, "stm8isp48.bit", StmPicture::kPlace, "LQFP48.bmp", 25, 26, kStmLqfp48Contacts, 0},
    {64, "stm8isp64.bit", StmPicture::kNone, nullptr, 0, 0, 0, 0},
};

constexpr StmVariant kVariant{
    .programmerServed = StmFirmware5,
    .programmerRefused = "Не поддерж-ся режим прогр.",
    .packages = kPackages,
    .stm8 = true,
    .flashAddress = kStm8FlashAddress,
    .addressBase = kStm8FlashAddress,
    .writeBlock = 128,
    .erased = 0x00,
    .syncTries = 1,
    .leavePinTestFirst = false,
    .notFound = "Не найдено устр-во!*未发现芯片!",
    .unprotected = "Чтение разблокир. OK!*解除读保护OK！",
    .bitTimeUnit = 800,
};

constexpr auto kList = JoinLists({"$Fonc:", "40 АвтоЗапись", "$DisTool:", "25,26,29,30,31,"},
                               kStmDelayBox, {kStm8WriteProtectTitle}, kStmWriteProtectRows);

constexpr FamilyOp<StmState> kOps[] = {
    {21, StmErase}, {22, StmBlankCheck}, {23, StmWrite},     {24, StmVerify},
    {27, StmRead},  {28, StmReadId},     {40, StmAutoWrite},
};

StmState STM8ISP_State;

bool STM8ISP_Choose(StmState& s) {
  s.variant = &kVariant;
  return StmChoose(s);
}

constexpr Family<StmState> kFamily{
    .keys = kStm8Keys,
    .choose = STM8ISP_Choose,
    .setUp = StmInit,
    .chip = StmChip,
    .lists = {.fixedList = kList.data(), .addressRange = false, .configSets = kStm8Sets},
    .pickList = nullptr,
    .ops = kOps,
};

}  // namespace

const FamilyFacts STM8ISP_Facts{0, 8, kStm8Keys};

int32_t STM8ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STM8ISP_State, kFamily, op, buffer, arg, directives);
}
