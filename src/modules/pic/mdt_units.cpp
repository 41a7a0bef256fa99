#include "modules/pic/mdt_units.h"

#include "catalogue/device_keys.h"

#include <algorithm>
#include <cstdio>

#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/file_format.h"

namespace {

constexpr uint8_t kMdt10pClose = 0x1D;
constexpr uint8_t kMdt10pCloseFw5 = 0x00;
constexpr uint8_t kMdt10pFetch = 0x01;  // moves the fetched part into the reply
constexpr uint8_t kProgramArea = 0;
constexpr uint8_t kConfigArea = 1;
constexpr uint8_t kAllBits = 0xFF;
constexpr uint8_t kSplitPulseWait = 0x19;
constexpr uint8_t kClockSpacer = 0x00;

void ShortWaits(int n) {
  for (int i = 0; i < n; ++i) PutCmd1(kMdtShortWait);
}

bool BelowFirmware5() { return FirmwareMajor() < '5'; }

uint32_t WordsOf(int32_t lastCodeAddress) { return static_cast<uint32_t>(lastCodeAddress + 1) / 2; }

uint16_t BufferWord(const uint8_t* buffer, uint32_t w) {
  return uint16_t((buffer[2 * w] | buffer[2 * w + 1] << 8) & kMdtBlankWord);
}

// --- MDT10P ------------------------------------------------------------------

const char* const kMdt10pList[] = {
    "$Fonc:", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг", "$DisTool:", "21,26,28,30,31,", "$end",
};
const char* const kMdt10pBoxList[] = {
    "$Fonc:",       "22 Пров.",        "23 Зпс. ",       "24 Сверка",     "25 Зп.Кфг",
    "$DisTool:",    "21,26,28,30,31,", "$Radio1:04,Генератор", "LFXT(低频晶震)", "XTAL(普通晶震)",
    "HFXT(高频晶震)", "RC(阻容震荡)",    "Пусто(空)",        "н/п",           "$end",
};

bool HasBox(const Mdt10pUnit& u, int32_t cfg) { return cfg >= 0 && cfg < 31 && (u.boxGroups >> cfg & 1) != 0; }

bool Closes(const Mdt10pUnit& u) { return u.alwaysCloses || BelowFirmware5(); }

// The supply is checked with the chip's VCC on: before VPP on the 8-pin part,
// right after it on the others.
bool Mdt10pEnter(const Mdt10pState& s, const Mdt10pUnit& u) {
  const Mdt10pRow& row = *s.row;
  LeavePinTestMode();
  SetGndPin(row.gndPin);
  SetVccPin(0);
  if (u.checkBeforeVpp) SetPullUps(1);
  SetControlLine(3);
  ShortWaits(5);
  SetVccPin(row.vccPin);
  ClearControlLine(3);
  if (u.checkBeforeVpp && !CheckPower()) {
    PowerDown();
    return false;
  }
  if (!u.checkBeforeVpp) ShortWaits(1);
  SetVppPin(row.vppPin);
  if (!u.checkBeforeVpp && !CheckPower()) {
    PowerDown();
    return false;
  }
  ShortWaits(100);
  FlushCommands();
  return true;
}

void Mdt10pSelectArea(const Mdt10pUnit& u, uint8_t area) {
  Mdt10pSend(kMdt10pSelect, area);
  Mdt10pSend(kMdt10pArea, Closes(u));
}

bool Mdt10pStart(const Mdt10pState& s, const Mdt10pUnit& u, uint8_t area) {
  if (!Mdt10pEnter(s, u)) return false;
  Mdt10pSelectArea(u, area);
  return true;
}

void Mdt10pReadWord(const Mdt10pUnit& u) {
  Mdt10pSend(kMdt10pFetchLow, kAllBits);
  PutCmd1(kMdt10pFetch);
  Mdt10pSend(kMdt10pFetchHigh, kAllBits);
  PutCmd1(kMdt10pFetch);
  Mdt10pSend(kMdt10pNext, Closes(u));
}

void Mdt10pLoad(uint16_t word) {
  Mdt10pSend(kMdt10pLoadHigh, uint8_t(word >> 7));
  Mdt10pSend(kMdt10pLoadLow, uint8_t(word));
}

void Mdt10pPulse(const Mdt10pUnit& u, uint8_t wait) {
  Mdt10pSend(kMdt10pPulseStart, Closes(u));
  PutCmd1(wait);
  Mdt10pSend(kMdt10pPulseEnd, Closes(u));
}

void Mdt10pWriteWord(const Mdt10pUnit& u, uint16_t word) {
  Mdt10pLoad(word);
  Mdt10pPulse(u, kMdtShortWait);
  Mdt10pPulse(u, kMdtShortWait);
  Mdt10pSend(kMdt10pNext, Closes(u));
}

// `count` words into reply (at most one reply's).
void Mdt10pReadWords(const Mdt10pUnit& u, uint32_t count, uint8_t* reply) {
  for (uint32_t i = 0; i < count; ++i) Mdt10pReadWord(u);
  ReadReply64(reply);
}

// Blank check (buffer nullptr) or verify over the chip's words, a reply at a
// time: `read` fills one reply with n words, `decode` makes a word of a pair.
template <class Read>
bool CompareWords(uint32_t words, const uint8_t* buffer, Read read, uint16_t (*decode)(uint8_t, uint8_t)) {
  uint8_t reply[64];
  for (uint32_t a = 0; a < words; a += kMdtWordsPerReply) {
    const uint32_t n = std::min(kMdtWordsPerReply, words - a);
    ShowProgress(static_cast<int32_t>(2 * a));
    read(n, reply);
    for (uint32_t j = 0; j < n; ++j) {
      const uint16_t word = decode(reply[2 * j], reply[2 * j + 1]) & kMdtBlankWord;
      const uint16_t expected = buffer == nullptr ? kMdtBlankWord : BufferWord(buffer, a + j);
      if (word != expected) {
        FailAt(2 * (a + j), uint8_t(word));
        return false;
      }
    }
  }
  return true;
}

// The words into the buffer as low byte, high byte.
template <class Read>
void ReadWordsInto(uint32_t words, uint8_t* buffer, Read read, uint16_t (*decode)(uint8_t, uint8_t)) {
  uint8_t reply[64];
  for (uint32_t a = 0; a < words; a += kMdtWordsPerReply) {
    const uint32_t n = std::min(kMdtWordsPerReply, words - a);
    ShowProgress(static_cast<int32_t>(2 * a));
    read(n, reply);
    for (uint32_t j = 0; j < n; ++j) {
      const uint16_t word = decode(reply[2 * j], reply[2 * j + 1]);
      buffer[2 * (a + j)] = uint8_t(word);
      buffer[2 * (a + j) + 1] = uint8_t(word >> 8);
    }
  }
}

uint16_t Mdt10pWordOf(uint8_t b0, uint8_t b1) { return MDT10P8PIN_DecodeWord(b0, b1); }
uint16_t SplitWordOf(uint8_t b0, uint8_t b1) { return SplitWord(b0, b1); }

bool Mdt10pCompare(const Mdt10pState& s, const Mdt10pUnit& u, const uint8_t* buffer) {
  return CompareWords(
      WordsOf(s.row->lastCodeAddress), buffer, [&u](uint32_t n, uint8_t* reply) { Mdt10pReadWords(u, n, reply); },
      Mdt10pWordOf);
}

}  // namespace

