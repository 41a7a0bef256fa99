/*
 * Drives baseline PIC chips through their whole job: selection, supplies, program-mode entry,
 * erase, blank check, write, verify, read, and the configuration word with the user ID. It rests
 * on a program counter that only moves forward: entry leaves it on the configuration word, one
 * increment reaches word 0, and the ID words follow the last program word. Each helper therefore
 * depends on where the previous one left the counter, and going back takes PowerDown and a new
 * entry. An operation enters, walks the chip and powers down; writes and erases are then judged by
 * a read-back in a fresh cycle. Chips with an oscillator calibration in the last word have it
 * saved, erased around and restored.
 */
#include "modules/pic/pic_baseline.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/pictures.h"

namespace {

constexpr int32_t kDefaultMv = 5000;
constexpr int32_t kLowestVccMv = 2500;  // vcc= below this means "not given"
constexpr int32_t kSocketVppMv = 12700;
// Register 0x1D = 4, written by the adapter units at selection.
constexpr uint8_t kAdapterModeRegister = 0x1D;
constexpr uint8_t kAdapterMode = 4;

// Words an erase reads back to see that it took.
constexpr uint32_t kErasedProbe = 32;

// The reply holds a word low byte first; the mask drops the bits above the word, so results
// compare directly with masked buffer words.
uint16_t Word12(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] | bytes[1] << 8) & kBaselineBlank); }

// The configuration word's place in a loaded file (word 0xFFF, where the
// assemblers put it): where a configuration that did not take is reported.
constexpr uint32_t kConfigImageByte = 2 * 0xFFF;

// Enters and reads the configuration word, which moves the counter to word 0:
// a chip whose word shows its code protected fails with the protection's
// message, supplies off.
bool EnterAtWordZero(const PicState& s, const Baseline& b) {
  if (!BaselineEnter(s, b)) return false;
  const uint32_t protection = PicProtectionBits(s, 0);
  const uint16_t config = BaselineReadWord(b);
  // Protection bits are active low: all of them must read 1, and a single 0 refuses the chip. With
  // no protection bits named, the test passes for any word.
  if ((config & protection) == protection) return true;
  PowerDown();
  return PicNotProtected(protection, config);
}

}  // namespace

// Without a package the row keeps the pins it already has. The state stores the row's address, so
// the row must outlive it, and the pins are copied last because the package may just have changed
// them. The last code address counts bytes: 512 words give 2 * 512 - 1 = 1023.
void TakeBaselineChip(PicState& s, PicRow& row, const PicPackage* package, uint32_t words) {
  if (package != nullptr) {
    row.vppPin = package->vppPin;
    row.vccPin = package->vccPin;
    row.gndPin = package->gndPin;
    row.contactMask = package->contactMask;
  }
  row.lastCodeAddress = static_cast<int32_t>(2 * words - 1);
  s.row = &row;
  s.package = package;
  s.words = words;
  s.dataBytes = 0;
  s.pins = ChipPins{row.contactMask, row.gndPin, row.vccPin};
}

// On true the chip is powered with the counter on the configuration word, and the caller has to
// end the cycle with PowerDown.
bool BaselineEnter(const PicState& s, const Baseline& b) {
  const PicRow& row = *s.row;
  if (b.entry == BaselineEntryKind::kVccFirst) {
    return EnterProgramMode(
        s, PicEntry{.order = PicSupplyOrder::kVccFirst,
                    .leavesTestMode = b.leavesTestMode,
                    .routesGround = b.routesGround,
                    .modeRegister = b.modeRegister});
  }
  if (b.leavesTestMode) LeavePinTestMode();
  ErrorFlag = 0;
  FlushCommands();
  PutCmd1(kIcspReset);  // clock and data low before the supplies rise
  if (b.routesGround) SetGndPin(row.gndPin);
  SetVccPin(row.vccPin);
  SetVppPin(row.vppPin);
  FlushCommands();
  // The check comes after the flush, once the supply commands have gone out; a supply that fails
  // it is switched off again before returning.
  if (CheckPower()) return true;
  PowerDown();
  return false;
}

PicCycle BaselineCycle(const Baseline& b, int32_t shortWaits) {
  return PicCycle{.begin = b.codes.begin,
                  .end = b.codes.end,
                  .shortWaits = shortWaits,
                  .load = b.codes.load,
                  .increment = b.codes.increment,
                  .settle = b.settle,
                  .wait = b.programWait};
}

PicWalk BaselineWalk(const Baseline& b, uint32_t words) {
  return PicWalk{.words = words,
                 .highMask = kBaselineHighMask,
                 .wordsPerReply = b.wordsPerReply,
                 .flushEvery = b.flushEvery,
                 .read = b.codes.read,
                 .increment = b.codes.increment};
}

