// AT45DB DataFlash of the older B-series, pages of 264, 528 or 1056 bytes read
// with the main-memory page read: page erase, blank check, page write through
// buffer 1, verify and read. No security register, no protection, no
// identification.
#include <span>

#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/memory/dataflash.h"

namespace {

// Holds only data and a choose step; the chip work is done by the shared DataFlash handlers.
// AT45DBXXXB_Entry passes the state and the family to RunFamilyEntry, which finds the keys, the
// steps and the operations there. What sets these chips apart from the other DataFlash families
// therefore has to be expressed in the traits, the keys and the operation table.
constexpr DataFlashTraits kAT45DBXXXBTraits{
    .pages = DataFlashPages::kUnchecked,
    .seriesD = false,
    .hasVtm2011 = false,
    .writePolls = 16,
    .selectNote = nullptr,
    .vtm2011Note = nullptr,
};

// A 264-byte page needs 9 offset bits, as 256 < 264 <= 512: page 3 begins at 3 << 9 = 1536, not at
// 3 x 264 = 792.
constexpr DataFlashShift kAT45DBXXXBShifts[] = {{264, 9}, {528, 10}, {1056, 11}, {0, 0}};

DataFlashState AT45DBXXXB_State;
SpiChipRow AT45DBXXXB_Table[kDataFlashRowCount];

constexpr DeviceKey kAT45DBXXXBKeys[] = {kDataFlashSizeKey, {"pag=", KeyKind::kPage, 264, 264, 1056, false},
                                         kDataFlashPackageKey};

const char* const kAT45DBXXXBList[] = {"$Fonc:",    "21 Стир.",  "22 Пров.", "23 Зпс. ", "24 Сверка",
                                       "$DisTool:", "20,25,26,28,29,30,31,", "$end"};

bool AT45DBXXXB_Choose(DataFlashState& s) {
  // The traits go in first, so that they are in place when DataFlashChoose runs.
  s.traits = &kAT45DBXXXBTraits;
  return DataFlashChoose(s, AT45DBXXXB_Table, kAT45DBXXXBShifts);
}

constexpr FamilyOp<DataFlashState> kAT45DBXXXBOps[] = {
    {kOpErase, AT45DB_Erase},   {kOpBlankCheck, AT45DB_BlankCheck}, {kOpWrite, AT45DB_Write},
    {kOpVerify, AT45DB_Verify}, {kOpRead, AT45DB_Read},
};
constexpr Family<DataFlashState> kAT45DBXXXBFamily{
    .keys = kAT45DBXXXBKeys,
    .choose = AT45DBXXXB_Choose,
    .setUp = DataFlashInit,
    .chip = DataFlashChip,
    .lists = {.fixedList = kAT45DBXXXBList},
    .ops = kAT45DBXXXBOps,
    .builtIn = DataFlashBuiltIn,
};

}  // namespace

const FamilyFacts AT45DBXXXB_Facts{1, 3, kAT45DBXXXBKeys};

int32_t AT45DBXXXB_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT45DBXXXB_State, kAT45DBXXXBFamily, op, buffer, arg, directives);
}
