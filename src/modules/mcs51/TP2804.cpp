// The PT2804 (64 KB flash 8051) through the control port (tp280x.h), also
// read and compared as a 4, 8, 16 or 32 KB part; the write always covers the
// whole array.
#include <iterator>

#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/mcs51/tp280x.h"

namespace {

constexpr TpRow kTP2804Rows[] = {
    {"Exit", 0}, {"1: 51", 0x0FFF}, {"2: 52", 0x1FFF}, {"3: 54", 0x3FFF}, {"4: 58", 0x7FFF}, {"5: PT2804", 0xFFFF},
};
constexpr size_t kRowCount = std::size(kTP2804Rows);
TpRow TP2804_Table[kRowCount];

// The option box has no effect on any operation. No protect: the Go list
// names only what the module does.
const char* const kTP2804List[] = {"$Fonc:",
                                   "21 Стир.",
                                   "22 Пров.",
                                   "23 Зпс. ",
                                   "24 Сверка",
                                   "$DisTool:",
                                   "25,26,28,29,30,31,",
                                   "$Radio1:07,ISP(复位地址)",
                                   "F000 to FFFF",
                                   "F200 to FFFF",
                                   "F400 to FFFF",
                                   "F600 to FFFF",
                                   "F800 to FFFF",
                                   "FA00 to FFFF",
                                   "FC00 to FFFF",
                                   "FE00 to FFFF",
                                   "$end"};

constexpr TpDesign kTP2804Design{0, 0xFFFF, false};
TpState TP2804_State{kTP2804Design};

bool TP2804_Choose(TpState& s) { return ChooseTp(s, TP2804_Table, kTP2804Rows); }

constexpr FamilyOp<TpState> kTP2804Ops[] = {
    {kOpErase, TpErase},   {kOpBlankCheck, TpBlankCheck}, {kOpWrite, TpWrite},
    {kOpVerify, TpVerify}, {kOpRead, TpRead},
};
constexpr Family<TpState> kTP2804Family{
    .keys = kTpKeys,
    .choose = TP2804_Choose,
    .setUp = SetUpTp,
    .chip = TpChip,
    .lists = {.fixedList = kTP2804List, .configSets = kTpGrid},
    .ops = kTP2804Ops,
};

}  // namespace

const FamilyFacts TP2804_Facts{1, static_cast<int32_t>(kRowCount - 1), kTpKeys};

int32_t TP2804_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(TP2804_State, kTP2804Family, op, buffer, arg, directives);
}
