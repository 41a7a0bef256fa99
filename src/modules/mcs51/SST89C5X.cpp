// The SST89C54 and SST89C58 in external host mode (sst89.h), in the socket or
// on the 44-pin adapter, at 5 V: both blocks at their own addresses (block 1
// at 0xF000), security bits SB1-SB3 and the reserved bits RB0/RB1 from the
// grid.
#include <iterator>

#include "modules/family_entries.h"
#include "modules/mcs51/sst89.h"

namespace {

// Describes two parts to the shared SST89 routines and adds little logic of its own. Choosing a
// row fixes the supply and then the placement; after that the read, blank-check, verify, erase and
// lock wrappers pass the one static state to the shared code with this family's constants. Writing
// and signature reading go to the shared functions directly. The entry function hands state and
// family table to the common dispatcher.
constexpr Sst89Row kSST89C5XRows[] = {
    MakeSst89Row("Exit", 0, 0),
    MakeSst89Row("1: SST89C54", 0x3FFF, 0xF000, false, false),
    MakeSst89Row("2: SST89C58", 0x7FFF, 0xF000, false, false),
};
constexpr size_t kRowCount = std::size(kSST89C5XRows);
Sst89Row SST89C5X_Table[kRowCount];

constexpr int32_t kVccMv = 5000;
// Given to Sst89Erase as its .after list, in this order; the .inPulse list stays empty.
constexpr uint8_t kEraseAfter[] = {kCmd51LongWait, kCmd51Wait1C, kCmd51Wait1C};
// RB0 and RB1 follow SB1-SB3 as grid bits 3 and 4.
const char* const kReservedModes[] = {sst89_mode::kClock, sst89_mode::kSelect};

constexpr DeviceKey kSST89C5XKeys[] = {kMcs51GridKey};

// Code 25 sits under $DisTool because kSST89C5XOps has no configuration write; RB0 and RB1 go out
// with the protect operation.
const char* const kSST89C5XList[] = {"$Fonc:",     "21 Стир.",  "22 Пров.",     "23 Зпс. ", "24 Сверка",
                                     "26 Защита  ", "$DisTool:", "25,29,30,31,", "$end"};
// The b= numbers are bit positions that must keep step with kReservedModes: b=3 goes with its
// element 0, b=4 with element 1.
const char* const kSST89C5XGrid[] = {"0: (只有一种类型)",
                                     "n=SB1(加密位1),l=1,v=1,a=0,b=0",
                                     "n=SB2(加密位2),l=1,v=1,a=0,b=1",
                                     "n=SB3(加密位3),l=1,v=1,a=0,b=2",
                                     "n=RB0,l=1,v=0,a=0,b=3",
                                     "n=RB1,l=1,v=0,a=0,b=4",
                                     "$end"};

constexpr Sst89Way kSST89C5XWay{
    .signatureAddress = 0x30,
    .banks = false,
    .writeGroup = 256,
    .readShown = Sst89Shown::kLow15,
    .blankShown = Sst89Shown::kPlain,
    .verifyShown = Sst89Shown::kPlain,
    .writeShown = Sst89Shown::kBlock0Mask,
    .enter = Sst89PowerUp,
};
Sst89State SST89C5X_State{kSST89C5XWay};

bool SST89C5X_Choose(Sst89State& s) {
  if (!ChooseSst89Row(s, SST89C5X_Table, kSST89C5XRows, RowRule{})) return false;
  // The only key of this family is the grid, so the supply is a constant and not a setting.
  s.vccMv = kVccMv;
  return ChooseMcs51Placement(s);
}

void SST89C5X_Read(Sst89State& s) { Sst89Pass(s, Mcs51Pass::kRead); }
void SST89C5X_BlankCheck(Sst89State& s) { Sst89Pass(s, Mcs51Pass::kBlankCheck); }
void SST89C5X_Verify(Sst89State& s) { Sst89Pass(s, Mcs51Pass::kVerify); }
void SST89C5X_Erase(Sst89State& s) { Sst89Erase(s, {.inPulse = {}, .after = kEraseAfter, .addressZero = false}); }
void SST89C5X_Lock(Sst89State& s) { Sst89Protect(s, kReservedModes, std::size(kReservedModes)); }

constexpr FamilyOp<Sst89State> kSST89C5XOps[] = {
    {kOpErase, SST89C5X_Erase},   {kOpBlankCheck, SST89C5X_BlankCheck}, {kOpWrite, Sst89Write},
    {kOpVerify, SST89C5X_Verify}, {kOpProtect, SST89C5X_Lock},          {kOpRead, SST89C5X_Read},
    {kOpReadId, Sst89ReadId},
};
constexpr Family<Sst89State> kSST89C5XFamily{
    .keys = kSST89C5XKeys,
    .choose = SST89C5X_Choose,
    .setUp = SetUpSst89,
    .chip = Sst89Chip,
    .lists = {.fixedList = kSST89C5XList, .configSets = kSST89C5XGrid},
    .ops = kSST89C5XOps,
};

}  // namespace

// Row 0 is the "Exit" placeholder, so the selectable rows run from 1 to 2.
const FamilyFacts SST89C5X_Facts{1, static_cast<int32_t>(kRowCount - 1), kSST89C5XKeys};

int32_t SST89C5X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SST89C5X_State, kSST89C5XFamily, op, buffer, arg, directives);
}
