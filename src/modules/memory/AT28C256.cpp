// AT28C64B and 28C256: the page write of the AT28CX family with 32-byte pages,
// software data protection off and on, the chip erase and the blank check.
#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/page_eeprom.h"

namespace {

// Describes two byte-wide EEPROMs to the shared page-EEPROM code, which does all the chip work.
// AT28C256_Entry passes the operation to RunFamilyEntry with the static state and the family
// record; the choice of a row fills that state, and the operation functions then work from it.
// What differs here from the shared behaviour is held in the row table, the style record and the
// page size set after the choice.
constexpr uint32_t kAT28C256Page = 32;  // the write's page, whatever the chip's

// Each row's 64 is the chip's own page. It is a multiple of 32, so a 32-byte block starting on a
// multiple of 32 stays inside one chip page.
constexpr PageEepromRow kAT28C256Rows[] = {
    EepromRow("???", 0, 1, 0, 0, 0),
    // The AT28C64B clears with the six-byte software erase, the 28C256 with 12 V on OE.
    EepromRow("AT28C64B (8K)", 0x1FFF, 64, 34, 33, SocketPins(8, 31) | SocketPins(33, 34), EraseForm::kSoftwareErase),
    EepromRow("28C256 (32K)", 0x7FFF, 64, 34, 33, SocketPins(7, 34), EraseForm::kTwelveVoltClear),
};
constexpr size_t kAT28C256RowCount = sizeof kAT28C256Rows / sizeof kAT28C256Rows[0];

PageEepromRow AT28C256_Table[kAT28C256RowCount];
PageEepromState AT28C256_State;

constexpr DeviceKey kAT28C256Keys[] = {kOneGridSetKey, kPageEepromVccKey};

constexpr PageEepromStyle kAT28C256Style{.speedBox = true, .commandPause = 1, .clearPinsAfterRead = false};

const char* const kAT28C256List[] = {"$Fonc:",   "21 Стир.",  "22 Пров.",           "23 Зпс. ",
                                     "24 Сверка", "26 Защита ", "$DisTool:",          "25,28,29,30,31,",
                                     "$Radio1:00,Скорость", "Стандартная", "Средняя", "Низкая",
                                     "$end"};

bool AT28C256_Choose(PageEepromState& s) {
  if (!ChoosePageEepromRow(s, AT28C256_Table, kAT28C256Rows, kAT28C256Style)) return false;
  // Set after the row is chosen, so that this size stands and not the row's 64. The 8 KiB chip
  // then has 8192 / 32 = 256 pages, the 32 KiB chip 1024.
  s.pageSize = kAT28C256Page;
  return true;
}

void AT28C256_Init(PageEepromState& s) { PageEepromInit(s, s.Key("vcc=")); }

ChipDescription AT28C256_Chip(const PageEepromState& s) { return ByteWideChip(s); }

constexpr FamilyOp<PageEepromState> kAT28C256Ops[] = {
    {kOpUnprotect, PageEepromUnprotect}, {kOpErase, PageEepromErase},   {kOpBlankCheck, PageEepromBlankCheck},
    {kOpWrite, PageEepromWrite},         {kOpVerify, PageEepromVerify}, {kOpProtect, PageEepromProtect},
    {kOpRead, PageEepromRead},
};
constexpr Family<PageEepromState> kAT28C256Family{
    .keys = kAT28C256Keys,
    .choose = AT28C256_Choose,
    .setUp = AT28C256_Init,
    .chip = AT28C256_Chip,
    .lists = {.fixedList = kAT28C256List, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kAT28C256Ops,
};

}  // namespace

// The second value is the index of the last row, 3 - 1 = 2, and follows the table when a row is
// added.
const FamilyFacts AT28C256_Facts{1, static_cast<int32_t>(kAT28C256RowCount - 1), kAT28C256Keys};

int32_t AT28C256_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT28C256_State, kAT28C256Family, op, buffer, arg, directives);
}