void Mdt10pSend(uint8_t code, uint8_t operand) {
  const uint16_t v = uint16_t(operand << 5 | Mdt10pReversed(code));
  SetControlLine(2);
  ClearControlLine(5);
  WritePort(0, uint8_t(v));
  WritePort(1, uint8_t(v >> 8));
  ClearControlLine(2);
  if (BelowFirmware5()) {
    PutCmd1(kMdt10pClose);
    PutCmd1(kMdt10pClose);
  } else {
    PutCmd1(kMdt10pCloseFw5);
  }
}

void Mdt10pSend(uint8_t code, bool closes) {
  SetControlLine(2);
  SetControlLine(5);
  WritePort(0, Mdt10pReversed(code));
  ClearControlLine(2);
  if (closes) PutCmd1(kMdt10pClose);
}

uint16_t Mdt10pConfigWord(const Mdt10pUnit& u, int32_t cfg, int32_t flags, int32_t box) {
  static constexpr uint16_t kOscillators[] = {9, 6, 5, 10};
  uint16_t word = HasBox(u, cfg) && box >= 0 && box < 4 ? kOscillators[box] : 15;
  auto field = [&](int bit, int shift, uint16_t set, uint16_t clear) {
    word = uint16_t(word | ((flags >> bit & 1) != 0 ? set : clear) << shift);
  };
  field(1, 4, 1, 2);
  field(2, 6, 1, 2);
  field(3, 8, 2, 1);
  field(4, 10, 2, 1);  // F bit 4 alone, as the read takes it back
  field(5, 12, 0, 3);
  return word;
}

