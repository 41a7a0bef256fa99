// PIC16C505, the 14-pin one-time-programmable baseline PIC, over ICSP: turned
// end for end in the socket below model 3100, in the standard position from
// 3100 (its row + 10). One 100 µs pulse a word, no erase. The last program
// word is the factory's OSCCAL: write, blank check and verify leave it out;
// read takes it like any other word.
#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/pic_baseline.h"
#include "modules/pic/pic_eprom.h"

namespace {

constexpr Baseline kBaseline{
    .codes = {},
    .entry = BaselineEntryKind::kVccFirst,
    .routesGround = true,
    .programWaits = 1,
    .programWait = kPicPulseWait,
    .modeRegister = false,
    .flushEvery = 128,
};

constexpr PicRow kRows[] = {
    MakePicRow("Exit", 0, 0, 0, 0, 0, 0),
    MakePicRow(" PIC1C505 DIP14", 0x7FF, 0, 30, 27, 14, 0x1DC003F80ull),
    MakePicRow("", 0, 0, 0, 0, 0, 0),
    MakePicRow("", 0, 0, 0, 0, 0, 0),
    MakePicRow("", 0, 0, 0, 0, 0, 0),
    MakePicRow("", 0, 0, 0, 0, 0, 0),
    MakePicRow("", 0, 0, 0, 0, 0, 0),
    MakePicRow("", 0, 0, 0, 0, 0, 0),
    MakePicRow("", 0, 0, 0, 0, 0, 0),
    MakePicRow("", 0, 0, 0, 0, 0, 0),
    MakePicRow("Isp", 0, 0, 0, 0, 0, 0),
    MakePicRow(" PIC1C505 DIP14", 0x7FF, 0, 17, 14, 27, 0x07012000),
};
PicRow P16C505_Table[std::size(kRows)];

// The placement of each row, by its number.
constexpr PicPackage kPlaces[] = {
    {1, 0, 0, PicTurned(8, 14), "pic16dip14.bit", 30, 27, 14, 0x1DC003F80ull},
    {11, 0, 0, PicByCode(27), "pic16dip14std.bit", 17, 14, 27, 0x07012000},
};

constexpr DeviceKey kKeys[] = {
    PicGridKey(0),
    // Operation 4 takes the words at cfa + 7 .. cfa + 9 (cfa=0xFF8: the
    // configuration word at 0xFFF, where the assemblers put it).
    {"cfa=", KeyKind::kVariant, 0x2000, 0, 0x2000, false},
};

bool Serves(const PicRow& row) { return row.lastCodeAddress != 0; }

bool Choose(PicState& s) {
  constexpr RowRule kNewerModels{.firstRow = 1, .shiftFromModel = 3100, .shiftBelow = 10, .shiftBy = 10};
  PicRow* row = SelectRow(s, P16C505_Table, kRows, Serves, kNewerModels);
  if (row == nullptr) return false;
  TakeBaselineChip(s, *row, FindPicPackage(kPlaces, ChipIndex), static_cast<uint32_t>(row->lastCodeAddress + 1) / 2);
  return true;
}

void Init(PicState& s) {
  ShowAndLoadPicPackage(s);
  SetVppLevel(kPicEpromVppMv);
  SetVccLevel(5000);
}

// Every word but the factory's last.
uint32_t UserWords(const PicState& s) { return s.words - 1; }

void ConfigFromBuffer(PicState& s) { ConfigFromImage(s, s.Key("cfa="), 3); }
void BlankCheck(PicState& s) { BaselineBlankCheck(s, kBaseline, UserWords(s)); }
void Write(PicState& s) { BaselineWrite(s, kBaseline, UserWords(s), BaselineCycle(kBaseline)); }
void Verify(PicState& s) { BaselineVerify(s, kBaseline, UserWords(s)); }
void Read(PicState& s) { BaselineRead(s, kBaseline); }

void LogConfig(uint16_t config) {
  char text[24];
  std::snprintf(text, sizeof text, "Config = %04x", unsigned(config & 0xFF));
  LogLine(text);
}

void WriteConfig(PicState& s) {
  const auto config = static_cast<uint16_t>(s.arg[0]);
  LogConfig(config);
  BaselineWriteConfig(s, kBaseline, BaselineCycle(kBaseline), config, static_cast<uint32_t>(s.arg[64]));
}

// The log shows the low byte; the grid takes the whole word, so that writing
// it back does not clear the upper bits.
void ReadConfig(PicState& s) {
  uint16_t config = 0;
  uint32_t id = 0;
  if (!BaselineReadConfig(s, kBaseline, config, id)) return;
  s.arg[64] = static_cast<int32_t>(id);
  LogConfig(config);
  s.arg[0] = config;
}

constexpr const char* kList[] = {
    "$Fonc:",       "22 Пров.",      "23 Зпс. ",       "24 Сверка",    "25 Зп.Кфг",     "$DisTool:",
    "21,26,28,30,31,", "$Gridw:Опции:", "User.ID(用户信息)", "FFFF",  "$Radio1:07,Генератор", "LP(低频晶震)",
    "XT(普通晶震)", "HS(高频晶震)",  "Пусто(空)",      "Вн.RC",        "Вн.RC,CLKOUT",  "Внш.RC",
    "Внш.RC,CLKOUT", "$end",
};

const char* const kGroups[] = {
    "0: (只有一种类型)",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=FOSC2,v=1,a=0,b=2,c=1,m=0x04",
    "n=WDTE(看门狗),l=1,v=1,a=0,b=3",
    "n=CP Encr,v=1,a=0,b=4",
    "n=MCLRE,l=1,v=1,a=0,b=5",
    "n=CP(加密保护),v=1,a=0,b=6",
    "n=CP(加密保护),v=1,a=0,b=7",
    "n=CP(加密保护),v=1,a=0,b=8",
    "n=CP(加密保护),v=1,a=0,b=9",
    "n=CP(加密保护),v=1,a=0,b=10",
    "n=CP(加密保护),v=1,a=0,b=11",
    "$end",
};

constexpr FamilyOp<PicState> kOps[] = {
    {kOpConfigFromBuffer, ConfigFromBuffer},
    {kOpBlankCheck, BlankCheck},
    {kOpWrite, Write},
    {kOpVerify, Verify},
    {kOpWriteConfig, WriteConfig},
    {kOpRead, Read},
    {kOpReadConfig, ReadConfig},
};

constexpr Family<PicState> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = BaselineChipConfigImage,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .ops = kOps,
};

PicState P16C505_State;

}  // namespace

const FamilyFacts P16C505_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t P16C505_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P16C505_State, kFamily, op, buffer, arg, directives);
}
