/*
 * Drives PIC chips over ICSP: it picks a package, brings the chip into program mode, and then
 * checks, reads or programs its program words, configuration words and data bytes. TakePicChip has
 * to succeed first, because it sets the row, package and sizes in PicState that the later steps
 * rely on. The memory loops send no addresses; they read or program and then increment, so each
 * relies on program mode being entered and on the chip's counter standing at the start of its
 * area. Whole-memory passes share EachBlock, which splits a walk into replies. The HEX layout and
 * the expected ID are globals shared with code outside PicState.
 */
#include "modules/pic/pic_frame.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "catalogue/device_list.h"
#include "ground/hex_data_layout.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/pictures.h"

namespace {

constexpr size_t kReplyBytes = 64;
constexpr uint32_t kDataPerReply = 32;  // a data read frame fills two reply bytes

// Switches the supplies off itself on failure, so a caller need only return false.
bool PowerGood() {
  if (CheckPower()) return true;
  PowerDown();
  return false;
}

// Low byte first: bytes 0x34, 0x12 give 0x1234.
uint16_t WordAt(const uint8_t* bytes, uint32_t k) {
  return static_cast<uint16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
}

}  // namespace

// --- Packages and selection --------------------------------------------------

const PicPackage* FindPicPackage(std::span<const PicPackage> packages, int32_t code) {
  const int32_t model = Model();
  for (const PicPackage& p : packages) {
    if (p.code != code) continue;
    // The range includes fromModel and excludes belowModel, so entries can meet without
    // overlapping: of the two 14-pin placements, model 3099 gets the turned one and 3100 the
    // other. Where entries do overlap, the first in the table wins.
    if (p.fromModel != 0 && model < p.fromModel) continue;
    if (p.belowModel != 0 && model >= p.belowModel) continue;
    return &p;
  }
  return nullptr;
}

void ShowPicPackage(const PicPackage& package) {
  const PicPicture& picture = package.picture;
  if (picture.byCode != 0) {
    ShowChipByCode(picture.byCode);
  } else if (picture.file != nullptr) {
    ShowPackagePicture(picture.file);
  } else {
    ShowChipInSocket(picture.row, picture.pins, 0, picture.turned ? 1 : 0);
  }
}

bool TakePicChip(PicState& s, PicRow& row, std::span<const PicPackage> packages, PicSizeRule rule) {
  const int32_t code = s.Key("pkg=");
  const PicPackage* package = FindPicPackage(packages, code);
  // Checked before the row is written, so an unknown package leaves the row's earlier values in
  // place.
  if (package == nullptr) return Refuse(s, KeyRefusal("pkg=", code, "нет такого корпуса", "无此封装"));
  const int32_t fla = s.Key("fla=");
  const int32_t ee = s.Key("ee=");
  // Both rules lead to the same address for the same chip: 2048 words are given as fla=2047 (2 x
  // 2047 + 1 = 4095) or as fla=2048 (2 x 2048 - 1 = 4095).
  row.lastCodeAddress = rule == PicSizeRule::kWordsLessOne ? 2 * fla + 1 : 2 * fla - 1;
  // A one-byte EEPROM and no EEPROM both give 0 here; dataBytes below is what tells them apart.
  row.dataLastIndex = ee > 0 ? ee - 1 : 0;
  row.writeDelay = s.Key("dly=");
  row.vppPin = package->vppPin;
  row.vccPin = package->vccPin;
  row.gndPin = package->gndPin;
  row.contactMask = package->contactMask;
  // Only the address is kept, so the caller's row must outlive the selection.
  s.row = &row;
  s.package = package;
  // Back from the last byte address to a count: (4095 + 1) / 2 = 2048 words.
  s.words = static_cast<uint32_t>(row.lastCodeAddress + 1) / 2;
  s.dataBytes = static_cast<uint32_t>(ee);
  s.pins = ChipPins{row.contactMask, row.gndPin, row.vccPin};
  return true;
}

void ShowAndLoadPicPackage(const PicState& s) {
  ShowPicPackage(*s.package);
  LoadFpgaBitstream(s.package->configuration);
}

