// The AT90S4434 and AT90S8535 by high-voltage parallel programming: turned
// round in the DIP40 socket on programmers before model 3100 (rows 3, 4), in
// their standard position from 3100 on (rows 13, 14), or in the 44-pin adapter
// ("*P44", "*Q44"). The AT90S4414/8515 rows are refused: these wirings put the
// supply on their port pins (AT90S8515 serves them). Four protection choices.
// Family key AT90S8535.
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "link/link_state.h"
#include "modules/avr/avr_hv_classic.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "shell/pictures.h"

namespace {

constexpr uint64_t kDip40 = SocketPins(1, 40);
constexpr AvrHvClassicRow kExit = {"Exit", {0, 0, 0}, 0, 0, 0, 0, 0, 0};

// Pins are {VCC, GND, /RESET}; the position or package puts them.
#define AT90S8535_ROWS                                                 \
  {"1: AT90S4414", {0, 0, 0}, 0x0FFF, 0x0FF, kDip40, 0, 0, 0},         \
      {"2: AT90S8515", {0, 0, 0}, 0x1FFF, 0x1FF, kDip40, 0, 0, 0},     \
      {"3: AT90S4434", {0, 0, 0}, 0x0FFF, 0x0FF, kDip40, 0, 0, 0},     \
      {"4: AT90S8535", {0, 0, 0}, 0x1FFF, 0x1FF, kDip40, 0, 0, 0}
constexpr AvrHvClassicRow kAt90s8535Rows[] = {
    kExit, AT90S8535_ROWS, kExit, kExit, kExit, kExit, kExit, kExit, AT90S8535_ROWS,
};
#undef AT90S8535_ROWS
constexpr size_t kRowCount = sizeof kAt90s8535Rows / sizeof kAt90s8535Rows[0];
AvrHvClassicRow AT90S8535_Table[kRowCount];

constexpr RowRule kRowRule{.firstRow = 1, .shiftFromModel = 3100, .shiftBelow = 10, .shiftBy = 10};
constexpr int32_t kStandardRows = 10;  // ChipIndex from here: the standard position

constexpr DeviceKey kAt90s8535Keys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

const char* const kAt90s8535List[] = {"$Fonc:",     "21 Стир.",    "22 Пров.",          "23 Зпс. ",
                                      "24 Сверка",  "32 ЗпДанн",   "25 Зп.Фуз",         "26 Защита  ",
                                      "$DisTool:",  "30,",         "$Radio1:00,Защита", "Защита",
                                      "От записи",  "$end"};

const char* const kAt90s8535Sets[] = {"0: (只有一种类型)", "n=RCEN(内部震荡),v=0,a=0,b=0", "n=ISP(在线装载),v=0,a=0,b=5",
                                      "$end"};

constexpr AvrHvClassic kAt90s8535{
    .probe = false,
    .probeDecides = false,
    .flushWords = 8,
    .eepromHighAlways = false,
    .readFuseBs = true,
    .lockChoiceBack = true,
    .calibration = false,
    .eraseTail = {kAvrHvFusePause, 1},
    .gridSets = kAt90s8535Sets,
};

AvrHvClassicState AT90S8535_State;

// The 8535 pin-out only: the AT90S4414/8515 rows would take the supply on PD0/PD1.
bool Serves(const AvrHvClassicRow& row) { return row.lastCode != 0 && (&row - AT90S8535_Table) % 10 >= 3; }

void ShowTurned() { ShowChipInSocket(1, 40, 0, 1); }

bool AT90S8535_Choose(AvrHvClassicState& s) {
  const AvrHvClassicRow* row =
      SelectRow<AvrHvClassicRow, kRowCount>(s, AT90S8535_Table, kAt90s8535Rows, Serves, kRowRule);
  if (row == nullptr || !AvrHvClassicTake(s, kAt90s8535, *row)) return false;
  s.showPicture = nullptr;
  if (DeviceHasOption("*P44") || DeviceHasOption("*Q44")) {
    s.row.pins = {42, 10, 8};
    s.row.contacts = 0;
    s.configuration = "at90s8535plcc44.bit";
  } else if (ChipIndex < kStandardRows) {
    s.row.pins = {30, 31, 29};
    s.configuration = "at90s8535dip40.bit";
    s.showPicture = ShowTurned;
  } else {
    s.row.pins = {10, 11, 9};
    s.configuration = "at90s8535dip40std.bit";
  }
  return true;
}

constexpr Family<AvrHvClassicState> kAt90s8535Family{
    .keys = kAt90s8535Keys,
    .choose = AT90S8535_Choose,
    .setUp = AvrHvClassicInit,
    .chip = AvrHvClassicChip,
    .lists = {.fixedList = kAt90s8535List, .addressRange = false, .configSets = kAt90s8535Sets},
    .pickList = nullptr,
    .ops = kAvrHvClassicOps,
};

}  // namespace

const FamilyFacts AT90S8535_Facts{1, static_cast<int32_t>(kRowCount) - 1, kAt90s8535Keys};

int32_t AT90S8535_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT90S8535_State, kAt90s8535Family, op, buffer, arg, directives);
}
