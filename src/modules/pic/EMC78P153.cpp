// EM78P153: 512 13-bit one-time-programmable words over the serial EM78
// transfer with its own entry and a one-pulse address step on line 8; three
// option words (the option word, the RC calibration word, the user ID), of
// which the first two are written. Models 3000 and up place the chip in the
// standard position (row 2).
#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/em78_units.h"
#include "shell/pictures.h"

namespace {

// The fifth value is a last address in bytes, two for each 13-bit word: 512 words give 2 x 512 - 1
// = 0x3FF in both rows. The rows differ in pins and contact mask, so they describe two socket
// positions of one chip.
constexpr Em78Row kRows[] = {
    MakeEm78Row("Exit", 0, 0, 0, 0, 0),
    MakeEm78Row("1:EM78P153 (512x13)", 14, 11, 30, 0x3FF, 0x1FC003F80),
    MakeEm78Row("2:EM78P153 (512x13)", 20, 17, 24, 0x3FF, 0x7E0000),
};
// Writable counterpart of kRows, handed to SelectRow together with it; s.row points at one of its
// entries.
Em78Row EMC78P153_Table[std::size(kRows)];

constexpr int32_t kStandardFromModel = 3000;
constexpr int32_t kStandardRow = 2;

constexpr DeviceKey kKeys[] = {kEm78GridKey};

// Idle lines, VCC, the supply checked, the area on line 5, the mode pulse on
// line 6, then the programming voltage and its settling time.
constexpr Em78Action kEntry[] = {
    {Em78Do::kLeaveTestMode}, {Em78Do::kClearLine, 4}, {Em78Do::kClearLine, 3}, {Em78Do::kSetLine, 5},
    {Em78Do::kSetLine, 6},    {Em78Do::kSetLine, 2},   {Em78Do::kSetLine, 1},   {Em78Do::kDelay, 100},
    {Em78Do::kVccPin},        {Em78Do::kDelay, 1},     {Em78Do::kCheckSupply},  {Em78Do::kSetLine, 7},
    {Em78Do::kSetLine, 2},    {Em78Do::kSetLine, 1},   {Em78Do::kAreaLine, 5},  {Em78Do::kFlush},
    {Em78Do::kDelay, 3},      {Em78Do::kClearLine, 6}, {Em78Do::kStrobe},       {Em78Do::kSetLine, 6},
    {Em78Do::kDelay, 2},      {Em78Do::kVppPin},       {Em78Do::kDelay, 300},   {Em78Do::kClearLine, 4},
    {Em78Do::kStep},          {Em78Do::kFlush},
};
constexpr Em78Action kAfterRead[] = {{Em78Do::kClearLine, 7}, {Em78Do::kClearLine, 5}};

// Reading and writing use different supplies here. Init starts at the read level, and kUnit
// carries both for the operations.
constexpr int32_t kReadMv = 3300;
constexpr int32_t kWriteMv = 4400;
constexpr int32_t kVppMv = 12000;

// Em78Ops takes this as a template argument, so it must stay a compile-time constant. ReadConfig
// passes the same object, which keeps its entry sequence and levels equal to those of the other
// operations.
constexpr Em78Unit kUnit{
    .engine = Em78Engine::kSerialLine8,
    .entry = kEntry,
    .readMv = kReadMv,
    .writeMv = kWriteMv,
    .afterRead = kAfterRead,
    .afterWrite = kEm78WriteLine5,
    .flushEvery = 128,
};

// ReadConfig indexes words[0] to words[2], so this may not drop below 3.
constexpr size_t kOptionWordsRead = 3;
constexpr size_t kOptionWordsWritten = 2;
// A mask of bits 0 and 1, not a count: a word of 0x1FFE leaves 2.
constexpr int32_t kCalibrationBits = 3;

bool Choose(Em78State& s) {
  // Replaces whatever row was chosen, and must precede SelectRow for the pick to follow it.
  // ChipIndex is a global and is not put back afterwards.
  if (Model() >= kStandardFromModel) ChipIndex = kStandardRow;
  s.row = SelectRow(s, EMC78P153_Table, kRows, Em78RowServes);
  return s.row != nullptr;
}

void Init(Em78State& s) {
  // The model test must agree with the one in Choose: the standard bitstream belongs with the
  // forced row 2. Below 3000 either row runs under the other bitstream, and the socket picture is
  // drawn.
  if (Model() >= kStandardFromModel) {
    LoadFpgaBitstream("em78p153std.bit");
  } else {
    LoadFpgaBitstream("em78p153.bit");
    ShowChipInSocket(8, 14, 0, 0);
  }
  SetVccLevel(kReadMv);
  SetVppLevel(kVppMv);
  SetGndPin(s.row->gndPin);
}

// The mask comes from the row because the two positions touch different socket pins.
ChipDescription Chip(const Em78State& s) { return Em78Chip(s, s.row->contactMask); }


// A failed read leaves s.arg as it was and logs nothing. On success arg[0] and arg[1] hold the
// words that kGroups addresses as a=0 and a=1, while the ID goes to arg[64] for the grid.
void ReadConfig(Em78State& s) {
  uint16_t words[kOptionWordsRead] = {};
  if (!Em78ReadOptions(s, kUnit, words, kOptionWordsRead)) return;
  char text[48];
  std::snprintf(text, sizeof text, "Option=%04x,   RCMx=%04x,   ID=%04x", unsigned(words[0]), unsigned(words[1]),
                unsigned(words[2]));
  LogLine(text);
  s.arg[0] = words[0];
  s.arg[1] = words[1] & kCalibrationBits;
  s.arg[64] = words[2];
}

// The order of the four entries under each $Radio heading matters: kGroups splits a choice into
// two bits with the masks 0x01 and 0x02.
constexpr const char* kList[] = {
    "$Fonc:",        "22 Пров.",         "23 Зпс. ",     "24 Сверка",     "25 Зп.Конф.",
    "$DisTool:",     "21,26,28,30,31,",  "$Radio1:03,Реж. генерации", "LXT(低频晶震)", "HXT(高频晶震)",
    "ERC(外部RC)",   "IRC(内部RC)",      "$Radio2:03,Частота",        "455KГц",        "1MГц",
    "8MГц",          "4MГц",             "$Gridw:Опции:", "User.ID(用户信息)", "FFFF",
    "$end",
};

// In each entry a= names the option word and b= its bit; word 0 is covered from bit 0 to bit 12.
// OSC2 and OSC1 cross over: bit 8 takes mask 0x02 and bit 9 takes 0x01, whereas RCM0 and RCM1 run
// straight.
const char* const kGroups[] = {
    "0: ",
    "n=C0(RC振荡较准),v=1,a=0,b=0",
    "n=C1(RC振荡较准),v=1,a=0,b=1",
    "n=C2(RC振荡较准),v=1,a=0,b=2",
    "n=RCOUT(P64),v=1,l=1,a=0,b=3,0=P64 IO,1=Out clock",
    "n=TYPE(型号),v=1,a=0,b=4,0=78P153,1=x",
    "n=SUT0(起振时间),v=1,a=0,b=5",
    "n=SUT1(起振时间),v=1,a=0,b=6",
    "n=CS(加密保护),v=1,a=0,b=7",
    "n=OSC2,v=1,a=0,b=8,c=1,m=0x02",
    "n=OSC1,v=1,a=0,b=9,c=1,m=0x01",
    "n=CLKS(指令时钟数),v=1,a=0,b=10,0=2 Clock,1=4 Clock",
    "n=ENWDT(看门狗),v=1,a=0,b=11",
    "n=RESET(复位),v=1,a=0,b=12,0=Ext*外部复位,1=In*内部复位",
    "n=RCM0,v=1,a=1,b=0,c=2,m=0x01",
    "n=RCM1,v=1,a=1,b=1,c=2,m=0x02",
    "$end",
};

constexpr Family<Em78State> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Chip,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .ops = Em78Ops<kUnit, kOptionWordsWritten, ReadConfig>::ops,
};

// Lives across calls of the entry, so the row found by Choose is still there for Init, Chip and
// the operations.
Em78State EMC78P153_State;

}  // namespace

// The "Exit" row is not a chip: three rows less one give the selectable range 1 to 2.
const FamilyFacts EMC78P153_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t EMC78P153_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(EMC78P153_State, kFamily, op, buffer, arg, directives);
}
