// 5 V page-write flash 29C256 to 29C040A: every page write erases and writes a
// whole page; the software data protection comes off as the erase's first
// step and goes on by operation 26; write at the speed of option box 1.
#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/page_eeprom.h"

namespace {

constexpr uint64_t kNoCheck = 0;  // no contact check for the row, and no automatic mode
constexpr uint64_t kLessPins5To6 = SocketPins(7, 33) | SocketPins(35, 36);
constexpr uint64_t kLessPin5 = SocketPins(6, 33) | SocketPins(35, 36);

// The 28-pin 29C256 takes A14 on chip pin 1 (socket 7) and WE on chip pin 27 (socket 33).
constexpr PageEepromRow kAT29CXRows[] = {
    EepromRow("???", 0, 1, 0, 0, kNoCheck),
    EepromRow("29C256 (32K)", 0x7FFF, 64, 34, 33, kNoCheck, EraseForm::kSoftwareErase),
    EepromRow("29C257 (32K)", 0x7FFF, 64, 36, 35, kNoCheck, EraseForm::kSoftwareErase),
    EepromRow("29C512 (64K)", 0xFFFF, 128, 36, 35, kLessPins5To6, EraseForm::kSoftwareErase),
    EepromRow("29C010A (128K)", 0x1FFFF, 128, 36, 35, kLessPin5, EraseForm::kSoftwareErase),
    EepromRow("29C020 (256K)", 0x3FFFF, 256, 36, 35, kLessPin5, EraseForm::kSoftwareErase),
    // The 29C040's sector of 256 bytes is unsourced (the 29C040A's is published).
    EepromRow("29C040  (512K)", 0x7FFFF, 256, 36, 35, kLessPin5, EraseForm::kSoftwareErase),
    EepromRow("29C040A (512K)", 0x7FFFF, 256, 36, 35, kLessPin5, EraseForm::kSoftwareErase),
};
constexpr size_t kAT29CXRowCount = sizeof kAT29CXRows / sizeof kAT29CXRows[0];

PageEepromRow AT29CX_Table[kAT29CXRowCount];
PageEepromState AT29CX_State;

constexpr DeviceKey kAT29CXKeys[] = {kOneGridSetKey, kPageEepromVccKey};

constexpr PageEepromStyle kAT29CXStyle{.speedBox = true,
                                       .commandPause = 0,
                                       .clearPinsAfterRead = true,
                                       .readBackEvery = 4096,
                                       .wholeCommandPage = true,
                                       .powerOnWaits = 1};

const char* const kAT29CXList[] = {"$Fonc:",   "21 Стир.",  "22 Пров.",           "23 Зпс. ",
                                   "24 Сверка", "26 Защита ", "$DisTool:",          "25,28,29,30,31,",
                                   "$Radio1:00,Скорость", "Стандартная", "Средняя", "Низкая",
                                   "$end"};

bool AT29CX_Choose(PageEepromState& s) { return ChoosePageEepromRow(s, AT29CX_Table, kAT29CXRows, kAT29CXStyle); }

void AT29CX_Init(PageEepromState& s) { PageEepromInit(s, s.Key("vcc=")); }

ChipDescription AT29CX_Chip(const PageEepromState& s) { return ByteWideChip(s); }

constexpr FamilyOp<PageEepromState> kAT29CXOps[] = {
    {kOpErase, PageEepromErase},   {kOpBlankCheck, PageEepromBlankCheck}, {kOpWrite, PageEepromWrite},
    {kOpVerify, PageEepromVerify}, {kOpProtect, PageEepromProtect},       {kOpRead, PageEepromRead},
    {kOpReadId, PageEepromReadId},
};
constexpr Family<PageEepromState> kAT29CXFamily{
    .keys = kAT29CXKeys,
    .choose = AT29CX_Choose,
    .setUp = AT29CX_Init,
    .chip = AT29CX_Chip,
    .lists = {.fixedList = kAT29CXList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kAT29CXOps,
};

}  // namespace

const FamilyFacts AT29CX_Facts{1, static_cast<int32_t>(kAT29CXRowCount - 1), kAT29CXKeys};

int32_t AT29CX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT29CX_State, kAT29CXFamily, op, buffer, arg, directives);
}
