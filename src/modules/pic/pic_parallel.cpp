#include "modules/pic/pic_parallel.h"

#include <algorithm>
#include <cstdio>

#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "shell/pictures.h"

namespace {

constexpr uint32_t kReplyBytes = 64;
constexpr uint32_t kWordsPerReply = kReplyBytes / 2;

// Calls check(first word, count, block) for each reply of the walk; stops at the first false.
template <class Check>
bool EachBlock(const ParallelWalk& walk, Check check) {
  uint8_t block[kReplyBytes];
  for (uint32_t first = 0; first < walk.words; first += kWordsPerReply) {
    const uint32_t count = std::min(kWordsPerReply, walk.words - first);
    ShowProgress(static_cast<int32_t>(2 * first));
    for (uint32_t k = 0; k < count; ++k) walk.readStep();
    ReadReply64(block);
    if (!check(first, count, block)) return false;
  }
  return true;
}

void FailOnWord(const ParallelWalk& walk, uint32_t word, const uint8_t* got, bool lowDiffers) {
  const uint32_t address = 2 * word + (walk.byteAddresses && !lowDiffers ? 1 : 0);
  const uint8_t value = walk.byteAddresses && !lowDiffers ? got[1] : got[0];
  ShowProgress(static_cast<int32_t>(address));
  walk.leave();
  FailedCompareAt(static_cast<int32_t>(address), value);
}

// Compares the words of a block with `expected` (two bytes a word) under the mask.
bool BlockMatches(const ParallelWalk& walk, uint32_t first, uint32_t count, const uint8_t* block,
                  const uint8_t* expected) {
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* got = block + 2 * k;
    const uint8_t* want = expected + 2 * k;
    const bool lowDiffers = got[0] != want[0];
    if (!lowDiffers && ((got[1] ^ want[1]) & walk.highMask) == 0) continue;
    FailOnWord(walk, first + k, got, lowDiffers);
    return false;
  }
  return true;
}

}  // namespace

bool ParallelBlankCheck(const ParallelWalk& walk) {
  uint8_t blank[kReplyBytes];
  std::fill(blank, blank + kReplyBytes, 0xFF);
  return EachBlock(walk, [&](uint32_t first, uint32_t count, const uint8_t* block) {
    return BlockMatches(walk, first, count, block, blank);
  });
}

bool ParallelVerify(const PicState& s, const ParallelWalk& walk) {
  return EachBlock(walk, [&](uint32_t first, uint32_t count, const uint8_t* block) {
    return BlockMatches(walk, first, count, block, s.buffer + 2 * first);
  });
}

void ParallelReadInto(const PicState& s, const ParallelWalk& walk) {
  EachBlock(walk, [&](uint32_t first, uint32_t count, const uint8_t* block) {
    uint8_t* dest = s.buffer + 2 * first;
    std::copy(block, block + 2 * count, dest);
    for (uint32_t k = 0; k < count; ++k) dest[2 * k + 1] &= walk.highMask;
    return true;
  });
}

// --- PIC16C5x ------------------------------------------------------------------

