// The ATtiny28L/V in the DIP28 socket position by high-voltage parallel
// programming, on the classic AVR handlers of modules/avr/avr_hv_classic.h:
// flash only (no EEPROM, so no data area), one fuse byte, the lock bits and
// the oscillator calibration byte copied into the buffer. Family key ATTINY28.
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "modules/avr/avr_hv_classic.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "shell/pictures.h"

namespace {

constexpr uint64_t kContacts = SocketPins(7, 26) | SocketPins(28, 34);
constexpr int kDip28Code = 34;

// Pins are {VCC, GND, /RESET}.
constexpr AvrHvClassicRow kAttiny28Rows[] = {
    {"Exit", {0, 0, 0}, 0, 0, 0, 0, 0, 0},
    {"1: ATINY28L/V", {13, 14, 7}, 0x07FF, 0, kContacts, 0, 0, 0, false},
};
constexpr size_t kRowCount = sizeof kAttiny28Rows / sizeof kAttiny28Rows[0];
AvrHvClassicRow ATTINY28_Table[kRowCount];

constexpr DeviceKey kAttiny28Keys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

const char* const kAttiny28List[] = {"$Fonc:",      "30 Счит.Калиб.", "21 Стир.",      "22 Пров.",
                                     "23 Зпс. ",    "24 Сверка",      "25 Зп.Фуз",     "26 Защита  ",
                                     "$DisTool:",   "31,",            "$Gridw:Опции:", "Адрес калибр.:",
                                     "0000",        "$end"};

// The clock starts from the internal oscillator (CKSEL 0010), as shipped: an
// external clock the board may not have would stop the chip.
const char* const kAttiny28Sets[] = {"0: (只有一种类型)",   "n=CKSEL0,v=0,a=0,b=0", "n=CKSEL1,v=1,a=0,b=1",
                                     "n=CKSEL2,v=0,a=0,b=2", "n=CKSEL3,v=0,a=0,b=3", "n=INTCAP,v=1,a=0,b=4",
                                     "$end"};

constexpr AvrHvClassic kAttiny28{
    .probe = false,
    .probeDecides = false,
    .flushWords = 8,
    .eepromHighAlways = false,
    .readFuseBs = false,
    .lockChoiceBack = false,
    .calibration = true,
    .eraseTail = {kAvrHvFusePause, 1},
    .gridSets = kAttiny28Sets,
};

AvrHvClassicState ATTINY28_State;

void ShowDip28() { ShowChipByCode(kDip28Code); }

bool ATTINY28_Choose(AvrHvClassicState& s) {
  const AvrHvClassicRow* row = SelectRow<AvrHvClassicRow, kRowCount>(s, ATTINY28_Table, kAttiny28Rows);
  if (row == nullptr || !AvrHvClassicTake(s, kAttiny28, *row)) return false;
  s.configuration = "atmega8dip28.bit";
  s.showPicture = ShowDip28;
  return true;
}

constexpr Family<AvrHvClassicState> kAttiny28Family{
    .keys = kAttiny28Keys,
    .choose = ATTINY28_Choose,
    .setUp = AvrHvClassicInit,
    .chip = AvrHvClassicChip,
    .lists = {.fixedList = kAttiny28List, .addressRange = false, .configSets = kAttiny28Sets},
    .pickList = nullptr,
    .ops = kAvrHvClassicOps,
};

}  // namespace

const FamilyFacts ATTINY28_Facts{1, static_cast<int32_t>(kRowCount) - 1, kAttiny28Keys};

int32_t ATTINY28_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ATTINY28_State, kAttiny28Family, op, buffer, arg, directives);
}