void Mdt10pOptionsOf(uint16_t word, int32_t& box, int32_t& flags) {
  static constexpr uint16_t kOscillators[] = {9, 6, 5, 10};
  box = 4;
  for (int32_t i = 0; i < 4; ++i)
    if ((word & 0xF) == kOscillators[i]) box = i;
  flags = 0;
  if ((word >> 4 & 3) == 1) flags |= 1 << 1;
  if ((word >> 6 & 3) == 1) flags |= 1 << 2;
  if ((word >> 8 & 3) == 2) flags |= 1 << 3;
  if ((word >> 10 & 3) == 2) flags |= 1 << 4;
  if ((word >> 13 & 1) == 0) flags |= 1 << 5;
}

bool TakeMdt10pRow(Mdt10pState& s, Mdt10pRow* row) {
  if (row == nullptr) return false;
  s.row = row;
  const int32_t words = s.Key("len=");
  if (s.Given("len=")) {
    if (words > static_cast<int32_t>(WordsOf(row->lastCodeAddress)))
      return Refuse(s, KeyRefusal("len=", words, "больше ИМС", "大于芯片"));
    row->lastCodeAddress = 2 * words - 1;
  }
  return true;
}

ChipDescription Mdt10pChip(const Mdt10pState& s) {
  return {.lastCodeAddress = s.row->lastCodeAddress,
          .bufferKind = ChipDescription::kByteBuffer,
          .gndPin = s.row->gndPin,
          .contactMask = s.row->contactMask};
}

const char* const* Mdt10pList(const Mdt10pState& s, const Mdt10pUnit& u) {
  return s.selected && HasBox(u, s.Key("cfg=")) ? kMdt10pBoxList : kMdt10pList;
}

namespace {

// Security programmed (bit 13 of the option word at 0) hides program memory,
// which then reads as 0: what reads it fails with the protection's message.
bool Mdt10pUnprotected(const Mdt10pState& s, const Mdt10pUnit& u) {
  if (!Mdt10pStart(s, u, kConfigArea)) return false;
  uint8_t reply[64];
  Mdt10pReadWords(u, 1, reply);
  PowerDown();
  if ((MDT10P8PIN_DecodeWord(reply[0], reply[1]) & kMdtSecurityBit) != 0) return true;
  FailWith(kChipLocked);
  return false;
}

}  // namespace

void Mdt10pBlankCheck(Mdt10pState& s, const Mdt10pUnit& u) {
  if (!Mdt10pUnprotected(s, u) || !Mdt10pStart(s, u, kProgramArea) || !Mdt10pCompare(s, u, nullptr)) return;
  PowerDown();
  ShowProgress(-1);
}

