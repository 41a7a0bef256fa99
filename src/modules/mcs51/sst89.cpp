/*
 * Reads, programs, erases and protects SST 8051 flash parts through their host mode. An operation
 * calls the module's `enter`, then Sst89SignatureStep, which starts host mode and keeps the chip's
 * ID, and then sets the mode pins for its own work. Reads and writes walk the code in address
 * order, jump the gap between the two flash blocks and, on banked parts, select the block by
 * command. Write and erase end their session and verify in a new one; security bits are reported
 * as not checked.
 */
#include "modules/mcs51/sst89.h"

#include <cstdio>

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/pictures.h"

namespace {

constexpr uint32_t kBlock = 256;
constexpr uint32_t kSelectBlock0 = 0x5500;
constexpr uint32_t kSelectBlock1 = 0xA500;
constexpr int kP33 = Pin51::P3(3);
constexpr uint32_t kSignatureAt[] = {0x30, 0x31};
constexpr int32_t kLowVoltageTopMv = 3600;
constexpr int32_t kFiveVoltBottomMv = 4500;

constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";

constexpr AddressLine kSst89Address[] = {{8, 21},  {9, 22},  {10, 23}, {11, 24},
                                         {12, 25}, {13, 26}, {14, 14}, {15, 15}};
constexpr int8_t kSst89ModePins[] = {Pin51::P3(7), Pin51::P3(6), Pin51::P2(7), Pin51::P2(6)};

// Both are needed: a module that selects blocks and a chip row whose second block lies behind the
// select.
bool Banked(const Sst89State& s) { return s.way->banks && Sst89BehindSelect(*s.chip); }

// A block in the gap between the blocks moves on to block 1.
uint32_t OverGap(const Sst89State& s, uint32_t a) {
  const auto end = static_cast<uint32_t>(s.chip->block0End);
  const auto start = static_cast<uint32_t>(s.chip->block1Start);
  // With block 0 ending at 0x3FFF and block 1 starting at 0xE000, 0x4000 becomes 0xE000, while
  // 0x3FFF stays. Callers store the result in their loop counter, so the walk goes on from there.
  return a > end && a < start ? start : a;
}

// Affects the progress display alone; the address sent to the chip is masked separately. For
// example 0xC345 shows as 0x4345 with kLow15.
int32_t Shown(const Sst89State& s, Sst89Shown how, uint32_t a) {
  switch (how) {
    case Sst89Shown::kLow15:
      return static_cast<int32_t>(a & 0x7FFF);
    case Sst89Shown::kLow16:
      return static_cast<int32_t>(a & 0xFFFF);
    case Sst89Shown::kBlock0Mask:
      return static_cast<int32_t>(a & static_cast<uint32_t>(s.chip->block0End));
    case Sst89Shown::kPlain:
      break;
  }
  return static_cast<int32_t>(a);
}

Sst89Shown ShownOf(const Sst89State& s, Mcs51Pass pass) {
  if (pass == Mcs51Pass::kRead) return s.way->readShown;
  return pass == Mcs51Pass::kBlankCheck ? s.way->blankShown : s.way->verifyShown;
}

// The block select of the 564RD. It holds until host mode is left, so the
// operation's mode follows without another signature step.
void SelectBlock(Sst89State& s, int block) {
  // This step turns P0 to input and overwrites ReplyBuffer, and the select pattern then stays on
  // the mode pins. Callers must therefore set their read or write mode again afterwards.
  Sst89SignatureStep(s);
  SetMcs51ModePins(s, sst89_mode::kSelect);
  Mcs51SetAddress(s, block == 0 ? kSelectBlock0 : kSelectBlock1);
  Sst89Strobe(0xFF);
}

void WriteMode(Sst89State& s) {
  SetMcs51ModePins(s, sst89_mode::kWrite);
  // The signature step before this left P0 as an input, so the port has to be turned round before
  // data is strobed.
  SetPortMode(kPortModeDrive51);
  SetPinOption(kP33, 1);
}

}  // namespace

const Mcs51Bus kSst89Bus{kSst89Address, kSst89ModePins};

// Indexed by the bit number in Options[0]: bit 0 picks the first mode.
const char* const kSst89SecurityModes[3] = {sst89_mode::kSb1, sst89_mode::kSb2, sst89_mode::kSb3};

Sst89State::Sst89State(const Sst89Way& w) : Mcs51State(kSst89Bus), way(&w) {}

