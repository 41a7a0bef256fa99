// AT45DB DataFlash (D-series) with pages of 264, 528 or 1056 bytes: page erase,
// blank check, page write through buffer 1, verify, read, the security register
// as the data area after the chip, the sector protection register in the grid,
// and identification. A chip set to power-of-two pages is refused.
#include <span>

#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/dataflash.h"

namespace {

constexpr DataFlashTraits kAT45DBTraits{
    .pages = DataFlashPages::kStandard,
    .seriesD = true,
    .hasVtm2011 = true,
    .writePolls = 7,
    .selectNote = nullptr,
    .vtm2011Note = "Пин2(SCK) с конденсатором 1000Пф.*2脚(SCK)接1000pF电容。",
};

constexpr DataFlashShift kAT45DBShifts[] = {{264, 9}, {528, 10}, {1056, 11}, {0, 0}};

DataFlashState AT45DB_State;
SpiChipRow AT45DB_Table[kDataFlashRowCount];

constexpr DeviceKey kAT45DBKeys[] = {kDataFlashSizeKey,
                                     {"pag=", KeyKind::kPage, 264, 264, 1056, false},
                                     kDataFlashSectorKey,
                                     kDataFlashPackageKey,
                                     kDataFlashGridKey};

const char* const kAT45DBList[] = {"$Fonc:",   "21 Стир.",  "22 Пров.",     "23 Зпс. ", "24 Сверка",
                                   "25 Зп.Кфг", "$DisTool:", "20,26,30,31,", "$end"};

bool AT45DB_Choose(DataFlashState& s) {
  s.traits = &kAT45DBTraits;
  return DataFlashChoose(s, AT45DB_Table, kAT45DBShifts);
}

constexpr FamilyOp<DataFlashState> kAT45DBOps[] = {
    {kOpErase, AT45DB_Erase},         {kOpBlankCheck, AT45DB_BlankCheck}, {kOpWrite, AT45DB_Write},
    {kOpVerify, AT45DB_Verify},       {kOpWriteConfig, AT45DB_WriteConfig}, {kOpRead, AT45DB_Read},
    {kOpReadId, AT45DB_ReadId},       {kOpReadConfig, AT45DB_ReadConfig},
};
constexpr Family<DataFlashState> kAT45DBFamily{
    .keys = kAT45DBKeys,
    .choose = AT45DB_Choose,
    .setUp = DataFlashInit,
    .chip = DataFlashChip,
    .lists = {.fixedList = kAT45DBList, .configSets = kDataFlashGridSets},
    .ops = kAT45DBOps,
    .builtIn = DataFlashBuiltIn,
};

}  // namespace

const FamilyFacts AT45DB_Facts{1, 3, kAT45DBKeys};

int32_t AT45DB_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT45DB_State, kAT45DBFamily, op, buffer, arg, directives);
}