void Mdt10pVerify(Mdt10pState& s, const Mdt10pUnit& u) {
  if (!Mdt10pUnprotected(s, u) || !Mdt10pStart(s, u, kProgramArea) || !Mdt10pCompare(s, u, s.buffer)) return;
  PowerDown();
  ShowProgress(-1);
}

void Mdt10pRead(Mdt10pState& s, const Mdt10pUnit& u) {
  if (!Mdt10pUnprotected(s, u) || !Mdt10pStart(s, u, kProgramArea)) return;
  ReadWordsInto(
      WordsOf(s.row->lastCodeAddress), s.buffer,
      [&u](uint32_t n, uint8_t* reply) { Mdt10pReadWords(u, n, reply); }, Mdt10pWordOf);
  ShowProgress(-1);
  PowerDown();
}

void Mdt10pWrite(Mdt10pState& s, const Mdt10pUnit& u) {
  if (ConvertMiconFile() == 0) {
    ErrorFlag = 1;
    return;
  }
  if (!Mdt10pStart(s, u, kProgramArea)) return;
  const uint32_t words = WordsOf(s.row->lastCodeAddress);
  for (uint32_t w = 0; w < words; ++w) {
    if (w % 16 == 0) {
      FlushCommands();
      ShowProgress(static_cast<int32_t>(2 * w));
    }
    Mdt10pWriteWord(u, BufferWord(s.buffer, w));
  }
  FlushCommands();
  PowerDown();
  // The write is read back as verify reads it: a word that did not take
  // fails at its address.
  Mdt10pVerify(s, u);
}

// The word is read back at once: a chip that kept other bits fails at
// address 0 with the low byte read. Options [0] keeps the flags.
void Mdt10pWriteConfig(Mdt10pState& s, const Mdt10pUnit& u) {
  if (!Mdt10pStart(s, u, kConfigArea)) return;
  const uint16_t config = Mdt10pConfigWord(u, s.Key("cfg="), s.arg[0], s.arg[127 + kMdtOscillatorBox]);
  char text[32];
  std::snprintf(text, sizeof text, "Config = %04x", unsigned(config));
  LogLine(text);
  Mdt10pLoad(config);
  Mdt10pPulse(u, kMdtLongWait);
  Mdt10pSend(kMdt10pFetchLow, kAllBits);
  Mdt10pSend(kMdt10pFetchHigh, kAllBits);
  Mdt10pPulse(u, kMdtShortWait);
  Mdt10pReadWord(u);
  PutCmd1(kMdtShortWait);
  PutCmd1(kMdtLongWait);
  PowerDown();
  uint8_t reply[64];
  ReadReply64(reply);
  const uint16_t back = MDT10P8PIN_DecodeWord(reply[0], reply[1]) & kMdtBlankWord;
  std::snprintf(text, sizeof text, "Option = %04x", unsigned(back));
  LogLine(text);
  if (back != config) {
    FailedCompareAt(0, uint8_t(back));
  }
}

void Mdt10pReadConfig(Mdt10pState& s, const Mdt10pUnit& u) {
  if (!Mdt10pStart(s, u, kConfigArea)) return;
  uint8_t reply[64];
  Mdt10pReadWords(u, 3, reply);
  PowerDown();
  const uint16_t option = MDT10P8PIN_DecodeWord(reply[0], reply[1]) & kMdtBlankWord;
  char text[32];
  std::snprintf(text, sizeof text, "Option = %04x", unsigned(option));
  LogLine(text);
  Mdt10pOptionsOf(option, s.arg[127 + kMdtOscillatorBox], s.arg[0]);
}

// --- The split-word transfer ---------------------------------------------------

void SplitSet(const SplitWire& w, uint8_t line) {
  if (w.portLines)
    WritePort(2, line);
  else
    SetControlLine(line);
}

void SplitClear(const SplitWire& w, uint8_t line) {
  if (w.portLines)
    WritePort(2, uint8_t(line | 0x80));
  else
    ClearControlLine(line);
}