// Needs s.chip chosen. Low-voltage parts must be given a supply, and 3600 mV passes where 3601 is
// refused. The others fall back to `fiveVoltMv`, and a given value passes from 4500 mV up.
bool ChooseSst89Supply(Sst89State& s, int32_t fiveVoltMv) {
  const int32_t mv = s.Key("vcc=");
  if (s.chip->lowVoltage) {
    // A 5 V default would overstress the 3.6 V parts.
    if (!s.Given("vcc=")) return Refuse(s, Refusal("нет vcc=", "缺少 vcc="));
    if (mv > kLowVoltageTopMv) return Refuse(s, KeyRefusal("vcc=", mv, "2700..3600", "2700..3600"));
    s.vccMv = mv;
    return true;
  }
  if (!s.Given("vcc=")) {
    s.vccMv = fiveVoltMv;
    return true;
  }
  if (mv < kFiveVoltBottomMv) return Refuse(s, KeyRefusal("vcc=", mv, "4500..5500", "4500..5500"));
  s.vccMv = mv;
  return true;
}

void SetUpSst89(Sst89State& s) {
  ShowPackage51();
  SetUpMcs51Placement(s);
  SetVppLevel(0);
  SetVccLevel(s.vccMv);
}

ChipDescription Sst89Chip(const Sst89State& s) { return Mcs51Chip(s, Mcs51Contact::kPlacement); }

// The pins are cleared before VCC comes on, and RST rises last, once EA and PROG are high. The
// flush makes the supply check see the powered chip.
bool Sst89PowerUp(Sst89State& s) {
  SetVccLevel(s.vccMv);
  LeavePinTestMode();
  SetPortMode(kPortModeRead51);
  SetAllPins(0);
  SetPinOption(Pin51::kXtal2, 1);
  SetPinOption(kP33, 1);
  SetClockPin(Pin51::kXtal1);
  SetVccPin(SocketVccPin);
  SetPinLow(Pin51::kRst);
  Mcs51EaHigh();
  SetPinHigh(Pin51::kProg);
  SetPinHigh(Pin51::kRst);
  FlushCommands();
  return Mcs51SupplyHolds();
}

void Sst89SignatureStep(Sst89State& s) {
  // A read: the chip drives P0.
  SetPortMode(kPortModeRead51);
  SetPinHigh(Pin51::kPsen);
  // RST is pulsed with PSEN high, and PSEN falls only once RST, EA and PROG are high: the sequence
  // restarts host mode, so a block select made earlier has to be repeated.
  SetPinLow(Pin51::kRst);
  SetPinHigh(Pin51::kRst);
  SetPinHigh(Pin51::kEa);
  SetPinHigh(Pin51::kProg);
  SetPinLow(Pin51::kPsen);
  PutCmd1(kCmd51Wait19);
  SetMcs51ModePins(s, sst89_mode::kSignature);
  Mcs51SetAddress(s, s.way->signatureAddress);
  FlushCommands();
  ReadReply256(ReplyBuffer);
  // The reply begins at signatureAddress, so the offsets are relative to it: a start of 0 gives
  // 0x30 and 0x31, a start of 0x30 gives 0 and 1. The mask wraps an address below the start round
  // the 256-byte reply.
  const uint32_t at[] = {(kSignatureAt[0] - s.way->signatureAddress) & 0xFF,
                         (kSignatureAt[1] - s.way->signatureAddress) & 0xFF};
  KeepMcs51Id(ReplyBuffer, at);
}

// Valid after a signature step and until something else is read into ReplyBuffer.
uint8_t Sst89SignatureByte(const Sst89State& s, uint32_t address) {
  return ReplyBuffer[(address - s.way->signatureAddress) & 0xFF];
}

// One strobe is a whole cycle: data, PROG pulse, then a wait that keeps the next command off the
// chip meanwhile. Sst89BitCycle and SelectBlock send 0xFF, as the mode and address carry their
// meaning.
void Sst89Strobe(uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinLow(Pin51::kProg);
  SetPinHigh(Pin51::kProg);
  PutCmd1(kCmd51Wait19);
}

void Sst89BitCycle(Sst89State& s, const char* mode, uint32_t address) {
  Sst89SignatureStep(s);
  SetMcs51ModePins(s, mode);
  // kSst89StayAtSignature is a marker, not an address: the pins keep the one the signature step
  // set.
  if (address != kSst89StayAtSignature) Mcs51SetAddress(s, address);
  Sst89Strobe(0xFF);
}

