// PIC12F508/509/510, PIC16F505/506 and the 10F20x by their device line: baseline
// flash PICs over ICSP in the socket. The last program word is the factory's
// OSCCAL: the erase saves it and programs it back, and write, blank check and
// verify leave it out; read takes it like any other word.
#include <cstdio>

#include "ground/ui_services.h"
#include "modules/family_entries.h"
#include "modules/pic/pic_baseline.h"

namespace {

constexpr Baseline kBaseline{};

constexpr PicRow kRows[] = {
    MakePicRow("Exit", 0, 0, 0, 0, 0, 0),
    MakePicRow("1: PIC12F508 (.5k)", 0x3FF, 0, 20, 17, 24, 0),
    MakePicRow("2: PIC12F509 (1k)", 0x7FF, 0, 20, 17, 24, 0),
    MakePicRow("3: PIC12F510 (1k)", 0x7FF, 0, 20, 17, 24, 0),
};
PicRow PIC16F5XX_Table[std::size(kRows)];

constexpr PicPackage kPackages[] = {
    kPicDip40,
    kPicDip28,
    kPicDip18,
    kPicDip14Turned,
    // 20 pins as 14, turned, below model 3100
    {20, 0, 3100, PicTurned(5, 20), "pic16dip14.bit", 30, 27, 14, 0x24003800},
    kPicDip14,
    {8, 0, 0, PicByCode(24), "pic16dip08.bit", 20, 17, 24, 0x00FF0000},
};

constexpr DeviceKey kKeys[] = {
    PicProgramKey(kBaselineLargestWords),  // words
    kPicPackageKey,
    kBaselineVccKey,
    PicGridKey(4),
    // Operation 4 takes the words at cfa + 7 .. cfa + 9 (cfa=0xFF8: the
    // configuration word at 0xFFF, where the assemblers put it).
    {"cfa=", KeyKind::kVariant, 0x2000, 0, 0x2000, false},
};

bool Choose(PicState& s) { return TakeBaselinePackage(s, SelectRow(s, PIC16F5XX_Table, kRows), kPackages); }

// Every word but the factory's last.
uint32_t UserWords(const PicState& s) { return s.words - 1; }

void ConfigFromBuffer(PicState& s) { ConfigFromImage(s, s.Key("cfa="), 3); }

void Erase(PicState& s) { BaselineEraseKeepingCalibration(s, kBaseline); }

void BlankCheck(PicState& s) { BaselineBlankCheck(s, kBaseline, UserWords(s)); }
void Write(PicState& s) { BaselineWriteKeepingCalibration(s, kBaseline, BaselineCycle(kBaseline)); }
void Verify(PicState& s) { BaselineVerifyKeepingCalibration(s, kBaseline); }
void Read(PicState& s) { BaselineRead(s, kBaseline); }

void WriteConfig(PicState& s) {
  BaselineWriteConfig(s, kBaseline, BaselineCycle(kBaseline), static_cast<uint16_t>(s.arg[0]),
                      static_cast<uint32_t>(s.arg[64]));
}

// The grid keeps its configuration word: only the user ID and the log change.
void ReadConfig(PicState& s) {
  uint16_t config = 0;
  uint32_t id = 0;
  if (!BaselineReadConfig(s, kBaseline, config, id)) return;
  s.arg[64] = static_cast<int32_t>(id);
  char text[24];
  std::snprintf(text, sizeof text, "Config = %04x", unsigned(config & 0xFF));
  LogLine(text);
}

#define PIC16F5XX_LIST_HEAD                                                                                    \
  "$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг", "$DisTool:", "26,28,30,31,", \
      "$Gridw:Опции:", "User.ID(用户信息)", "FFFF"
// The 16F505/506 oscillators: the heading and the first seven choices.
constexpr const char* kList505[] = {PIC16F5XX_LIST_HEAD,
                                    "$Radio1:03,Генератор",
                                    "LP(低频晶震)",
                                    "XT(普通晶震)",
                                    "HS(高频晶震)",
                                    "EC",
                                    "Вн.RC",
                                    "Вн.RC,CLKOUT",
                                    "Внш.RC",
                                    "$end"};
constexpr const char* kList508[] = {PIC16F5XX_LIST_HEAD, "$Radio1:03,Генератор", "LP(低频晶震)", "XT(普通晶震)",
                                    "Внутренний",        "Внеш.RC",              "$end"};
constexpr const char* kList10f[] = {PIC16F5XX_LIST_HEAD, "$end"};
#undef PIC16F5XX_LIST_HEAD

const char* const* PickList(const PicState& s) {
  const int32_t cfg = s.Key("cfg=");
  if (cfg <= 1) return kList505;
  return cfg <= 3 ? kList508 : kList10f;
}

// Each 16F506 row on its own bit (MCLRE at bit 5, FOSC2 one bit).
const char* const kGroups[] = {
    "0: pic16f505",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=FOSC2,v=1,a=0,b=2,c=1,m=0x04",
    "n=WDTEN (看门狗),l=1,v=1,a=0,b=3",
    "n=CP (加密),v=1,a=0,b=4",
    "n=MCLRE,l=1,v=1,a=0,b=5",
    "1: pic16f506",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=FOSC2,v=1,a=0,b=2,c=1,m=0x04",
    "n=WDTEN (看门狗),l=1,v=1,a=0,b=3",
    "n=CP (加密),v=1,a=0,b=4",
    "n=MCLRE,l=1,v=1,a=0,b=5",
    "n=IOSCFS,v=1,a=0,b=6",
    "2: pic12f508/9",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=WDTEN (看门狗),l=1,v=1,a=0,b=2",
    "n=CP (加密),v=1,a=0,b=3",
    "n=MCLRE,l=1,v=1,a=0,b=4",
    "3: pic12f510",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=WDTEN (看门狗),l=1,v=1,a=0,b=2",
    "n=CP (加密),v=1,a=0,b=3",
    "n=MCLRE,l=1,v=1,a=0,b=4",
    "n=IOSCFS,v=1,a=0,b=5",
    "4: pic10f200/204/206",
    "n=WDTEN (看门狗),l=1,v=1,a=0,b=2",
    "n=CP (加密),v=1,a=0,b=3",
    "n=MCLRE,l=1,v=1,a=0,b=4",
    "$end",
};

constexpr BaselineUnit kUnit{
    .keys = kKeys,
    .rows = static_cast<int32_t>(std::size(kRows)) - 1,
    .choose = Choose,
    .setUp = SetUpBaselineSocket,
    .lists = {.fixedList = nullptr, .configSets = kGroups},
    .pickList = PickList,
    .chip = BaselineChipConfigImage,
    .configFromBuffer = ConfigFromBuffer,
    .erase = Erase,
    .blankCheck = BlankCheck,
    .write = Write,
    .verify = Verify,
    .writeConfig = WriteConfig,
    .read = Read,
    .readConfig = ReadConfig,
};

using Module = BaselineModule<kUnit>;

}  // namespace

const FamilyFacts PIC16F5XX_Facts = Module::facts;

int32_t PIC16F5XX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return Module::Entry(op, buffer, arg, directives);
}
