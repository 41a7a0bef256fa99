/*
 * Simulates the chip's side of high-voltage serial programming on small AVRs, turning pin levels
 * into operations on an AvrCore. Inputs follows the supply and the 12 V on RESET through the modes
 * off, running, refused and programming, and hands rising SCI edges to Edge while programming.
 * Edge gathers SII and SDI bits into frames; Instruction compares each frame's control signals
 * with the last accepted ones to load latches, fill a page buffer, start a write or read a byte.
 * Output answers on SDO from the shift register and from the busy flag that Refresh keeps.
 */
#include "sim/chips/avr_hvsp.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "sim/chips/avr_parallel.h"

namespace {

using namespace avr_hv_command;

// Control signals in the SII byte.
constexpr uint8_t kPagel = 0x01;
constexpr uint8_t kBs2 = 0x02;
constexpr uint8_t kOe = 0x04;  // active low
constexpr uint8_t kWr = 0x08;  // active low
constexpr uint8_t kBs1 = 0x10;
constexpr int kXaShift = 5;
// XA values 0 to 2 load a latch (see Load); 3 loads nothing.
constexpr int kXaIdle = 3;

using E = AvrHvspEntry;
using L = AvrHvspLayout;

struct PartPins {
  const char* part;
  AvrHvspPins pins;
};

// SDI PB0 (pin 5), SII PB1 (6), SDO PB2 (7); SCI on XTAL1/PB3 (pin 2), on
// the ATtiny15 (no crystal pins) PB4 (pin 3).
const std::vector<PartPins>& PinTable() {
  static const std::vector<PartPins> table = {
      {"AT90S2323", {2, 5, 6, 7, E::kOlder, L::kAt90s}}, {"AT90S2343", {2, 5, 6, 7, E::kOlder, L::kAt90s}},
      {"ATtiny11", {2, 5, 6, 7, E::kOlder, L::kTiny}},   {"ATtiny12", {2, 5, 6, 7, E::kOlder, L::kTiny}},
      {"ATtiny15", {3, 5, 6, 7, E::kOlder, L::kTiny}},   {"ATtiny13", {2, 5, 6, 7, E::kNewer, L::kNewer}},
      {"ATtiny25", {2, 5, 6, 7, E::kNewer, L::kNewer}},  {"ATtiny45", {2, 5, 6, 7, E::kNewer, L::kNewer}},
      {"ATtiny85", {2, 5, 6, 7, E::kNewer, L::kNewer}},
  };
  return table;
}

}  // namespace

// The result points into the static table, so it stays valid for the whole run; null when the part
// has no row. "ATtiny13V" matches the row "ATtiny13": one character longer, ending in V.
const AvrHvspPins* FindAvrHvspPins(const AvrPart& part) {
  // The low-voltage grades (a trailing V) share their part's pins.
  const std::string_view name = part.name;
  for (const PartPins& row : PinTable()) {
    if (name == row.part ||
        (name.size() == std::strlen(row.part) + 1 && name.starts_with(row.part) && name.back() == 'V')) {
      return &row.pins;
    }
  }
  return nullptr;
}

// The part must have a row in PinTable, because the lookup's result is dereferenced here.
AvrHvsp::AvrHvsp(const AvrPart& part) : core(part, Breach()), pins_(*FindAvrHvspPins(part)) {}

void AvrHvsp::Advance(uint64_t ns) {
  core.Advance(ns);
  Refresh();
}

// Packs the three prog-enable levels into bits 0 to 2, so 0 means all are low; SII alone high
// gives 2.
int AvrHvsp::Enable(const SimChipPins& pins) const {
  return pins.Level(pins_.sdi) | pins.Level(pins_.sii) << 1 | pins.Level(pins_.sdo) << 2;
}

void AvrHvsp::PowerDown() {
  mode_ = Mode::kOff;
  hv_ = false;
  core.PowerDown();
}