// Clears HexConfig, so DescribeImageConfig or DescribeConfigWord has to be called after this, not
// before.
ChipDescription PicChip(const PicState& s, int32_t dataStart, uint32_t configSpace) {
  ChipDescription chip;
  chip.lastCodeAddress = s.row->lastCodeAddress;
  chip.dataStart = dataStart;
  chip.dataSize = static_cast<int32_t>(s.dataBytes);
  chip.gndPin = s.row->gndPin;
  chip.contactMask = s.row->contactMask;
  // The chip's toolchain layout goes to the shell with its description.
  HexDataAddress = 0;
  HexDataStep = kHexDataSpread;
  HexConfig = HexConfigLayout{};  // the module says where its configuration travels
  // Without a data area or data bytes the address stays 0, so a previous chip's value does not
  // carry over.
  if (dataStart != 0 && s.dataBytes != 0) {
    const uint32_t word = configSpace >= kPicEnhancedConfigSpace ? kPicEnhancedHexDataWord : kPicHexDataWord;
    // Word address to byte address: 0x2100 becomes 0x4200, 0xF000 becomes 0x1E000.
    HexDataAddress = static_cast<int32_t>(2 * word);
  }
  return chip;
}

// --- ICSP primitives ---------------------------------------------------------

void IcspCommand(uint8_t command) { PutCmd2(kIcspCommandOnly, command); }

void IcspCommandRead(uint8_t command) { PutCmd2(kIcspCommandRead, command); }

void IcspLoadWord(uint8_t command, uint16_t word) {
  // 0x3FFF becomes 0x7FFE and travels as 0xFE, 0x7F. Bit 15 of a word would be shifted out and
  // lost.
  const uint32_t frame = uint32_t{word} << 1;
  PutCmd4(kIcspCommandLoad, command, static_cast<uint8_t>(frame & 0xFF), static_cast<uint8_t>((frame >> 8) & 0xFF));
}

void ReadWordCmd() {
  IcspCommandRead(kIcspReadProgram);
  IcspCommand(kIcspIncrement);
}

void SetPicModeRegister() { WriteRegister(kPicModeRegister, kPicIcspMode); }

// --- Program-mode cycles -----------------------------------------------------

bool EnterProgramMode(const PicState& s, const PicEntry& entry) {
  // Needs a selected row. The level is set before any supply pin, and the order of the pins
  // afterwards follows entry.order.
  const PicRow& row = *s.row;
  if (entry.levelMv != 0) SetVccLevel(entry.levelMv);
  if (entry.leavesTestMode) LeavePinTestMode();
  // Cleared before the supply check, so that a flag raised there belongs to this entry.
  ErrorFlag = 0;
  if (entry.order == PicSupplyOrder::kVppFirst) {
    FlushCommands();
    PutCmd1(kIcspReset);  // before any supply pin: clock and data low at entry
    if (entry.routesGround) SetGndPin(row.gndPin);
    SetVppPin(row.vppPin);
    if (entry.modeRegister) SetPicModeRegister();
    SetVccPin(row.vccPin);
    FlushCommands();
    return PowerGood();
  }
  if (entry.routesGround) SetGndPin(row.gndPin);
  SetVccPin(row.vccPin);
  PutCmd1(kPicLongWait);
  PutCmd1(kIcspReset);
  // The supply and its wait must have reached the programmer before PowerGood measures it.
  FlushCommands();
  if (!PowerGood()) return false;  // no high voltage on a chip without its supply
  SetVppPin(row.vppPin);
  if (entry.modeRegister) SetPicModeRegister();
  return true;
}

// A nonzero entry.levelMv overrides levelMv, because EnterProgramMode sets its own level
// afterwards.
bool StartPicCycle(const PicState& s, const PicEntry& entry, int32_t levelMv) {
  SetVccLevel(levelMv);
  return EnterProgramMode(s, entry);
}

