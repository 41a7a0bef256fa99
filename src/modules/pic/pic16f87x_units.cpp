/*
 * Runs 14-bit flash PICs over ICSP, with the command bytes and timings taken from a Pic16fUnit.
 * Pic16fTake must succeed first: it fills the row, package, pins and sizes in PicState that the
 * later steps read, and Pic16fInit then sets the supply and programming levels. The operations
 * work in cycles opened by StartPicCycle and closed by PowerDown. Identification and protection
 * are checked in a cycle of their own, and writes are read back in a fresh one, because ICSP can
 * only step the address forward.
 */
#include "modules/pic/pic16f87x_units.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "shell/pictures.h"

const char* const kPic16fCableLegend[] = {"5----RB3(PGM)",   "1----RB6(CLK)",     "9----RB7(DATA)", "7----VDD(3.3~5V)",
                                          "8----MCLR(12.5V)", "2----VSS(GND)", "end"};

namespace {

constexpr int32_t kDefaultMv = 5000;
constexpr int32_t kLowestVccMv = 2500;  // vcc= below this means "not given"
constexpr uint16_t kErasedWord = 0x3FFF;
constexpr size_t kSteppedWords = 3;  // 0x2004 to 0x2006
// Word indexes count from the first word after Load Configuration (0x2000), so an array that must
// hold index kPicConfigWord needs one entry more.
constexpr uint32_t kConfigWords = kPicConfigWord + 1;
constexpr uint32_t kErasedProbe = 32;  // words and data bytes an erase reads back

}  // namespace

ChipDescription Pic16fChip(const PicState& s, int32_t dataStart, const Pic16fUnit& u) {
  const ChipDescription chip = PicChip(s, dataStart);
  // The second word counts only when the unit has one and cf2= is nonzero, the same test the
  // configuration read and write use.
  DescribeImageConfig(s, u.secondConfig && s.Key("cf2=") != 0 ? 2 : 1);
  return chip;
}

// Edits the row in place and keeps its address in the state, so the row must outlive the
// selection. A null row or an unknown pkg= returns before the row changes. Keys are looked up by
// name first because a unit need not have them; without fla= or dly= the row's own value stays.
bool Pic16fTake(PicState& s, PicRow* row, const Pic16fUnit& u) {
  if (row == nullptr) return false;
  const bool hasSize = std::any_of(s.keyTable.begin(), s.keyTable.end(),
                                   [](const DeviceKey& k) { return std::string_view(k.name) == "fla="; });
  const bool hasData = std::any_of(s.keyTable.begin(), s.keyTable.end(),
                                   [](const DeviceKey& k) { return std::string_view(k.name) == "ee="; });
  const bool hasCable = std::any_of(s.keyTable.begin(), s.keyTable.end(),
                                    [](const DeviceKey& k) { return std::string_view(k.name) == "isp="; });
  const PicPackage* package = nullptr;
  if (hasCable && s.Key("isp=") != 0) {
    package = &kPic16fCable;
  } else if (!u.packages.empty()) {
    const int32_t code = s.Key("pkg=");
    package = FindPicPackage(u.packages, code);
    if (package == nullptr) return Refuse(s, KeyRefusal("pkg=", code, "нет такого корпуса", "无此封装"));
  }
  // fla= counts words while the row holds a byte address: 8192 words give 2 * 8192 - 1 = 16383,
  // and the division below turns that back into 8192.
  if (hasSize) row->lastCodeAddress = 2 * s.Key("fla=") - 1;
  const int32_t ee = hasData ? s.Key("ee=") : 0;
  // A last index cannot tell no data from one byte, as both give 0; s.dataBytes keeps the real
  // count.
  row->dataLastIndex = ee > 0 ? ee - 1 : 0;
  if (std::any_of(s.keyTable.begin(), s.keyTable.end(),
                  [](const DeviceKey& k) { return std::string_view(k.name) == "dly="; }))
    row->writeDelay = s.Key("dly=");
  // Without isp= or a package table the row keeps the pins it was declared with.
  if (package != nullptr) {
    row->vppPin = package->vppPin;
    row->vccPin = package->vccPin;
    row->gndPin = package->gndPin;
    row->contactMask = package->contactMask;
  }
  s.row = row;
  s.package = package;
  s.words = static_cast<uint32_t>(row->lastCodeAddress + 1) / 2;
  s.dataBytes = static_cast<uint32_t>(ee);
  s.pins = ChipPins{row->contactMask, row->gndPin, row->vccPin};
  return true;
}

