// PIC16F54/57-type baseline flash PICs over ICSP in the socket, size and
// package from the device line. No calibration word: every word is the user's.
// The unit sends the ICSP codes with their upper bits set, waits 100 µs after
// each End Programming and reads 16 words per reply.
#include <cstdio>

#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/pic_baseline.h"
#include "shell/ui_services.h"

namespace {

constexpr uint8_t kSettleWait = 0x19;  // 100 µs

constexpr Baseline kBaseline{
    .codes = {.load = 0xF2, .read = 0xF4, .increment = 0xF6, .begin = 0xF8, .end = 0xFE, .bulkErase = 0x09},
    .entry = BaselineEntryKind::kVccFirst,
    .leavesTestMode = true,
    .settle = kSettleWait,
    .wordsPerReply = 16,
    .flushEvery = 8,
    .configBlankMask = 0x000F,  // FOSC1:0, WDTE, CP
};

// The one chip the line describes.
constexpr PicRow kRows[] = {
    MakePicRow("Exit", 0, 0, 0, 0, 0, 0),
    MakePicRow("1: PIC16F5X", 0, 0, 0, 0, 0, 0),
};
PicRow PIC16F5X_Table[std::size(kRows)];

constexpr PicPackage kPackages[] = {
    {29, 0, 0, PicByCode(34), "pic16dip29.bit", 34, 8, 10, 0x0200600280ull},
    {18, 0, 0, PicByCode(29), "pic16dip18.bit", 15, 25, 16, 0x07D8C000},
};

constexpr int32_t kDefaultMv = 5000;
constexpr int32_t kLowestVccMv = 2500;  // vcc= below this means "not given"
constexpr int32_t kVppMv = 12700;

constexpr DeviceKey kKeys[] = {
    PicProgramKey(kBaselineLargestWords),  // words
    kPicPackageKey,
    {"vcc=", KeyKind::kVoltage, 0, 0, 5500, false},
    PicGridKey(0),
    // Operation 4 takes the configuration word at this word address (0xFFF
    // where the assemblers put it); without the key it takes nothing.
    {"cfa=", KeyKind::kVariant, 0, 0, 0x1FFF, false},
};

PicState PIC16F5X_State;

bool Choose(PicState& s) {
  PicRow* row = SelectRow(s, PIC16F5X_Table, kRows);
  if (row == nullptr) return false;
  const int32_t code = s.Key("pkg=");
  const PicPackage* package = FindPicPackage(kPackages, code);
  if (package == nullptr) return Refuse(s, KeyRefusal("pkg=", code, "нет такого корпуса", "无此封装"));
  TakeBaselineChip(s, *row, package, static_cast<uint32_t>(s.Key("fla=")));
  return true;
}

void Init(PicState& s) {
  ShowAndLoadPicPackage(s);
  SetVppPin(0);
  SetGndPin(s.row->gndPin);
  s.writeSupply = s.readSupply = s.Key("vcc=") >= kLowestVccMv ? s.Key("vcc=") : kDefaultMv;
  SetVccLevel(s.writeSupply);
  SetVppLevel(kVppMv);
}

ChipDescription Chip(const PicState& s) { return PicChip(s, 0); }

// Nothing to keep: the bulk erase from the configuration word, and again
// after the walk once round the address space (twice the program memory and
// one); then the read-back.
void Erase(PicState& s) {
  if (BaselineBulkErase(s, kBaseline, 1 + 2 * s.words)) BaselineErased(s, kBaseline, s.words, nullptr);
}

void BlankCheck(PicState& s) { BaselineBlankCheck(s, kBaseline, s.words); }
void Write(PicState& s) { BaselineWrite(s, kBaseline, s.words, BaselineCycle(kBaseline)); }
void Verify(PicState& s) { BaselineVerify(s, kBaseline, s.words); }

void Read(PicState& s) {
  BaselineRead(s, kBaseline);
  if (ErrorFlag == 0) LogLine("OK");
}

// Two cycles: the configuration word at entry; then the IDs after the program words.
void ReadConfig(PicState& s) {
  if (!BaselineEnter(s, kBaseline)) return;
  const uint16_t config = BaselineReadWord(kBaseline);
  PowerDown();
  s.arg[0] = config;
  s.arg[128] = config & 3;  // the oscillator box
  char text[24];
  std::snprintf(text, sizeof text, "Config=%04x", unsigned(config & 0x0F));
  LogLine(text);
  if (!BaselineEnter(s, kBaseline)) return;
  BaselineSkip(kBaseline, 1 + s.words);
  s.arg[64] = static_cast<int32_t>(BaselineReadIds(kBaseline));
  PowerDown();
}

void WriteConfig(PicState& s) {
  const PicCycle cycle = BaselineCycle(kBaseline);
  if (!BaselineEnter(s, kBaseline)) return;
  ProgramWord(static_cast<uint16_t>(s.arg[0]) & kBaselineBlank, cycle);
  PowerDown();
  if (!BaselineEnter(s, kBaseline)) return;
  BaselineSkip(kBaseline, 1 + s.words);
  BaselineWriteIds(cycle, static_cast<uint32_t>(s.arg[64]));
  PowerDown();
}

constexpr const char* kList[] = {
    "$Fonc:",    "21 Стир.",     "22 Пров.",       "23 Зпс. ", "24 Сверка",           "25 Зп.Кфг",
    "$DisTool:", "26,28,30,31,", "$Gridw:Адрес :", "User.ID",  "1234",                "$Radio1:00,Генератор",
    "LP(低频晶震)", "XT(普通晶震)", "HS(高频晶震)",   "RC(阻容振荡)", "$end",
};

const char* const kGroups[] = {
    "0: (只有一种类型)",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=WDTE (看门狗),v=1,a=0,b=2,l=1",
    "n=CP (加密保护),v=1,a=0,b=3",
    "$end",
};

constexpr FamilyOp<PicState> kOps[] = {
    {kOpConfigFromBuffer, BaselineConfigAt},
    {kOpErase, Erase},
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
    .chip = Chip,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .ops = kOps,
};

}  // namespace

const FamilyFacts PIC16F5X_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t PIC16F5X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PIC16F5X_State, kFamily, op, buffer, arg, directives);
}