// Only queues its commands; the caller flushes. The closing increment makes successive calls
// program successive addresses.
void ProgramCycle(uint8_t load, uint16_t value, const PicCycle& cycle) {
  IcspLoadWord(load, value);
  IcspCommand(cycle.begin);
  // With no long waits, shortWaits = 0 is raised to 1 unless waitsAtLeastOnce is cleared. With
  // longWaits = 2 and shortWaits = 0, just the two long waits are sent.
  const int32_t shortWaits = cycle.longWaits > 0 || !cycle.waitsAtLeastOnce ? cycle.shortWaits : std::max(cycle.shortWaits, int32_t{1});
  for (int32_t i = 0; i < shortWaits; ++i) PutCmd1(cycle.wait);
  for (int32_t i = 0; i < cycle.longWaits; ++i) PutCmd1(kPicLongWait);
  if (cycle.end != 0) IcspCommand(cycle.end);
  if (cycle.settle != 0) PutCmd1(cycle.settle);
  IcspCommand(cycle.increment);
}

PicCycle RowCycle(const PicState& s) { return PicCycle{.shortWaits = s.row->writeDelay}; }

// --- Block loops -------------------------------------------------------------

PicWalk ChipWalk(const PicState& s) { return PicWalk{.words = s.words}; }

void ReadWords(uint32_t count, uint8_t* dest) { ReadWords(PicWalk{}, count, dest); }

// The count must not exceed 32: each word brings two bytes and the reply holds 64.
void ReadWords(const PicWalk& walk, uint32_t count, uint8_t* dest) {
  for (uint32_t k = 0; k < count; ++k) {
    IcspCommandRead(walk.read);
    IcspCommand(walk.increment);
  }
  uint8_t reply[kReplyBytes];
  // A full 64-byte reply is fetched even for a short block; only the first 2 x count bytes are
  // copied on.
  ReadReply64(reply);
  std::copy(reply, reply + 2 * count, dest);
}

namespace {

// Calls check(word, block) for each block of the walk as it arrives; stops at
// the first false.
template <class Check>
bool EachBlock(const PicWalk& walk, Check check) {
  uint8_t block[kReplyBytes];
  // wordsPerReply must be from 1 to 32: zero would never advance, and more would overrun the
  // reply.
  for (uint32_t first = 0; first < walk.words; first += walk.wordsPerReply) {
    // The last block may be short: 100 words are read as 32, 32, 32 and 4.
    const uint32_t count = std::min(walk.wordsPerReply, walk.words - first);
    ShowProgress(static_cast<int32_t>(2 * first));
    ReadWords(walk, count, block);
    if (!check(first, count, block)) return false;
  }
  return true;
}

}  // namespace

bool BlankCheckWords(const PicWalk& walk) {
  return EachBlock(walk, [&](uint32_t first, uint32_t count, const uint8_t* block) {
    for (uint32_t k = 0; k < count; ++k) {
      // High bits outside the mask are ignored: with mask 0x3F, a high byte of 0x3F or 0xFF both
      // count as blank.
      if (block[2 * k] == 0xFF && (block[2 * k + 1] & walk.highMask) == walk.highMask) continue;
      FailAt(2 * (first + k), block[2 * k]);
      return false;
    }
    return true;
  });
}

bool VerifyWords(const PicState& s, const PicWalk& walk) {
  return EachBlock(walk, [&](uint32_t first, uint32_t count, const uint8_t* block) {
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t a = 2 * (first + k);
      // The XOR leaves the differing bits, and the mask drops those the word does not have.
      if (block[2 * k] == s.buffer[a] && ((block[2 * k + 1] ^ s.buffer[a + 1]) & walk.highMask) == 0) continue;
      // EachBlock has shown only the start of the block, so the display is moved to the exact word
      // that failed.
      ShowProgress(static_cast<int32_t>(a));
      FailAt(a, block[2 * k]);
      return false;
    }
    return true;
  });
}

// The buffer must have room for 2 x walk.words bytes.
void ReadWordsInto(const PicState& s, const PicWalk& walk) {
  EachBlock(walk, [&](uint32_t first, uint32_t count, const uint8_t* block) {
    uint8_t* dest = s.buffer + 2 * first;
    std::copy(block, block + 2 * count, dest);
    for (uint32_t k = 0; k < count; ++k) dest[2 * k + 1] &= walk.highMask;
    return true;
  });
}

