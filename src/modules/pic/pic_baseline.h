// The baseline (12-bit core) PICs over ICSP, on the PIC frame: what every
// module of these chips shares, flash or one-time programmable. The chip's
// address counter stands on the configuration word after entry; one Increment
// Address moves it to program word 0, and the four user ID words follow the
// last program word. Words are 12 bits: the high byte of each buffer word keeps
// its low nibble. Where the part has a factory OSCCAL word it is the last
// program word, and a bulk erase from the configuration word takes it with
// everything else, so the erase saves it first and programs it back.
//
// A module keeps a Baseline record (its command bytes, entry, programming
// waits, words per reply and flush rhythm) and calls the routines below; the
// handlers that differ between units stay in the module's file.
#pragma once

#include <cstdint>
#include <span>

#include "modules/pic/pic_frame.h"

constexpr uint8_t kBaselineHighMask = 0x0F;  // bits 8..11 of a word
constexpr uint8_t kBaselineEndProgramming = 0x0E;
constexpr uint16_t kBaselineBlank = 0x0FFF;
// The largest baseline program memory (PIC16F57): 2048 words.
constexpr int32_t kBaselineLargestWords = 2048;
// The maker's lowest supply for a bulk erase.
constexpr int32_t kBaselineBulkEraseMv = 5000;
// Said when the saved calibration word reads blank: nothing to keep.
constexpr const char* kNoOscCal = "Нет OSCCAL на ИМС!";

// The command bytes a unit sends: the codes themselves, or with the upper bits set.
struct BaselineCodes {
  uint8_t load = kIcspLoadProgram;
  uint8_t read = kIcspReadProgram;
  uint8_t increment = kIcspIncrement;
  uint8_t begin = kIcspBeginProgramming;
  uint8_t end = kBaselineEndProgramming;
  uint8_t bulkErase = kIcspBulkEraseProgram;
};

enum class BaselineEntryKind : uint8_t {
  kVccThenVpp,  // 0x34, then VCC and VPP routed together
  kVccFirst,    // VCC, a long wait, 0x34, the supply checked, then VPP
};

struct Baseline {
  BaselineCodes codes;
  BaselineEntryKind entry = BaselineEntryKind::kVccThenVpp;
  bool leavesTestMode = false;
  bool routesGround = false;     // SetGndPin in every entry (else at selection)
  int32_t programWaits = 2;      // short waits between begin and end programming
  uint8_t programWait = kPicShortWait;  // their byte (kPicPulseWait on the OTP parts)
  bool modeRegister = true;      // the PIC mode register after VPP (VCC-first entry)
  uint8_t settle = 0;            // a wait after end programming (0 none)
  uint32_t wordsPerReply = 32;
  uint32_t flushEvery = 1;       // programmed words per bulk write
  int32_t bulkEraseWaits = 2;    // long waits after a bulk erase
  uint16_t configBlankMask = kBaselineBlank;  // bits of the configuration word a blank check tests
};

// Fills the chosen row from `package` (its pins and mask; nullptr keeps the
// row's) for a chip of `words` program words. Sends nothing.
void TakeBaselineChip(PicState& s, PicRow& row, const PicPackage* package, uint32_t words);

// Enters program mode and checks the supply; a weak one ends with VPP, then
// VCC, off and false.
bool BaselineEnter(const PicState& s, const Baseline& b);

// The unit's programming cycle with `shortWaits` waits between begin and end.
PicCycle BaselineCycle(const Baseline& b, int32_t shortWaits);
inline PicCycle BaselineCycle(const Baseline& b) { return BaselineCycle(b, b.programWaits); }
// A walk over `words` program words from word 0.
PicWalk BaselineWalk(const Baseline& b, uint32_t words);

// Moves the counter `times` words on.
void BaselineSkip(const Baseline& b, uint32_t times);
// Reads the word at the counter (12 bits) and moves on.
uint16_t BaselineReadWord(const Baseline& b);

// At entry: reads the configuration word (the counter then stands on word 0);
// one that is not blank fails at address 0 with its low byte, supplies off.
bool BaselineConfigBlank(const Baseline& b);
// With the counter on the first ID word: the user ID, one nibble a word, the
// first word's most significant.
uint32_t BaselineReadIds(const Baseline& b);
void BaselineWriteIds(const PicCycle& cycle, uint32_t id);