// One increment per word. On a 512-word chip, 512 increments from the configuration word reach
// word 511, the last one, but from word 0 they reach word 512, the first ID. Callers choose their
// count by whether the configuration word has already been read.
void BaselineSkip(const Baseline& b, uint32_t times) {
  for (uint32_t k = 0; k < times; ++k) IcspCommand(b.codes.increment);
  FlushCommands();
}

// A walk of one word, its increment included, so the counter ends on the next word. ReadWordHere
// is the variant that stays in place.
uint16_t BaselineReadWord(const Baseline& b) {
  uint8_t bytes[2];
  ReadWords(BaselineWalk(b, 1), 1, bytes);
  return Word12(bytes);
}

// Only the bits in configBlankMask have to read 1. The read also moves the counter to word 0,
// which BaselineErased relies on for its blank check.
bool BaselineConfigBlank(const Baseline& b) {
  const uint16_t config = BaselineReadWord(b);
  if ((config & b.configBlankMask) == b.configBlankMask) return true;
  FailAt(0, static_cast<uint8_t>(config));
  return false;
}

namespace {

// The configuration word's check of a blank check: a protected chip is said to
// be protected rather than not blank.
bool ConfigBlankUnprotected(const PicState& s, const Baseline& b) {
  // Protection is tested before blankness because a cleared protection bit may also lie in the
  // blank mask, and would then be reported as a chip that is not blank.
  const uint32_t protection = PicProtectionBits(s, 0);
  const uint16_t config = BaselineReadWord(b);
  if ((config & protection) != protection) {
    PowerDown();
    return PicNotProtected(protection, config);
  }
  if ((config & b.configBlankMask) == b.configBlankMask) return true;
  FailAt(0, static_cast<uint8_t>(config));
  return false;
}

}  // namespace

// The counter must already stand on the first ID word. Each word carries four bits of the ID, the
// first word the highest.
uint32_t BaselineReadIds(const Baseline& b) {
  uint8_t bytes[2 * kPicIdWords];
  ReadWords(BaselineWalk(b, kPicIdWords), kPicIdWords, bytes);
  std::array<uint16_t, kPicIdWords> words{};
  for (size_t k = 0; k < kPicIdWords; ++k) words[k] = Word12(bytes + 2 * k);
  return UserIdOf(words.data());
}

void BaselineWriteIds(const PicCycle& cycle, uint32_t id) {
  for (uint16_t word : IdWordsOf(id)) ProgramWord(word, cycle);
  FlushCommands();
}

bool BaselineReadConfig(const PicState& s, const Baseline& b, uint16_t& config, uint32_t& id) {
  if (!BaselineEnter(s, b)) return false;
  config = BaselineReadWord(b);  // the counter moves on to word 0
  BaselineSkip(b, s.words);
  id = BaselineReadIds(b);
  PowerDown();
  return true;
}

// The configuration word goes first because entry puts the counter there and it cannot return
// within the cycle. The result is that of the read-back, not just of the entry.
bool BaselineWriteConfig(const PicState& s, const Baseline& b, const PicCycle& cycle, uint16_t config, uint32_t id) {
  if (!BaselineEnter(s, b)) return false;
  ProgramWord(config & kBaselineBlank, cycle);  // its increment reaches word 0
  BaselineSkip(b, s.words);
  BaselineWriteIds(cycle, id);
  PowerDown();
  return BaselineConfigTook(s, b, config, id);
}

bool BaselineConfigTook(const PicState& s, const Baseline& b, uint16_t config, uint32_t id) {
  uint16_t readConfig = 0;
  uint32_t readId = 0;
  if (!BaselineReadConfig(s, b, readConfig, readId)) return false;
  std::array<PicWordCheck, 1 + kPicIdWords> checks{};
  checks[0] = {config, readConfig, GridBits(s, 0), kConfigImageByte};
  // Each ID word is compared in its low four bits and reported at its byte address. For ID 0x1234
  // on a 512-word chip, k = 2 shifts by 4, compares the 3 and would report at 2 * 514 = 1028.
  for (uint32_t k = 0; k < kPicIdWords; ++k) {
    const uint32_t shift = 12 - 4 * k;
    checks[1 + k] = {id >> shift, readId >> shift, 0xF, 2 * (s.words + k)};
  }
  return PicWordsTook(checks);
}

// --- The erase -----------------------------------------------------------------

