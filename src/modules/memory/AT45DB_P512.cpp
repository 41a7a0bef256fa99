// AT45DB DataFlash (D-series) switched to power-of-two pages of 256, 512 or
// 1024 bytes: erase and write first make the one-time setting, which is in
// force from the next power-up; otherwise as AT45DB.
#include <span>

#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/dataflash.h"

namespace {

// Describes the power-of-two variant to the shared DataFlash code and contains no chip access
// itself. AT45DB_P512_Choose puts these traits into the state, and handlers also listed by the
// other DataFlash families then work from that state. The page mode here, the shift list and the
// mandatory pag= key belong together: changing one without the others would mix two page layouts.
constexpr DataFlashTraits kAT45DB_P512Traits{
    .pages = DataFlashPages::kPowerOfTwo,
    .seriesD = true,
    .hasVtm2011 = true,
    .writePolls = 7,
    .selectNote = "Важно! Очистка изменит размер страницы!*注意！擦除将改变页大小！",
    .vtm2011Note = "Пин2(SCK) с конденсатором 1000Пф*2脚(SCK)接1000pF电容",
};

// These pages fill their shift exactly, so addresses have no gaps: page 3 of 512 bytes begins at 3
// << 9 = 1536, which is also 3 x 512. The 528-byte page of the standard layout needs a shift of 10
// instead.
constexpr DataFlashShift kAT45DB_P512Shifts[] = {{256, 8}, {512, 9}, {1024, 10}, {0, 0}};

DataFlashState AT45DB_P512_State;
SpiChipRow AT45DB_P512_Table[kDataFlashRowCount];

// No page size of the standard ones serves: pag= must be given.
constexpr DeviceKey kAT45DB_P512Keys[] = {kDataFlashSizeKey,
                                          {"pag=", KeyKind::kPage, 0, 256, 1024, true},
                                          kDataFlashSectorKey,
                                          kDataFlashPackageKey,
                                          kDataFlashGridKey};

const char* const kAT45DB_P512List[] = {"$Fonc:",   "21 Стир.",  "22 Пров.",     "23 Зпс. ", "24 Сверка",
                                        "25 Зп.Кфг", "$DisTool:", "20,26,30,31,", "$end"};

bool AT45DB_P512_Choose(DataFlashState& s) {
  // The handlers are shared, so the state must carry this family's traits before anything else is
  // chosen.
  s.traits = &kAT45DB_P512Traits;
  return DataFlashChoose(s, AT45DB_P512_Table, kAT45DB_P512Shifts);
}

constexpr FamilyOp<DataFlashState> kAT45DB_P512Ops[] = {
    {kOpErase, AT45DB_Erase},         {kOpBlankCheck, AT45DB_BlankCheck}, {kOpWrite, AT45DB_Write},
    {kOpVerify, AT45DB_Verify},       {kOpWriteConfig, AT45DB_WriteConfig}, {kOpRead, AT45DB_Read},
    {kOpReadId, AT45DB_ReadId},       {kOpReadConfig, AT45DB_ReadConfig},
};
constexpr Family<DataFlashState> kAT45DB_P512Family{
    .keys = kAT45DB_P512Keys,
    .choose = AT45DB_P512_Choose,
    .setUp = DataFlashInit,
    .chip = DataFlashChip,
    .lists = {.fixedList = kAT45DB_P512List, .configSets = kDataFlashGridSets},
    .ops = kAT45DB_P512Ops,
    .builtIn = DataFlashBuiltIn,
};

}  // namespace

const FamilyFacts AT45DB_P512_Facts{1, 3, kAT45DB_P512Keys};

int32_t AT45DB_P512_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT45DB_P512_State, kAT45DB_P512Family, op, buffer, arg, directives);
}