void Pic16fInit(PicState& s, const Pic16fUnit& u) {
  // Compared by address: Pic16fTake stores a pointer to this one inline object when isp= is set.
  if (s.package == &kPic16fCable) {
    ShowIspPicture(kPic16fCableLegend);
  } else if (s.package != nullptr) {
    ShowPicPackage(*s.package);
  }
  if (s.package != nullptr) LoadFpgaBitstream(s.package->configuration);
  SetVppPin(0);
  int32_t mv = kDefaultMv;
  // 3300 is used as given; 0 or 2400 is below the limit and leaves 5000 mV. Exactly 2500 counts as
  // given.
  if (u.readsVccKey && s.Key("vcc=") >= kLowestVccMv) mv = s.Key("vcc=");
  s.writeSupply = s.readSupply = mv;
  SetVccLevel(mv);
  SetVppLevel(u.vppMv);
}

PicWalk Pic16fWalk(const PicState& s, const Pic16fUnit& u) {
  return PicWalk{.words = s.words, .wordsPerReply = u.wordsPerReply, .read = u.read, .increment = u.increment};
}

PicCycle Pic16fCycle(const PicState& s, const Pic16fUnit& u) {
  PicCycle cycle = u.program;
  // At least one short wait remains: a write delay of 0 with no extra gives 1, a delay of 3 with
  // an extra of 2 gives 5.
  if (u.delayWaits) cycle.shortWaits = std::max(s.row->writeDelay + u.delayExtra, int32_t{1});
  return cycle;
}

// Needs an open program-mode cycle and leaves it open for the caller to power down. The local
// buffer holds 64 bytes, so count must not exceed 32.
void Pic16fReadConfigWords(const Pic16fUnit& u, uint16_t* words, uint32_t count) {
  IcspLoadWord(u.loadConfig, 0xFF);
  uint8_t bytes[64];
  PicWalk walk{.read = u.read, .increment = u.increment};
  ReadWords(walk, count, bytes);
  // Low byte first: 0x72 then 0x3F becomes 0x3F72.
  for (uint32_t k = 0; k < count; ++k) words[k] = static_cast<uint16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
}

bool Pic16fCheckChip(const PicState& s, const Pic16fUnit& u, uint32_t protectionBits, bool id) {
  const bool checksId = id && u.checksId && LineCarriesId();
  // With neither an ID to compare nor a protection bit to test, the chip is not powered at all.
  if (!checksId && protectionBits == 0) return true;
  if (!StartPicCycle(s, u.entry, s.readSupply)) return false;
  uint16_t words[kConfigWords];
  Pic16fReadConfigWords(u, words, kConfigWords);
  // The chip is powered down before the compare, since the operator may be asked about a foreign
  // ID.
  PowerDown();
  if (checksId) {
    const uint16_t deviceId = words[kPicDeviceIdWord];
    // Byte 0 keeps bits 7..4 and byte 1 bits 13..8: a word of 0x0E65 is stored as 0x60 and 0x0E.
    LastReadId[0] = static_cast<uint8_t>(deviceId & 0xF0);
    LastReadId[1] = static_cast<uint8_t>((deviceId >> 8) & 0x3F);
    // The revision is bits 4..0 of the word: the compare leaves them out.
    if (!PicDeviceIdAccepted(deviceId)) return false;
  }
  return PicNotProtected(protectionBits, words[kPicConfigWord]);
}

// Zero protection bits leave the ID compare alone, so a protected chip can still be written.
bool Pic16fCheckId(const PicState& s, const Pic16fUnit& u) { return Pic16fCheckChip(s, u, 0); }

namespace {

// The identification check, and the protection that would hide what a read gives.
bool CheckForReading(const PicState& s, const Pic16fUnit& u, bool data = false) {
  return Pic16fCheckChip(s, u, PicProtectionBits(s, 0, data));
}

}  // namespace

