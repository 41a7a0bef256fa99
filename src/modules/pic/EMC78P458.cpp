// EM78P458 and EM78P459: 13-bit one-time-programmable words over the serial
// EM78 transfer, two option words. len= gives the chip's words (the rows hold
// 4K). The option area and the program memory are entered in separate power
// cycles: the blank check reads the first option word, powers down and enters
// again.
#include <cstdio>

#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/em78_units.h"
#include "shell/pictures.h"

namespace {

// Bits 14, 21 and 25 are among those set, each one below a pin number in the rows (15, 22 and 26).
constexpr uint64_t kMask = 0x027E4000;
// 0x1FFF is the last byte address of 4096 words (2 x 4096 - 1). It stands whenever len= is absent,
// whatever size the name shows.
constexpr Em78Row kRows[] = {
    MakeEm78Row("Exit", 0, 0, 0, 0, 0),
    MakeEm78Row("1:EM78P458 (1Kx13)", 22, 26, 15, 0x1FFF, kMask),
    MakeEm78Row("2:EM78P459 (1Kx13)", 22, 26, 15, 0x1FFF, kMask),
};
// Has to be writable: Choose stores the size from len= in the selected entry, while kRows stays
// constant.
Em78Row EMC78P458_Table[std::size(kRows)];

constexpr int32_t kLargestWords = 4096;
// The range 1 to 4096 keeps the last address computed in Choose between 1 and 0x1FFF, so len= can
// shrink a row but never enlarge it.
constexpr DeviceKey kKeys[] = {
    {"len=", KeyKind::kSize, 0, 1, kLargestWords, false},
    kEm78GridKey,
};

// Ground off while the idle lines settle, VCC, ground, the supply checked,
// the area on line 1, then the programming voltage.
constexpr Em78Action kEntry[] = {
    {Em78Do::kLeaveTestMode}, {Em78Do::kGroundOff},    {Em78Do::kLongWaits, 1}, {Em78Do::kSetLine, 4},
    {Em78Do::kClearLine, 3},  {Em78Do::kClearLine, 5}, {Em78Do::kSetLine, 6},   {Em78Do::kSetLine, 2},
    {Em78Do::kSetLine, 1},    {Em78Do::kSetLine, 2},   {Em78Do::kSetLine, 6},   {Em78Do::kVccQueued},
    {Em78Do::kLongWaits, 1},  {Em78Do::kGround},       {Em78Do::kCheckSupply},  {Em78Do::kAreaLine, 1},
    {Em78Do::kVppQueued},     {Em78Do::kLongWaits, 1}, {Em78Do::kStep},         {Em78Do::kSetLine, 1},
    {Em78Do::kSetLine, 5},    {Em78Do::kDelay, 100},   {Em78Do::kFlush},
};

// One level serves reading and writing, and Init sets it.
constexpr int32_t kSupplyMv = 4400;
constexpr int32_t kVppMv = 12000;

constexpr Em78Unit kUnit{
    .engine = Em78Engine::kSerialLine6,
    .entry = kEntry,
    .readMv = kSupplyMv,
    .writeMv = kSupplyMv,
    .afterRead = kEm78ReadLine5,
    .afterWrite = kEm78WriteLine5,
    .flushEvery = 8,
    .optionPassFirst = true,
};

// Sizes the buffer in ReadConfig and tells Em78Ops how many words to write, so both words that are
// read can also be written.
constexpr size_t kOptionWords = 2;

bool Choose(Em78State& s) {
  s.row = SelectRow(s, EMC78P458_Table, kRows, Em78RowServes);
  // A refused selection has no row, so this test must come before the write through s.row.
  if (s.row == nullptr) return false;
  // Words become a last byte address: len=1024 gives 2 x 1024 - 1 = 0x7FF.
  if (s.Given("len=")) s.row->lastAddress = 2 * s.Key("len=") - 1;
  return true;
}

void Init(Em78State& s) {
  LoadFpgaBitstream("em78p458.bit");
  SetVccLevel(kSupplyMv);
  SetVppLevel(kVppMv);
  // Only names the pin; kEntry itself switches ground off and on again around VCC.
  SetGndPin(s.row->gndPin);
  // Compares addresses, which works because s.row points into the table and not at a copy: row 1
  // shows 20 pins, the other row 24.
  ShowChipPins(s.row == &EMC78P458_Table[1] ? 20 : 24);
}

ChipDescription Chip(const Em78State& s) { return Em78Chip(s, s.row->contactMask); }


// Both words are stored whole, without a mask, at the places kGroups calls a=0 and a=1. If the
// read fails, the earlier values in s.arg remain.
void ReadConfig(Em78State& s) {
  uint16_t words[kOptionWords] = {};
  if (!Em78ReadOptions(s, kUnit, words, kOptionWords)) return;
  char text[40];
  std::snprintf(text, sizeof text, "R1=%04x   R2=%04x ", unsigned(words[0]), unsigned(words[1]));
  LogLine(text);
  s.arg[0] = words[0];
  s.arg[1] = words[1];
}

constexpr const char* kList[] = {
    "$Fonc:",   "22 Пров.", "23 Зпс. ",       "24 Сверка",         "25 Зп.Конф.", "$DisTool:",
    "21,26,28,30,31,", "$Gridw:Опции:", "User.ID(用户信息)", "FFFF", "$end",
};

// Word 0 is described from bit 0 to bit 12, word 1 only from bit 5 up: bits 5 to 8 form the first
// offset with its sign, bits 9 to 12 the second. Bits 0 to 4 of word 1 have no entry.
const char* const kGroups[] = {
    "0:  for 458,459",
    "n=ID0,v=1,a=0,b=0",
    "n=ID1,v=1,a=0,b=1",
    "n=ID2,v=1,a=0,b=2",
    "n=ID3,v=1,a=0,b=3",
    "n=ID4,v=1,a=0,b=4",
    "n=ID5,v=1,a=0,b=5",
    "n=HLP,v=1,a=0,b=6",
    "n=RCT,v=1,a=0,b=7",
    "n=HLF(振荡频率),v=1,a=0,b=8,0=Low Freq*低频率,1=Hi Freq*高频率",
    "n=PTB(加密),v=1,a=0,b=9",
    "n=CLK(指令时钟数),v=1,a=0,b=10,0=2 Clock,1=4 Clock",
    "n=ENWDTB,v=1,a=0,b=11",
    "n=MS(振荡方式),v=1,a=0,b=12,0=RC*RC振荡,1=XT*XT晶体振荡",
    "n=VOF10,v=1,a=1,b=5",
    "n=VOF11,v=1,a=1,b=6",
    "n=VOF12,v=1,a=1,b=7",
    "n=SIGN1(电压极性1),v=1,a=1,b=8,0=-,1=+",
    "n=VOF20,v=1,a=1,b=9",
    "n=VOF21,v=1,a=1,b=10",
    "n=VOF22,v=1,a=1,b=11",
    "n=SIGN2(电压极性2),v=1,a=1,b=12,0=-,1=+",
    "$end",
};

// Choose comes first in use, since Init and Chip both read through s.row without testing it.
constexpr Family<Em78State> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Chip,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .ops = Em78Ops<kUnit, kOptionWords, ReadConfig>::ops,
};

// Keeps the selected row, with its adjusted last address, from one call of the entry to the next.
Em78State EMC78P458_State;

}  // namespace

const FamilyFacts EMC78P458_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t EMC78P458_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(EMC78P458_State, kFamily, op, buffer, arg, directives);
}
