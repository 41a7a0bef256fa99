// EM78P156/256/456 (VCC on socket pin 25, one address step at entry) and the
// 247S/447S parts (VCC on pin 8, two steps): 13-bit one-time-programmable
// words over the serial EM78 transfer, one option word. Reads run at 4.4 V,
// writes at 5 V.
#include "link/bitstream.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/list_join.h"
#include "modules/pic/em78_units.h"
#include "shell/pictures.h"

namespace {

constexpr uint64_t kDip18Mask = 0x1FFFF800;
constexpr Em78Row kRows[] = {
    MakeEm78Row("Exit", 0, 0, 0, 0, 0),
    MakeEm78Row("1:EM78P156 (1Kx13)", 15, 25, 16, 0x7FF, kDip18Mask),
    MakeEm78Row("2:EM78P256 (2Kx13)", 15, 25, 16, 0xFFF, kDip18Mask),
    MakeEm78Row("3:EM78P456 (4Kx13)", 15, 25, 16, 0x1FFF, kDip18Mask),
    MakeEm78Row("4:EM78P247SA (2Kx13)", 34, 8, 10, 0xFFF, 0),
    MakeEm78Row("5:EM78P247SB (2Kx13)", 34, 8, 10, 0xFFF, 0),
    MakeEm78Row("6:EM78P447SA (4Kx13)", 34, 8, 10, 0x1FFF, 0),
    MakeEm78Row("7:EM78P447SB (4Kx13)", 34, 8, 10, 0x1FFF, 0),
};
Em78Row EMC78P156E_Table[std::size(kRows)];

// The socket pins every row reports for the contact check.
constexpr uint64_t kMask = 0x1FFFF000;

constexpr DeviceKey kKeys[] = {kEm78GridKey};

constexpr int32_t kReadMv = 4400;
constexpr int32_t kWriteMv = 5000;
constexpr int32_t kVppMv = 12000;

constexpr Em78Unit kUnit{
    .engine = Em78Engine::kSerialLine6,
    .entry = kEm78ParallelEntry,
    .readMv = kReadMv,
    .writeMv = kWriteMv,
    .afterRead = kEm78ReadLine5,
    .afterWrite = kEm78WriteLine5,
};

bool Choose(Em78State& s) { return Em78Choose(s, EMC78P156E_Table, kRows); }

void Init(Em78State& s) {
  LoadFpgaBitstream("em78p156.bit");
  SetVppLevel(kVppMv);
  SetVccLevel(kWriteMv);
  SetGndPin(s.row->gndPin);
  ShowChipByCode(29);
}

ChipDescription Chip(const Em78State& s) { return Em78Chip(s, kMask); }


constexpr auto kGroups = JoinLists({"0: ",
                                    "n=HLP(功耗),v=1,a=0,b=6,0=Low*低功耗有效,1=Hi*低功耗无效",
                                    "n=IRC(RC方式),v=1,a=0,b=7,0=In RC*内部RC,1=Ext RC*外部RC"},
                                   kEm78OptionBits8To12, {"$end"});

constexpr Family<Em78State> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Chip,
    .lists = {.fixedList = kEm78List, .configSets = kGroups.data()},
    .ops = Em78Ops<kUnit, 1>::ops,
};

Em78State EMC78P156E_State;

}  // namespace

const FamilyFacts EMC78P156E_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t EMC78P156E_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(EMC78P156E_State, kFamily, op, buffer, arg, directives);
}