void SplitClocks(const SplitWire& w, int n) {
  for (int i = 0; i < n; ++i) {
    SplitClear(w, w.clock);
    if (w.clockWaits) PutCmd1(kClockSpacer);
    SplitSet(w, w.clock);
    if (w.clockWaits) PutCmd1(kClockSpacer);
  }
}

void SplitDirection(const SplitWire& w, bool writing) {
  if (writing)
    SplitSet(w, kSplitDirectionLine);
  else
    SplitClear(w, kSplitDirectionLine);
}

namespace {

void SplitPulse(const SplitWire& w) {
  if (w.strobe != 0) {
    SplitSet(w, w.strobe);
    ShortWaits(w.pulseWaits);
    SplitClear(w, w.strobe);
  } else {
    SplitClear(w, w.pulseOff);
    SplitSet(w, w.pulseOn);
    PutCmd1(kSplitPulseWait);
    SplitClear(w, w.pulseOn);
    SplitSet(w, w.pulseOff);
  }
}

void SplitReadStrobe(const SplitWire& w) {
  if (w.read != 0) SplitSet(w, w.read);
  PutCmd1(w.readCommand);
  if (w.read != 0) SplitClear(w, w.read);
}

}  // namespace

void SplitWriteWord(const SplitWire& w, uint16_t word) {
  if (w.writeSetsDirection) SplitSet(w, kSplitDirectionLine);
  SplitSet(w, w.low);
  WritePort(w.dataPort, uint8_t(word & w.lowMask));
  if (w.clocksFirst) SplitClocks(w, 4);
  SplitPulse(w);
  SplitClear(w, w.low);
  WritePort(w.dataPort, uint8_t(word >> 7));
  SplitPulse(w);
  if (!w.clocksFirst) SplitClocks(w, 4);
}

void SplitReadWord(const SplitWire& w) {
  SplitSet(w, w.low);
  if (w.clocksFirst) SplitClocks(w, 4);
  SplitReadStrobe(w);
  SplitClear(w, w.low);
  SplitReadStrobe(w);
  if (!w.clocksFirst) {
    SplitSet(w, w.low);
    SplitClocks(w, 4);
  }
}

void SplitReadWords(const SplitWire& w, uint32_t count, uint8_t* reply) {
  for (uint32_t i = 0; i < count; ++i) SplitReadWord(w);
  ReadReply64(reply);
}

bool SplitBlankCheck(const SplitWire& w, uint32_t words) { return SplitVerify(w, nullptr, words); }

bool SplitVerify(const SplitWire& w, const uint8_t* buffer, uint32_t words) {
  return CompareWords(
      words, buffer, [&w](uint32_t n, uint8_t* reply) { SplitReadWords(w, n, reply); }, SplitWordOf);
}

// Bit 7 of each low reply byte carries nothing: the word's bit 7 is bit 0 of the high one.
void SplitRead(const SplitWire& w, uint8_t* buffer, uint32_t words) {
  ReadWordsInto(
      words, buffer, [&w](uint32_t n, uint8_t* reply) { SplitReadWords(w, n, reply); }, SplitWordOf);
}

void SplitWrite(const SplitWire& w, const uint8_t* buffer, uint32_t words, uint32_t flushEvery) {
  for (uint32_t i = 0; i < words; ++i) {
    if (i % flushEvery == 0) {
      FlushCommands();
      ShowProgress(static_cast<int32_t>(2 * i));
    }
    SplitWriteWord(w, BufferWord(buffer, i));
  }
}

// --- MDT2000 and MDT2051 ------------------------------------------------------

bool ChecksSmallPartContacts() {
  const int32_t model = Model();
  return model != 2004 && model != 2005 && model != 2048;
}

