// The ATtiny11, ATtiny12, ATtiny15 and (on models 3100 and up) the ATtiny13 in
// the socket by high-voltage serial programming (modules/avr/avr_hvsp.h): the
// first three byte by byte, the ATtiny13 by flash and EEPROM pages with its
// two fuse bytes; the lock bits from Options [3]. Below firmware 5 the
// configuration's frames want the row's 0x19 waits; the pin maps do not.
// Family key ATTINY1.
#include "catalogue/device_keys.h"
#include "modules/avr/avr_hvsp.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"

namespace {

constexpr uint64_t kPin11Contacts = SocketPins(11, 14) | SocketPins(27, 30);
constexpr uint64_t kPin17Contacts = SocketPins(17, 24);
// Short waits after a programming step: the ATtiny12's published 4.5 ms flash
// byte (the ATtiny15's 4.1 ms; the ATtiny11's is not published); twice after
// EEPROM, fuse and lock bytes, whose cycles reach 9 ms.
constexpr int32_t kWriteWait = 5;
// The ATtiny13's page and fuse cycles last up to 4.5 ms.
constexpr int32_t kPageWait = 5;

constexpr HvspRow kTiny1Rows[] = {
    {"Exit", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0},
    {"1: ATiny11", 11, 30, 14, 0x3FF, 0, kWriteWait, kPin11Contacts, 0, "Atiny12.bit", 0, 0, 1},
    {"2: ATiny12", 11, 30, 14, 0x3FF, 0x3F, kWriteWait, kPin11Contacts, 0, "Atiny12.bit", 0, 0, 1},
    {"3: ATiny15", 11, 30, 14, 0x3FF, 0x3F, kWriteWait, kPin11Contacts, 2, "Atiny15.bit", 0, 0, 1},
    {}, {}, {}, {}, {}, {},
    {"Exit", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0},
    {"1: ATiny11", 17, 24, 20, 0x3FF, 0, kWriteWait, kPin17Contacts, 1, "Atiny12std.bit", 0, 0, 1},
    {"2: ATiny12", 17, 24, 20, 0x3FF, 0x3F, kWriteWait, kPin17Contacts, 1, "Atiny12std.bit", 0, 0, 1},
    {"3: ATiny15", 17, 24, 20, 0x3FF, 0x3F, kWriteWait, kPin17Contacts, 2, "Atiny15std.bit", 0, 0, 1},
    {"4: ATiny13", 17, 24, 20, 0x3FF, 0x3F, kPageWait, kPin17Contacts, 2, "Atiny13std.bit", 32, 4, 2},
};
constexpr size_t kTiny1RowCount = sizeof kTiny1Rows / sizeof kTiny1Rows[0];
HvspRow ATTINY1_Table[kTiny1RowCount];

const char* const kTiny1Cfg1List[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",    "23 Зпс. ",  "24 Сверка",
                                      "25 Зп.Фуз", "26 Защита  ", "$DisTool:", "",          "$end"};
const char* const kTiny1List[] = {"$Fonc:",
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

// Word 0 the fuse byte (the ATtiny13: fuse low, word 1 fuse high), word 3 the
// lock byte. Set 1 the ATtiny11, 2 the ATtiny12, 3 the ATtiny13, 5 the ATtiny15.
const char* const kTiny1Sets[] = {
    "0: ",
    "n=LB1,v=0,a=3,b=1",
    "n=LB2,v=0,a=3,b=2",
    "1:",
    "n=CKSEL0,v=0,a=0,b=0,c=1,m=0x01",
    "n=CKSEL1,v=1,a=0,b=1,c=1,m=0x02",
    "n=CKSEL2,v=0,a=0,b=2,c=1,m=0x04",
    // RSTDISBL in bit 4 as on the ATtiny12/15, FSTRT in bit 3: the chip's
    // factory byte 0xF4 then reads reset enabled, fast start programmed.
    "n=*RSTDISABLE,v=1,a=0,b=4,",
    "n=FSTRT,v=0,a=0,b=3,",
    "n=LB1,v=0,a=3,b=1",
    "n=LB2,v=0,a=3,b=2",
    "2:",
    "n=CKSEL0,v=0,a=0,b=0,c=1,m=0x01",
    "n=CKSEL1,v=1,a=0,b=1,c=1,m=0x02",
    "n=CKSEL2,v=0,a=0,b=2,c=1,m=0x04",
    "n=CKSEL3,v=0,a=0,b=3,c=1,m=0x08",
    "n=!SPIEN,v=0,a=0,b=5",
    "n=BODEN,v=1,a=0,b=6",
    "n=BODLEVER,v=1,a=0,b=7",
    "n=LB1,v=0,a=3,b=1",
    "n=LB2,v=0,a=3,b=2",
    "3:",
    "n=CKSEL0,v=0,a=0,b=0,c=1,m=0x01",
    "n=CKSEL1,v=1,a=0,b=1,c=1,m=0x02",
    "n=SUT0,v=0,a=0,b=2",
    "n=SUT1,v=1,a=0,b=3",
    "n=CKDIV8,v=1,a=0,b=4",
    "n=WDTON,v=1,a=0,b=5",
    "n=EESAEE,v=1,a=0,b=6",
    "n=!SPIEN,v=0,a=0,b=7",
    "n=BOTLEVELL0,v=1,a=1,b=1",
    "n=BOTLEVELL1,v=1,a=1,b=2",
    "n=DWEN,v=1,a=1,b=3",
    "n=SPMEN,v=1,a=1,b=4",
    "n=LB1,v=0,a=3,b=0",  // the ATtiny13's lock bits are bits 0 and 1
    "n=LB2,v=0,a=3,b=1",
    "4:",
    "n=LB1,v=0,a=3,b=1",
    "n=LB2,v=0,a=3,b=2",
    "5:",
    "n=CKSEL0,v=0,a=0,b=0,c=1,m=0x01",
    "n=CKSEL1,v=1,a=0,b=1,c=1,m=0x02",
    "n=*RSTDISABLE,v=1,a=0,b=4",
    "n=!SPIEN,v=0,a=0,b=5",
    "n=BODEN,v=1,a=0,b=6",
    "n=BOOTLEVER,v=1,a=0,b=7",
    "n=LB1,v=0,a=3,b=1",
    "n=LB2,v=0,a=3,b=2",
    "$end",
};

constexpr HvspModule kTiny1Module{
    .lockWord = 3,
    .fuseReadTwoCaptures = false,
    .lockInFuseRead = false,
    .frameWaitBelowFirmware5 = true,
    .entryLinesLow = true,
    .entryShortWait = false,
    .flashBlock = 16,
    .verifyBlock = 16,
    .calibrationCopied = "Калибровка  0x%02X сохранена в буфере  на :%04X",
    .list = kTiny1List,
    .listOfCfg1 = kTiny1Cfg1List,
    .configSets = kTiny1Sets,
};

HvspState ATTINY1_State;

constexpr DeviceKey kTiny1Keys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 5, false},  // the grid set
};

bool ATTINY1_Choose(HvspState& s) {
  s.module = &kTiny1Module;
  return HvspChoose(s, ATTINY1_Table, kTiny1Rows) != nullptr;
}

const char* const* ATTINY1_PickList(const HvspState& s) { return s.selected ? HvspPickList(s) : kTiny1List; }

constexpr Family<HvspState> kTiny1Family{
    .keys = kTiny1Keys,
    .choose = ATTINY1_Choose,
    .setUp = HvspInit,
    .chip = HvspChip,
    .lists = {.fixedList = kTiny1List, .addressRange = false, .configSets = kTiny1Sets},
    .pickList = ATTINY1_PickList,
    .ops = kHvspOps,
};

}  // namespace

const FamilyFacts ATTINY1_Facts{1, 4, kTiny1Keys};

int32_t ATTINY1_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(ATTINY1_State, kTiny1Family, op, buffer, arg, directives);
}