bool BaselineSaveCalibration(const PicState& s, const Baseline& b, BaselineCalibration& saved) {
  if (!BaselineEnter(s, b)) return false;
  BaselineSkip(b, s.words);  // from the configuration word to the last word
  saved.last = BaselineReadWord(b);
  BaselineSkip(b, kBaselineBackupAfterIds);
  saved.backup = BaselineReadWord(b);
  PowerDown();
  return true;
}

bool BaselineBulkErase(const PicState& s, const Baseline& b, uint32_t againAfter) {
  // A write supply of 0 means none was recorded, so the level is left alone. Otherwise a supply
  // below the bulk-erase level is raised before entry and put back afterwards, even when the entry
  // failed.
  const bool raise = s.writeSupply != 0 && s.writeSupply < kBaselineBulkEraseMv;
  if (raise) SetVccLevel(kBaselineBulkEraseMv);
  const bool entered = BaselineEnter(s, b);
  if (entered) {
    IcspCommand(b.codes.bulkErase);  // the counter on the configuration word: everything
    for (int32_t k = 0; k < b.bulkEraseWaits; ++k) PutCmd1(kPicLongWait);
    // A second erase is given with the counter moved on by againAfter increments from the
    // configuration word; 0 means one erase is enough.
    if (againAfter != 0) {
      BaselineSkip(b, againAfter);
      IcspCommand(b.codes.bulkErase);
      for (int32_t k = 0; k < b.bulkEraseWaits; ++k) PutCmd1(kPicLongWait);
    }
    PowerDown();
  }
  if (raise) SetVccLevel(s.writeSupply);
  return entered;
}

// Both branches arrive at the first ID word: either s.words increments plus the one that
// programming the last word brings, or s.words + 1 increments when that word is left alone. The
// skip to the backup word is then the same.
bool BaselineRestoreCalibration(const PicState& s, const Baseline& b, const BaselineCalibration& saved, bool last) {
  if (!BaselineEnter(s, b)) return false;
  const PicCycle cycle = BaselineCycle(b);
  if (last) {
    BaselineSkip(b, s.words);
    ProgramWord(saved.last, cycle);  // its increment reaches the first ID
  } else {
    BaselineSkip(b, s.words + 1);
  }
  BaselineSkip(b, kBaselineBackupAfterIds);
  ProgramWord(saved.backup, cycle);
  PowerDown();
  return true;
}

bool BaselineErased(const PicState& s, const Baseline& b, uint32_t userWords, const BaselineCalibration* kept,
                    bool last) {
  if (!BaselineEnter(s, b) || !BaselineConfigBlank(b)) return false;
  // Only the start of the memory is probed. When calibration words are checked as well, userWords
  // must be at most s.words - 1, or the unsigned skip below would wrap.
  const uint32_t probe = std::min(userWords, kErasedProbe);
  if (!BlankCheckWords(BaselineWalk(b, probe))) return false;
  if (kept != nullptr) {
    // The blank check left the counter at probe. With 512 words and a probe of 32, 479 increments
    // reach word 511. That word is read even when `last` is false, because the read carries the
    // counter on to the first ID.
    BaselineSkip(b, s.words - 1 - probe);
    const uint16_t word = BaselineReadWord(b);
    if (last && word != (kept->last & kBaselineBlank)) {
      FailAt(2 * (s.words - 1), static_cast<uint8_t>(word));
      return false;
    }
    BaselineSkip(b, kBaselineBackupAfterIds);
    const uint16_t backup = BaselineReadWord(b);
    if (backup != (kept->backup & kBaselineBlank)) {
      FailAt(2 * (s.words + kBaselineBackupAfterIds), static_cast<uint8_t>(backup));
      return false;
    }
  }
  ShowProgress(-1);
  PowerDown();
  return true;
}

namespace {

// The factory's OSCCAL word is a MOVLW with the calibration in its low byte.
constexpr uint16_t kMovlwMask = 0xF00;
constexpr uint16_t kMovlw = 0xC00;
// Only the top four bits decide: 0xC34 is valid, while an erased 0xFFF gives 0xF00 and is not.
bool ValidOscCal(uint16_t word) { return (word & kMovlwMask) == kMovlw; }

uint16_t BufferWord(const PicState& s, uint32_t w) {
  return static_cast<uint16_t>((s.buffer[2 * w] | s.buffer[2 * w + 1] << 8) & kBaselineBlank);
}

// The word at the counter, which stays where it is.
uint16_t ReadWordHere(const Baseline& b) {
  // No increment is sent, so a ProgramWord that follows lands on this same word. The word is in
  // the first two bytes of the 64-byte reply.
  IcspCommandRead(b.codes.read);
  uint8_t reply[64];
  ReadReply64(reply);
  return Word12(reply);
}

}  // namespace

