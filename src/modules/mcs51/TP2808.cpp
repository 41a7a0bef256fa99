// The PT2808 (128 KB flash 8051) through the control port (tp280x.h), control
// bit 6 carrying address bit 16; also read and compared as a 4 to 64 KB part.
// The write always covers the whole array.
#include <iterator>

#include "ground/contract.h"
#include "modules/family_entries.h"
#include "modules/mcs51/tp280x.h"

namespace {

constexpr TpRow kTP2808Rows[] = {
    {"Exit", 0},       {"1: 51", 0x0FFF},  {"2: 52", 0x1FFF},       {"3: 54", 0x3FFF},
    {"4: 58", 0x7FFF}, {"5: ???", 0xFFFF}, {"6: PT2808", 0x1FFFF},
};
constexpr size_t kRowCount = std::size(kTP2808Rows);
TpRow TP2808_Table[kRowCount];

// The option box has no effect on any operation. No lock: the Go list names
// only what the module does.
const char* const kTP2808List[] = {"$Fonc:",
                                   "21 Стир.",
                                   "22 Пров.",
                                   "23 Зпс. ",
                                   "24 Сверка",
                                   "$DisTool:",
                                   "25,26,28,29,30,31,",
                                   "$Radio1:00,ISP(复位地址)",
                                   "1F000 to 1FFFF",
                                   "1F200 to 1FFFF",
                                   "1F400 to 1FFFF",
                                   "1F600 to 1FFFF",
                                   "1F800 to 1FFFF",
                                   "1FA00 to 1FFFF",
                                   "1FC00 to 1FFFF",
                                   "1fE00 to 1FFFF",
                                   "$end"};

constexpr TpDesign kTP2808Design{1, 0x1FFFF, true};
TpState TP2808_State{kTP2808Design};

bool TP2808_Choose(TpState& s) { return ChooseTp(s, TP2808_Table, kTP2808Rows); }

constexpr FamilyOp<TpState> kTP2808Ops[] = {
    {kOpErase, TpErase},   {kOpBlankCheck, TpBlankCheck}, {kOpWrite, TpWrite},
    {kOpVerify, TpVerify}, {kOpRead, TpRead},
};
constexpr Family<TpState> kTP2808Family{
    .keys = kTpKeys,
    .choose = TP2808_Choose,
    .setUp = SetUpTp,
    .chip = TpChip,
    .lists = {.fixedList = kTP2808List, .configSets = kTpGrid},
    .ops = kTP2808Ops,
};

}  // namespace

const FamilyFacts TP2808_Facts{1, static_cast<int32_t>(kRowCount - 1), kTpKeys};

int32_t TP2808_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(TP2808_State, kTP2808Family, op, buffer, arg, directives);
}
