// The MDT2005, MDT2010, MDT2015, MDT2020 and MDT2030 one-time-programmable
// microcontrollers on the split-word transfer under "mdt2000.bit": the
// 18-pin parts move data through port 0, the 28-pin ones through port 1.
#include <iterator>

#include "link/bitstream.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/mdt_units.h"
#include "shell/pictures.h"

namespace {

// Supplies the rows, option lists and configuration word coding for five parts, while the chip
// operations come from Mdt2000Ops, built around kUnit at compile time. Choose stores the row that
// Init relies on without a null test. Build and ReadOptions are inverse translations between the
// option values in s.arg and the chip's word, reached through kUnit. The masks have bits 11 to 28
// set for 18 pins, and bits 6 to 33 except 8 and 10 for 28 pins.
constexpr uint64_t kDip18Mask = 0x1FFFF800;
constexpr uint64_t kDip28Mask = 0x3FFFFFAC0;
// MDT2030 has a contact mask of 0, so it goes without the contact check on every model.
constexpr Mdt2000Row kRows[] = {
    {"Exit", 15, 0, 16, 0, 0, 0, 0, 0, 0, 0},
    {"1: MDT2005   (512x14)", 15, 25, 16, 8, 9, 3, 7, 6, 0x3FF, kDip18Mask},
    {"2: MDT2010   (1Kx14)", 15, 25, 16, 8, 9, 3, 7, 6, 0x7FF, kDip18Mask},
    {"3: MDT2015   (512x14)", 34, 8, 10, 3, 4, 5, 10, 11, 0x3FF, kDip28Mask},
    {"4: MDT2020   (2Kx14)", 34, 8, 10, 3, 4, 5, 10, 11, 0xFFF, kDip28Mask},
    {"5: MDT2030   (2Kx14)", 15, 25, 16, 8, 9, 3, 7, 6, 0xFFF, 0},
};
Mdt2000Row MDT2000_Table[std::size(kRows)];

constexpr DeviceKey kKeys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

// The item order under $Radio2 is tied to kStartup in Build and ReadOptions: item 0, 150 µs, is
// code 10, and item 4, empty, is code 15.
const char* const kList[] = {
    "$Fonc:", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг", "$DisTool:", "21,26,28,30,31,", "$Gridw:Опции:",
    "User.ID(用户信息)", "FFFF", "$Radio1:04,Генератор", "LFXT(低频晶震)", "XTAL(普通晶震)", "HFXT(高频晶震)",
    "RC(阻容震荡)", "Пусто(空)", "н/п", "$Radio2:04,Задерж.генер.", "150  µс", "20   мс", "40   мс", "80   мс",
    "Пусто(空)", "н/п", "$Radio3:00,Скорст", "1 мс", "2 мс", "3 мс", "4 мс", "$end",
};

const char* const kGroups[] = {
    "0: (只有一种类型)",
    "n=WDT(看门狗),l=1,a=0,b=0",
    "n=PED(上电检测),l=1,a=0,b=1",
    "n=Security(加密位),l=1,a=0,b=2",
    "$end",
};

constexpr int kStartupBox = 2;

// Box 2 (start-up delay) items 0 to 3 as bits 7..4; the flags WDT, PED, Security.
uint16_t Build(const Mdt2000State& s) {
  // Each code is two pairs of opposite bits, as the flags below are single pairs. Startup item 1
  // with WDT and Security set (f = 5) gives 0x90 | 0x200 | 0x400 | 0x1000 = 0x1690, plus the
  // oscillator's low four bits.
  static constexpr uint16_t kStartup[] = {10, 9, 6, 5};
  const int32_t startup = s.arg[127 + kStartupBox];
  const int32_t f = s.arg[0];
  uint16_t word = Mdt2000Oscillator(s.arg[127 + kMdtOscillatorBox]);
  // Items 4 and 5, or any other value out of range, leave all four bits at 1.
  word = uint16_t(word | (startup >= 0 && startup < 4 ? kStartup[startup] : 15) << 4);
  word = uint16_t(word | ((f & 1) != 0 ? 2 : 1) << 8);
  word = uint16_t(word | ((f & 2) != 0 ? 2 : 1) << 10);
  // Security runs the other way round from WDT and PED: set is 1, clear is 2.
  word = uint16_t(word | ((f & 4) != 0 ? 1 : 2) << 12);
  return word;
}

void ReadOptions(Mdt2000State& s, uint16_t word) {
  static constexpr uint16_t kStartup[] = {10, 9, 6, 5, 15};
  s.arg[127 + kMdtOscillatorBox] = Mdt2000OscillatorItem(word & 0xF);
  // 5 is the list's last item and stays when no code matches.
  int32_t startup = 5;
  for (int32_t i = 0; i < 5; ++i)
    if ((word >> 4 & 0xF) == kStartup[i]) startup = i;
  s.arg[127 + kStartupBox] = startup;
  int32_t f = 0;
  // A pair reading 00 or 11 counts as a clear flag, so 0x3FFF yields f = 0 and startup item 4.
  if ((word >> 8 & 3) == 2) f |= 1;
  if ((word >> 10 & 3) == 2) f |= 2;
  if ((word >> 12 & 3) == 1) f |= 4;
  s.arg[0] = f;
}

constexpr Mdt2000Unit kUnit{
    .fullPowerUp = true,
    .vppClocks = true,
    .clockWaits = true,
    .fixedPulseWaits = 0,
    .verifyLevelMv = 0,
    .logsBuild = false,
    .build = Build,
    .readOptions = ReadOptions,
};

// No contact check for the 18-pin parts on the models that cannot sense them.
bool Choose(Mdt2000State& s) {
  s.row = SelectRow(s, MDT2000_Table, kRows);
  if (s.row == nullptr) return false;
  // A vccPin of 25 marks the 18-pin rows here, while Init goes by vppPin; a new row has to suit
  // both tests.
  if (s.row->vccPin == 25 && !ChecksSmallPartContacts()) s.row->contactMask = 0;
  return true;
}

void Init(Mdt2000State& s) {
  LoadFpgaBitstream("mdt2000.bit");
  SetGndPin(s.row->gndPin);
  SetVppLevel(12000);
  SetVccLevel(4400);
  if (s.row->vppPin == 15) ShowChipPins(18);
  if (s.row->vppPin == 34) ShowChipPins(28);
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

Mdt2000State MDT2000_State;

}  // namespace

const FamilyFacts MDT2000_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t MDT2000_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(MDT2000_State, kFamily, op, buffer, arg, directives);
}
