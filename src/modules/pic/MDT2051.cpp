// The MDT2051 one-time-programmable microcontroller on the split-word
// transfer under "mdt2000.bit", as MDT2000 but for a shorter power-up, plain
// clock edges, fixed programming pulses and its own configuration word.
#include <cstdio>
#include <iterator>

#include "link/bitstream.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/mdt_units.h"
#include "shell/pictures.h"

namespace {

// Supplies the single MDT2051 row, its lists and its configuration word coding to the shared
// Mdt2000Ops code. Entry calls work on the one MDT2051_State; Choose must have set its row before
// Init runs. Build and ReadOptions both go through kFields, so the word's layout is held in one
// place for writing and reading.
constexpr Mdt2000Row kRows[] = {
    {"Exit", 15, 0, 16, 0, 0, 0, 0, 0, 0, 0},
    {"1: MDT2051   (1Kx14)", 15, 25, 16, 8, 9, 3, 7, 6, 0x7FF, 0x1FFFF800},
};
Mdt2000Row MDT2051_Table[std::size(kRows)];

constexpr DeviceKey kKeys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

const char* const kList[] = {
    "$Fonc:", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг", "$DisTool:", "21,26,28,30,31,",
    "$Radio1:04,Генератор", "LFXT(低频晶震)", "XTAL(普通晶震)", "HFXT(高频晶震)", "RC(阻容震荡)", "Пусто(空)", "н/п",
    "$end",
};

const char* const kGroups[] = {
    "0: (只有一种类型)",
    "n=PRD,l=1,a=0,b=0",
    "n=PUT,l=1,a=0,b=1",
    "n=WDT(看门狗),l=1,a=0,b=2",
    "n=PED,l=1,a=0,b=3",
    "n=Security(加密位),l=1,a=0,b=4",
    "$end",
};

// Each flag's field: its shift, the value when set, the value when clear.
struct Field {
  int shift;
  uint16_t set;
  uint16_t clear;
};
// The index is the flag's bit in s.arg[0] and must match b= in kGroups. Polarity differs: WDT and
// PED are 2 when set, the others 1. With WDT and Security set (0x14) the fields give 0x20 | 0x80 |
// 0x200 | 0x400 | 0x1000 = 0x16A0.
constexpr Field kFields[] = {{4, 1, 2}, {6, 1, 2}, {8, 2, 1}, {10, 2, 1}, {12, 1, 2}};  // PRD PUT WDT PED Security

uint16_t Build(const Mdt2000State& s) {
  uint16_t word = Mdt2000Oscillator(s.arg[127 + kMdtOscillatorBox]);
  for (size_t b = 0; b < std::size(kFields); ++b)
    word = uint16_t(word | ((s.arg[0] >> b & 1) != 0 ? kFields[b].set : kFields[b].clear) << kFields[b].shift);
  return word;
}

// The low four bits go back to the oscillator box and the rest to the flags. A field holding 00 or
// 11 matches no set value, so its flag reads as clear.
void ReadOptions(Mdt2000State& s, uint16_t word) {
  s.arg[127 + kMdtOscillatorBox] = Mdt2000OscillatorItem(word & 0xF);
  int32_t f = 0;
  for (size_t b = 0; b < std::size(kFields); ++b)
    if ((word >> kFields[b].shift & 3) == kFields[b].set) f |= 1 << b;
  s.arg[0] = f;
}

// The 4400 here equals the supply level Init sets.
constexpr Mdt2000Unit kUnit{
    .fullPowerUp = false,
    .vppClocks = false,
    .clockWaits = false,
    .fixedPulseWaits = 4,
    .verifyLevelMv = 4400,
    .logsBuild = true,
    .build = Build,
    .readOptions = ReadOptions,
};

bool Choose(Mdt2000State& s) {
  s.row = SelectRow(s, MDT2051_Table, kRows);
  if (s.row == nullptr) return false;
  // No pin test is needed, as the only part has 18 pins; a larger part added to kRows would lose
  // its contact check here too.
  if (!ChecksSmallPartContacts()) s.row->contactMask = 0;
  return true;
}

void Init(Mdt2000State& s) {
  LoadFpgaBitstream("mdt2000.bit");
  SetGndPin(s.row->gndPin);
  SetVppLevel(12000);
  SetVccLevel(4400);
  ShowChipByCode(29);
}

using Ops = Mdt2000Ops<kUnit>;

constexpr Family<Mdt2000State> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Mdt2000Chip,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .ops = Ops::ops,
};

Mdt2000State MDT2051_State;

}  // namespace

const FamilyFacts MDT2051_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t MDT2051_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(MDT2051_State, kFamily, op, buffer, arg, directives);
}