bool Sst89Asks(const Sst89State& s, int bit) { return ((s.arg[0] >> bit) & 1) != 0; }

namespace {

// What a pass read, for the lock's sake: SB2 or SB3 leave P0 undriven, so a
// locked chip answers its signature and reads one level in every code byte.
struct ReadSoFar {
  bool uniform = true;
  bool any = false;
  uint8_t level = 0;
  void Take(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      // The first byte of the walk sets the level that later ones are compared with, across calls
      // too.
      if (!any) level = bytes[i];
      any = true;
      uniform = uniform && bytes[i] == level;
    }
  }
  // A blank chip also reads 0xFF throughout, so this can suggest a lock but not prove it. A
  // uniform 0x55 does not count, and without a maker code nothing does.
  bool ShowsLock() const { return Mcs51MakerAnswered() && (!any || (uniform && (level == 0x00 || level == 0xFF))); }
};

// False means that the entry failed or that a byte differed; the walk stops at the first
// difference.
bool Sst89Walk(Sst89State& s, Mcs51Pass pass, ReadSoFar& read) {
  if (!s.way->enter(s)) return false;
  Sst89SignatureStep(s);
  const bool banked = Banked(s);
  if (banked) SelectBlock(s, 0);
  SetMcs51ModePins(s, sst89_mode::kRead);
  Mcs51SetAddress(s, 0);
  const Sst89Shown shown = ShownOf(s, pass);
  for (uint32_t a = 0; a <= s.lastAddress; a += kBlock) {
    a = OverGap(s, a);
    // The jump over the gap can land beyond the last address to be handled.
    if (a > s.lastAddress) break;
    // The switch needs the counter to hit kSst89Bank1 exactly, so the jump target and the step
    // must lead to it.
    if (banked && a == kSst89Bank1) {
      SelectBlock(s, 1);
      SetMcs51ModePins(s, sst89_mode::kRead);
    }
    ShowProgress(Shown(s, shown, a));
    Mcs51SetAddress(s, a & 0xFFFF);
    if (pass == Mcs51Pass::kRead) {
      // The buffer is indexed by the full address, while the chip gets the low 16 bits: 0x10200
      // goes out as 0x0200 and the selected block supplies the rest.
      ReadReply256(s.buffer + a);
      read.Take(s.buffer + a, kBlock);
      continue;
    }
    ReadReply256(ReplyBuffer);
    for (uint32_t i = 0; i < kBlock; ++i) {
      const uint8_t expected = pass == Mcs51Pass::kBlankCheck ? 0xFF : s.buffer[a + i];
      // Taken before the compare so that the differing byte counts. If a verify expects 0x02 and
      // reads 0xFF at address 0, that single byte already suggests a lock.
      read.Take(ReplyBuffer + i, 1);
      if (ReplyBuffer[i] == expected) continue;
      ShowProgress(static_cast<int32_t>(a + i));
      FailAt(a + i, ReplyBuffer[i]);
      return false;
    }
  }
  ShowProgress(-1);
  PowerDown();
  return true;
}

// The walk without a word on the lock: after an erase, which clears it.
bool Sst89PassAfterErase(Sst89State& s) {
  ReadSoFar read;
  return Sst89Walk(s, Mcs51Pass::kBlankCheck, read);
}

}  // namespace

bool Sst89Pass(Sst89State& s, Mcs51Pass pass) {
  ReadSoFar read;
  const bool passed = Sst89Walk(s, pass, read);
  // The security bits cannot be read: a pass that shows only what a locked
  // chip answers says it may be protected.
  if (passed || ErrorKind == kFailureAtAddress) Mcs51SayMaybeLocked(pass, read.ShowsLock());
  return passed;
}

void Sst89Write(Sst89State& s) {
  if (!s.way->enter(s)) return;
  Sst89SignatureStep(s);
  const bool banked = Banked(s);
  if (banked) SelectBlock(s, 0);
  WriteMode(s);
  Mcs51SetAddress(s, 0);
  FlushCommands();
  const uint32_t group = s.way->writeGroup;
  // writeGroup must not be 0, or the loop would not advance. Groups must also meet the ends of the
  // blocks, since a whole group is strobed from its start address.
  for (uint32_t a = 0; a <= s.lastAddress; a += group) {
    a = OverGap(s, a);
    if (a > s.lastAddress) break;
    if (banked && a == kSst89Bank1) {
      SelectBlock(s, 1);
      WriteMode(s);
    }
    ShowProgress(Shown(s, s.way->writeShown, a));
    Mcs51SetAddress(s, a & 0xFFFF);
    for (uint32_t j = 0; j < group; ++j) {
      Sst89Strobe(s.buffer[a + j]);
      Mcs51NextAddress(s);
    }
    // Each group's strobes are sent before the next group is queued.
    FlushCommands();
  }
  ShowProgress(-1);
  PowerDown();
  // The chip gives no status: what it took is read back.
  Sst89Pass(s, Mcs51Pass::kVerify);
}

