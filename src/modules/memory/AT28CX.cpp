// 5 V page-write EEPROMs 28C256 to 28C040A, AT28C64B and HN58C65: software data
// protection off and on, a page write at the speed of option box 1, verify and
// read.
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/page_eeprom.h"

namespace {

constexpr uint64_t k28Pin = SocketPins(7, 34);
constexpr uint64_t k32PinLessPin5And34 = SocketPins(6, 33) | SocketPins(35, 36);
constexpr uint64_t kNoCheck = 0;  // no contact check for the row, and no automatic mode

constexpr PageEepromRow kAT28CXRows[] = {
    EepromRow("???", 0, 1, 0, 0, kNoCheck),
    EepromRow("28C256 (32K)", 0x7FFF, 64, 34, 33, k28Pin),
    EepromRow("28C257 (32K)", 0x7FFF, 64, 36, 35, kNoCheck),
    EepromRow("28C512 (64K)", 0xFFFF, 128, 36, 35, kNoCheck),
    EepromRow("28C010 (128K)", 0x1FFFF, 128, 36, 35, k32PinLessPin5And34),
    EepromRow("28C020 (256K)", 0x3FFFF, 128, 36, 35, k32PinLessPin5And34),
    EepromRow("28C040 (512K)", 0x7FFFF, 256, 36, 35, k32PinLessPin5And34),
    EepromRow("28C040A (512K)", 0x7FFFF, 256, 36, 35, k32PinLessPin5And34),
    EepromRow("AT28C64B (8K)", 0x1FFF, 64, 34, 33, kNoCheck),
    // The 32-byte page is unsourced. The maker's sheet lists no software data
    // protection: the protection commands would be data writes.
    WithoutDataProtection(EepromRow("HN58C65 (8K)", 0x1FFF, 32, 34, 33, kNoCheck)),
};
constexpr int32_t kHN58C65Row = 9;
constexpr size_t kAT28CXRowCount = sizeof kAT28CXRows / sizeof kAT28CXRows[0];

PageEepromRow AT28CX_Table[kAT28CXRowCount];
PageEepromState AT28CX_State;

constexpr DeviceKey kAT28CXKeys[] = {kOneGridSetKey};

constexpr PageEepromStyle kAT28CXStyle{.speedBox = true, .commandPause = 0, .clearPinsAfterRead = true};

const char* const kAT28CXList[] = {"$Fonc:",      "20 Сн.Защиту", "23 Зпс. ", "24 Сверка",
                                   "$DisTool:",   "21,22,25,28,29,30,31,",   "$Radio1:00,Скорость",
                                   "Стандартная", "Средняя",      "Низкая",   "$end"};

// The HN58C65 has no protection to take off: its Go list starts with the
// write, and both protection commands are disabled.
const char* const kHN58C65List[] = {"$Fonc:",      "23 Зпс. ",  "24 Сверка", "$DisTool:",
                                    "20,21,22,25,26,28,29,30,31,", "$Radio1:00,Скорость",
                                    "Стандартная", "Средняя",   "Низкая",    "$end"};

const char* const* AT28CX_PickList(const PageEepromState&) {
  return ChipIndex == kHN58C65Row ? kHN58C65List : kAT28CXList;
}

bool AT28CX_Choose(PageEepromState& s) { return ChoosePageEepromRow(s, AT28CX_Table, kAT28CXRows, kAT28CXStyle); }

// The parts are 5 V only: the level another chip left must not stay.
void AT28CX_Init(PageEepromState& s) { PageEepromInit(s, 5000); }

ChipDescription AT28CX_Chip(const PageEepromState& s) { return ByteWideChip(s); }

constexpr FamilyOp<PageEepromState> kAT28CXOps[] = {
    {kOpUnprotect, PageEepromUnprotect}, {kOpWrite, PageEepromWrite}, {kOpVerify, PageEepromVerify},
    {kOpProtect, PageEepromProtect},     {kOpRead, PageEepromRead},
};
constexpr Family<PageEepromState> kAT28CXFamily{
    .keys = kAT28CXKeys,
    .choose = AT28CX_Choose,
    .setUp = AT28CX_Init,
    .chip = AT28CX_Chip,
    .lists = {.fixedList = kAT28CXList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .pickList = AT28CX_PickList,
    .ops = kAT28CXOps,
};

}  // namespace

const FamilyFacts AT28CX_Facts{1, static_cast<int32_t>(kAT28CXRowCount - 1), kAT28CXKeys};

int32_t AT28CX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT28CX_State, kAT28CXFamily, op, buffer, arg, directives);
}