namespace {

// The configuration's lines: 1 turns the data bus toward the chip, 2 frames the
// programming pulse, 3 clocks the address counter on its rising edge, 4 is held
// while MCLR rises.
constexpr uint8_t kBusToChip = 1;
constexpr uint8_t kProgramLine = 2;
constexpr uint8_t kCounterLine = 3;
constexpr uint8_t kVppLine = 4;
// The data registers: bits 0..3 of a word, bits 4..11.
constexpr uint8_t kLowNibbleRegister = 0x10;
constexpr uint8_t kHighBitsRegister = 0x11;
constexpr uint8_t kSampleLow = 0x01;
constexpr uint8_t kSampleHigh = 0x02;
// Programmed words per bulk write.
constexpr uint32_t kWordsPerFlush = 128;
constexpr int32_t kFixedPulses = 2;
constexpr int32_t kSpeedItems = 3;
constexpr int32_t kOscillators = 4;  // LP, XT, HS, RC: bits 1..0
constexpr int kOscillatorBox = 1;
constexpr uint16_t kConfigGridBits = 0x000F;  // FOSC0, FOSC1, WDTE, CP
constexpr uint16_t kCodeProtect = 0x0008;     // CP, active low: program memory hidden

void ReadStep() {
  ClearControlLine(kCounterLine);
  PutCmd1(kSampleLow);
  PutCmd1(kSampleHigh);
  SetControlLine(kCounterLine);
}

void CounterStep() {
  ClearControlLine(kCounterLine);
  SetControlLine(kCounterLine);
}

// One word: the data, the pulse waits with line 2 set, a strobe with the bus
// turned round, then the counter on.
void ProgramWord(uint16_t w, int32_t pulses, uint8_t wait) {
  WriteRegister(kLowNibbleRegister, uint8_t(w & 0x0F));
  WriteRegister(kHighBitsRegister, uint8_t((w >> 4) & 0xFF));
  SetControlLine(kProgramLine);
  for (int32_t k = 0; k < pulses; ++k) PutCmd1(wait);
  ClearControlLine(kProgramLine);
  ClearControlLine(kBusToChip);
  SetControlLine(kProgramLine);
  ClearControlLine(kProgramLine);
  SetControlLine(kBusToChip);
  CounterStep();
}

// The configuration word, the IDs and the write's opening word: one long wait.
void ProgramWordLong(uint16_t w) { ProgramWord(w, 1, kPicLongWait); }

void Leave() { PowerDown(); }

// Where an operation turns the data bus: toward the chip for the writes, from
// it for the reads; the configuration read leaves it as entry put it.
enum class Bus : uint8_t { kToChip, kFromChip, kAsEntered };

// VCC and the lines, with the counter clock high and the bus from the chip;
// then the bus as the operation wants it, and VCC checked before MCLR rises. A
// weak supply switches VPP, then VCC, off and gives false.
bool Enter(const PicState& s, Bus bus, bool settle) {
  SetGndPin(s.row->gndPin);
  SetVccPin(s.row->vccPin);
  ClearControlLine(kBusToChip);
  SetControlLine(kCounterLine);
  ClearControlLine(kProgramLine);
  if (settle) PutCmd1(kPicLongWait);
  if (bus == Bus::kToChip) SetControlLine(kBusToChip);
  if (bus == Bus::kFromChip) ClearControlLine(kBusToChip);
  if (CheckPower() == 0) {
    Leave();
    return false;
  }
  SetControlLine(kVppLine);
  SetVppPin(s.row->vppPin);
  ClearControlLine(kVppLine);
  return true;
}

ParallelWalk Walk(const PicState& s) {
  return ParallelWalk{.words = s.words, .highMask = k16c5xHighMask, .readStep = ReadStep, .leave = Leave};
}

// The configuration word at entry, which moves the counter to word 0; a chip
// whose word shows its code protected fails with the protection's message.
bool ConfigWordAtEntry(uint16_t& config) {
  uint8_t reply[kReplyBytes];
  ReadStep();
  ReadReply64(reply);
  config = uint16_t(reply[0] | (reply[1] & k16c5xHighMask) << 8);
  if ((config & kCodeProtect) != 0) return true;
  Leave();
  FailWith(kPicProtected);
  return false;
}

bool Pulses(const PicState& s, const Pic16c5xUnit& u, int32_t& pulses) {
  pulses = kFixedPulses;
  if (u.speedBox == 0) return true;
  int32_t item = 0;
  if (!ItemChosen(s, u.speedBox, kSpeedItems, item)) return false;
  pulses = item + 1;
  return true;
}

// The configuration word at entry, then the four ID nibbles after the last
// program word: one cycle. False (supplies off) on a weak supply.
bool ReadConfigCycle(const PicState& s, uint16_t& config, uint32_t& id) {
  if (!Enter(s, Bus::kAsEntered, false)) return false;
  uint8_t reply[kReplyBytes];
  ReadStep();
  ReadReply64(reply);
  config = uint16_t(reply[0] | (reply[1] & k16c5xHighMask) << 8);
  for (uint32_t k = 0; k < s.words; ++k) CounterStep();
  for (int k = 0; k < 4; ++k) ReadStep();
  ReadReply64(reply);
  id = 0;
  for (int k = 0; k < 4; ++k) id = id << 4 | (reply[2 * k] & 0x0F);
  Leave();
  return true;
}

}  // namespace

void SetUp16c5x(PicState& s, const Pic16c5xUnit& u) {
  LoadFpgaBitstream(u.configuration);
  ShowChipByCode(u.pictureCode);
  if (u.groundAtSelection) SetGndPin(s.row->gndPin);
  SetVccLevel(s.Key("vcc="));
  SetVppLevel(s.Key("vpp="));
}

void Pic16c5xBlankCheck(PicState& s, const Pic16c5xUnit&) {
  uint16_t config = 0;
  if (!Enter(s, Bus::kFromChip, false) || !ConfigWordAtEntry(config)) return;
  if (config != k16c5xBlankWord) {
    Leave();
    FailWith(kConfigNotBlank);
    return;
  }
  if (!ParallelBlankCheck(Walk(s))) return;
  ShowProgress(-1);
  Leave();
}

