// PIC16F54/57-type baseline flash PICs over ICSP in the socket, size and
// package from the device line. No calibration word: every word is the user's.
// The unit sends the ICSP codes with their upper bits set, waits 100 µs after
// each End Programming and reads 16 words per reply.
#include <cstdio>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/pic_baseline.h"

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

constexpr DeviceKey kKeys[] = {
    PicProgramKey(kBaselineLargestWords),  // words
    kPicPackageKey,
    kBaselineVccKey,
    PicGridKey(0),
    kBaselineConfigAtKey,
};

bool Choose(PicState& s) { return TakeBaselinePackage(s, SelectRow(s, PIC16F5X_Table, kRows), kPackages); }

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
  BaselineConfigTook(s, kBaseline, static_cast<uint16_t>(s.arg[0]), static_cast<uint32_t>(s.arg[64]));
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

constexpr BaselineUnit kUnit{
    .keys = kKeys,
    .rows = static_cast<int32_t>(std::size(kRows)) - 1,
    .choose = Choose,
    .setUp = SetUpBaselineSocket,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .configFromBuffer = BaselineConfigAt,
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

const FamilyFacts PIC16F5X_Facts = Module::facts;

int32_t PIC16F5X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return Module::Entry(op, buffer, arg, directives);
}