void AvrHvsp::Inputs(const SimChipPins& pins) {
  core.Sync(pins.Now());
  const AvrPart& part = core.part();
  const int resetMv = pins.Millivolts(part.pins.reset);
  if (!SupplyGood(pins, part.pins.vcc, part.pins.gnd, part.minMv, part.maxMv)) {
    if (mode_ != Mode::kOff) PowerDown();
    // The order is VCC, then 12 V: 12 V with VCC switched off breaks it. A VCC
    // that is on but sags below the window (a weak supply) only keeps the chip
    // from entering, which the supply check after the entry finds.
    const bool withoutVcc = resetMv >= kAvrHvMinMv && pins.Millivolts(part.pins.vcc) == 0;
    // Reported once per occurrence: the flag stays set until 12 V goes, or VCC comes.
    if (withoutVcc && !hvWithoutVcc_) Violation("12 V on RESET without VCC");
    hvWithoutVcc_ = withoutVcc;
    Refresh();
    return;
  }
  hvWithoutVcc_ = false;
  // First call with a good supply: SCI is sampled as a baseline, so a level already high is not
  // taken for an edge. With 12 V already present, hv_ is set too, so Entry sees no rise and the
  // chip stays refused until RESET drops.
  if (mode_ == Mode::kOff) {
    mode_ = Mode::kRunning;
    core.PowerUp();
    vccAt_ = pins.Now();
    sci_ = pins.Level(pins_.sci);
    hv_ = resetMv >= kAvrHvMinMv;
    if (hv_) {
      Violation("12 V on RESET before VCC");
      mode_ = Mode::kRefused;
    }
    Refresh();
    return;
  }
  if (resetMv > kAvrHvMaxMv) Violation("RESET at " + std::to_string(resetMv) + " mV, above 12.5 V");
  Entry(pins, resetMv);
  const int sci = pins.Level(pins_.sci);
  if (sci && !sci_ && mode_ == Mode::kProgramming) Edge(pins);
  sci_ = sci;
  Refresh();
}

void AvrHvsp::Entry(const SimChipPins& pins, int resetMv) {
  const uint64_t now = pins.Now();
  const bool hv = resetMv >= kAvrHvMinMv;
  if (hv && !hv_) {
    hv_ = true;
    hvAt_ = now;
    enableAtHv_ = Enable(pins);
    const int vcc = pins.Millivolts(core.part().pins.vcc);
    const uint64_t sinceVcc = now - vccAt_;
    // Refused unless the last branch below is reached. Since entry is judged only on the rise of
    // 12 V, another try needs RESET to drop first.
    mode_ = Mode::kRefused;
    if (vcc < kAvrHvspMinVccMv || vcc > kAvrHvspMaxVccMv) {
      Violation("12 V on RESET with VCC at " + std::to_string(vcc) +
                " mV, outside 4.5 to 5.5 V: not in programming mode");
    } else if (enableAtHv_) {
      Violation("12 V on RESET with the prog-enable pins not all at 0: not in programming mode");
    } else if (Newer() && sinceVcc < kAvrHvspVccMinNs) {
      Violation("12 V on RESET " + Duration(sinceVcc) + " after VCC, before the 20 us VCC needs to settle: " +
                "not in programming mode");
    } else if (Newer() && sinceVcc > kAvrHvspVccMaxNs) {
      Violation("12 V on RESET " + Duration(sinceVcc) + " after VCC, past 60 us: the chip runs, " +
                "not in programming mode");
    } else {
      mode_ = Mode::kProgramming;
      bits_ = 0;
      shift_ = -1;
      shiftLeft_ = 0;
      // 0x6C is the idle state: XA 3, /WR and /OE high, PAGEL, BS1 and BS2 low. A first
      // instruction with /WR low or PAGEL high therefore counts as an edge.
      last_ = 0x6C;
    }
    return;
  }
  if (!hv && hv_) {
    hv_ = false;
    mode_ = Mode::kRunning;
    return;
  }
  const uint64_t hold = Newer() ? kAvrHvspHoldNs : kAvrHvspOldHoldNs;
  // Programming mode was entered with enableAtHv_ at 0, so one pin going high within the hold time
  // is enough to leave it.
  if (hv && mode_ == Mode::kProgramming && now - hvAt_ < hold && Enable(pins) != enableAtHv_) {
    Violation("a prog-enable pin changed within " + Duration(hold) + " of 12 V on RESET: not in programming mode");
    mode_ = Mode::kRefused;
  }
}

