// STM32 microcontrollers through the USART boot loader in their ROM
// (modules/avr/stm32_isp.h): on the in-circuit cable or in the 48-pin adapter
// (the 36- and 64-pin ones route no supply and are refused). Erase (unprotecting first), blank check, write, verify,
// read, the option block, readout protection, and the one pass that does all
// of it. Family key STM32ISP.
#include "modules/avr/stm32_isp.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"

namespace {

// Contacts count from 1 and bits from 0, so Pin(10) sets bit 9, 0x200. The shift is defined for n
// from 1 to 64; 0 or 65 would shift by an invalid count.
constexpr uint64_t Pin(int n) { return uint64_t{1} << (n - 1); }
constexpr uint64_t kLqfp48Contacts =
    Pin(10) | Pin(11) | Pin(22) | Pin(25) | Pin(26) | Pin(32) | Pin(33) | Pin(38);

// The 36- and 64-pin rows have zeros in both pin columns, where the cable row fills one with 40
// and the 48-pin row both with 25 and 26.
constexpr StmPackage kPackages[] = {
    {0, "stm32isp.bit", StmPicture::kCable, nullptr, 0, 40, 0, 0},
    {36, "stm32isp36.bit", StmPicture::kChipPins, nullptr, 0, 0, 0, 0},
    {48, "stm32isp48.bit", StmPicture::kPlace, "LQFP48.bmp", 25, 26, kLqfp48Contacts, 0},
    {64, "stm32isp64.bit", StmPicture::kNone, nullptr, 0, 0, 0, 0},
};

// A block of 256 bytes is the most the ROM loader takes in one write command, so the value cannot
// grow. Both address fields hold the flash start, and leavePinTestFirst is set here but clear in
// T103SECU.
constexpr StmVariant kVariant{
    .programmerServed = StmFirmware5,
    .programmerRefused = "Эта ИМС не поддерживается!(версия прошивки < 5)",
    .packages = kPackages,
    .stm8 = false,
    .flashAddress = kStm32FlashAddress,
    .addressBase = kStm32FlashAddress,
    .writeBlock = 256,
    .erased = 0xFF,
    .syncTries = 4,
    .leavePinTestFirst = true,
    .notFound = "Устр-во онсутствует!*未发现芯片!",
    .unprotected = "Чтение разблокир. OK!*解除读保护OK！",
    .bitTimeUnit = 100,
};

// A WRP byte spans 0x8000 bytes, 32 KB, so one of its bits stands for 4 KB and the four bytes
// reach 128 KB. The start value ff leaves all of that writable, since a 0 bit is what protects.
const char* const kList[] = {"$Fonc:",
                             "40 АвтоЗапись",
                             "$DisTool:",
                             "30,31,",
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

const char* const kSets[] = {
    "0: (只有一种类型)",
    "n=ReadProtect,v=1,a=0,b=0,1=0xFF(禁止读),0=0xA5(允许读)",
    "n=WDG_SW,v=1,l=1,a=1,b=0,1=Hard WDT,0=Soft WDT",
    "n=RST_STOP,v=1,a=1,b=1,0=With RST,1=Without RST",
    "n=RST_STDBY,v=1,a=1,b=2,0=With RST,1=Without RST",
    "$end",
};

constexpr FamilyOp<StmState> kOps[] = {
    {21, StmErase},        {22, StmBlankCheck},     {23, StmWrite}, {24, StmVerify},
    {25, StmWriteOptions}, {26, StmReadoutProtect}, {27, StmRead},  {28, StmReadId},
    {29, StmReadOptions},  {40, StmAutoWrite},
};

StmState STM32ISP_State;

bool STM32ISP_Choose(StmState& s) {
  // StmChoose gets nothing but the state, so the variant has to be in place before the call.
  s.variant = &kVariant;
  return StmChoose(s);
}

constexpr Family<StmState> kFamily{
    .keys = kStm32Keys,
    .choose = STM32ISP_Choose,
    .setUp = StmInit,
    .chip = StmChip,
    .lists = {.fixedList = kList, .addressRange = false, .configSets = kSets},
    .pickList = nullptr,
    .ops = kOps,
};

}  // namespace

const FamilyFacts STM32ISP_Facts{0, 8, kStm32Keys};

int32_t STM32ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STM32ISP_State, kFamily, op, buffer, arg, directives);
}
