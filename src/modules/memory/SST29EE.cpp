// 5 V page-write flash 29EE256 to 29EE040A: the page write of AT29CX, each page
// uploaded and loaded by one command from firmware 3 on, read back at every
// kilobyte; the software data protection off (operation 20, and the erase's
// first step) and on.
#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/page_eeprom.h"

namespace {

constexpr uint64_t kNoCheck = 0;  // no contact check for the row, and no automatic mode
constexpr uint64_t kLessPins5To6 = SocketPins(7, 33) | SocketPins(35, 36);
constexpr uint64_t kLessPin5 = SocketPins(6, 33) | SocketPins(35, 36);

// The 28-pin 29EE256 takes A14 on chip pin 1 (socket 7) and WE on chip pin 27 (socket 33).
constexpr PageEepromRow kSST29EERows[] = {
    EepromRow("-----", 0, 1, 0, 0, kNoCheck),
    EepromRow("1: 29ee256 (32K)", 0x7FFF, 64, 34, 33, kNoCheck, EraseForm::kSoftwareErase),
    EepromRow("2: 29ee257 (32K)", 0x7FFF, 64, 36, 35, kNoCheck, EraseForm::kSoftwareErase),
    EepromRow("3: 29ee512 (64K)", 0xFFFF, 128, 36, 35, kLessPins5To6, EraseForm::kSoftwareErase),
    EepromRow("4: 29ee010 (128K", 0x1FFFF, 128, 36, 35, kLessPin5, EraseForm::kSoftwareErase),
    EepromRow("5: 29ee020 (256K", 0x3FFFF, 128, 36, 35, kLessPin5, EraseForm::kSoftwareErase),
    EepromRow("6: 29ee040 (512K", 0x7FFFF, 256, 36, 35, kLessPin5, EraseForm::kSoftwareErase),
    EepromRow("7: 29ee040A (512", 0x7FFFF, 256, 36, 35, kLessPin5, EraseForm::kSoftwareErase),
};
constexpr size_t kSST29EERowCount = sizeof kSST29EERows / sizeof kSST29EERows[0];

PageEepromRow SST29EE_Table[kSST29EERowCount];
PageEepromState SST29EE_State;

constexpr DeviceKey kSST29EEKeys[] = {kOneGridSetKey, kPageEepromVccKey};

constexpr PageEepromStyle kSST29EEStyle{.speedBox = true,
                                        .commandPause = 0,
                                        .clearPinsAfterRead = false,
                                        .readBackEvery = 1024,
                                        .wholeCommandPage = true,
                                        .powerOnWaits = 1,
                                        .uploadPages = true};

const char* const kSST29EEList[] = {"$Fonc:",    "20 Сн.Защиту",    "21 Стир.",          "22 Пров.", "23 Зпс. ",
                                    "24 Сверка", "26 Защита ",      "$DisTool:",         "25,28,29,30,31,",
                                    "$Radio1:00,Скорст", "Стандарт", "Быст", "Медл", "$end"};

bool SST29EE_Choose(PageEepromState& s) { return ChoosePageEepromRow(s, SST29EE_Table, kSST29EERows, kSST29EEStyle); }

void SST29EE_Init(PageEepromState& s) { PageEepromInit(s, s.Key("vcc=")); }

ChipDescription SST29EE_Chip(const PageEepromState& s) { return ByteWideChip(s); }

constexpr FamilyOp<PageEepromState> kSST29EEOps[] = {
    {kOpUnprotect, PageEepromUnprotect}, {kOpErase, PageEepromErase},   {kOpBlankCheck, PageEepromBlankCheck},
    {kOpWrite, PageEepromWrite},         {kOpVerify, PageEepromVerify}, {kOpProtect, PageEepromProtect},
    {kOpRead, PageEepromRead},           {kOpReadId, PageEepromReadId},
};
constexpr Family<PageEepromState> kSST29EEFamily{
    .keys = kSST29EEKeys,
    .choose = SST29EE_Choose,
    .setUp = SST29EE_Init,
    .chip = SST29EE_Chip,
    .lists = {.fixedList = kSST29EEList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kSST29EEOps,
};

}  // namespace

const FamilyFacts SST29EE_Facts{1, static_cast<int32_t>(kSST29EERowCount - 1), kSST29EEKeys};

int32_t SST29EE_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SST29EE_State, kSST29EEFamily, op, buffer, arg, directives);
}