void Sst89Erase(Sst89State& s, const Sst89EraseWaits& waits) {
  if (!s.way->enter(s)) return;
  Sst89SignatureStep(s);
  if (waits.addressZero) Mcs51SetAddress(s, 0);
  SetMcs51ModePins(s, sst89_mode::kErase);
  // PROG stays low for the sum of the `inPulse` waits; the `after` waits then pass with it high,
  // before power is cut.
  SetPinLow(Pin51::kProg);
  for (uint8_t w : waits.inPulse) PutCmd1(w);
  SetPinHigh(Pin51::kProg);
  for (uint8_t w : waits.after) PutCmd1(w);
  FlushCommands();
  PowerDown();
  // No status either: the whole walk is read back blank.
  if (!Sst89PassAfterErase(s)) LogLine(kEraseFailed);
}

void Sst89Protect(Sst89State& s, const char* const* extra, size_t extraCount) {
  // Keeps the bits that have a mode: 0x07 without extras, 0x1F with two. A grid with just bit 3
  // set and no extras is thus refused before the chip is powered.
  const auto asked = static_cast<uint32_t>(s.arg[0]) & ((1u << (3 + extraCount)) - 1);
  if (asked == 0) return FailWith(kMcs51NoLockChosen);
  // No PowerDown is needed on this return, since Sst89ChipAnswers cuts the supplies itself when it
  // fails.
  if (!s.way->enter(s) || !Sst89ChipAnswers(s)) return;
  for (int k = 0; k < 3; ++k) {
    if (Sst89Asks(s, k)) Sst89BitCycle(s, kSst89SecurityModes[k], kSst89StayAtSignature);
  }
  for (size_t k = 0; k < extraCount; ++k) {
    if (Sst89Asks(s, static_cast<int>(3 + k))) Sst89BitCycle(s, extra[k], kSst89StayAtSignature);
  }
  FlushCommands();
  ShowProgress(-1);
  PowerDown();
  NoteResult(kLockNotChecked);
}

void Sst89WriteConfig(Sst89State& s, const Sst89ConfigBit* bits, size_t count) {
  if (!s.way->enter(s) || !Sst89ChipAnswers(s)) return;
  for (size_t k = 0; k < count; ++k) {
    if (Sst89Asks(s, bits[k].gridBit)) Sst89BitCycle(s, bits[k].mode, bits[k].address);
  }
  // Refreshes ReplyBuffer after the bit cycles; their own signature steps read it before their
  // strobes.
  Sst89SignatureStep(s);
  bool took = true;
  for (size_t k = 0; k < count; ++k) {
    const Sst89ConfigBit& bit = bits[k];
    // A shownAt of 0 marks a bit with no read-back, which is passed over. For the others a set bit
    // under the mask means programmed: with mask 0x02, 0x02 passes and 0x00 fails.
    if (Sst89Asks(s, bit.gridBit) && bit.shownAt != 0 && (Sst89SignatureByte(s, bit.shownAt) & bit.shownMask) == 0)
      took = false;
  }
  ShowProgress(-1);
  PowerDown();
  if (!took) FailWith(kSst89ConfigNotTaken);
}

// True leaves the chip powered in host mode, ready for the bit cycles.
bool Sst89ChipAnswers(Sst89State& s) {
  Sst89SignatureStep(s);
  if (Mcs51MakerAnswered()) return true;
  PowerDown();
  FailWith(kMcs51NoAnswer);
  return false;
}

void Sst89ReadId(Sst89State& s) {
  if (!s.way->enter(s)) return;
  Sst89SignatureStep(s);
  // Power can go off first, as the step has already stored the ID in LastReadId.
  PowerDown();
  char text[24];
  std::snprintf(text, sizeof text, "MFA = %02x,%02x", LastReadId[0], LastReadId[1]);
  LogLine(text);
}
