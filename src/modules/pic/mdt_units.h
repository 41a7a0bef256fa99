// The one-time-programmable 14-bit microcontrollers that move words through
// the programmer's ports rather than over ICSP:
//
// - the MDT10P units (MDT10P8PIN, MDT10P7X): a 5-bit command code, sent
//   bit-reversed, and an 8-bit operand on ports 0 and 1 under control lines
//   2, 3 and 5; each reply byte carries seven data bits in its bits 7..1;
// - the split-word units (MDT2000, MDT2051, CR80PX00): a word goes as its low
//   part, then bits 13..7, over a data port the row chooses, framed by lines
//   whose numbers the row gives (register 0x12 lines, or lines written to
//   port 2), each reply word as bits 6..0 and bits 13..7.
//
// The chip image: word n at bytes 2n (bits 7..0) and 2n+1 (bits 13..8).
// Nothing erases these chips: a bit goes from 1 to 0 only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/family_frame.h"

constexpr uint16_t kMdtBlankWord = 0x3FFF;
// Bit 13 of the configuration (option) word: 0 once Security is programmed.
constexpr uint16_t kMdtSecurityBit = 0x2000;
constexpr uint8_t kMdtShortWait = 0x1A;
constexpr uint8_t kMdtLongWait = 0x1B;
// Word reads one 64-byte reply carries.
constexpr uint32_t kMdtWordsPerReply = 32;

// Models 2004, 2005 and 2048 check no contacts of the 18-pin split-word parts.
bool ChecksSmallPartContacts();

// --- MDT10P ------------------------------------------------------------------

// The codes the operations use.
enum : uint8_t {
  kMdt10pLoadLow = 2,
  kMdt10pArea = 4,  // takes the area the operand of kMdt10pSelect named
  kMdt10pFetchLow = 6,
  kMdt10pSelect = 10,
  kMdt10pPulseStart = 12,
  kMdt10pLoadHigh = 18,
  kMdt10pNext = 20,
  kMdt10pFetchHigh = 22,
  kMdt10pPulseEnd = 28,
};

// The code as the wire carries it: bit 0 to bit 4, bit 4 to bit 0.
constexpr uint8_t Mdt10pReversed(uint8_t code) {
  uint8_t r = 0;
  for (int b = 0; b < 5; ++b)
    if (code & (1 << b)) r = uint8_t(r | (1 << (4 - b)));
  return r;
}

// Seven data bits in bits 7..1 of each reply byte: b0 bits 6..0, b1 bits 13..7.
constexpr uint16_t MDT10P8PIN_DecodeWord(uint8_t b0, uint8_t b1) {
  return uint16_t(((b1 & 0xFE) << 6) | (b0 >> 1));
}

// A command with its operand: v = (d << 5) | r on ports 0 and 1.
void Mdt10pSend(uint8_t code, uint8_t operand);
// A command without operand; `closes`: one 0x1D after it.
void Mdt10pSend(uint8_t code, bool closes);

struct Mdt10pRow {
  char name[17];
  int8_t vppPin;
  int8_t vccPin;
  int8_t gndPin;
  int32_t lastCodeAddress;
  uint64_t contactMask;
  const char* configuration;
};

struct Mdt10pState : FrameState {
  Mdt10pRow* row = nullptr;
};

// Where the two MDT10P units differ.
struct Mdt10pUnit {
  bool checkBeforeVpp;       // the supply is checked with VCC on, before VPP (else right after VPP)
  bool alwaysCloses;         // a command without operand ends with 0x1D on every firmware
  int32_t boxGroups;         // bit g: cfg= g carries the oscillator box
};

constexpr int kMdtOscillatorBox = 1;

// The configuration word of the option flags (Options [0]) and the box.
uint16_t Mdt10pConfigWord(const Mdt10pUnit& u, int32_t cfg, int32_t flags, int32_t box);
// Options [128] and [0] of a word read.
void Mdt10pOptionsOf(uint16_t word, int32_t& box, int32_t& flags);

