// PIC12C508/509 (and the A parts), one-time-programmable baseline PICs over
// ICSP in the 8-pin socket position. The operator chooses the pulse (one to
// three of 100 µs) and the oscillator; no erase. The last program word is the
// factory's OSCCAL: write, blank check and verify leave it out; read takes it
// like any other word.
#include <cstdio>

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
    .flushEvery = 8,
};

constexpr uint64_t kMask = 0x00FF0000;
constexpr PicRow kRows[] = {
    MakePicRow("Exit", 0, 0, 0, 0, 0, 0),
    MakePicRow("1: PIC12C508 (.5k)", 0x3FF, 0, 20, 17, 24, kMask),
    MakePicRow("2: PIC12C509 (1k)", 0x7FF, 0, 20, 17, 24, kMask),
};
PicRow P12C508_Table[std::size(kRows)];

constexpr PicPackage kPlace{8, 0, 0, PicByCode(24), "pic16dip08.bit", 20, 17, 24, kMask};

// Option boxes: 1 the oscillator (bits 1..0), 2 the pulse.
constexpr int kOscillatorBox = 1;
constexpr int kSpeedBox = 2;
constexpr int32_t kSpeeds = 3;
// Bits 5 and up of the configuration word go as 1: the chip has none there.
constexpr uint32_t kUnusedConfigBits = 0xFFFFFFE0;
// Operation 4: the configuration word's place in a loaded file (word 0xFFF).
constexpr size_t kConfigInImage = 0x1FFE;

constexpr DeviceKey kKeys[] = {
    PicGridKey(0),
};

bool Choose(PicState& s) {
  PicRow* row = SelectRow(s, P12C508_Table, kRows);
  if (row == nullptr) return false;
  TakeBaselineChip(s, *row, &kPlace, static_cast<uint32_t>(row->lastCodeAddress + 1) / 2);
  return true;
}

void Init(PicState& s) {
  SetUpBaselineAdapter(s, nullptr, 24, kPicEpromVppMv);
  SetGndPin(s.row->gndPin);
}

// The speed box's pulses; false (nothing sent) for an item it has not got.
bool SpeedCycle(const PicState& s, PicCycle& cycle) {
  int32_t item = 0;
  if (!ItemChosen(s, kSpeedBox, kSpeeds, item)) return false;
  cycle = BaselineCycle(kBaseline, item + 1);
  return true;
}

uint32_t UserWords(const PicState& s) { return s.words - 1; }

void ConfigFromBuffer(PicState& s) { s.arg[0] = s.buffer[kConfigInImage] + 256 * s.buffer[kConfigInImage + 1]; }
ChipDescription Chip(const PicState& s) {
  const ChipDescription chip = BaselineChip(s);
  DescribeConfigWord(kConfigInImage / 2);
  return chip;
}
void BlankCheck(PicState& s) { BaselineBlankCheck(s, kBaseline, UserWords(s)); }
void Verify(PicState& s) { BaselineVerify(s, kBaseline, UserWords(s)); }
void Read(PicState& s) { BaselineRead(s, kBaseline); }

void Write(PicState& s) {
  PicCycle cycle;
  if (SpeedCycle(s, cycle)) BaselineWrite(s, kBaseline, UserWords(s), cycle);
}

// The word goes as the grid gives it with its unused bits set, the IDs after
// the program words; the log shows the word as a read shows it.
void WriteConfig(PicState& s) {
  PicCycle cycle;
  if (!SpeedCycle(s, cycle)) return;
  const uint32_t config = static_cast<uint32_t>(s.arg[0]) | kUnusedConfigBits;
  if (!BaselineEnter(s, kBaseline)) return;
  ProgramWord(static_cast<uint16_t>(config), cycle);  // its increment reaches word 0
  BaselineSkip(kBaseline, s.words);
  BaselineWriteIds(cycle, static_cast<uint32_t>(s.arg[64]));
  PowerDown();
  if (!BaselineConfigTook(s, kBaseline, static_cast<uint16_t>(config), static_cast<uint32_t>(s.arg[64]))) return;
  char text[24];
  std::snprintf(text, sizeof text, "%02x OK", unsigned(config & 0xFF));
  LogLine(text);
}

// The log shows the low byte; the grid takes the whole word and the
// oscillator box follows bits 1..0.
void ReadConfig(PicState& s) {
  uint16_t config = 0;
  uint32_t id = 0;
  if (!BaselineReadConfig(s, kBaseline, config, id)) return;
  s.arg[64] = static_cast<int32_t>(id);
  char text[24];
  std::snprintf(text, sizeof text, "Config = %04x", unsigned(config & 0xFF));
  LogLine(text);
  s.arg[0] = config;
  s.arg[127 + kOscillatorBox] = config & 3;
}

constexpr const char* kList[] = {
    "$Fonc:",       "22 Пров.",      "23 Зпс. ",       "24 Сверка",   "25 Зп.Кфг",  "$DisTool:",
    "21,26,28,30,31,", "$Gridw:Опции:", "User.ID(用户信息)", "FFFF", "$Radio1:01,Генератор", "LP(低频晶振)",
    "XT(高频晶振)", "RC(内部阻振)",  "Внеш.RC",        "$Radio2:01,Скорость", "Высокая", "Стандартная",
    "Низкая",       "$end",
};

const char* const kGroups[] = {
    "0: (只有一种类型)",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=WDT(看门狗),l=1,v=1,a=0,b=2",
    "n=CP(加密位),v=1,a=0,b=3",
    "n=MCLRE(外部复位),l=1,v=1,a=0,b=4",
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
    .chip = Chip,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .ops = kOps,
};

PicState P12C508_State;

}  // namespace

const FamilyFacts P12C508_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t P12C508_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P12C508_State, kFamily, op, buffer, arg, directives);
}
