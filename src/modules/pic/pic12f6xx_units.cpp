#include "modules/pic/pic12f6xx_units.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/power_pins.h"

namespace {

constexpr int32_t kEraseCode = 0;
constexpr int32_t kEraseData = 1;
constexpr int32_t kEraseBoth = 2;
constexpr int32_t kEraseItems = 3;
// A bulk erase is internally timed; two long waits cover it.
constexpr int kEraseWaits = 2;
// Words (and data bytes) an erase reads back to see that it took.
constexpr uint32_t kErasedProbe = 32;

// Words 0x2000 to 0x200A as the configuration read takes them.
constexpr size_t kConfigReadWords = 11;
constexpr uint16_t kUnchangedWord = 0x3FFF;
constexpr size_t kSteppedWords = 3;  // 0x2004 to 0x2006, written as 0x3FFF

constexpr uint8_t kEndProgramming = 0x0A;
// Option box 3: the programming delay.
constexpr int32_t kDelayFast = 1;
constexpr int32_t kDelaySlow = 2;
constexpr int32_t kDelayWithoutKey = 2;  // short waits when dly= is not given

// One long wait after Begin Programming.
constexpr PicCycle kLongCycle{.shortWaits = 0, .longWaits = 1};

// The grid group of the chosen chip; the key table keeps cfg= within 0..3.
size_t GroupIndex(const PicState& s) { return static_cast<size_t>(std::clamp(s.Key("cfg="), 0, 3)); }

// Configuration words the configuration write programs from 0x2007 (Options [0] on).
int32_t ConfigWordsWritten(const PicState& s, const Pic12f6xxUnit& u) {
  const int32_t words = u.configWordsWritten[GroupIndex(s)];
  return words != 0 ? words : s.Key("cfs=");
}

int32_t WriteSupply(const PicState& s, const Pic12f6xxUnit& u) {
  if (u.vccFloorMv != 0 && s.Key("vcc=") >= u.vccFloorMv) return s.Key("vcc=");
  return u.writeDefaultMv;
}

// Program mode at the level of the operation. A unit whose entry sets its own
// level enters there, then moves to the operation's level and checks again.
bool Start(const PicState& s, const Pic12f6xxUnit& u, int32_t levelMv) {
  if (u.entry.levelMv == 0) return StartPicCycle(s, u.entry, levelMv);
  if (!EnterProgramMode(s, u.entry)) return false;
  if (levelMv == u.entry.levelMv) return true;
  SetVccLevel(levelMv);
  if (CheckPower()) return true;
  PowerDown();
  return false;
}

PicWalk CoveredWalk(const PicState& s, const Pic12f6xxUnit& u) {
  PicWalk walk = ChipWalk(s);
  if (u.wholeBlocks) walk.words = (walk.words + walk.wordsPerReply - 1) / walk.wordsPerReply * walk.wordsPerReply;
  return walk;
}

PicCycle DataCycle(const Pic12f6xxUnit& u) {
  PicCycle cycle = kLongCycle;
  if (u.endsEachWord) cycle.end = kEndProgramming;
  return cycle;
}

// One bulk erase in a cycle of its own. The chip has no status to poll, so a
// second cycle reads the first block of what was erased back: a chip that did
// not erase fails there.
bool BulkErase(const PicState& s, const Pic12f6xxUnit& u, uint8_t command) {
  if (!Start(s, u, u.eraseMv != 0 ? u.eraseMv : s.writeSupply)) return false;
  if (command == kIcspBulkEraseProgram && u.erasesFromConfig) IcspLoadWord(kIcspLoadConfiguration, kUnchangedWord);
  IcspCommand(command);
  for (int i = 0; i < kEraseWaits; ++i) PutCmd1(kPicLongWait);
  PowerDown();
  if (!Start(s, u, s.readSupply)) return false;
  bool blank = false;
  if (command == kIcspBulkEraseProgram) {
    blank = BlankCheckWords(PicWalk{.words = std::min(s.words, kErasedProbe)});
  } else {
    std::array<uint8_t, kErasedProbe> erased;
    erased.fill(0xFF);
    blank = CheckDataBytes(erased.data(), std::min(s.dataBytes, kErasedProbe), u.dataArea);
  }
  if (blank) PowerDown();
  return blank;
}

uint32_t ConfigSpace(const PicState& s) { return static_cast<uint32_t>(s.Key("cfa=")); }

// The configuration space from its start in a read cycle of its own.
bool ReadConfigCycle(const PicState& s, const Pic12f6xxUnit& u, uint16_t* words, size_t count) {
  if (!Start(s, u, s.readSupply)) return false;
  ReadConfigSpace(words, count);
  PowerDown();
  return true;
}

// Before anything is erased or written: the chip's device ID (word 6 of the
// configuration space, readable whatever the protection) against the line's.
bool ChipIdAccepted(const PicState& s, const Pic12f6xxUnit& u) {
  if (!LineCarriesId()) return true;
  uint16_t words[kPicDeviceIdWord + 1];
  return ReadConfigCycle(s, u, words, std::size(words)) && PicDeviceIdAccepted(words[kPicDeviceIdWord]);
}

// Reads of a chip whose configuration word hides the memory (code, or with
// `data` the data EEPROM) fail with the protection's message.
bool NotProtected(const PicState& s, const Pic12f6xxUnit& u, bool data = false) {
  const uint32_t bits = PicProtectionBits(s, 0, data);
  if (bits == 0) return true;
  uint16_t words[kPicConfigWord + 1];
  return ReadConfigCycle(s, u, words, std::size(words)) && PicNotProtected(bits, words[kPicConfigWord]);
}

}  // namespace