// The configuration word gets all ones (it stays blank) and the counter moves
// to word 0; then every word, a bulk write per 128.
void Pic16c5xWrite(PicState& s, const Pic16c5xUnit& u) {
  int32_t pulses = 0;
  if (!Pulses(s, u, pulses) || !Enter(s, Bus::kToChip, true)) return;
  if (u.writeSettles) PutCmd1(kPicLongWait);
  ProgramWordLong(0xFFFF);
  for (uint32_t w = 0; w < s.words; ++w) s.buffer[2 * w + 1] &= k16c5xHighMask;
  for (uint32_t w = 0; w < s.words; ++w) {
    if (w % kWordsPerFlush == 0) {
      ShowProgress(static_cast<int32_t>(2 * w));
      FlushCommands();
    }
    ProgramWord(uint16_t(s.buffer[2 * w] | s.buffer[2 * w + 1] << 8), pulses, kPicPulseWait);
  }
  Leave();
  // The pulses are not checked one by one: the write is read back as verify
  // reads it, and the first word that did not take fails at its address.
  Pic16c5xVerify(s, u);
}

// Both sides under the word's 12 bits: a loaded file's 0xFF fill above bit 11
// is no difference.
void Pic16c5xVerify(PicState& s, const Pic16c5xUnit&) {
  uint16_t config = 0;
  if (!Enter(s, Bus::kFromChip, false) || !ConfigWordAtEntry(config)) return;
  if (!ParallelVerify(s, Walk(s))) return;
  ShowProgress(-1);
  Leave();
}

void Pic16c5xRead(PicState& s, const Pic16c5xUnit& u) {
  if (!Enter(s, Bus::kFromChip, false)) return;
  if (u.readSettles) PutCmd1(kPicLongWait);
  uint16_t config = 0;
  if (!ConfigWordAtEntry(config)) return;
  ParallelReadInto(s, Walk(s));
  ShowProgress(-1);
  Leave();
}

void Pic16c5xReadConfig(PicState& s, const Pic16c5xUnit& u) {
  ShowProgress(0);
  uint16_t config = 0;
  uint32_t id = 0;
  if (!ReadConfigCycle(s, config, id)) return;
  s.configScratch = config;
  s.idScratch = id;
  char text[48];
  std::snprintf(text, sizeof text, u.configLog, unsigned(config), unsigned(id));
  LogLine(text);
  s.arg[64] = static_cast<int32_t>(id);
  s.arg[127 + kOscillatorBox] = config & 3;
  s.arg[0] = config;
}

// The configuration word with the oscillator box in bits 1..0, the counter
// walked past program memory, the four ID nibbles; then read back: an EPROM
// bit already at 0 cannot take a 1.
void Pic16c5xWriteConfig(PicState& s, const Pic16c5xUnit&) {
  int32_t oscillator = 0;
  if (!ItemChosen(s, kOscillatorBox, kOscillators, oscillator)) return;
  ShowProgress(0);
  const uint16_t config = uint16_t((uint32_t(s.arg[0]) & 0xFFFC) | uint32_t(oscillator));
  const uint32_t id = uint32_t(s.arg[64]) & 0xFFFF;
  s.configScratch = config;
  s.idScratch = id;
  if (!Enter(s, Bus::kToChip, false)) return;
  ProgramWordLong(config);
  for (uint32_t k = 0; k < s.words; ++k) CounterStep();
  for (int shift = 12; shift >= 0; shift -= 4) ProgramWordLong(uint16_t((id >> shift) & 0x0F));
  Leave();
  uint16_t readConfig = 0;
  uint32_t readId = 0;
  if (!ReadConfigCycle(s, readConfig, readId)) return;
  if (((readConfig ^ config) & kConfigGridBits) != 0 || readId != id) FailWith(kConfigNotTaken);
}

ChipDescription Pic16c5xChip(const PicState& s) {
  const ChipDescription chip = PicChip(s, 0);
  DescribeConfigWord(s.Key("cfa="));
  return chip;
}

void Pic16c5xConfigFromBuffer(PicState& s) {
  const uint32_t word = static_cast<uint32_t>(s.Key("cfa="));
  s.arg[0] = s.buffer[2 * word] | s.buffer[2 * word + 1] << 8;
}

const char* const k16c5xGroups[] = {
    "0: (只有一种类型)",
    "n=FOSC0,v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1,v=1,a=0,b=1,c=1,m=0x02",
    "n=WDTE(看门狗),v=1,a=0,b=2,l=1",
    "n=Security(加密位),v=1,a=0,b=3",
    "$end",
};
