// The ATtiny25 in the socket by high-voltage serial programming
// (modules/avr/avr_hvsp.h): 2 KiB of flash in 32-byte pages, 128 bytes of
// EEPROM in 4-byte pages, fuse low, high and extended from Options [0] to [2],
// the lock bits from Options [3]; at 5 V, which the mode needs. Models 3100 and
// up take the chip with its pin 1 in socket pin 17 as the module's siblings do.
// Family key ATTINY25.
#include "catalogue/device_keys.h"
#include "modules/avr/avr_hvsp.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"

namespace {

constexpr uint64_t kPin11Contacts = SocketPins(11, 14) | SocketPins(27, 30);
constexpr uint64_t kPin17Contacts = SocketPins(17, 24);
// Page and fuse cycles last up to 4.5 ms.
constexpr int32_t kPageWait = 5;

constexpr HvspRow kTiny25Rows[] = {
    {"Exit", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0},
    {"1: Attiny25", 11, 30, 14, 0x7FF, 0x7F, kPageWait, kPin11Contacts, 0, "Atiny12.bit", 32, 4, 3},
    {}, {}, {}, {}, {}, {}, {}, {},
    {"Exit", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0},
    {"1: Attiny25", 17, 24, 20, 0x7FF, 0x7F, kPageWait, kPin17Contacts, 0, "Atiny12std.bit", 32, 4, 3},
};
constexpr size_t kTiny25RowCount = sizeof kTiny25Rows / sizeof kTiny25Rows[0];
HvspRow ATTINY25_Table[kTiny25RowCount];

// The chip has its calibration byte and its EEPROM whatever cfg= names.
const char* const kTiny25List[] = {"$Fonc:",
                                   "30 Счит.Калиб.",
                                   "21 Стир.",
                                   "22 Пров.",
                                   "23 Зпс. ",
                                   "24 Сверка",
                                   "32 ЗпДанн",
                                   "25 Зп.Фуз",
                                   "26 Защита  ",
                                   "$DisTool:",
                                   "",
                                   "$Gridw:Опции:",
                                   "$Gridw:Адрес калибровки, 00h или FFFFFh = не исп.",
                                   "$end"};

// Words 0, 1, 2 fuse low, high, extended; word 3 the lock byte (bits 0, 1).
// The clock starts from the internal 8 MHz oscillator (CKSEL 0010), as
// shipped: a crystal the board may not have would stop the chip.
const char* const kTiny25Sets[] = {
    "0: ",
    "n=LB1,v=0,a=3,b=0",
    "n=LB2,v=0,a=3,b=1",
    "1:",
    "n=CKSEL0,v=0,a=0,b=0,c=1,c=1,m=0x01",
    "n=CKSEL1,v=1,a=0,b=1,c=1,c=1,m=0x02",
    "n=CKSEL2,v=0,a=0,b=2,c=1,c=1,m=0x04",
    "n=CKSEL3,v=0,a=0,b=3,c=1,c=1,m=0x08",
    "n=SUT0,v=0,a=0,b=4",
    "n=SUT1,v=1,a=0,b=5",
    "n=CKOUT,v=1,a=0,b=6",
    "n=CKDIV8,v=1,a=0,b=7",
    "n=BOTLEVELL0,v=1,a=1,b=0",
    "n=BOTLEVELL1,v=1,a=1,b=1",
    "n=BOTLEVELL2,v=1,a=1,b=2",
    "n=EESAEE,v=1,a=1,b=3",
    "n=WDTON,v=1,a=1,b=4",
    "n=!SPIEN,v=0,a=1,b=5",
    "n=*DWEN,v=1,a=1,b=6",
    "n=*RSTDISBL,v=1,a=1,b=7,0=Dis RST,1=En RST",
    "n=SELFPPGEN,v=1,a=2,b=0",
    "$end",
};

constexpr HvspModule kTiny25Module{
    .lockWord = 3,
    .fuseReadTwoCaptures = false,
    .lockInFuseRead = false,
    .frameWaitBelowFirmware5 = false,
    .entryLinesLow = true,
    .entryShortWait = true,
    .flashBlock = 16,
    .verifyBlock = 16,
    .calibrationCopied = "Калибровочн.0x%02X записано  в буфер    на:%04X",
    .list = kTiny25List,
    .listOfCfg1 = nullptr,
    .configSets = kTiny25Sets,
};

HvspState ATTINY25_State;

constexpr DeviceKey kTiny25Keys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 1, false},  // the grid set
};

bool ATTINY25_Choose(HvspState& s) {
  s.module = &kTiny25Module;
  return HvspChoose(s, ATTINY25_Table, kTiny25Rows) != nullptr;
}

// The fuse set (cfg=1) names no lock bit: its list leaves the lock out.
const char* const* ATTINY25_PickList(const HvspState& s) { return s.selected ? HvspPickList(s) : kTiny25List; }

constexpr Family<HvspState> kTiny25Family{
    .keys = kTiny25Keys,
    .choose = ATTINY25_Choose,
    .setUp = HvspInit,
    .chip = HvspChip,
    .lists = {.fixedList = kTiny25List, .addressRange = false, .configSets = kTiny25Sets},
    .pickList = ATTINY25_PickList,
    .ops = kHvspOps,
};

}  // namespace

const FamilyFacts ATTINY25_Facts{1, 1, kTiny25Keys};

int32_t ATTINY25_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ATTINY25_State, kTiny25Family, op, buffer, arg, directives);
}