SplitWire Mdt2000Wire(const Mdt2000Row& row, const Mdt2000Unit& u, int32_t pulseWaits) {
  const bool port1 = row.vccPin == 8;
  return SplitWire{.portLines = false,
                   .dataPort = uint8_t(port1 ? 1 : 0),
                   .readCommand = uint8_t(port1 ? 0x02 : 0x01),
                   .low = row.low,
                   .clock = row.clock,
                   .strobe = row.strobe,
                   .read = row.read,
                   .clocksFirst = true,
                   .clockWaits = u.clockWaits,
                   .writeSetsDirection = true,
                   .lowMask = 0x7F,
                   .pulseWaits = pulseWaits};
}

uint16_t Mdt2000Oscillator(int32_t item) {
  static constexpr uint16_t kNibbles[] = {9, 6, 5, 10};
  return item >= 0 && item < 4 ? kNibbles[item] : 15;
}

int32_t Mdt2000OscillatorItem(uint16_t nibble) {
  static constexpr uint16_t kNibbles[] = {9, 6, 5, 10, 15};
  for (int32_t i = 0; i < 5; ++i)
    if (nibble == kNibbles[i]) return i;
  return 5;
}

namespace {

constexpr int kMdt2000SpeedBox = 3;
constexpr int32_t kMdt2000Speeds = 4;

// The start pulse with the chip's VCC on, then the supply check before VPP.
bool Mdt2000PowerUp(const Mdt2000State& s, const Mdt2000Unit& u, const SplitWire& w) {
  const Mdt2000Row& row = *s.row;
  if (u.fullPowerUp) LeavePinTestMode();
  if (BelowFirmware5()) SetPullUps(1);
  SplitSet(w, kSplitDirectionLine);
  SplitClear(w, row.strobe);
  SplitClear(w, row.read);
  SplitSet(w, row.low);
  SetVccPin(row.vccPin);
  SplitSet(w, row.start);
  if (u.fullPowerUp) PutCmd1(kMdtShortWait);
  SplitClear(w, row.start);
  if (u.fullPowerUp) {
    PutCmd1(kMdtShortWait);
    FlushCommands();
  }
  if (CheckPower()) return true;
  PowerDown();
  return false;
}

// Power-up, the mode (1 the configuration word, 0 program memory), VPP, the direction.
bool Mdt2000Start(const Mdt2000State& s, const Mdt2000Unit& u, const SplitWire& w, uint8_t mode, bool writing) {
  if (!Mdt2000PowerUp(s, u, w)) return false;
  SplitSet(w, kSplitDirectionLine);
  WritePort(w.dataPort, mode);
  SetVppPin(s.row->vppPin);
  if (u.vppClocks) SplitClocks(w, 4);
  SplitDirection(w, writing);
  return true;
}

// The programming pulse's short waits; false (nothing sent) for a speed item the box has not got.
bool Mdt2000PulseWaits(const Mdt2000State& s, const Mdt2000Unit& u, int32_t& waits) {
  if (u.fixedPulseWaits != 0) {
    waits = u.fixedPulseWaits;
    return true;
  }
  int32_t item = 0;
  if (!ItemChosen(s, kMdt2000SpeedBox, kMdt2000Speeds, item)) return false;
  waits = item + 1;
  return true;
}

SplitWire ReadWire(const Mdt2000State& s, const Mdt2000Unit& u) { return Mdt2000Wire(*s.row, u, 1); }

}  // namespace

ChipDescription Mdt2000Chip(const Mdt2000State& s) {
  return {.lastCodeAddress = s.row->lastCodeAddress,
          .bufferKind = ChipDescription::kByteBuffer,
          .gndPin = s.row->gndPin,
          .contactMask = s.row->contactMask};
}

namespace {

// The configuration word as the chip holds it, in a session of its own.
bool Mdt2000ConfigOnChip(const Mdt2000State& s, const Mdt2000Unit& u, uint16_t& word) {
  const SplitWire w = ReadWire(s, u);
  if (!Mdt2000Start(s, u, w, kConfigArea, false)) return false;
  uint8_t reply[64];
  SplitReadWords(w, 1, reply);
  PowerDown();
  word = SplitWord(reply[0], reply[1]);
  return true;
}

// Security programmed (bit 13 of the configuration word) hides program
// memory, which then reads as 0: what reads it fails with the protection's
// message.
bool Mdt2000Unprotected(const Mdt2000State& s, const Mdt2000Unit& u, uint16_t& config) {
  if (!Mdt2000ConfigOnChip(s, u, config)) return false;
  if ((config & kMdtSecurityBit) != 0) return true;
  FailWith(kChipLocked);
  return false;
}

}  // namespace