void WriteWords(const PicState& s, const PicWalk& walk, const PicCycle& cycle) {
  // Changes the buffer itself, over the whole walk, before the first word is sent.
  for (uint32_t w = 0; w < walk.words; ++w) s.buffer[2 * w + 1] &= walk.highMask;
  for (uint32_t w = 0; w < walk.words; ++w) {
    ProgramWord(WordAt(s.buffer, w), cycle);
    // flushEvery must not be 0. With 8, the first flush carries word 0 alone and the next ones
    // words 1..8, 9..16 and so on.
    if (w % walk.flushEvery == 0) {
      ShowProgress(static_cast<int32_t>(2 * w));
      FlushCommands();
    }
  }
  // Sends the words queued since the last flush in the loop: of 2048 words, 2041 to 2047.
  FlushCommands();
}

// --- Configuration space -----------------------------------------------------

void ReadConfigSpace(uint16_t* words, size_t count) {
  // This moves the counter away from program memory, so a block loop that expects word 0 needs a
  // new program-mode entry afterwards.
  IcspLoadWord(kIcspLoadConfiguration, 0xFF);
  uint8_t bytes[kReplyBytes];
  ReadWords(static_cast<uint32_t>(count), bytes);
  for (size_t k = 0; k < count; ++k) words[k] = WordAt(bytes, static_cast<uint32_t>(k));
}

uint32_t UserIdOf(const uint16_t* idWords) {
  uint32_t id = 0;
  // The mask drops the extra digit that IdWordsOf puts above each one: 0x01, 0x12, 0x23, 0x34 give
  // 0x1234.
  for (size_t k = 0; k < kPicIdWords; ++k) id = id << 4 | (idWords[k] & 0xF);
  return id;
}

// One rule for the chip and the HEX file.
std::array<uint16_t, kPicIdWords> IdWordsOf(uint32_t id) { return UserIdWords(id); }

namespace {

// Baseline lines give cfa as seven words before their configuration word; only
// the configuration space's start has the ID words there.
bool IdsAtConfigAddress(int32_t cfa) { return cfa >= static_cast<int32_t>(kPicConfigSpace); }

}  // namespace

void ConfigFromImage(const PicState& s, int32_t cfa, size_t count) {
  // For cfa = 0x2000 this is byte 0x4000 + 14 = 0x400E, the low byte of word 0x2007.
  const size_t first = 2 * static_cast<size_t>(cfa) + 2 * kPicConfigWord;
  for (size_t k = 0; k < count; ++k) s.arg[k] = s.buffer[first + 2 * k] + 256 * s.buffer[first + 2 * k + 1];
  // For lower addresses Options [64] keeps the value it had.
  if (!IdsAtConfigAddress(cfa)) return;
  uint16_t ids[kPicIdWords];
  for (uint32_t k = 0; k < kPicIdWords; ++k) ids[k] = WordAt(s.buffer + 2 * static_cast<size_t>(cfa), k);
  s.arg[64] = static_cast<int32_t>(UserIdOf(ids));
}

void DescribeImageConfig(const PicState& s, int32_t words, uint32_t factoryBits) {
  const int32_t cfa = s.Key("cfa=");
  // Starts from an empty layout, so that idAt from an earlier chip cannot remain when this one has
  // no ID words there.
  HexConfig = HexConfigLayout{};
  // The same byte that ConfigFromImage starts from, so the two must change together.
  HexConfig.configAt = 2 * (int64_t{cfa} + int64_t{kPicConfigWord});
  HexConfig.configWords = words;
  HexConfig.factoryBits = factoryBits;
  if (IdsAtConfigAddress(cfa)) HexConfig.idAt = 2 * int64_t{cfa};
}

void DescribeConfigWord(int64_t word) {
  HexConfig = HexConfigLayout{};
  HexConfig.configAt = 2 * word;
  HexConfig.configWords = 1;
}

bool PicIdMatches(uint16_t deviceId) {
  if (ExpectedId[0] == 0 && ExpectedId[1] == 0) return true;
  // ExpectedId is compared as it stands, so its bytes must already be free of revision bits. Word
  // 0x0DA5 matches 0x0D, 0xA0.
  return ExpectedId[0] == ((deviceId >> 8) & 0x3F) && ExpectedId[1] == (deviceId & 0xE0);
}

bool PicDeviceIdAccepted(uint16_t deviceId) {
  if (PicIdMatches(deviceId)) return true;
  // Masked as in PicIdMatches, so the operator sees the two IDs in the same form.
  const uint8_t read[2] = {static_cast<uint8_t>((deviceId >> 8) & 0x3F), static_cast<uint8_t>(deviceId & 0xE0)};
  return WrongChipGoesOn(ExpectedId, read, 2);
}

