// EM78P451: 4K 13-bit one-time-programmable words moved over port 0 in two
// parts (bits 12..7, then 6..0) under control lines 1 to 4; one option word.
// Port 0 names the area at entry (2 the option word, 0 the program memory).
#include "link/bitstream.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/em78_units.h"
#include "shell/pictures.h"

namespace {

// Row 2 (the QFP part) has no supply routed: refused at selection.
constexpr Em78Row kRows[] = {
    MakeEm78Row("Exit", 0, 0, 0, 0, 0),
    MakeEm78Row("EM78P451P (4Kx13)", 2, 38, 1, 0x1FFF, 0xABF8003003),
    MakeEm78Row("EM78P451AQ (4Kx13)", 0, 0, 0, 0x1FFF, 0),
};
Em78Row EMC78P451_Table[std::size(kRows)];

constexpr DeviceKey kKeys[] = {kEm78GridKey};

constexpr uint8_t kOptionArea = 2;
constexpr Em78Action kEntry[] = {
    {Em78Do::kLeaveTestMode},   {Em78Do::kVccPin},         {Em78Do::kCheckSupply},  {Em78Do::kClearLine, 3},
    {Em78Do::kClearLine, 2},    {Em78Do::kClearLine, 4},   {Em78Do::kFlush},        {Em78Do::kSetLine, 1},
    {Em78Do::kPortArea, kOptionArea}, {Em78Do::kLongWaits, 1}, {Em78Do::kVppPin},   {Em78Do::kLongWaits, 2},
    {Em78Do::kSetLine, 3},      {Em78Do::kStep},           {Em78Do::kFlush},
};
constexpr Em78Action kAfterRead[] = {{Em78Do::kSetLine, 3}};
constexpr Em78Action kAfterWrite[] = {{Em78Do::kClearLine, 3}, {Em78Do::kClearLine, 2}};

constexpr int32_t kSupplyMv = 5000;
constexpr int32_t kVppMv = 12000;

constexpr Em78Unit kUnit{
    .engine = Em78Engine::kPort,
    .entry = kEntry,
    .readMv = kSupplyMv,
    .writeMv = kSupplyMv,
    .afterRead = kAfterRead,
    .afterWrite = kAfterWrite,
    .optionPassFirst = true,
};

bool Choose(Em78State& s) { return Em78Choose(s, EMC78P451_Table, kRows); }

void Init(Em78State& s) {
  LoadFpgaBitstream("em78p451.bit");
  SetGndPin(s.row->gndPin);
  SetVccLevel(kSupplyMv);
  SetVppLevel(kVppMv);
  ShowChipByCode(40);
}

ChipDescription Chip(const Em78State& s) { return Em78Chip(s, s.row->contactMask); }


// PTB lies in the one option word that is written.
const char* const kGroups[] = {
    "0: (只有一种类型)",
    "n=DEL0(输入延迟0),v=1,b=4",
    "n=DEL1(输入延迟1),v=1,b=5",
    "n=HLP(功耗),v=1,a=0,b=6,0=Low*低功耗有效，1=Hi*低功耗无效",
    "n=RCT(RC方式),v=1,a=0,b=7,0=In RC*内部RC,1=Ext RC*外部RC",
    "n=HLF(振荡频率),v=1,a=0,b=8,0=Low Freq*低频率,1=Hi Freq*高频率",
    "n=PTB(加密),v=1,a=0,b=9",
    "n=CLKS(指令时钟数),v=1,a=0,b=10,0=2 Clock,1=4 Clock",
    "n=WDT(看门狗),v=1,a=0,b=11",
    "n=MS(振荡方式),v=1,a=0,b=12,0=RC*RC振荡,1=XT*XT晶体振荡",
    "$end",
};

constexpr Family<Em78State> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Chip,
    .lists = {.fixedList = kEm78List, .configSets = kGroups},
    .ops = Em78Ops<kUnit, 1>::ops,
};

Em78State EMC78P451_State;

}  // namespace

const FamilyFacts EMC78P451_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t EMC78P451_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(EMC78P451_State, kFamily, op, buffer, arg, directives);
}
