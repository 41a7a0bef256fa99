// The AT90S4414 and AT90S8515 by high-voltage parallel programming, in the
// DIP40 socket position or, when the shown name holds "*P44" or "*Q44", in the
// 44-pin adapter; on the classic AVR handlers of modules/avr/avr_hv_classic.h.
// Two protection choices. Family key AT90S8515.
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "modules/avr/avr_hv_classic.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "shell/pictures.h"

namespace {

constexpr uint64_t kDip40 = SocketPins(1, 40);

// Pins are {VCC, GND, /RESET} in the DIP40 position.
constexpr AvrHvClassicRow kAt90s8515Rows[] = {
    {"Exit", {0, 0, 0}, 0, 0, 0, 0, 0, 0},
    {"1: AT90S4414", {40, 20, 9}, 0x0FFF, 0x0FF, kDip40, 0, 0, 0},
    {"2: AT90S8515", {40, 20, 9}, 0x1FFF, 0x1FF, kDip40, 0, 0, 0},
};
constexpr size_t kRowCount = sizeof kAt90s8515Rows / sizeof kAt90s8515Rows[0];
AvrHvClassicRow AT90S8515_Table[kRowCount];

constexpr DeviceKey kAt90s8515Keys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

const char* const kAt90s8515List[] = {"$Fonc:",     "21 Стир.",    "22 Пров.",          "23 Зпс. ",
                                      "24 Сверка",  "32 ЗпДанн",   "25 Зп.Фуз",         "26 Защита  ",
                                      "$DisTool:",  "30,",         "$Radio1:00,Защита", "Защита",
                                      "От записи",  "$end"};

const char* const kAt90s8515Sets[] = {"0: (只有一种类型)", "n=RCEN(内部震荡),v=0,a=0,b=0", "n=ISP(在线装载),v=0,a=0,b=5",
                                      "$end"};

// The probe is sent, not weighed; one flush every 128 words.
constexpr AvrHvClassic kAt90s8515{
    .probe = true,
    .probeDecides = false,
    .flushWords = 128,
    .eepromHighAlways = false,
    .readFuseBs = true,
    .lockChoiceBack = true,
    .calibration = false,
    .eraseTail = {kAvrHvFusePause, 1},
    .gridSets = kAt90s8515Sets,
};

AvrHvClassicState AT90S8515_State;

bool AT90S8515_Choose(AvrHvClassicState& s) {
  const AvrHvClassicRow* row = SelectRow<AvrHvClassicRow, kRowCount>(s, AT90S8515_Table, kAt90s8515Rows);
  if (row == nullptr || !AvrHvClassicTake(s, kAt90s8515, *row)) return false;
  if (DeviceHasOption("*P44") || DeviceHasOption("*Q44")) {
    s.row.pins = {42, 20, 8};
    s.row.contacts = kAvrHvAdapter44;
    s.configuration = "at90s8515plcc44.bit";
  } else {
    s.configuration = "at90s8515dip40.bit";
  }
  s.showPicture = ShowPackage51;
  return true;
}

constexpr Family<AvrHvClassicState> kAt90s8515Family{
    .keys = kAt90s8515Keys,
    .choose = AT90S8515_Choose,
    .setUp = AvrHvClassicInit,
    .chip = AvrHvClassicChip,
    .lists = {.fixedList = kAt90s8515List, .addressRange = false, .configSets = kAt90s8515Sets},
    .pickList = nullptr,
    .ops = kAvrHvClassicOps,
};

}  // namespace

const FamilyFacts AT90S8515_Facts{1, static_cast<int32_t>(kRowCount) - 1, kAt90s8515Keys};

int32_t AT90S8515_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT90S8515_State, kAt90s8515Family, op, buffer, arg, directives);
}
