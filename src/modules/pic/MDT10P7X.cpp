// The MDT10P73, 10P74, 10P55, 10P56, 10P43, 10P41A1 and 10P53 one-time-
// programmable microcontrollers, on the MDT10P command transfer. Rows 1 to 7
// and a second set for the newer configurations (11 to 17); 8, 9 and 10 name
// no chip. The supply is checked once VPP is routed; from firmware 5 on a
// command without operand ends without 0x1D.
#include <iterator>

#include "catalogue/device_list.h"
#include "link/bitstream.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/mdt_units.h"
#include "shell/pictures.h"

namespace {

// Describes seven microcontrollers to the shared family code through a row table, option keys,
// configuration groups and a few callbacks. Each entry call hands the one MDT10P7X_State and
// kFamily to RunFamilyEntry. Choose settles the row, and Init then takes the bitstream and ground
// pin from it but the picture from ChipIndex. Init reads s.row without a test, so a successful
// Choose must come first.
constexpr Mdt10pRow kExit{"Exit", 0, 0, 0, 0, 0, "mdt10p73.bit"};
constexpr Mdt10pRow kNone{};
constexpr Mdt10pRow k73{"1: 10P73 4kx16", 7, 26, 14, 0x1FFF, 0x3FFFFFF80, "mdt10p73.bit"};
constexpr Mdt10pRow k74{"2: 10P74 4kx14", 1, 32, 31, 0x1FFF, 0xFFFFFFFFFF, "mdt10p40pin.bit"};
constexpr Mdt10pRow k43{"5: 10P43 512x14", 15, 25, 16, 0x3FF, 0x1FFFF800, "mdt10p18pin.bit"};
constexpr Mdt10pRow k53{"7: 10P53 1024x14", 20, 17, 24, 0x7FF, 0xFF0000, "mdt10p8pin.bit"};

// Position is the row number, so the two kNone entries must stay to keep the second set ten rows
// after the first: 10P55 is at 3 and 13. Only 10P55, 10P56 and 10P41A1 differ between the sets.
constexpr Mdt10pRow kRows[] = {
    kExit,
    k73,
    k74,
    {"3: 10P55 1024x14", 28, 25, 16, 0x7FF, 0x7F00FE00, "mdt10p14_16_18fan.bit"},
    {"4: 10P56 1024x14", 28, 25, 16, 0x7FF, 0x7FC3FE00, "mdt10p14_16_18fan.bit"},
    k43,
    {"6: 10P41A1 1024x", 28, 25, 16, 0x7FF, 0x9FFF000, "mdt10p14_16_18fan.bit"},
    k53,
    kNone,
    kNone,
    kExit,
    k73,
    k74,
    {"3: 10P55 1024x14", 17, 14, 27, 0x7FF, 0x7012000, "mdt10p14_18std.bit"},
    {"4: 10P56 1024x14", 17, 14, 27, 0x7FF, 0x7012000, "mdt10p14_18std.bit"},
    k43,
    {"6: 10P41A1 1024x", 20, 17, 24, 0x7FF, 0xE90000, "mdt10p16std.bit"},
    k53,
};
Mdt10pRow MDT10P7X_Table[std::size(kRows)];
constexpr int32_t kSecondSet = 10;

// Groups 0, 3, 5 and 6 have the oscillator box.
constexpr DeviceKey kKeys[] = {
    {"len=", KeyKind::kSize, 0, 1, 0x1000, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 6, false},
};

// The group numbers run from 0 to 6, the range cfg= has in kKeys; a new group needs that bound
// raised too.
const char* const kGroups[] = {
    "0: 61,62,621,64,651,72,721,73,74,84,841",
    "n=PRD(电源范围控制),l=1,a=0,b=1",
    "n=PUT(振荡延迟),l=1,a=0,b=2",
    "n=WDT(看门狗),l=1,a=0,b=3",
    "n=PED(电源边沿检测),l=1,a=0,b=4",
    "n=Security(加密位),l=1,a=0,b=5",
    "1:   41,43",
    "n=Security(加密位),l=1,a=0,b=5",
    "2: 55a1/a3,55b1/b3,56a1/a3,",
    "n=OST,l=1,a=0,b=2",
    "n=WDT(看门狗),l=1,a=0,b=3",
    "n=Security(加密位),l=1,a=0,b=5",
    "3: 55a2/a4,55b2/b4,56a2/a4",
    "n=OST,l=1,a=0,b=2",
    "n=WDT(看门狗),l=1,a=0,b=3",
    "n=Security(加密位),l=1,a=0,b=5",
    "4: 57a1/a2",
    "n=PUT(振荡延迟),l=1,a=0,b=2",
    "n=WDT(看门狗),l=1,a=0,b=3",
    "n=PED(电源边沿检测),l=1,a=0,b=4",
    "n=Security(加密位),l=1,a=0,b=5",
    "5: 65",
    "n=PUT(振荡延迟),l=1,a=0,b=2",
    "n=WDT(看门狗),l=1,a=0,b=3",
    "n=PED(电源边沿检测),l=1,a=0,b=4",
    "n=Security(加密位),l=1,a=0,b=5",
    "6: 53   暂时不能，有5种振荡方式",
    "n=WDT(看门狗),l=1,a=0,b=3",
    "n=Security(加密位),l=1,a=0,b=5",
    "$end",
};

// Bit n of boxGroups stands for the group headed n in kGroups: 1 + 8 + 32 + 64 = 0x69. Renumbering
// the groups means moving these bits.
constexpr Mdt10pUnit kUnit{
    .checkBeforeVpp = false,
    .alwaysCloses = false,
    .boxGroups = 1 << 0 | 1 << 3 | 1 << 5 | 1 << 6,
};

// Rows 0 and 10 are the placeholders, 8 and 9 empty.
bool Serves(const Mdt10pRow& row) { return row.lastCodeAddress > 0; }

bool Choose(Mdt10pState& s) { return TakeMdt10pRow(s, SelectRow(s, MDT10P7X_Table, kRows, Serves)); }

// The first set's pictures: (first row, pins, turned).
struct Picture {
  int row;
  int pins;
  int turned;
};
// Indexed by ChipIndex - 1: row 4, the 10P56, takes {10, 18, 1}. The seven entries cover rows 1 to
// 7 only; 8 and 9 would index past the end, and Serves is false for them because their
// lastCodeAddress is 0.
constexpr Picture kPictures[] = {{7, 28, 0}, {1, 40, 0}, {10, 14, 1}, {10, 18, 1}, {12, 18, 0}, {13, 16, 1}, {17, 8, 0}};

void Init(Mdt10pState& s) {
  LoadFpgaBitstream(s.row->configuration);
  const int32_t k = ChipIndex;
  // Rows 11 to 17 fail this test and get no picture here.
  if (k >= 1 && k < kSecondSet) {
    const Picture& p = kPictures[k - 1];
    ShowChipInSocket(p.row, p.pins, 0, p.turned);
  }
  SetGndPin(s.row->gndPin);
  SetVccLevel(5000);
  SetVppLevel(12000);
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

Mdt10pState MDT10P7X_State;

}  // namespace

const FamilyFacts MDT10P7X_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t MDT10P7X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(MDT10P7X_State, kFamily, op, buffer, arg, directives);
}