bool Pic16fErased(const PicState& s, const Pic16fUnit& u, bool code, bool data) {
  if (!StartPicCycle(s, u.entry, s.readSupply)) return false;
  if (code) {
    PicWalk probe = Pic16fWalk(s, u);
    // A probe, not a full blank check: 8192 words are cut to 32, and a smaller chip is read whole.
    probe.words = std::min(probe.words, kErasedProbe);
    if (!BlankCheckWords(probe)) return false;
  }
  if (data && s.dataBytes != 0) {
    // The word probe has moved the chip's address on; entering program mode again starts the data
    // read from its first byte.
    PowerDown();
    if (!StartPicCycle(s, u.entry, s.readSupply)) return false;
    std::array<uint8_t, kErasedProbe> erased;
    erased.fill(0xFF);
    if (!CheckDataBytes(erased.data(), std::min(s.dataBytes, kErasedProbe), kPicDataArea, u.readData, u.increment))
      return false;
  }
  PowerDown();
  return true;
}

// Runs at 5000 mV whatever vcc= chose. Load Configuration must come before the erase command, and
// the waits are flushed before PowerDown so that the supply stays up while the chip erases itself.
void Pic16f7xErase(const PicState& s, const Pic16fUnit& u, uint16_t loaded, uint8_t bulkErase) {
  if (!StartPicCycle(s, u.entry, kDefaultMv)) return;
  IcspLoadWord(u.loadConfig, loaded);
  IcspCommand(bulkErase);
  for (int k = 0; k < 3; ++k) PutCmd1(kPic16f7xLongerWait);
  FlushCommands();
  PowerDown();
  Pic16fErased(s, u, true, false);
}

void Pic16fBlankCheck(PicState& s, const Pic16fUnit& u) {
  if (!CheckForReading(s, u) || !StartPicCycle(s, u.entry, s.readSupply)) return;
  // Walks all of s.words, unlike the short probe after an erase.
  if (!BlankCheckWords(Pic16fWalk(s, u))) return;
  ShowProgress(-1);
  PowerDown();
}

namespace {

// Verify; a write's read-back leaves the identification out: it is the chip
// that was checked.
void VerifyProgram(const PicState& s, const Pic16fUnit& u, bool id) {
  // The protection test stays in force even when id is false.
  if (!Pic16fCheckChip(s, u, PicProtectionBits(s, 0), id) || !StartPicCycle(s, u.entry, s.readSupply)) return;
  if (!VerifyWords(s, Pic16fWalk(s, u))) return;
  ShowProgress(-1);
  PowerDown();
}

}  // namespace

// The chip gives no status for a word: what was written is read back, and the
// first word that did not take fails at its address.
void Pic16fWrite(PicState& s, const Pic16fUnit& u) {
  if (!Pic16fCheckId(s, u) || !StartPicCycle(s, u.entry, s.writeSupply)) return;
  WriteWords(s, Pic16fWalk(s, u), Pic16fCycle(s, u));
  // Ending the write cycle lets the read-back start again at word 0.
  PowerDown();
  VerifyProgram(s, u, false);
}

void Pic16fVerify(PicState& s, const Pic16fUnit& u) { VerifyProgram(s, u, true); }

// 16 or 32 words per reply, each block's data bytes only: nothing past the
// program image (the configuration image from 0x4000) is touched.
void Pic16fRead(PicState& s, const Pic16fUnit& u) {
  // A failed check returns before ReadWordsInto, so the buffer keeps what it held.
  if (!CheckForReading(s, u) || !StartPicCycle(s, u.entry, s.readSupply)) return;
  ReadWordsInto(s, Pic16fWalk(s, u));
  ShowProgress(-1);
  PowerDown();
  LogLine("OK");
}

// Makes no identification or protection check first, so the configuration of a protected or
// unexpected chip can still be shown.
void Pic16fReadConfig(PicState& s, const Pic16fUnit& u) {
  if (!StartPicCycle(s, u.entry, s.readSupply)) return;
  const bool second = u.secondConfig && s.Key("cf2=") != 0;
  uint16_t words[kConfigWords + 1];
  Pic16fReadConfigWords(u, words, u.secondConfig ? kConfigWords + 1 : kConfigWords);
  PowerDown();
  const uint16_t config = words[kPicConfigWord];
  s.idScratch = UserIdOf(words);
  s.configScratch = config;
  if (u.configToOptions) {
    s.arg[64] = static_cast<int32_t>(s.idScratch);
    s.arg[0] = config;
    // Without a second configuration word the low four bits are dropped: 0x0E65 is shown as
    // 0x0E60.
    s.arg[65] = u.secondConfig ? words[kPicDeviceIdWord] : (words[kPicDeviceIdWord] & 0x3FF0);
    if (second) s.arg[1] = words[kPicConfigWord + 1];
  }
  char text[40];
  if (second) {
    std::snprintf(text, sizeof text, "Config1=%04x, Config2=%04x", unsigned(config),
                  unsigned(words[kPicConfigWord + 1]));
  } else {
    std::snprintf(text, sizeof text, "Config = %04x", unsigned(config));
  }
  LogLine(text);
}

