// EM78P247SA/SB and EM78P447SA/SB: 13-bit one-time-programmable words over the
// serial EM78 transfer, one option word. Every row has VCC on socket pin 8, so
// every entry takes two address steps.
#include "link/bitstream.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/list_join.h"
#include "modules/pic/em78_units.h"
#include "shell/pictures.h"

namespace {

constexpr Em78Row kRows[] = {
    MakeEm78Row("Exit", 0, 0, 0, 0, 0),
    MakeEm78Row("EM78P247SA (2Kx13)", 34, 8, 10, 0xFFF, 0),
    MakeEm78Row("EM78P247SB (2Kx13)", 34, 8, 10, 0xFFF, 0),
    MakeEm78Row("EM78P447SA (4Kx13)", 34, 8, 10, 0x1FFF, 0),
    MakeEm78Row("EM78P447SB (4Kx13)", 34, 8, 10, 0x1FFF, 0),
};
Em78Row EMC78P447_Table[std::size(kRows)];

// The socket pins every row reports for the contact check.
constexpr uint64_t kMask = 0x3FFFFF2C0;

constexpr DeviceKey kKeys[] = {kEm78GridKey};

constexpr int32_t kSupplyMv = 5000;
constexpr int32_t kVppMv = 12000;

constexpr Em78Unit kUnit{
    .engine = Em78Engine::kSerialLine6,
    .entry = kEm78ParallelEntry,
    .readMv = kSupplyMv,
    .writeMv = kSupplyMv,
    .afterRead = kEm78ReadLine5,
    .afterWrite = kEm78WriteLine5,
};

bool Choose(Em78State& s) { return Em78Choose(s, EMC78P447_Table, kRows); }

void Init(Em78State& s) {
  LoadFpgaBitstream("em78p447.bit");
  SetVppLevel(kVppMv);
  SetVccLevel(kSupplyMv);
  SetGndPin(s.row->gndPin);
  ShowChipByCode((s.row - EMC78P447_Table) % 2 == 1 ? 34 : 36);
}

ChipDescription Chip(const Em78State& s) { return Em78Chip(s, kMask); }


// PTB lies in the one option word that is written.
constexpr auto kGroups = JoinLists({"0: (只有一种类型)",
                                    "n=Type(型号),v=1,a=0,b=6,0=78P447SB,1=78P447SA",
                                    "n=HLP(功耗),v=1,a=0,b=7,0=Low*低功耗有效，1=Hi*低功耗无效"},
                                   kEm78OptionBits8To12, {"$end"});

constexpr Family<Em78State> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Chip,
    .lists = {.fixedList = kEm78List, .configSets = kGroups.data()},
    .ops = Em78Ops<kUnit, 1>::ops,
};

Em78State EMC78P447_State;

}  // namespace

const FamilyFacts EMC78P447_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t EMC78P447_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(EMC78P447_State, kFamily, op, buffer, arg, directives);
}