bool Pic12f6xxChoose(PicState& s, PicRow (&table)[kPicRowCount], const Pic12f6xxUnit& u) {
  return ChoosePicChip(s, table, kPicCommonRows, u.packages, PicSizeRule::kWordsLessOne);
}

void Pic12f6xxInit(PicState& s, const Pic12f6xxUnit& u) {
  ShowAndLoadPicPackage(s);
  SetVppPin(0);
  s.readSupply = u.readMv;
  s.writeSupply = WriteSupply(s, u);
  SetVccLevel(s.readSupply);
  SetGndPin(s.row->gndPin);
  SetVppLevel(u.groupVppMv[GroupIndex(s)]);
}

ChipDescription Pic12f6xxChip(const PicState& s, const Pic12f6xxUnit& u) {
  const ChipDescription chip = PicChip(s, u.dataArea, static_cast<uint32_t>(s.Key("cfa=")));
  DescribeImageConfig(s, ConfigWordsWritten(s, u));
  return chip;
}

const char* const* Pic12f6xxList(const PicState& s, const Pic12f6xxUnit& u) {
  return s.Given("ee=") ? u.list : u.noDataList;
}

void Pic12f6xxConfigFromBuffer(PicState& s) { ConfigFromImage(s, s.Key("cfa="), 3); }

PicCycle Pic12f6xxWordCycle(const PicState& s, const Pic12f6xxUnit& u) {
  PicCycle cycle = RowCycle(s);
  if (!u.endsEachWord) return cycle;
  int32_t waits = s.row->writeDelay > 0 ? s.row->writeDelay : kDelayWithoutKey;
  if (s.arg[130] == kDelayFast) waits /= 2;
  if (s.arg[130] == kDelaySlow) waits *= 2;
  cycle.shortWaits = waits;
  cycle.waitsAtLeastOnce = false;  // the operator's choice
  cycle.end = kEndProgramming;
  return cycle;
}

void Pic12f6xxErase(PicState& s, const Pic12f6xxUnit& u) {
  int32_t item = kEraseBoth;
  if ((s.dataBytes != 0 || u.eraseChoiceWithoutData) && !ItemChosen(s, u.eraseBox, kEraseItems, item)) return;
  const bool code = item != kEraseData;
  const bool data = item != kEraseCode;
  if (!code && !HasPicData(s)) return;
  if (!ChipIdAccepted(s, u)) return;
  if (code && !BulkErase(s, u, kIcspBulkEraseProgram)) return;
  if (data && s.dataBytes != 0) BulkErase(s, u, kIcspBulkEraseData);
}

void Pic12f6xxBlankCheck(PicState& s, const Pic12f6xxUnit& u) {
  if (!NotProtected(s, u) || !Start(s, u, s.readSupply) || !BlankCheckWords(CoveredWalk(s, u))) return;
  ShowProgress(-1);
  PowerDown();
}

// The chip gives no status for a word: what was written is read back, and the
// first word that did not take fails at its address.
void Pic12f6xxWrite(PicState& s, const Pic12f6xxUnit& u) {
  if (!ChipIdAccepted(s, u) || !Start(s, u, s.writeSupply)) return;
  WriteWords(s, ChipWalk(s), Pic12f6xxWordCycle(s, u));
  PowerDown();
  Pic12f6xxVerify(s, u);
}