// --- What a configuration write asked of the chip -----------------------------

bool PicWordsTook(std::span<const PicWordCheck> checks) {
  // Stops at the first mismatch, so one failure is reported at most; an empty list passes.
  for (const PicWordCheck& c : checks) {
    if (((c.written ^ c.read) & c.mask) == 0) continue;
    LogLine(kPicConfigNotTaken);
    FailAt(c.imageByte, static_cast<uint8_t>(c.read));
    return false;
  }
  return true;
}

// `read` must hold the space from its first word through word 7 + count - 1, since the ID words
// are taken from index 0 and the configuration from index 7.
bool PicConfigTook(const PicState& s, uint32_t id, const uint16_t* written, size_t count, const uint16_t* read,
                   uint32_t space) {
  constexpr size_t kMostWords = 4;
  std::array<PicWordCheck, kPicIdWords + kMostWords> checks{};
  const auto idWords = IdWordsOf(id);
  size_t n = 0;
  // The mask 0xF compares just the digit itself, not the higher digit written above it.
  for (size_t k = 0; k < kPicIdWords; ++k) checks[n++] = {idWords[k], read[k], 0xF, 2 * (space + uint32_t(k))};
  // The array has room for four configuration words; a larger count is compared up to the fourth.
  for (size_t k = 0; k < count && k < kMostWords; ++k) {
    const uint32_t word = space + uint32_t(kPicConfigWord + k);
    // Bits the grid does not name are left out of the comparison, so a word without named bits
    // passes.
    checks[n++] = {written[k], read[kPicConfigWord + k], GridBits(s, int32_t(k)), 2 * word};
  }
  return PicWordsTook({checks.data(), n});
}

