// The 8-pin MDT10P53 one-time-programmable microcontroller, on the MDT10P
// command transfer. Its supply is checked before anything is switched on, and
// every command without operand ends with 0x1D on every firmware.
#include <iterator>

#include "link/bitstream.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/mdt_units.h"
#include "shell/pictures.h"

namespace {

constexpr Mdt10pRow kRows[] = {
    {"Exit", 0, 0, 0, 0, 0, "mdt10p73.bit"},
    {"1: 10P53 1024x14", 20, 17, 24, 0x7FF, 0xFF0000, "mdt10p8pin.bit"},
};
Mdt10pRow MDT10P8PIN_Table[std::size(kRows)];

// Group 1 (53a2/a4) has the oscillator box.
constexpr DeviceKey kKeys[] = {
    {"len=", KeyKind::kSize, 0, 1, 0x400, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 1, false},
};

const char* const kGroups[] = {
    "0: 53a1/a3",
    "n=OST(20мс/80мс),l=1,a=0,b=2",
    "n=WDT(看门狗),l=1,a=0,b=3",
    "n=Security(加密位),l=1,a=0,b=5",
    "1: 53a2/a4",
    "n=OST(20мс/80мс),l=1,a=0,b=2",
    "n=WDT(看门狗),l=1,a=0,b=3",
    "n=Security(加密位),l=1,a=0,b=5",
    "$end",
};

constexpr Mdt10pUnit kUnit{
    .checkBeforeVpp = true,
    .alwaysCloses = true,
    .boxGroups = 1 << 1,
};

bool Choose(Mdt10pState& s) { return TakeMdt10pRow(s, SelectRow(s, MDT10P8PIN_Table, kRows)); }

void Init(Mdt10pState& s) {
  LoadFpgaBitstream(s.row->configuration);
  SetGndPin(s.row->gndPin);
  SetVccLevel(5000);
  SetVppLevel(12000);
  ShowChipByCode(24);
}

using Ops = Mdt10pOps<kUnit>;

constexpr Family<Mdt10pState> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Mdt10pChip,
    .lists = {.configSets = kGroups},
    .pickList = Ops::List,
    .ops = Ops::ops,
};

Mdt10pState MDT10P8PIN_State;

}  // namespace

const FamilyFacts MDT10P8PIN_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t MDT10P8PIN_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(MDT10P8PIN_State, kFamily, op, buffer, arg, directives);
}