// One cycle each: the configuration word at entry, then the IDs after the
// chip's words. False (supplies off) on a weak supply.
bool BaselineReadConfig(const PicState& s, const Baseline& b, uint16_t& config, uint32_t& id);
bool BaselineWriteConfig(const PicState& s, const Baseline& b, const PicCycle& cycle, uint16_t config, uint32_t id);
// In a cycle of its own: the configuration word under the bits the grid names
// and the ID digits must read back as written; false (logged, failed at the
// word's place in a file) when they do not.
bool BaselineConfigTook(const PicState& s, const Baseline& b, uint16_t config, uint32_t id);

// The factory's calibration: the OSCCAL word (the last program word) and its
// backup copy after the four user IDs. A bulk erase from the configuration
// word takes both.
struct BaselineCalibration {
  uint16_t last = kBaselineBlank;
  uint16_t backup = kBaselineBlank;
};
constexpr uint32_t kBaselineBackupAfterIds = kPicIdWords;  // words from the first ID to the backup

// The three cycles of an erase that keeps the calibration: read it, bulk
// erase from the configuration word (at 5 V at least: the maker's floor for a
// bulk erase), program it back (the last word only when `last`). Each is a
// cycle of its own; false (supplies off) on a weak supply. `againAfter` words
// on, the bulk erase goes again in the same cycle (0: once).
bool BaselineSaveCalibration(const PicState& s, const Baseline& b, BaselineCalibration& saved);
bool BaselineBulkErase(const PicState& s, const Baseline& b, uint32_t againAfter = 0);
bool BaselineRestoreCalibration(const PicState& s, const Baseline& b, const BaselineCalibration& saved, bool last);
// The chip gives no status for an erase: its configuration word and first
// words must read blank, and the calibration (when given) what was saved, the
// last word only when `last`.
bool BaselineErased(const PicState& s, const Baseline& b, uint32_t userWords, const BaselineCalibration* kept,
                    bool last = true);
// What the erase puts back where the chip's words are no calibration (a code
// protected chip reads them as 0, one erased before as blank): the chip's
// OSCCAL word, else its backup copy, else the buffer's last word outside
// continuous mode (BufferCalibrationTaken), whichever is a calibration (a
// MOVLW) first. False, nothing sent, with the message asking for this
// chip's value in the buffer, when none is.
bool BaselineChooseCalibration(const PicState& s, BaselineCalibration& saved);
// Whether the buffer's last word is a calibration (a MOVLW); false, with the
// message asking for this chip's value, where it is not.
bool BaselineBufferCalibrationValid(const PicState& s);
// The whole erase of a chip whose last word is the factory's: the saved value
// into the buffer (KeepCalibrationInBuffer), the three cycles, then the
// read-back, after which the buffer's last word is the operator's again.
void BaselineEraseKeepingCalibration(const PicState& s, const Baseline& b);

// Blank check, verify, read and write of the first `words` words, each one
// program-mode cycle ending with ShowProgress(-1) and the supplies off.
void BaselineBlankCheck(const PicState& s, const Baseline& b, uint32_t words);
void BaselineVerify(const PicState& s, const Baseline& b, uint32_t words);
void BaselineRead(const PicState& s, const Baseline& b);
void BaselineWrite(const PicState& s, const Baseline& b, uint32_t words, const PicCycle& cycle);
// Write and verify of a chip whose last word is the factory's OSCCAL: every
// other word; the last one is programmed from the buffer only where the chip
// has lost its own and the buffer's is a calibration (not in continuous
// mode), and it verifies as a calibration of the chip's own or as the buffer's word.
void BaselineWriteKeepingCalibration(const PicState& s, const Baseline& b, const PicCycle& cycle);
void BaselineVerifyKeepingCalibration(const PicState& s, const Baseline& b);

// --- Units with a speed box and the configuration word from cfa= ------------------