void AvrHvsp::Edge(const SimChipPins& pins) {
  const uint64_t first = Newer() ? kAvrHvspFirstNs : kAvrHvspOldFirstNs;
  // Tested only at the start of a frame. An ignored clock is not counted, so it does not shift the
  // framing of what follows.
  if (bits_ == 0 && pins.Now() - hvAt_ < first) {
    Violation("SCI clocked within " + Duration(first) + " of 12 V on RESET, ignored");
    return;
  }
  sdi_ = uint16_t(sdi_ << 1 | pins.Level(pins_.sdi));
  sii_ = uint16_t(sii_ << 1 | pins.Level(pins_.sii));
  // Shifted before a frame can complete, so a byte read by this same edge keeps its bit 7 on SDO.
  // The next seven edges bring out bits 6 to 0 and the eighth ends the output. A negative shift_
  // is kept as it is, leaving SDO released for those clocks.
  if (shiftLeft_ > 0) {
    shift_ = shift_ >= 0 ? (shift_ << 1) & 0xFF : shift_;
    if (--shiftLeft_ == 0) shift_ = -1;
  }
  if (++bits_ < kAvrHvspFrameBits) return;
  bits_ = 0;
  // A frame is 0, eight bits, 0, 0 on both lines.
  constexpr uint16_t kFraming = 0x403;
  // Bits 10, 1 and 0 must be 0, with the byte in bits 9 to 2: 0x6C arrives as 0x1B0. Older bits
  // above bit 10 are masked out here and cut off by the casts below.
  if ((sii_ | sdi_) & kFraming) {
    Violation("a frame whose framing bits are not 0 (SII " + Hex(sii_, 3) + ", SDI " + Hex(sdi_, 3) +
              "), ignored");
    return;
  }
  Instruction(uint8_t(sii_ >> 2), uint8_t(sdi_ >> 2));
}

// An instruction that changes nothing: no load, no PAGEL rise, no write, no read.
bool AvrHvsp::Idle(uint8_t sii, uint8_t last) {
  const bool load = (sii >> kXaShift & 3) != kXaIdle;
  const bool pagel = (sii & kPagel) && !(last & kPagel);
  return !load && !pagel && (sii & kWr) && (sii & kOe);
}

void AvrHvsp::Instruction(uint8_t sii, uint8_t sdi) {
  // An ignored instruction leaves last_ alone, while an idle one updates it. Raising /WR during
  // the cycle is thus remembered, and the next low /WR starts a new write.
  if (core.Busy() && !Idle(sii, last_)) {
    Violation("instruction " + Hex(sii) + " during a write cycle, ignored");
    return;
  }
  // Loading comes first, so an instruction that also raises PAGEL or lowers /WR uses the new byte.
  // PAGEL and /WR act on their edges, /OE on its level: each accepted instruction with /OE low
  // reads again.
  if ((sii >> kXaShift & 3) != kXaIdle) Load(sii, sdi);
  if ((sii & kPagel) && !(last_ & kPagel)) Latch(sii);
  if (!(sii & kWr) && (last_ & kWr)) Write(sii);
  if (!(sii & kOe)) {
    const int value = Driven(sii);
    shift_ = value < 0 ? -2 : value;
    shiftLeft_ = 8;
  }
  last_ = sii;
}

void AvrHvsp::Load(uint8_t sii, uint8_t sdi) {
  const bool bs1 = sii & kBs1;
  switch (sii >> kXaShift & 3) {
    case 0:
      (bs1 ? addressHigh_ : addressLow_) = sdi;
      break;
    case 1:
      (bs1 ? dataHigh_ : dataLow_) = sdi;
      break;
    default:
      command_ = sdi;
      break;
  }
}

void AvrHvsp::Latch(uint8_t sii) {
  const AvrPart& part = core.part();
  const bool bs1 = sii & kBs1;
  // BS1 high latches the whole word from both data latches; only the low address byte picks its
  // place in the buffer.
  if (command_ == kWriteFlash && bs1 && part.flashPageWords > 1) {
    core.LoadFlashPage(addressLow_, false, dataLow_);
    core.LoadFlashPage(addressLow_, true, dataHigh_);
  } else if (command_ == kWriteEeprom && !bs1 && part.serialEepromPages) {
    core.LoadEepromPage(addressLow_, dataLow_);
  }
}

