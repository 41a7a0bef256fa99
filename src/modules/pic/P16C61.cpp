// PIC16C6x/7x and PIC16C62x EPROM and OTP parts in the socket or the 44-pin
// adapters ("*P44", "*Q44" in the shown name), sizes from the chip table. The
// operator chooses the pulse (100 to 300 µs) and the oscillator, which the
// configuration write puts into bits 1..0 and the configuration read takes
// from the chip.
#include "catalogue/device_list.h"
#include "modules/family_entries.h"
#include "modules/pic/pic_baseline.h"
#include "modules/pic/pic_eprom.h"

namespace {

PicRow P16C61_Table[std::size(kPicEpromRows)];

// The placement by adapter marker, else by the row's VCC pin (the code).
constexpr int32_t kPlcc44 = 44;
constexpr int32_t kQfp44 = 45;
constexpr PicPackage kPackages[] = {
    {kPlcc44, 0, 0, {.file = "p44b.bmp"}, "pic16plcc44.bit", 22, 11, 10, 0x00248600},
    {kQfp44, 0, 0, {.file = "qfp44.bmp"}, "pic16qfp44.bit", 22, 11, 10, 0x00290600},
    {32, 0, 0, PicByCode(40), "pic16dip40c.bit", 1, 32, 31, 0xFFFFFFFFFFull},
    {26, 0, 0, PicByCode(34), "pic16dip28c.bit", 7, 26, 25, 0x3FFFFFF80ull},
    {25, 0, 0, PicByCode(29), "pic16dip18c.bit", 15, 25, 16, 0x1FFFF800},
};

constexpr DeviceKey kKeys[] = {
    PicGridKey(0),
    PicConfigAddressKey(0x2000),
};

bool Choose(PicState& s) {
  PicRow* row = SelectRow(s, P16C61_Table, kPicEpromRows);
  if (row == nullptr) return false;
  int32_t code = row->vccPin;
  if (DeviceHasOption("*P44")) {
    code = kPlcc44;
  } else if (DeviceHasOption("*Q44")) {
    code = kQfp44;
  }
  const PicPackage* package = FindPicPackage(kPackages, code);
  if (package == nullptr) return Refuse(s, VariantRefusal(ChipIndex));
  TakeBaselineChip(s, *row, package, static_cast<uint32_t>(row->lastCodeAddress + 1) / 2);
  return true;
}

// Speed box 2: one to three pulses of 100 µs.
constexpr PicEpromUnit kUnit{
    .entry = {.order = PicSupplyOrder::kVccFirst, .leavesTestMode = false, .routesGround = true},
    .speedBox = 2,
    .speedItems = 3,
    .readSetsOptions = true,
    .mergesOscillator = true,
};
using Ops = PicEpromOps<kUnit>;


constexpr const char* kList[] = {
    "$Fonc:",       "22 Пров.",     "23 Зпс. ",     "24 Сверка",    "25 Зп.Кфг",          "$DisTool:",
    "21,26,28,30,31,", "$Gridw:Опции:", "User.ID(用户信息)", "FFFF", "$Radio1:01,Генератор", "LP(低频晶震)",
    "XT(普通晶震)", "HS(高频晶震)", "RC(阻容振荡)", "$Radio2:00,Скорость", "100 µс",   "200 µс",
    "300 µс",       "$end",
};

const char* const kGroups[] = {
    "0: (只有一种类型)",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=WDTE(看门狗),l=1,v=1,a=0,b=2",
    "n=PWRTE(上电定时),v=1,a=0,b=3",
    "n=CP0(加密位),v=1,a=0,b=4",
    "n=BODEN,l=1,v=1,a=0,b=5",
    "$end",
};

constexpr Family<PicState> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Ops::SetUp,
    .chip = PicEpromChip,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .ops = Ops::ops,
};

PicState P16C61_State;

}  // namespace

const FamilyFacts P16C61_Facts{1, static_cast<int32_t>(std::size(kPicEpromRows)) - 1, kKeys};

int32_t P16C61_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P16C61_State, kFamily, op, buffer, arg, directives);
}