void Pic12f6xxVerify(PicState& s, const Pic12f6xxUnit& u) {
  if (!NotProtected(s, u) || !Start(s, u, s.readSupply) || !VerifyWords(s, CoveredWalk(s, u))) return;
  ShowProgress(-1);
  PowerDown();
}

void Pic12f6xxRead(PicState& s, const Pic12f6xxUnit& u) {
  if (!NotProtected(s, u) || !Start(s, u, s.readSupply)) return;
  ReadWordsInto(s, ChipWalk(s));
  ShowProgress(-1);
  PowerDown();
  if (u.readLogsOk) LogLine("OK");
}

void Pic12f6xxReadConfig(PicState& s, const Pic12f6xxUnit& u) {
  uint16_t words[kConfigReadWords];
  if (!ReadConfigCycle(s, u, words, kConfigReadWords)) return;
  s.arg[64] = static_cast<int32_t>(UserIdOf(words));
  for (int32_t k = 0; k < u.configWordsRead; ++k) s.arg[k] = words[kPicConfigWord + static_cast<size_t>(k)];
  s.arg[65] = words[kPicDeviceIdWord] & u.deviceIdMask;
  if (u.configReadLog == nullptr) return;
  char text[48];
  std::snprintf(text, sizeof text, u.configReadLog, unsigned(s.arg[0]), unsigned(s.arg[1]), unsigned(s.arg[2]),
                unsigned(s.arg[3]));
  LogLine(text);
}

// The IDs, three words stepped over unchanged, then the configuration words
// from 0x2007 (Options [0], [1], [2]); then all of it read back. The ID is
// compared first: a configuration an absent chip reads back as written (all
// bits unprogrammed) would otherwise pass its own read-back.
void Pic12f6xxWriteConfig(PicState& s, const Pic12f6xxUnit& u) {
  if (!ChipIdAccepted(s, u) || !Start(s, u, s.writeSupply)) return;
  const PicCycle first = Pic12f6xxWordCycle(s, u);
  const PicCycle rest = u.longConfigWaits ? kLongCycle : first;
  IcspLoadWord(kIcspLoadConfiguration, kUnchangedWord);
  const uint32_t id = static_cast<uint32_t>(s.arg[64]);
  const auto ids = IdWordsOf(id);
  for (size_t k = 0; k < ids.size(); ++k) ProgramWord(ids[k], k == 0 ? first : rest);
  for (size_t k = 0; k < kSteppedWords; ++k) ProgramWord(kUnchangedWord, rest);
  const size_t count = static_cast<size_t>(ConfigWordsWritten(s, u));
  uint16_t written[kConfigReadWords - kPicConfigWord];
  for (size_t k = 0; k < count; ++k) {
    written[k] = static_cast<uint16_t>(s.arg[k]);
    ProgramWord(written[k], rest);
  }
  PowerDown();
  uint16_t read[kConfigReadWords];
  if (!ReadConfigCycle(s, u, read, kPicConfigWord + count)) return;
  PicConfigTook(s, id, written, count, read, ConfigSpace(s));
}

void Pic12f6xxReadData(PicState& s, const Pic12f6xxUnit& u) {
  if (!HasPicData(s) || !NotProtected(s, u, true) || !Start(s, u, s.readSupply)) return;
  ReadDataBytes(s.dataBytes, s.buffer + u.dataArea);
  PowerDown();
  if (u.dataReadLog != nullptr) LogLine(u.dataReadLog);
}

// The chip's ID first, as before a write of the code: the data EEPROM of
// another chip is not written unless the operator says so. Then every byte,
// then every byte read back in a cycle of its own.
void Pic12f6xxWriteData(PicState& s, const Pic12f6xxUnit& u) {
  if (!HasPicData(s) || !ChipIdAccepted(s, u) || !Start(s, u, s.writeSupply)) return;
  const uint8_t* data = s.buffer + u.dataArea;
  WriteDataBytes(s, data, s.dataBytes, DataCycle(u));
  PowerDown();
  if (!Start(s, u, s.readSupply) || !CheckDataBytes(data, s.dataBytes, u.dataArea)) return;
  ShowProgress(-1);
  PowerDown();
}