void AvrHvsp::Write(uint8_t sii) {
  const AvrPart& part = core.part();
  const bool bs1 = sii & kBs1;
  const bool bs2 = sii & kBs2;
  const uint32_t address = uint32_t(addressHigh_) << 8 | addressLow_;
  const bool newer = pins_.layout == AvrHvspLayout::kNewer;
  switch (command_) {
    case kChipErase:
      core.ChipErase();
      break;
    case kWriteFlash:
      if (part.flashPageWords <= 1) {
        // The latched address counts words and BS1 picks the byte: address 0x12 with BS1 high
        // writes dataHigh_ to byte 0x25.
        core.WriteFlashByte(address * 2 + bs1, bs1 ? dataHigh_ : dataLow_);
      } else if (!bs1) {
        core.WriteFlashPage(address);
      }
      break;
    case kWriteEeprom:
      if (bs1) break;
      if (part.serialEepromPages) {
        core.WriteEepromPage(address);
      } else {
        core.WriteEeprom(address, dataLow_);
      }
      break;
    case kWriteFuse:
      // BS2 and BS1 both low select the low fuse byte, BS1 alone the high one, BS2 alone the
      // extended one; both high write nothing.
      if (newer && !(bs1 && bs2)) core.WriteFuse(bs2 ? 2 : bs1, dataLow_, false);
      if (!newer && !bs1 && !bs2) core.WriteFuse(0, dataLow_, false);
      break;
    case kWriteLock:
      // The older layouts take LB2 and LB1 in data bits 2 and 1, the core in bits 1 and 0. Data
      // 0xFD becomes 0xFE, which programs LB1.
      core.WriteLock(newer ? dataLow_ : uint8_t(0xFC | (dataLow_ >> 1 & 0x03)));
      break;
    default:
      Violation("/WR with command " + Hex(command_) + ", which writes nothing");
      break;
  }
}

int AvrHvsp::Driven(uint8_t sii) {
  const bool bs1 = sii & kBs1;
  const bool bs2 = sii & kBs2;
  const uint32_t address = uint32_t(addressHigh_) << 8 | addressLow_;
  const int lb1 = core.ReadLock() & 0x01;
  const int lb2 = core.ReadLock() >> 1 & 0x01;
  switch (command_) {
    case kReadFlash:
      return core.ReadFlash(address * 2 + bs1);
    case kReadEeprom:
      return core.ReadEeprom(address);
    case kReadSignature:
      return bs1 ? core.Calibration(addressLow_) : core.Signature(addressLow_);
    case kReadFuseLock:
      switch (pins_.layout) {
        case AvrHvspLayout::kNewer:
          // The selection differs from Write: BS1 alone reads the lock bits, and the high fuse
          // byte needs BS1 and BS2 together.
          if (!bs2) return bs1 ? core.ReadLock() : core.ReadFuse(0);
          return bs1 ? core.ReadFuse(1) : core.ReadFuse(2);
        case AvrHvspLayout::kTiny:
          // LB2 and LB1 appear in bits 2 and 1, where Write takes them; with only LB1 programmed
          // this reads 0xFD.
          return bs1 ? 0xF9 | lb2 << 2 | lb1 << 1 : core.ReadFuse(0);
        case AvrHvspLayout::kAt90s:
          // LB1 and LB2 appear in bits 7 and 6, fuse bits 5 and 0 keep their places, and bits 4 to
          // 1 read 1.
          return lb1 << 7 | lb2 << 6 | (core.ReadFuse(0) & 0x21) | 0x1E;
      }
      return -1;
    default:
      return -1;
  }
}

// Output is const and cannot call core.Busy(), so the state is cached here after each change of
// pins or time.
void AvrHvsp::Refresh() { busy_ = mode_ == Mode::kProgramming && core.Busy(); }

int AvrHvsp::Output(int pin) const {
  if (pin != pins_.sdo || mode_ != Mode::kProgramming) return -1;
  // Driven once the prog-enable pins are latched; the programmer lets go of SDO then.
  if (core.Now() - hvAt_ < (Newer() ? kAvrHvspHoldNs : kAvrHvspOldHoldNs)) return -1;
  // A byte being shifted out takes precedence over the ready level, which is low during a write
  // cycle.
  if (shiftLeft_ > 0) return shift_ < 0 ? -1 : shift_ >> 7 & 1;
  return busy_ ? 0 : 1;
}