// len=: the words of a part shorter than its row.
bool TakeMdt10pRow(Mdt10pState& s, Mdt10pRow* row);
ChipDescription Mdt10pChip(const Mdt10pState& s);
// The fixed list, with the oscillator box where cfg= names a group that has it.
const char* const* Mdt10pList(const Mdt10pState& s, const Mdt10pUnit& u);

void Mdt10pBlankCheck(Mdt10pState& s, const Mdt10pUnit& u);
void Mdt10pWrite(Mdt10pState& s, const Mdt10pUnit& u);
void Mdt10pVerify(Mdt10pState& s, const Mdt10pUnit& u);
void Mdt10pRead(Mdt10pState& s, const Mdt10pUnit& u);
void Mdt10pWriteConfig(Mdt10pState& s, const Mdt10pUnit& u);
void Mdt10pReadConfig(Mdt10pState& s, const Mdt10pUnit& u);

template <const Mdt10pUnit& U>
struct Mdt10pOps {
  static void BlankCheck(Mdt10pState& s) { Mdt10pBlankCheck(s, U); }
  static void Write(Mdt10pState& s) { Mdt10pWrite(s, U); }
  static void Verify(Mdt10pState& s) { Mdt10pVerify(s, U); }
  static void Read(Mdt10pState& s) { Mdt10pRead(s, U); }
  static void WriteConfig(Mdt10pState& s) { Mdt10pWriteConfig(s, U); }
  static void ReadConfig(Mdt10pState& s) { Mdt10pReadConfig(s, U); }
  static const char* const* List(const Mdt10pState& s) { return Mdt10pList(s, U); }
  static constexpr FamilyOp<Mdt10pState> ops[] = {
      {kOpBlankCheck, BlankCheck}, {kOpWrite, Write}, {kOpVerify, Verify},
      {kOpWriteConfig, WriteConfig}, {kOpRead, Read}, {kOpReadConfig, ReadConfig},
  };
};

// --- The split-word transfer ---------------------------------------------------

// The lines and port of one chip row.
struct SplitWire {
  bool portLines = false;  // lines written to port 2 (else register 0x12 lines)
  uint8_t dataPort = 0;
  uint8_t readCommand = 0x01;
  uint8_t low = 0;      // selects the low part
  uint8_t clock = 0;
  uint8_t strobe = 0;   // program strobe (0: the pulse goes on `pulseOff`/`pulseOn`)
  uint8_t read = 0;     // read strobe around each read command (0: none)
  uint8_t pulseOff = 0;
  uint8_t pulseOn = 0;
  bool clocksFirst = true;   // the four clocks before the pulse and before the read strobe
  bool clockWaits = true;    // a 0x00 command after each clock edge
  bool writeSetsDirection = true;  // line 1 set before each word written
  uint8_t lowMask = 0x7F;    // the bits of the low part sent
  int32_t pulseWaits = 1;    // short waits of a strobe pulse
};

constexpr uint8_t kSplitDirectionLine = 1;

void SplitSet(const SplitWire& w, uint8_t line);
void SplitClear(const SplitWire& w, uint8_t line);
void SplitClocks(const SplitWire& w, int n);
// Reading clears line 1, writing sets it.
void SplitDirection(const SplitWire& w, bool writing);
void SplitWriteWord(const SplitWire& w, uint16_t word);
void SplitReadWord(const SplitWire& w);

// The word of a reply pair: b0 bits 6..0, b1 bits 13..7 (bit 7 of b0 carries nothing).
constexpr uint16_t SplitWord(uint8_t b0, uint8_t b1) { return uint16_t(((b1 & 0x7F) << 7) | (b0 & 0x7F)); }

// `count` word reads (at most one reply's) into reply.
void SplitReadWords(const SplitWire& w, uint32_t count, uint8_t* reply);