namespace {

// A grid name of a protection bit: "CP", "CP0", "CP (...)", "/CP", "-GCP", "CPB",
// or the 16F7x grid's "加密位（Sec）" (its CP bit); with `data` "CPD". Not
// "CPUDIV", "CPRT", "CCPMX".
bool ProtectionName(std::string_view name, bool data) {
  while (!name.empty() && (name.front() == '/' || name.front() == '-' || name.front() == ' ')) name.remove_prefix(1);
  if (name.starts_with("加密位")) return !data;
  // Drops the G, so "GCP" goes on as "CP".
  if (name.starts_with("GCP")) name.remove_prefix(1);
  if (!name.starts_with("CP")) return false;
  name.remove_prefix(2);
  const bool isData = name.starts_with("D");
  // Splits the two kinds: "CPD" is taken only with `data` set, "CP" and "CPB" only without it.
  if (isData != data) return false;
  if (isData || name.starts_with("B")) name.remove_prefix(1);
  // A letter after the recognised part means another field: "CPUDIV" leaves 'U' and is rejected,
  // while "CP0" leaves '0' and "CPB" leaves nothing, and both are accepted.
  const char next = name.empty() ? ' ' : name.front();
  return !((next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z'));
}

bool CodeProtectionName(std::string_view name) { return ProtectionName(name, false); }
bool DataProtectionName(std::string_view name) { return ProtectionName(name, true); }

}  // namespace

uint32_t PicProtectionBits(const FrameState& s, int32_t word, bool data) {
  return GridBits(s, word, data ? DataProtectionName : CodeProtectionName);
}

bool PicNotProtected(uint32_t protectionBits, uint32_t value) {
  // All named bits must be 1: with bits 0x3000, a value of 0x1FFF keeps only 0x1000 and fails.
  // Bits of 0 pass any value.
  if ((value & protectionBits) == protectionBits) return true;
  FailWith(kPicProtected);
  return false;
}

bool PicNotProtectedCycle(const PicState& s, const PicEntry& entry, int32_t levelMv, bool data) {
  const uint32_t bits = PicProtectionBits(s, 0, data);
  if (bits == 0) return true;
  if (levelMv != 0) SetVccLevel(levelMv);
  if (!EnterProgramMode(s, entry)) return false;
  // Eight words, because the configuration word is index 7 and reading starts at index 0.
  uint16_t words[kPicConfigWord + 1];
  ReadConfigSpace(words, std::size(words));
  // Ends this cycle whatever the result, so a caller that goes on must enter program mode again.
  PowerDown();
  return PicNotProtected(bits, words[kPicConfigWord]);
}

// --- Factory calibration kept across an erase ---------------------------------

ReplacedLastWord KeepCalibrationInBuffer(const PicState& s, uint16_t word, int32_t bandGap) {
  // For 1024 words this is byte 2046. The chip must have at least one word, or the subtraction
  // wraps.
  const uint32_t at = 2 * (s.words - 1);
  // Taken before the overwrite; the caller has to keep it for CalibrationBackOnChip.
  const ReplacedLastWord replaced{s.buffer[at], s.buffer[at + 1]};
  s.buffer[at] = static_cast<uint8_t>(word & 0xFF);
  s.buffer[at + 1] = static_cast<uint8_t>(word >> 8);
  char text[320];
  if (bandGap < 0) {
    // The value is passed twice because the message carries it once in each of its two languages.
    std::snprintf(text, sizeof text, kPicCalibrationKept, unsigned(word), unsigned(word));
  } else {
    std::snprintf(text, sizeof text, kPicCalibrationKeptBandGap, unsigned(word), unsigned(bandGap), unsigned(word),
                  unsigned(bandGap));
  }
  LogLine(text);
  return replaced;
}

// Uses the current s.words to find the word, so the selection must not have changed since
// KeepCalibrationInBuffer.
void CalibrationBackOnChip(const PicState& s, const ReplacedLastWord& replaced) {
  const uint32_t at = 2 * (s.words - 1);
  s.buffer[at] = replaced.low;
  s.buffer[at + 1] = replaced.high;
}

bool BufferCalibrationTaken(uint16_t word) {
  if (AutoMode != 0) return false;
  char text[160];
  std::snprintf(text, sizeof text, kPicCalibrationFromBuffer, unsigned(word), unsigned(word));
  LogLine(text);
  return true;
}

// --- Data EEPROM -------------------------------------------------------------

bool HasPicData(const PicState& s) {
  if (s.dataBytes != 0) return true;
  FailNotSupported();
  return false;
}

void ReadDataBytes(uint32_t count, uint8_t* dest, uint8_t read, uint8_t increment) {
  uint8_t reply[kReplyBytes];
  for (uint32_t first = 0; first < count; first += kDataPerReply) {
    const uint32_t n = std::min(kDataPerReply, count - first);
    for (uint32_t k = 0; k < n; ++k) {
      IcspCommandRead(read);
      IcspCommand(increment);
    }
    ReadReply64(reply);
    // Each read frame fills two reply bytes and the data byte is the first, so every second byte
    // is skipped.
    for (uint32_t k = 0; k < n; ++k) dest[first + k] = reply[2 * k];
  }
}

void WriteDataBytes(const PicState& s, const uint8_t* src, uint32_t count, const PicCycle& cycle, bool progress,
                    uint8_t load) {
  const uint64_t scale = static_cast<uint64_t>(s.row->lastCodeAddress);
  for (uint32_t i = 0; i < count; ++i) {
    // Spreads the data over the program-memory range: with a last address of 8191, byte 128 of 256
    // shows 4095. The 64-bit scale keeps the product from overflowing.
    if (progress) ShowProgress(static_cast<int32_t>(i * scale / count));
    ProgramCycle(load, src[i], cycle);
    // Flushed per byte, so progress stays in step with what has been sent.
    FlushCommands();
  }
}

bool CheckDataBytes(const uint8_t* expected, uint32_t count, int32_t area, uint8_t read, uint8_t increment) {
  uint8_t got[kPicLargestData];
  // Areas larger than the local buffer are read in pieces. The chip's counter runs on between
  // them, so nothing may reset it inside the loop.
  for (uint32_t first = 0; first < count; first += kPicLargestData) {
    const uint32_t n = std::min(static_cast<uint32_t>(kPicLargestData), count - first);
    ReadDataBytes(n, got, read, increment);
    for (uint32_t i = 0; i < n; ++i) {
      if (got[i] == expected[first + i]) continue;
      FailAt(static_cast<uint32_t>(area) + first + i, got[i]);
      return false;
    }
  }
  return true;
}
