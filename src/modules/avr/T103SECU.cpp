// STM32F103 production programming through the USART boot loader
// (modules/avr/stm32_isp.h): the one pass from the Go list (unprotect, erase,
// write, read back, readout protection) on model 82 with firmware 5; the tool
// actions that would write, verify, write the option block or read are
// disabled. Family key T103SECU.
#include "link/link_state.h"
#include "modules/avr/stm32_isp.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"

namespace {

constexpr int32_t kProductionModel = 82;

// FirmwareMajor gives a character, so the test is against '5' and not the number 5. Both halves
// must hold: model 82 with major '4' is refused, and on another model the firmware is not asked
// for at all.
bool ProductionProgrammer() { return Model() == kProductionModel && FirmwareMajor() == '5'; }

// The 48-pin row has 0 as its contact mask where STM32ISP has kLqfp48Contacts, so the rows of the
// two tables cannot simply be swapped.
constexpr StmPackage kPackages[] = {
    {0, "stm32secu.bit", StmPicture::kCable, nullptr, 0, 40, 0, 0},
    {36, "stm32secu36.bit", StmPicture::kChipPins, nullptr, 0, 0, 0, 0},
    {48, "stm32secu48.bit", StmPicture::kPlace, "LQFP48.bmp", 25, 26, 0, 0},
    {64, "stm32secu64.bit", StmPicture::kNone, nullptr, 0, 0, 0, 0},
};

// The programmer check is stored as a function and not as a result, because the connected
// programmer is known at run time, after this constant is built.
constexpr StmVariant kVariant{
    .programmerServed = ProductionProgrammer,
    .programmerRefused = "Устр-во не поддерживается!",
    .packages = kPackages,
    .stm8 = false,
    .flashAddress = kStm32FlashAddress,
    .addressBase = kStm32FlashAddress,
    .writeBlock = 256,
    .erased = 0xFF,
    .syncTries = 4,
    .leavePinTestFirst = false,
    .notFound = "Устр-во отсутствует!*未发现芯片!",
    .unprotected = "Чтениу разблокир. OK!*解除读保护OK！",
    .bitTimeUnit = 100,
};

const char* const kList[] = {"$Fonc:",
                             "40 АвтоЗапись",
                             "$DisTool:",
                             "23,24,25,27,30,31,",
                             "$Radio1:00 Здрж.",
                             "100",
                             "200",
                             "300",
                             "$Gridw:Защита записи (0=扇区写保护有效,1=无效)",
                             "WRP0:08000000~08007fff",
                             "ff",
                             "WRP1:08008000~0800ffff",
                             "ff",
                             "WRP2:08010000~08017fff",
                             "ff",
                             "WRP3:08018000~0801ffff",
                             "ff",
                             "$end"};

// The v field is the start value, a and b the byte and bit it goes to: the three entries at a=1
// fill bits 0 to 2 and together start as 7.
const char* const kSets[] = {
    "0: (只有一种类型)",
    "n=ReadProtect,v=1,a=0,b=0,1=0xFF(禁止读),0=0xA5(允许读)",
    "n=WDG_SW,v=1,l=1,a=1,b=0,1=Hard WDT,0=Soft WDT",
    "n=RST_STOP,v=1,a=1,b=1,0=With RST,1=Without RST",
    "n=RST_STDBY,v=1,a=1,b=2,0=With RST,1=Without RST",
    "$end",
};

// Writing, 23, and readout protection, 26, have no handler of their own here, so both are reached
// through 40. Codes 24, 25 and 27 keep theirs although kList disables them.
constexpr FamilyOp<StmState> kOps[] = {
    {21, StmErase}, {22, StmBlankCheck}, {24, StmVerify},      {25, StmWriteOptions},
    {27, StmRead},  {28, StmReadId},     {29, StmReadOptions}, {40, StmAutoWrite},
};

// Kept apart from STM32ISP_State, so a choice made in one family does not alter the other.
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
    .lists = {.fixedList = kList, .addressRange = false, .configSets = kSets},
    .pickList = nullptr,
    .ops = kOps,
};

}  // namespace

const FamilyFacts T103SECU_Facts{0, 8, kStm32Keys};

int32_t T103SECU_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(T103SECU_State, kFamily, op, buffer, arg, directives);
}