// Candidates are tried in order: the chip's last word, its backup, then the buffer's last word,
// which also needs BufferCalibrationTaken to agree. Only invalid words are replaced: last 0xFFF
// with backup 0xC34 makes both 0xC34, while two valid but different words both stay as read.
bool BaselineChooseCalibration(const PicState& s, BaselineCalibration& saved) {
  uint16_t value = saved.last;
  if (!ValidOscCal(value)) value = saved.backup;
  if (!ValidOscCal(value)) {
    const uint16_t buffered = BufferWord(s, s.words - 1);
    if (!ValidOscCal(buffered) || !BufferCalibrationTaken(buffered)) {
      FailWith(kPicNoCalibration);
      return false;
    }
    value = buffered;
  }
  if (!ValidOscCal(saved.last)) saved.last = value;
  if (!ValidOscCal(saved.backup)) saved.backup = value;
  return true;
}

bool BaselineBufferCalibrationValid(const PicState& s) {
  if (ValidOscCal(BufferWord(s, s.words - 1))) return true;
  FailWith(kPicNoCalibration);
  return false;
}

// Nothing is erased until a valid calibration is in hand. The value goes through
// KeepCalibrationInBuffer before the erase, and CalibrationBackOnChip is reached only after the
// read-back has found both words on the chip.
void BaselineEraseKeepingCalibration(const PicState& s, const Baseline& b) {
  BaselineCalibration saved;
  if (!BaselineSaveCalibration(s, b, saved) || !BaselineChooseCalibration(s, saved)) return;
  const ReplacedLastWord replaced = KeepCalibrationInBuffer(s, saved.last);
  if (!BaselineBulkErase(s, b) || !BaselineRestoreCalibration(s, b, saved, true)) return;
  if (BaselineErased(s, b, s.words - 1, &saved)) CalibrationBackOnChip(s, replaced);
}

// --- Program memory --------------------------------------------------------------

void BaselineBlankCheck(const PicState& s, const Baseline& b, uint32_t words) {
  if (!BaselineEnter(s, b) || !ConfigBlankUnprotected(s, b)) return;
  if (!BlankCheckWords(BaselineWalk(b, words))) return;
  ShowProgress(-1);
  PowerDown();
}

void BaselineVerify(const PicState& s, const Baseline& b, uint32_t words) {
  if (!EnterAtWordZero(s, b) || !VerifyWords(s, BaselineWalk(b, words))) return;
  ShowProgress(-1);
  PowerDown();
}

void BaselineRead(const PicState& s, const Baseline& b) {
  if (!EnterAtWordZero(s, b)) return;
  ReadWordsInto(s, BaselineWalk(b, s.words));
  ShowProgress(-1);
  PowerDown();
}

// The chip gives no status for a word: each write reads back what it wrote as
// verify does, and the first word that did not take fails at its address.
void BaselineWrite(const PicState& s, const Baseline& b, uint32_t words, const PicCycle& cycle) {
  if (!EnterAtWordZero(s, b)) return;
  WriteWords(s, BaselineWalk(b, words), cycle);
  // The counter stands past the written words, so verify needs a new entry to start again from
  // word 0.
  PowerDown();
  BaselineVerify(s, b, words);
}

void BaselineWriteKeepingCalibration(const PicState& s, const Baseline& b, const PicCycle& cycle) {
  if (!EnterAtWordZero(s, b)) return;
  // Stops one word short, leaving the counter on the calibration word. That word is programmed
  // only if the chip's own is invalid and the buffer's is valid and accepted; a valid factory
  // value is never overwritten here.
  WriteWords(s, BaselineWalk(b, s.words - 1), cycle);
  const uint16_t wanted = BufferWord(s, s.words - 1);
  if (!ValidOscCal(ReadWordHere(b)) && ValidOscCal(wanted) && BufferCalibrationTaken(wanted)) {
    ProgramWord(wanted, cycle);
  }
  FlushCommands();
  PowerDown();
  BaselineVerifyKeepingCalibration(s, b);
}

void BaselineVerifyKeepingCalibration(const PicState& s, const Baseline& b) {
  if (!EnterAtWordZero(s, b) || !VerifyWords(s, BaselineWalk(b, s.words - 1))) return;
  const uint16_t last = ReadWordHere(b);
  // A valid calibration passes whatever the buffer holds, since it belongs to the chip: 0xC5A
  // against a buffer word of 0xC00 is no error. An invalid one, such as 0xFFF, must equal the
  // buffer's word.
  if (!ValidOscCal(last) && last != BufferWord(s, s.words - 1)) {
    FailAt(2 * (s.words - 1), static_cast<uint8_t>(last));
    return;
  }
  ShowProgress(-1);
  PowerDown();
}

