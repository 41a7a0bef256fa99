// The CR80P100, CR80P200 and CR80P110 one-time-programmable microcontrollers
// on the split-word transfer under "cr80px00.bit", the lines driven by writes
// to port 2. Besides program memory (area 0) the chips have user information
// (1), the option word (2) and security (5), chosen at program-mode entry.
// The CR80P110 keeps two reserved words at the start of program memory and
// takes no option word or user information from this module.
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>

#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/pic/mdt_units.h"
#include "shell/pictures.h"

namespace {

struct Cr80Row {
  char name[30];
  int8_t vppPin;
  int8_t vccPin;
  int8_t gndPin;
  uint8_t a, b, d, e, f;  // port-2 lines: A and B at entry, D the low part, E and F the pulse
  uint8_t dataPort;
  uint8_t readCommand;
  int32_t lastCodeAddress;
  uint8_t clock;
  uint64_t contactMask;
};

constexpr uint64_t kDip18Mask = 0x1FFFF800;
constexpr Cr80Row kRows[] = {
    {"Exit", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"1: CR80P100 (1k)", 14, 25, 16, 5, 6, 8, 3, 4, 0, 0x01, 0x7FF, 7, kDip18Mask},
    {"2: CR80P200 (2k)", 7, 8, 10, 2, 11, 3, 5, 6, 1, 0x02, 0xFFF, 10, 0x3FFFFFAC0},
    {"3: CR80P110 (1k)", 14, 25, 16, 5, 6, 8, 3, 4, 0, 0x01, 0x7FF, 7, kDip18Mask},
};
Cr80Row CR80PX00_Table[std::size(kRows)];
constexpr int32_t kP110 = 3;  // reserved words, no option word or user information

struct Cr80State : FrameState {
  Cr80Row* row = nullptr;
  uint16_t option = 0;  // the option word built last
};

enum Area : uint8_t { kProgram = 0, kUserInfo = 1, kOptionWord = 2, kSecurity = 5 };
constexpr uint8_t kAreaSettle = 0x1C;
constexpr uint32_t kReservedWords = 2;
constexpr uint32_t kUserInfoWords = 8;
constexpr uint32_t kWordsPerFlush = 16;
constexpr uint8_t kOptionBits = 0x3F;  // watchdog, oscillator, start-up delay
constexpr uint16_t kBlankWord = 0x3FFF;

constexpr DeviceKey kKeys[] = {
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

// Option boxes: 1 the oscillator, 2 the watchdog, 3 the start-up delay.
constexpr int kOscillatorBox = 1;
constexpr int kWatchdogBox = 2;
constexpr int kStartupBox = 3;

const char* const kList[] = {
    "$Fonc:", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг", "26 Защита  ", "$DisTool:", "20,21,28,30,31,",
    "$Gridw:Опции:", "User.ID(用户信息)", "FFFF", "MFA.ID(厂家代码)", "FFFF", "$Radio1:03,Генератор",
    "RC(阻容振荡)", "LF(低频晶震)", "XT(普通晶震)", "HF(高频晶震)", "$Radio2:02,WDT(看门狗)", "Запрещ.", "Запр. Sleep",
    "Разреш.", "$Radio3:03,Задержка генер.", "172µс", "22мс", "44мс", "88мс", "$end",
};
// The CR80P110's Go list has no configuration write.
const char* const kP110List[] = {
    "$Fonc:", "22 Пров.", "23 Зпс. ", "24 Сверка", "26 Защита  ", "$DisTool:", "20,21,28,30,31,",
    "$Gridw:Опции:", "User.ID(用户信息)", "FFFF", "MFA.ID(厂家代码)", "FFFF", "$Radio1:03,Генератор",
    "RC(阻容振荡)", "LF(低频晶震)", "XT(普通晶震)", "HF(高频晶震)", "$Radio2:02,WDT(看门狗)", "Запрещ.", "Запр. Sleep",
    "Разреш.", "$Radio3:03,Задержка генер.", "172µс", "22мс", "44мс", "88мс", "$end",
};

const char* const kGroups[] = {"0: (只有一种类型)", "$end"};

SplitWire Wire(const Cr80Row& row) {
  return SplitWire{.portLines = true,
                   .dataPort = row.dataPort,
                   .readCommand = row.readCommand,
                   .low = row.d,
                   .clock = row.clock,
                   .strobe = 0,
                   .read = 0,
                   .pulseOff = row.e,
                   .pulseOn = row.f,
                   .clocksFirst = false,
                   .clockWaits = false,
                   .writeSetsDirection = false,
                   .lowMask = 0xFF};
}

bool IsP110(const Cr80State& s) { return s.row == &CR80PX00_Table[kP110]; }

// VCC on and checked, then the area chosen with VPP.
bool Start(Cr80State& s, Area area) {
  const Cr80Row& row = *s.row;
  const SplitWire w = Wire(row);
  LeavePinTestMode();
  ErrorFlag = 0;
  SplitSet(w, kSplitDirectionLine);
  SplitSet(w, kSplitDirectionLine);
  SplitClear(w, row.f);
  SplitClear(w, row.e);
  SplitClear(w, row.d);
  SplitSet(w, row.clock);
  SplitSet(w, row.a);
  SplitSet(w, row.b);
  SetVccPin(row.vccPin);
  SplitClocks(w, 3);
  FlushCommands();
  if (!CheckPower()) {
    PowerDown();
    return false;
  }
  SplitClear(w, row.b);
  WritePort(row.dataPort, area);
  PutCmd1(kAreaSettle);
  SetVppPin(row.vppPin);
  PutCmd1(kAreaSettle);
  SplitClocks(w, IsP110(s) ? 2 : 5);
  FlushCommands();
  return true;
}

// Entry, the area, the reading direction and E.
bool StartReading(Cr80State& s, Area area) {
  if (!Start(s, area)) return false;
  const SplitWire w = Wire(*s.row);
  SplitDirection(w, false);
  SplitSet(w, s.row->e);
  return true;
}

// The words written, a flush, E set, power off; `log` said once the chip is entered.
bool WriteAreaWords(Cr80State& s, Area area, std::initializer_list<uint16_t> words, const char* log = nullptr) {
  if (!Start(s, area)) return false;
  if (log != nullptr) LogLine(log);
  const SplitWire w = Wire(*s.row);
  for (uint16_t word : words) SplitWriteWord(w, word);
  FlushCommands();
  SplitSet(w, s.row->e);
  PowerDown();
  return true;
}

uint32_t UserWords(const Cr80State& s) { return static_cast<uint32_t>(s.row->lastCodeAddress + 1) / 2; }

// The CR80P110's reserved words are read and left out.
void SkipReserved(const Cr80State& s) {
  if (!IsP110(s)) return;
  uint8_t reply[64];
  SplitReadWords(Wire(*s.row), kReservedWords, reply);
}

bool Choose(Cr80State& s) {
  s.row = SelectRow(s, CR80PX00_Table, kRows);
  if (s.row == nullptr) return false;
  if (s.row->vccPin == 25 && !ChecksSmallPartContacts()) s.row->contactMask = 0;
  return true;
}

void Init(Cr80State& s) {
  LoadFpgaBitstream("cr80px00.bit");
  if (s.row->vccPin == 8) ShowChipByCode(34);
  if (s.row->vccPin == 25) ShowChipByCode(29);
  SetGndPin(s.row->gndPin);
  SetVccLevel(3300);
  SetVppLevel(12000);
}

ChipDescription Chip(const Cr80State& s) {
  return {.lastCodeAddress = s.row->lastCodeAddress,
          .bufferKind = ChipDescription::kByteBuffer,
          .gndPin = s.row->gndPin,
          .contactMask = s.row->contactMask};
}

const char* const* PickList(const Cr80State& s) { return s.selected && IsP110(s) ? kP110List : kList; }

// `count` words of an area from word 0; false after a weak supply.
bool ReadArea(Cr80State& s, Area area, uint32_t count, uint8_t* reply) {
  if (!StartReading(s, area)) return false;
  SplitReadWords(Wire(*s.row), count, reply);
  PowerDown();
  return true;
}

// The security word: blank while the chip is open, anything else protects it
// (program memory then reads 0 and takes nothing). False after a weak supply.
bool ReadSecurity(Cr80State& s, uint16_t& word) {
  uint8_t reply[64];
  if (!ReadArea(s, kSecurity, 1, reply)) return false;
  word = SplitWord(reply[0], reply[1]);
  return true;
}

// Before a pass over program memory: a protected chip fails with the
// protection's message.
bool Readable(Cr80State& s) {
  uint16_t security = 0;
  if (!ReadSecurity(s, security)) return false;
  if (security == kBlankWord) return true;
  FailLocked(uint8_t(security));
  return false;
}

void BlankCheck(Cr80State& s) {
  if (!Readable(s) || !StartReading(s, kProgram)) return;
  SkipReserved(s);
  if (!SplitBlankCheck(Wire(*s.row), UserWords(s))) return;
  ShowProgress(-1);
  PowerDown();
}

void Verify(Cr80State& s) {
  if (!Readable(s) || !StartReading(s, kProgram)) return;
  SkipReserved(s);
  if (!SplitVerify(Wire(*s.row), s.buffer, UserWords(s))) return;
  ShowProgress(-1);
  PowerDown();
}

void Read(Cr80State& s) {
  if (!Readable(s) || !StartReading(s, kProgram)) return;
  SkipReserved(s);
  SplitRead(Wire(*s.row), s.buffer, UserWords(s));
  ShowProgress(-1);
  PowerDown();
}

// The buffer keeps its words as the chip takes them: 14 bits.
void Write(Cr80State& s) {
  for (int32_t i = 1; i <= s.row->lastCodeAddress; i += 2) s.buffer[i] &= 0x3F;
  if (!Start(s, kProgram)) return;
  const SplitWire w = Wire(*s.row);
  if (IsP110(s))
    for (uint32_t k = 0; k < kReservedWords; ++k) SplitWriteWord(w, 0xFFFF);
  SplitWrite(w, s.buffer, UserWords(s), kWordsPerFlush);
  SplitSet(w, s.row->e);
  PutCmd1(kMdtLongWait);
  FlushCommands();
  ShowProgress(-1);
  PowerDown();
  // No status says a word took: program memory is read back.
  Verify(s);
}

// Box 2's third item ("Разреш.") goes as 3.
bool BuildOption(Cr80State& s) {
  int32_t oscillator = 0, watchdog = 0, startup = 0;
  if (!ItemChosen(s, kOscillatorBox, 4, oscillator) || !ItemChosen(s, kWatchdogBox, 3, watchdog) ||
      !ItemChosen(s, kStartupBox, 4, startup))
    return false;
  s.option = uint16_t((watchdog == 2 ? 3 : watchdog) | oscillator << 2 | startup << 4);
  return true;
}

// One-time cells keep the zeros of an earlier word, and a lock may not take:
// the area is read back, and a byte that differs fails at address 0 with the
// byte read.
void FailUnlessReadBack(Cr80State& s, Area area, uint32_t words, uint32_t at, uint8_t mask, uint8_t want) {
  uint8_t reply[64];
  if (!ReadArea(s, area, words, reply) || (reply[at] & mask) == want) return;
  FailedCompareAt(0, reply[at]);
}

// The option word goes as its complement, then itself; its six bits come back
// in the low bytes of both words (the complement's show even an option of
// all ones took).
void WriteConfig(Cr80State& s) {
  if (IsP110(s)) return FailNotSupported();
  if (!BuildOption(s)) return;
  char text[32];
  std::snprintf(text, sizeof text, "Option = %04x", unsigned(s.option));
  if (!WriteAreaWords(s, kOptionWord, {uint16_t(~s.option), s.option}, text)) return;
  FailUnlessReadBack(s, kOptionWord, 2, 0, kOptionBits, uint8_t(~s.option & kOptionBits));
  if (ErrorFlag == 0) FailUnlessReadBack(s, kOptionWord, 2, 2, kOptionBits, uint8_t(s.option & kOptionBits));
}

// The security word reads 0 once it took. A chip whose security word is not
// blank before is protected already (or answers nothing): it could not show
// this one take.
void Lock(Cr80State& s) {
  uint16_t security = 0;
  if (!ReadSecurity(s, security)) return;
  if (security != kBlankWord) return FailLocked(uint8_t(security));
  if (WriteAreaWords(s, kSecurity, {0})) FailUnlessReadBack(s, kSecurity, 1, 0, 0xFF, 0);
}

void WriteUserInfo(Cr80State& s) {
  if (IsP110(s)) return FailNotSupported();
  const int32_t id = s.arg[64];
  WriteAreaWords(s, kUserInfo, {uint16_t(id >> 8), uint16_t(id), 0, 0, 0, 0});
}

void ReadConfig(Cr80State& s) {
  uint8_t reply[64];
  const bool p110 = IsP110(s);
  if (!ReadArea(s, kOptionWord, p110 ? 7 : 2, reply)) return;
  const uint8_t config = reply[p110 ? 6 : 2];
  if (!ReadArea(s, kSecurity, 1, reply)) return;
  const uint8_t secu = reply[0];
  char text[96];
  if (p110) {
    std::snprintf(text, sizeof text, "Config=%02x,Secu=%02x", config, secu);
    LogLine(text);
    return;
  }
  if (!ReadArea(s, kUserInfo, kUserInfoWords, reply)) return;
  const uint16_t id0 = SplitWord(reply[0], reply[1]);
  const uint16_t id1 = SplitWord(reply[2], reply[3]);
  const uint16_t sum = uint16_t(SplitWord(reply[6], reply[7]) << 8 | ((reply[5] & 1) != 0 ? 0x80 : 0) |
                                (reply[4] & 0x7F));
  std::snprintf(text, sizeof text, "Config=%02x, ID=%02x%02x, Sum=%04x,Protect=%02x,Secu=%02x", config,
                unsigned(id0 & 0xFF), unsigned(id1 & 0xFF), unsigned(sum), reply[8], secu);
  LogLine(text);
  // The boxes follow the byte read; the ID as written: its high byte first.
  const int32_t watchdog = config & 3;
  s.arg[127 + kWatchdogBox] = watchdog == 3 ? 2 : watchdog;
  s.arg[127 + kOscillatorBox] = config >> 2 & 3;
  s.arg[127 + kStartupBox] = config >> 4 & 3;
  s.arg[64] = (id0 & 0xFF) << 8 | (id1 & 0xFF);
}

constexpr FamilyOp<Cr80State> kOps[] = {
    {kOpBlankCheck, BlankCheck}, {kOpWrite, Write},          {kOpVerify, Verify},
    {kOpWriteConfig, WriteConfig}, {kOpProtect, Lock},       {kOpRead, Read},
    {kOpReadConfig, ReadConfig}, {kOpWriteUserInfo, WriteUserInfo},
};

constexpr Family<Cr80State> kFamily{
    .keys = kKeys,
    .choose = Choose,
    .setUp = Init,
    .chip = Chip,
    .lists = {.fixedList = kList, .configSets = kGroups},
    .pickList = PickList,
    .ops = kOps,
};

Cr80State CR80PX00_State;

}  // namespace

const FamilyFacts CR80PX00_Facts{1, static_cast<int32_t>(std::size(kRows)) - 1, kKeys};

int32_t CR80PX00_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(CR80PX00_State, kFamily, op, buffer, arg, directives);
}
