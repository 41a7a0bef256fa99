// The 28-pin 29C256 alone: the page write of AT29CX in 64-byte pages with two
// long waits after each, read back at every kilobyte; the erase takes the
// protection off, then clears the chip by the maker's six-byte software erase.
#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/page_eeprom.h"

namespace {

// A14 on chip pin 1 (socket 7), WE on chip pin 27 (socket 33), as the chip's pin-out has them.
constexpr PageEepromRow kAT29C256Rows[] = {
    EepromRow("???", 0, 1, 0, 0, 0),
    EepromRow("29C256 (32K)", 0x7FFF, 64, 34, 33, 0, EraseForm::kSoftwareErase),
};
constexpr size_t kAT29C256RowCount = sizeof kAT29C256Rows / sizeof kAT29C256Rows[0];

PageEepromRow AT29C256_Table[kAT29C256RowCount];
PageEepromState AT29C256_State;

constexpr DeviceKey kAT29C256Keys[] = {kOneGridSetKey, kPageEepromVccKey};

constexpr PageEepromStyle kAT29C256Style{.speedBox = false,
                                         .commandPause = 0,
                                         .clearPinsAfterRead = true,
                                         .pageWaits = 2,
                                         .readBackEvery = 1024,
                                         .wholeCommandPage = true,
                                         .powerOnWaits = 1};

const char* const kAT29C256List[] = {"$Fonc:",    "21 Стир.",  "22 Пров.", "23 Зпс. ", "24 Сверка",
                                     "$DisTool:", "25,26,28,29,30,31,", "$end"};

bool AT29C256_Choose(PageEepromState& s) {
  return ChoosePageEepromRow(s, AT29C256_Table, kAT29C256Rows, kAT29C256Style);
}

void AT29C256_Init(PageEepromState& s) { PageEepromInit(s, s.Key("vcc=")); }

ChipDescription AT29C256_Chip(const PageEepromState& s) { return ByteWideChip(s); }

constexpr FamilyOp<PageEepromState> kAT29C256Ops[] = {
    {kOpErase, PageEepromErase},   {kOpBlankCheck, PageEepromBlankCheck}, {kOpWrite, PageEepromWrite},
    {kOpVerify, PageEepromVerify}, {kOpRead, PageEepromRead},             {kOpReadId, PageEepromReadId},
};
constexpr Family<PageEepromState> kAT29C256Family{
    .keys = kAT29C256Keys,
    .choose = AT29C256_Choose,
    .setUp = AT29C256_Init,
    .chip = AT29C256_Chip,
    .lists = {.fixedList = kAT29C256List, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kAT29C256Ops,
};

}  // namespace

const FamilyFacts AT29C256_Facts{1, static_cast<int32_t>(kAT29C256RowCount - 1), kAT29C256Keys};

int32_t AT29C256_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT29C256_State, kAT29C256Family, op, buffer, arg, directives);
}