// The loops over `words` words from the counter at 0. The first word that is
// not blank (or differs from the buffer) fails at its byte address with its
// low reply byte, VPP and VCC off; true when every word passed.
bool SplitBlankCheck(const SplitWire& w, uint32_t words);
bool SplitVerify(const SplitWire& w, const uint8_t* buffer, uint32_t words);
void SplitRead(const SplitWire& w, uint8_t* buffer, uint32_t words);
// Words from the buffer, a flush and the progress every `flushEvery` words.
void SplitWrite(const SplitWire& w, const uint8_t* buffer, uint32_t words, uint32_t flushEvery);

// --- MDT2000 and MDT2051 ------------------------------------------------------

struct Mdt2000Row {
  char name[30];
  int8_t vppPin;
  int8_t vccPin;
  int8_t gndPin;
  uint8_t strobe;  // P: program strobe
  uint8_t low;     // L: low-part select
  uint8_t read;    // R: read strobe
  uint8_t clock;   // K
  uint8_t start;   // S
  int32_t lastCodeAddress;
  uint64_t contactMask;
};

struct Mdt2000State : FrameState {
  Mdt2000Row* row = nullptr;
  uint16_t config = 0;  // the configuration word built or read last
};

// Where MDT2051 differs from MDT2000.
struct Mdt2000Unit {
  bool fullPowerUp;     // LeavePinTestMode, waits around the start pulse, a flush
  bool vppClocks;       // four clocks after VPP is routed
  bool clockWaits;      // a 0x00 command after each clock edge
  int32_t fixedPulseWaits;  // 0: option box 3's item + 1
  int32_t verifyLevelMv;    // a VCC level set after verify (0 none)
  bool logsBuild;           // "Config = %04x" when the word is built
  uint16_t (*build)(const Mdt2000State&);
  void (*readOptions)(Mdt2000State&, uint16_t);
};

// Port 0 and read command 0x01 with VCC on pin 25, port 1 and 0x02 with VCC on pin 8.
SplitWire Mdt2000Wire(const Mdt2000Row& row, const Mdt2000Unit& u, int32_t pulseWaits);
// The oscillator nibble of box 1 (bits 3..0) and the item of a nibble read.
uint16_t Mdt2000Oscillator(int32_t item);
int32_t Mdt2000OscillatorItem(uint16_t nibble);

ChipDescription Mdt2000Chip(const Mdt2000State& s);
void Mdt2000BlankCheck(Mdt2000State& s, const Mdt2000Unit& u);
void Mdt2000Write(Mdt2000State& s, const Mdt2000Unit& u);
void Mdt2000Verify(Mdt2000State& s, const Mdt2000Unit& u);
void Mdt2000Read(Mdt2000State& s, const Mdt2000Unit& u);
void Mdt2000WriteConfig(Mdt2000State& s, const Mdt2000Unit& u);
void Mdt2000ReadConfig(Mdt2000State& s, const Mdt2000Unit& u);

template <const Mdt2000Unit& U>
struct Mdt2000Ops {
  static void BlankCheck(Mdt2000State& s) { Mdt2000BlankCheck(s, U); }
  static void Write(Mdt2000State& s) { Mdt2000Write(s, U); }
  static void Verify(Mdt2000State& s) { Mdt2000Verify(s, U); }
  static void Read(Mdt2000State& s) { Mdt2000Read(s, U); }
  static void WriteConfig(Mdt2000State& s) { Mdt2000WriteConfig(s, U); }
  static void ReadConfig(Mdt2000State& s) { Mdt2000ReadConfig(s, U); }
  static constexpr FamilyOp<Mdt2000State> ops[] = {
      {kOpBlankCheck, BlankCheck}, {kOpWrite, Write}, {kOpVerify, Verify},
      {kOpWriteConfig, WriteConfig}, {kOpRead, Read}, {kOpReadConfig, ReadConfig},
  };
};
