// The W78E5xC/D, W78LE and W77E parts by the boot-window method: as W78E516,
// but the two smallest parts show their boot area at 0x3800-0x3FFF (a read
// goes on with P3.6 high from the end of the code), the first identification
// byte has its own mode pattern, and vcc= gives the level before the first
// operation.
#include <iterator>

#include "ground/ui_services.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/mcs51/w78e5x.h"

namespace {

W78Row W78E54D_Table[kW78e5xRowCount];

constexpr W78Way kW78E54DWay{.idByte0Mode = "HLHH", .bootWindow = true, .blankCheckKey = false};
W78State W78E54D_State{kW78e5xBus, kW78E54DWay};

constexpr DeviceKey kW78E54DKeys[] = {kW78e5xGridKey, {"vcc=", KeyKind::kVoltage, 5000, 2400, 5500, false}};

bool W78E54D_Choose(W78State& s) { return W78Choose(s, W78E54D_Table); }

void W78E54D_Init(W78State& s) {
  W78SetUp(s);
  // Only where it is true: the larger parts keep their area behind the code.
  if (W78InBootWindow(s)) LogLine("LDROM с адреса: 0x3800~3fff*引导代码空间:0x3800~3fff");
  SetVccLevel(s.Key("vcc="));
}

constexpr FamilyOp<W78State> kW78E54DOps[] = {
    {kOpErase, W78Erase},   {kOpBlankCheck, W78BlankCheck}, {kOpWrite, W78Write}, {kOpVerify, W78Verify},
    {kOpProtect, W78WriteOption}, {kOpRead, W78Read},       {kOpReadId, W78ReadId},
};
constexpr Family<W78State> kW78E54DFamily{
    .keys = kW78E54DKeys,
    .choose = W78E54D_Choose,
    .setUp = W78E54D_Init,
    .chip = W78Chip,
    .lists = {.fixedList = kW78e5xList, .configSets = kW78e5xGrid},
    .ops = kW78E54DOps,
};

}  // namespace

const FamilyFacts W78E54D_Facts{0, static_cast<int32_t>(kW78e5xRowCount - 1), kW78E54DKeys};

int32_t W78E54D_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(W78E54D_State, kW78E54DFamily, op, buffer, arg, directives);
}