void Mdt2000BlankCheck(Mdt2000State& s, const Mdt2000Unit& u) {
  const SplitWire w = ReadWire(s, u);
  uint16_t config = 0;
  if (!Mdt2000Unprotected(s, u, config)) return;
  if ((config & 0x7F) != 0x7F) {
    ErrorFlag = 1;
    return;
  }
  if (!Mdt2000Start(s, u, w, kProgramArea, false) || !SplitBlankCheck(w, WordsOf(s.row->lastCodeAddress))) return;
  ShowProgress(-1);
  PowerDown();
}

void Mdt2000Verify(Mdt2000State& s, const Mdt2000Unit& u) {
  const SplitWire w = ReadWire(s, u);
  uint16_t config = 0;
  if (!Mdt2000Unprotected(s, u, config) || !Mdt2000Start(s, u, w, kProgramArea, false) ||
      !SplitVerify(w, s.buffer, WordsOf(s.row->lastCodeAddress)))
    return;
  ShowProgress(-1);
  PowerDown();
  if (u.verifyLevelMv != 0) SetVccLevel(u.verifyLevelMv);
}

void Mdt2000Read(Mdt2000State& s, const Mdt2000Unit& u) {
  const SplitWire w = ReadWire(s, u);
  uint16_t config = 0;
  if (!Mdt2000Unprotected(s, u, config) || !Mdt2000Start(s, u, w, kProgramArea, false)) return;
  SplitRead(w, s.buffer, WordsOf(s.row->lastCodeAddress));
  ShowProgress(-1);
  PowerDown();
}

void Mdt2000Write(Mdt2000State& s, const Mdt2000Unit& u) {
  int32_t waits = 0;
  if (!Mdt2000PulseWaits(s, u, waits)) return;
  if (ConvertMiconFile() == 0) {
    ErrorFlag = 1;
    return;
  }
  const SplitWire w = Mdt2000Wire(*s.row, u, waits);
  if (!Mdt2000Start(s, u, w, kProgramArea, true)) return;
  SplitWrite(w, s.buffer, WordsOf(s.row->lastCodeAddress), kMdtWordsPerReply);
  PowerDown();
  // The write is read back as verify reads it: a word that did not take
  // fails at its address.
  Mdt2000Verify(s, u);
}

// One-time cells keep the zeros of an earlier word: the word is read back, and
// one that did not take fails at address 0 with the low byte read.
void Mdt2000WriteConfig(Mdt2000State& s, const Mdt2000Unit& u) {
  int32_t waits = 0;
  if (!Mdt2000PulseWaits(s, u, waits)) return;
  ShowProgress(0);
  const SplitWire w = Mdt2000Wire(*s.row, u, waits);
  if (!Mdt2000Start(s, u, w, kConfigArea, true)) return;
  s.config = u.build(s);
  if (u.logsBuild) {
    char text[32];
    std::snprintf(text, sizeof text, "Config = %04x", unsigned(s.config));
    LogLine(text);
  }
  SplitWriteWord(w, s.config);
  PowerDown();
  uint16_t back = 0;
  if (!Mdt2000ConfigOnChip(s, u, back) || back == s.config) return;
  FailedCompareAt(0, uint8_t(back));
}

void Mdt2000ReadConfig(Mdt2000State& s, const Mdt2000Unit& u) {
  if (!Mdt2000ConfigOnChip(s, u, s.config)) return;
  char text[32];
  std::snprintf(text, sizeof text, "Config = %04x", unsigned(s.config));
  LogLine(text);
  u.readOptions(s, s.config);
}
