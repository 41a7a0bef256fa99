#include "modules/pic/pic_eprom.h"

#include <cstdio>

#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"

namespace {

// The EPROM parts' End Programming: the pulse lasts from Begin Programming to it.
constexpr uint8_t kEndProgramming = 0x0E;
// A wait the units queue after setting VPP's level at selection.
constexpr uint8_t kSettleAfterVppLevel = 0x1C;
// Programmed words per bulk write.
constexpr uint32_t kWordsPerFlush = 128;
// The words of configuration memory the read takes: IDs at 0x2000..0x2003,
// the configuration word at 0x2007.
constexpr size_t kConfigReadWords = kPicConfigWord + 1;
constexpr size_t kReservedWords = kPicConfigWord - kPicIdWords;  // 0x2004..0x2006, programmed as blank
constexpr uint16_t kBlankWord = 0x3FFF;
constexpr int32_t kOscillators = 4;  // LP, XT, HS, RC: bits 1..0

PicWalk UserWalk(const PicState& s, const PicEpromUnit& u) {
  return PicWalk{.words = PicEpromUserWords(s, u), .flushEvery = kWordsPerFlush};
}

}  // namespace

bool PicEpromCycle(const PicState& s, const PicEpromUnit& u, PicCycle& cycle) {
  int32_t pulses = u.fixedPulses;
  if (u.speedBox != 0) {
    int32_t item = 0;
    if (!ItemChosen(s, u.speedBox, u.speedItems, item)) return false;
    pulses = item + 1;
  }
  cycle = PicCycle{.end = kEndProgramming, .shortWaits = pulses, .wait = kPicPulseWait};
  return true;
}

uint32_t PicEpromUserWords(const PicState& s, const PicEpromUnit& u) {
  const bool calibrated = u.calibratedPackage != 0 && s.package != nullptr && s.package->code == u.calibratedPackage;
  return calibrated && s.words > 0 ? s.words - 1 : s.words;
}

void SetUpPicEprom(const PicState& s) {
  ShowAndLoadPicPackage(s);
  SetVppLevel(kPicEpromVppMv);
  PutCmd1(kSettleAfterVppLevel);
  SetVccLevel(kPicEpromSupplyMv);
}

void PicEpromBlankCheck(PicState& s, const PicEpromUnit& u) {
  if (!PicNotProtectedCycle(s, u.entry, 0) || !EnterProgramMode(s, u.entry) || !BlankCheckWords(UserWalk(s, u))) return;
  ShowProgress(-1);
  PowerDown();
}

// The pulses are not checked one by one: the whole write is read back as
// verify reads it, and the first word that did not take fails at its address.
void PicEpromWrite(PicState& s, const PicEpromUnit& u) {
  PicCycle cycle;
  if (!PicEpromCycle(s, u, cycle) || !EnterProgramMode(s, u.entry)) return;
  WriteWords(s, UserWalk(s, u), cycle);
  PowerDown();
  PicEpromVerify(s, u);
}

void PicEpromVerify(PicState& s, const PicEpromUnit& u) {
  if (!PicNotProtectedCycle(s, u.entry, 0) || !EnterProgramMode(s, u.entry) || !VerifyWords(s, UserWalk(s, u))) return;
  ShowProgress(-1);
  PowerDown();
}

// Every word, the factory's too: a saved file keeps what the chip holds.
void PicEpromRead(PicState& s, const PicEpromUnit& u) {
  if (!PicNotProtectedCycle(s, u.entry, 0) || !EnterProgramMode(s, u.entry)) return;
  ReadWordsInto(s, ChipWalk(s));
  ShowProgress(-1);
  PowerDown();
}

void PicEpromReadConfig(PicState& s, const PicEpromUnit& u) {
  if (!EnterProgramMode(s, u.entry)) return;
  uint16_t words[kConfigReadWords];
  ReadConfigSpace(words, kConfigReadWords);
  PowerDown();
  const uint16_t config = words[kPicConfigWord];
  const uint32_t id = UserIdOf(words);
  s.configScratch = config;
  s.idScratch = id;
  char text[48];
  if (u.readSetsOptions) {
    s.arg[64] = static_cast<int32_t>(id);
    s.arg[0] = config;
    s.arg[127 + kPicOscillatorBox] = config & 3;
    std::snprintf(text, sizeof text, "Config = %04x", unsigned(config));
  } else {
    std::snprintf(text, sizeof text, "Config:%04x, user ID:%04x", unsigned(config), unsigned(id));
  }
  LogLine(text);
}

// The four ID words, 0x2004..0x2006 left blank, then the configuration word;
// then all of it read back.
void PicEpromWriteConfig(PicState& s, const PicEpromUnit& u) {
  PicCycle cycle;
  if (!PicEpromCycle(s, u, cycle)) return;
  uint32_t config = static_cast<uint32_t>(s.arg[0]);
  if (u.mergesOscillator) {
    int32_t oscillator = 0;
    if (!ItemChosen(s, kPicOscillatorBox, kOscillators, oscillator)) return;
    config = (config & 0xFFFC) | static_cast<uint32_t>(oscillator);
  }
  s.configScratch = config & kBlankWord;
  s.idScratch = static_cast<uint32_t>(s.arg[64]);
  if (!EnterProgramMode(s, u.entry)) return;
  IcspLoadWord(kIcspLoadConfiguration, kBlankWord);
  for (uint16_t word : IdWordsOf(s.idScratch)) ProgramWord(word, cycle);
  for (size_t k = 0; k < kReservedWords; ++k) ProgramWord(kBlankWord, cycle);
  ProgramWord(static_cast<uint16_t>(s.configScratch), cycle);
  FlushCommands();
  PowerDown();
  // Read back: an EPROM bit already at 0 cannot take a 1.
  if (!EnterProgramMode(s, u.entry)) return;
  uint16_t read[kConfigReadWords];
  ReadConfigSpace(read, kConfigReadWords);
  PowerDown();
  const uint16_t written = static_cast<uint16_t>(s.configScratch);
  PicConfigTook(s, s.idScratch, &written, 1, read);
}

void PicEpromConfigFromBuffer(PicState& s) { ConfigFromImage(s, s.Key("cfa="), 3); }

ChipDescription PicEpromChip(const PicState& s) {
  const ChipDescription chip = PicChip(s, 0);
  DescribeImageConfig(s, 1);
  return chip;
}