// --- Units with a speed box and the configuration word from cfa= ------------------

void BaselineConfigAt(PicState& s) {
  if (!s.Given("cfa=")) {
    ErrorFlag = 1;
    return;
  }
  // cfa= is a word address and the buffer is addressed in bytes: 0xFFF takes bytes 0x1FFE and
  // 0x1FFF, low byte first.
  const size_t at = 2 * static_cast<size_t>(s.Key("cfa="));
  s.arg[0] = s.buffer[at] + 256 * s.buffer[at + 1];
}

bool BaselineSpeedCycle(const PicState& s, const Baseline& b, int box, PicCycle& cycle) {
  constexpr int32_t kSpeeds = 2;
  int32_t speed = 0;
  if (!ItemChosen(s, box, kSpeeds, speed)) return false;
  // The two speeds ask for 1 or 2 short waits, but never fewer than the chip's programWaits: with
  // 3 there, both speeds give 3.
  cycle = BaselineCycle(b, std::max(b.programWaits, 1 + speed));
  return true;
}

bool BaselineReadConfigLogged(PicState& s, const Baseline& b, uint16_t& config) {
  uint32_t id = 0;
  if (!BaselineReadConfig(s, b, config, id)) return false;
  // The option and the log keep only the low eight bits, while the caller's `config` holds the
  // whole word read.
  s.arg[0] = config & 0xFF;
  s.arg[64] = static_cast<int32_t>(id);
  char text[40];
  std::snprintf(text, sizeof text, "Config=%04x,UserID=%04x", unsigned(config & 0xFF), unsigned(id));
  LogLine(text);
  return true;
}

void BaselineWriteConfigLogged(PicState& s, const Baseline& b, int speedBox, uint16_t config) {
  PicCycle cycle;
  if (!BaselineSpeedCycle(s, b, speedBox, cycle)) return;
  if (!BaselineWriteConfig(s, b, cycle, config, static_cast<uint32_t>(s.arg[64]))) return;
  // The word as its read-back shows it, not the grid's sign-extended value.
  char text[24];
  std::snprintf(text, sizeof text, "%02x OK", unsigned(config & 0xFF));
  LogLine(text);
}

// --- Selection -----------------------------------------------------------------------

bool TakeBaselinePackage(PicState& s, PicRow* row, std::span<const PicPackage> packages) {
  if (row == nullptr) return false;
  const int32_t code = s.Key("pkg=");
  const PicPackage* package = FindPicPackage(packages, code);
  if (package == nullptr) return Refuse(s, KeyRefusal("pkg=", code, "нет такого корпуса", "无此封装"));
  // fla= counts words here, not bytes.
  TakeBaselineChip(s, *row, package, static_cast<uint32_t>(s.Key("fla=")));
  return true;
}

void SetUpBaselineSocket(PicState& s) {
  ShowAndLoadPicPackage(s);
  // VPP is taken off the socket before any level or ground changes.
  SetVppPin(0);
  // A vcc= below 2500 mV falls back to 5000. The value is kept in the state because the bulk erase
  // returns to it after raising the supply.
  s.writeSupply = s.readSupply = s.Key("vcc=") >= kLowestVccMv ? s.Key("vcc=") : kDefaultMv;
  SetVccLevel(s.writeSupply);
  SetGndPin(s.row->gndPin);
  SetVppLevel(kSocketVppMv);
}

void SetUpBaselineAdapter(const PicState& s, const char* const* ispLegend, int pictureCode, int32_t vppMv) {
  LoadFpgaBitstream(s.package->configuration);
  // Written after the bitstream load, because configuring the FPGA starts its registers afresh.
  WriteRegister(kAdapterModeRegister, kAdapterMode);
  if (ispLegend != nullptr) {
    ShowIspPicture(ispLegend);
  } else {
    ShowChipByCode(pictureCode);
  }
  SetVppLevel(vppMv);
  SetVccLevel(kDefaultMv);
}

ChipDescription BaselineChip(const PicState& s) { return PicChip(s, 0); }

ChipDescription BaselineChipConfigAt(const PicState& s) {
  const ChipDescription chip = BaselineChip(s);
  if (s.Given("cfa=")) DescribeConfigWord(s.Key("cfa="));
  return chip;
}

ChipDescription BaselineChipConfigImage(const PicState& s) {
  const ChipDescription chip = BaselineChip(s);
  DescribeImageConfig(s, 1);
  return chip;
}
