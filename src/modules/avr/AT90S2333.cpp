// The AT90S2333, AT90S4433 and ATmega8 in the DIP28 socket position by
// high-voltage parallel programming, on the classic AVR handlers of
// modules/avr/avr_hv_classic.h. Every entry first sees the chip's oscillator
// answer XTAL1 (no answer: no chip, nothing done). The ATmega8 is paged: its
// row takes the paged flash and EEPROM, its two fuse bytes and its own grid
// set (cfg=1). Family key AT90S2333.
#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "modules/avr/avr_hv_classic.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "shell/pictures.h"

namespace {

constexpr uint64_t kDip28 = SocketPins(7, 34);
constexpr int kDip28Code = 34;
constexpr int32_t kMega8Pulses = 10;  // its data sheet asks for six with /RESET at 0

// Pins are {VCC, GND, /RESET}. The ATmega8: 64-byte flash pages, 4-byte EEPROM
// pages, no contact check.
constexpr AvrHvClassicRow kAt90s2333Rows[] = {
    {"Exit", {0, 0, 0}, 0, 0, 0, 0, 0, 0},
    {"1: AT90S2333", {13, 14, 7}, 0x07FF, 0x07F, kDip28, 0, 0, 0},
    {"2: AT90S4433", {13, 14, 7}, 0x0FFF, 0x0FF, kDip28, 0, 0, 0},
    {"3: ATmega8", {13, 14, 7}, 0x1FFF, 0x1FF, 0, 64, 4, kMega8Pulses},
};
constexpr size_t kRowCount = sizeof kAt90s2333Rows / sizeof kAt90s2333Rows[0];
AvrHvClassicRow AT90S2333_Table[kRowCount];
constexpr int32_t kMega8Row = 3;
constexpr int32_t kMega8Set = 1;

constexpr DeviceKey kAt90s2333Keys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, kMega8Set, false},
};

const char* const kAt90s2333List[] = {"$Fonc:",    "21 Стир.",   "22 Пров.",          "23 Зпс. ",
                                      "24 Сверка", "32 ЗпДанн",  "25 Зп.Фуз",         "26 Защита  ",
                                      "$DisTool:", "30,",        "$Radio1:00,Защита", "От чтен. и зап.",
                                      "От зап.",   "$end"};

// Set 1, the ATmega8's fuse low (word 0) and high (word 1), defaults of its data sheet.
const char* const kAt90s2333Sets[] = {
    "0: (只有一种类型)", "n=CKSEL0,v=0,a=0,b=0", "n=CKSEL1,v=1,a=0,b=1", "n=CKSEL2,v=0,a=0,b=2",
    "n=BODEN,v=1,a=0,b=3", "n=BODLEVER,v=1,a=0,b=4", "n=SPIEN,v=0,a=0,b=5",
    "1: ATmega8", "n=CKSEL0,v=1,a=0,b=0", "n=CKSEL1,v=0,a=0,b=1", "n=CKSEL2,v=0,a=0,b=2", "n=CKSEL3,v=0,a=0,b=3",
    "n=SUT0,v=0,a=0,b=4", "n=SUT1,v=1,a=0,b=5", "n=BODEN,v=1,a=0,b=6", "n=BODLEVEL,v=1,a=0,b=7",
    "n=BOOTRST,v=1,a=1,b=0", "n=BOOTSZ0,v=0,a=1,b=1", "n=BOOTSZ1,v=0,a=1,b=2", "n=EESAVE,v=1,a=1,b=3",
    "n=CKOPT,v=1,a=1,b=4", "n=SPIEN,v=0,a=1,b=5", "n=WDTON,v=1,a=1,b=6", "n=RSTDISBL,v=1,a=1,b=7", "$end"};

constexpr AvrHvClassic kAt90s2333{
    .probe = true,
    .probeDecides = true,
    .flushWords = 8,
    .eepromHighAlways = true,
    .readFuseBs = false,
    .lockChoiceBack = false,
    .calibration = false,
    .eraseTail = {kAvrHvLongWait, 2},
    .gridSets = kAt90s2333Sets,
};

AvrHvClassicState AT90S2333_State;

void ShowDip28() { ShowChipByCode(kDip28Code); }

// The ATmega8's fuses are not the AT90S2333's: each takes its own set, a set
// that would program the other's bits is refused.
bool AT90S2333_Choose(AvrHvClassicState& s) {
  const AvrHvClassicRow* row = SelectRow<AvrHvClassicRow, kRowCount>(s, AT90S2333_Table, kAt90s2333Rows);
  if (row == nullptr || !AvrHvClassicTake(s, kAt90s2333, *row)) return false;
  if ((ChipIndex == kMega8Row) != (s.Key("cfg=") == kMega8Set))
    return Refuse(s, KeyRefusal("cfg=", s.Key("cfg="), "не для этой ИМС", "不适用于此芯片"));
  s.configuration = "atmega8dip28.bit";
  s.showPicture = ShowDip28;
  return true;
}

constexpr Family<AvrHvClassicState> kAt90s2333Family{
    .keys = kAt90s2333Keys,
    .choose = AT90S2333_Choose,
    .setUp = AvrHvClassicInit,
    .chip = AvrHvClassicChip,
    .lists = {.fixedList = kAt90s2333List, .addressRange = false, .configSets = kAt90s2333Sets},
    .pickList = nullptr,
    .ops = kAvrHvClassicOps,
};

}  // namespace

const FamilyFacts AT90S2333_Facts{1, static_cast<int32_t>(kRowCount) - 1, kAt90s2333Keys};

int32_t AT90S2333_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT90S2333_State, kAt90s2333Family, op, buffer, arg, directives);
}
