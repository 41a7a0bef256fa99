// Winbond W78E51C to W77E532 flash 8051s in parallel mode, in the socket or on
// the 44-pin adapter: the code flash and, behind it in the buffer, the 4 KB
// area; the option byte from the grid set cfg= names. bla=1 leaves the 4 KB
// area out of the blank check.
#include <iterator>

#include "modules/family_entries.h"
#include "modules/mcs51/w78e5x.h"

namespace {

W78Row W78E516_Table[kW78e5xRowCount];

constexpr W78Way kW78E516Way{.idByte0Mode = "HHLH", .bootWindow = false, .blankCheckKey = true};
W78State W78E516_State{kW78e5xBus, kW78E516Way};

constexpr DeviceKey kW78E516Keys[] = {kW78e5xGridKey, {"bla=", KeyKind::kVariant, 0, 0, 1, false}};

bool W78E516_Choose(W78State& s) { return W78Choose(s, W78E516_Table); }

constexpr FamilyOp<W78State> kW78E516Ops[] = {
    {kOpErase, W78Erase},   {kOpBlankCheck, W78BlankCheck}, {kOpWrite, W78Write}, {kOpVerify, W78Verify},
    {kOpProtect, W78WriteOption}, {kOpRead, W78Read},       {kOpReadId, W78ReadId},
};
constexpr Family<W78State> kW78E516Family{
    .keys = kW78E516Keys,
    .choose = W78E516_Choose,
    .setUp = W78SetUp,
    .chip = W78Chip,
    .lists = {.fixedList = kW78e5xList, .configSets = kW78e5xGrid},
    .ops = kW78E516Ops,
};

}  // namespace

const FamilyFacts W78E516_Facts{0, static_cast<int32_t>(kW78e5xRowCount - 1), kW78E516Keys};

int32_t W78E516_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(W78E516_State, kW78E516Family, op, buffer, arg, directives);
}