// The word address of the configuration word in a loaded file (0xFFF where
// the assemblers put it), for BaselineConfigAt.
constexpr DeviceKey kBaselineConfigAtKey{"cfa=", KeyKind::kVariant, 0, 0, 0x1FFF, false};
// Operation 4: Options [0] = the buffer's word at word address cfa=; without
// the key nothing is taken (ErrorFlag 1: the shell keeps its configuration).
void BaselineConfigAt(PicState& s);
// The cycle of the speed box `box`: "2 мс" adds a millisecond to "1 мс", never
// below the part's programming time. False (nothing sent) for an item the box has not got.
bool BaselineSpeedCycle(const PicState& s, const Baseline& b, int box, PicCycle& cycle);
// Options [0] = the configuration word's low byte, [64] the user ID; logged
// "Config=%04x,UserID=%04x". False (supplies off) on a weak supply.
bool BaselineReadConfigLogged(PicState& s, const Baseline& b, uint16_t& config);
// Writes `config` and the ID of Options [64]; logs "%02x OK".
void BaselineWriteConfigLogged(PicState& s, const Baseline& b, int speedBox, uint16_t config);

// --- Selection and the unit as the frame runs it ---------------------------------

// The supply of vcc= (below 2500 mV: 5 V), for the units that read it.
constexpr DeviceKey kBaselineVccKey{"vcc=", KeyKind::kVoltage, 0, 0, 5500, false};

// A chip in the socket by pkg=: the row of ChipIndex, its pins and mask from
// the package, fla= words. Refuses a package the table has not got.
bool TakeBaselinePackage(PicState& s, PicRow* row, std::span<const PicPackage> packages);
// The socket units' set-up: the package's picture and configuration, VPP off,
// the supply of vcc=, ground, VPP at 12.7 V.
void SetUpBaselineSocket(PicState& s);
// The adapter units' set-up: the row's configuration, the programmer's mode
// register 0x1D, the picture (the cable's legend, or a placement code), VPP at
// `vppMv` and VCC at 5 V.
constexpr int32_t kBaselineAdapterVppMv = 13000;  // the flash parts take 12.5-13.5 V
void SetUpBaselineAdapter(const PicState& s, const char* const* ispLegend, int pictureCode,
                          int32_t vppMv = kBaselineAdapterVppMv);
// DeviceInfo: the program words, no data area.
ChipDescription BaselineChip(const PicState& s);
// The same, and where a HEX save writes the configuration word: the word at
// cfa= (BaselineConfigAt; none without the key), or at cfa + 7 (ConfigFromImage).
ChipDescription BaselineChipConfigAt(const PicState& s);
ChipDescription BaselineChipConfigImage(const PicState& s);

// What a unit gives the frame: its keys, its choice of row, set-up, lists and handlers.
struct BaselineUnit {
  std::span<const DeviceKey> keys;
  int32_t rows;  // variants 1 to rows
  bool (*choose)(PicState&);
  void (*setUp)(PicState&);
  DirectiveParts lists;
  const char* const* (*pickList)(const PicState&) = nullptr;
  ChipDescription (*chip)(const PicState&) = BaselineChipConfigAt;  // as its operation 4 reads
  StateHandler<PicState> configFromBuffer, erase, blankCheck, write, verify, writeConfig, read, readConfig;
};

template <const BaselineUnit& U>
struct BaselineModule {
  static constexpr FamilyOp<PicState> ops[] = {
      {kOpConfigFromBuffer, U.configFromBuffer},
      {kOpErase, U.erase},
      {kOpBlankCheck, U.blankCheck},
      {kOpWrite, U.write},
      {kOpVerify, U.verify},
      {kOpWriteConfig, U.writeConfig},
      {kOpRead, U.read},
      {kOpReadConfig, U.readConfig},
  };
  static constexpr Family<PicState> family{
      .keys = U.keys,
      .choose = U.choose,
      .setUp = U.setUp,
      .chip = U.chip,
      .lists = U.lists,
      .pickList = U.pickList,
      .ops = ops,
  };
  static inline PicState state;
  static int32_t Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
    return RunFamilyEntry(state, family, op, buffer, arg, directives);
  }
  static constexpr FamilyFacts facts{1, U.rows, U.keys};
};
