// The AT90S2323 and AT90S2343 in the socket by high-voltage serial programming
// (modules/avr/avr_hvsp.h): flash and EEPROM written byte by byte, one fuse
// byte, the lock bits from Options [1]. Models 3100 and up take the chip with
// its pin 1 in socket pin 17, the older ones in socket pin 11. Family key
// AT90S2323HI.
#include "catalogue/device_keys.h"
#include "modules/avr/avr_hvsp.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"

namespace {

constexpr uint64_t kPin11Contacts = SocketPins(11, 14) | SocketPins(27, 30);
constexpr uint64_t kPin17Contacts = SocketPins(17, 24);
// Short waits after a programming step: the chips' published 9 ms byte cycle.
constexpr int32_t kWriteWait = 9;

constexpr HvspRow kAt90s2323Rows[] = {
    {"Exit", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0},
    {"1: AT90S2323", 11, 30, 14, 0x7FF, 0x7F, kWriteWait, kPin11Contacts, 0, "Atiny12.bit", 0, 0, 1},
    {"2: AT90S2343", 11, 30, 14, 0x7FF, 0x7F, kWriteWait, kPin11Contacts, 0, "Atiny12.bit", 0, 0, 1},
    {}, {}, {}, {}, {}, {}, {},
    {"Exit", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0},
    {"1: AT90S2323", 17, 24, 20, 0x7FF, 0x7F, kWriteWait, kPin17Contacts, 0, "Atiny12std.bit", 0, 0, 1},
    {"2: AT90S2343", 17, 24, 20, 0x7FF, 0x7F, kWriteWait, kPin17Contacts, 0, "Atiny12std.bit", 0, 0, 1},
};
constexpr size_t kAt90s2323RowCount = sizeof kAt90s2323Rows / sizeof kAt90s2323Rows[0];
HvspRow AT90S2323HI_Table[kAt90s2323RowCount];

const char* const kAt90s2323List[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",    "23 Зпс. ",  "24 Сверка",
                                      "32 ЗпДанн", "25 Зп.Фуз", "26 Защита  ", "$DisTool:", "30,",
                                      "$end"};

// Word 0 the fuse byte, word 1 the lock byte.
const char* const kAt90s2323Sets[] = {"0: (只有一种类型)",  "n=LB1,v=0,a=1,b=1",         "n=LB2,v=0,a=1,b=2",
                                      "n=RCEN,v=1,a=0,b=0", "n=SPIEN(只读),v=0,a=0,b=5", "$end"};

constexpr HvspModule kAt90s2323Module{
    .lockWord = 1,
    .fuseReadTwoCaptures = true,
    .lockInFuseRead = true,
    .frameWaitBelowFirmware5 = false,
    .entryLinesLow = false,
    .entryShortWait = false,
    .flashBlock = 64,
    .verifyBlock = 32,
    .calibrationCopied = nullptr,
    .list = kAt90s2323List,
    .listOfCfg1 = nullptr,
    .configSets = kAt90s2323Sets,
};

HvspState AT90S2323HI_State;

constexpr DeviceKey kAt90s2323Keys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},  // the one grid set
};

bool AT90S2323HI_Choose(HvspState& s) {
  s.module = &kAt90s2323Module;
  return HvspChoose(s, AT90S2323HI_Table, kAt90s2323Rows) != nullptr;
}

constexpr Family<HvspState> kAt90s2323Family{
    .keys = kAt90s2323Keys,
    .choose = AT90S2323HI_Choose,
    .setUp = HvspInit,
    .chip = HvspChip,
    .lists = {.fixedList = kAt90s2323List, .addressRange = false, .configSets = kAt90s2323Sets},
    .pickList = nullptr,
    .ops = kHvspOps,
};

}  // namespace

const FamilyFacts AT90S2323HI_Facts{1, 2, kAt90s2323Keys};

int32_t AT90S2323HI_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT90S2323HI_State, kAt90s2323Family, op, buffer, arg, directives);
}