void Pic16fWriteConfig(PicState& s, const Pic16fUnit& u) {
  const bool second = u.secondConfig && s.Key("cf2=") != 0;
  // Masked once here, so that the log, the programming and the read-back compare all use the same
  // values.
  const uint16_t written[2] = {static_cast<uint16_t>(s.arg[0] & kPicMidrangeWord),
                               static_cast<uint16_t>(s.arg[1] & kPicMidrangeWord)};
  const uint16_t config = written[0];
  const uint16_t config2 = written[1];
  char text[40];
  if (second) {
    std::snprintf(text, sizeof text, "Config1=%04x, Config2=%04x", unsigned(config), unsigned(config2));
  } else {
    std::snprintf(text, sizeof text, u.configToOptions ? "Config = %04x " : "Config = %04x", unsigned(config));
  }
  LogLine(text);
  // An absent chip reads an unprogrammed configuration back as written: the
  // ID tells it apart.
  if (!Pic16fCheckId(s, u) || !StartPicCycle(s, u.entry, s.writeSupply)) return;
  const PicCycle cycle = Pic16fCycle(s, u);
  const uint32_t id = static_cast<uint32_t>(s.arg[64]);
  IcspLoadWord(u.loadConfig, kErasedWord);
  // Words are programmed in address order because the address only moves forward: IDs from 0x2000,
  // three reserved words at 0x2004 to 0x2006, then the configuration word at 0x2007. Leaving out a
  // step would put the configuration in the wrong word.
  for (uint16_t word : IdWordsOf(id)) ProgramWord(word, cycle);
  if (u.stepsOverReserved) {
    for (size_t k = 0; k < kSteppedWords; ++k) IcspCommand(u.increment);
    ProgramWord(config, u.config);
  } else {
    for (size_t k = 0; k < kSteppedWords; ++k) ProgramWord(kErasedWord, cycle);
    ProgramWord(config, cycle);
    if (second) ProgramWord(config2, cycle);
  }
  FlushCommands();
  PowerDown();
  // Read back: the IDs and the words written.
  const size_t count = second ? 2 : 1;
  if (!StartPicCycle(s, u.entry, s.readSupply)) return;
  uint16_t read[kConfigWords + 1];
  // With one word written this reads kConfigWords words; with two it reads one more, which the
  // array has room for.
  Pic16fReadConfigWords(u, read, static_cast<uint32_t>(kConfigWords + count - 1));
  PowerDown();
  PicConfigTook(s, id, written, count, read);
}

void Pic16fReadData(PicState& s, const Pic16fUnit& u) {
  // The checks stop at the first failure, so a chip without data EEPROM is never powered. The true
  // flag asks for the data protection bits as well.
  if (!HasPicData(s) || !CheckForReading(s, u, true) || !StartPicCycle(s, u.entry, s.readSupply)) return;
  ReadDataBytes(s.dataBytes, s.buffer + kPicDataArea, u.readData, u.increment);
  PowerDown();
  LogLine("OK,Начало данных с адреса 4200h");
}

// The chip's ID first, as before a write of the code: the data EEPROM of
// another chip is not written unless the operator says so. Then every byte,
// then every byte read back in a cycle of its own.
void Pic16fWriteData(PicState& s, const Pic16fUnit& u) {
  if (!HasPicData(s) || !Pic16fCheckId(s, u) || !StartPicCycle(s, u.entry, s.writeSupply)) return;
  const uint8_t* data = s.buffer + kPicDataArea;
  WriteDataBytes(s, data, s.dataBytes, u.data, u.dataProgress, u.loadData);
  PowerDown();
  // A new entry brings the address back to the first data byte for the compare.
  if (!StartPicCycle(s, u.entry, s.readSupply) ||
      !CheckDataBytes(data, s.dataBytes, kPicDataArea, u.readData, u.increment))
    return;
  PowerDown();
  ShowProgress(-1);
}
