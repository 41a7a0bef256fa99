/*
 * Models the chip as an edge detector over successive pin updates. Inputs first brings the clock
 * up to date and checks for overvoltage, then works out supply and mode, samples the address and
 * P0, and compares P2.6 and ALE with the levels it last saw. A falling edge stores a Pulse
 * snapshot, and the matching rising edge judges it. command_ links the two kinds of pulse: the
 * latch pulse sets it and the PROG pulse consumes it. Refresh then fixes the byte that Output
 * serves until the next update.
 */
#include "sim/chips/is89c5x.h"

#include <stdexcept>

namespace {

constexpr uint32_t K = 1024;
constexpr Mcs51Signal kLatch = Mcs51Port(2, 6);
constexpr Mcs51Signal kCommandMode = Mcs51Port(2, 7);
constexpr uint8_t kConfirm = 0xD0;
constexpr uint64_t kProgramPulseNs = 100'000;
constexpr uint64_t kErasePulseNs = 100'000'000;
constexpr uint64_t kSecurityPulseNs = 100'000;
constexpr int kEaMaxMv = 6500;

Is89Part Part(const char* name, uint32_t size, bool lowVoltage) {
  Is89Part p;
  p.name = name;
  p.size = size;
  if (lowVoltage) {
    p.vccMinMv = 3000;
    p.vccMaxMv = 3600;
    p.vccAbsMaxMv = 4200;
  }
  return p;
}

// 12 lines reach 4096 bytes and 13 reach 8192, so the constructor must refuse sizes other than
// these two.
int AddressLines(uint32_t size) { return size > 4 * K ? 13 : 12; }

}  // namespace

const std::vector<Is89Part>& Is89Parts() {
  static const std::vector<Is89Part> parts = {
      Part("IS89C51A", 4 * K, false),
      Part("IS89C52A", 8 * K, false),
      Part("IS89LV51A", 4 * K, true),
      Part("IS89LV52A", 8 * K, true),
  };
  return parts;
}

// Matches the exact name. The result points into a static table that is not changed after it is
// built, so it stays valid; an unknown name gives nullptr.
const Is89Part* FindIs89Part(std::string_view name) {
  for (const Is89Part& part : Is89Parts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// The part is copied, but the package is held by reference and must outlive the chip.
Is89c5x::Is89c5x(const Is89Part& part, const Mcs51Package& package)
    : code(part.size, 0xFF), part_(part), package_(package) {
  if (part.size != 4 * K && part.size != 8 * K) throw std::invalid_argument(part.name + ": size");
  // Inverts the package's signal-to-pin table so that Output can go from pin to signal. Pin
  // numbers outside the array are skipped.
  signalOf_.fill(-1);
  for (int s = 0; s < kMcs51Signals; ++s) {
    int pin = package_.pin[size_t(s)];
    if (pin >= 1 && pin < int(signalOf_.size())) signalOf_[size_t(pin)] = int8_t(s);
  }
}

void Is89c5x::Advance(uint64_t ns) { clock_.Advance(ns); }

void Is89c5x::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  const int vcc = pins.Millivolts(package_.pin[kMcs51Vcc]);
  const int ea = pins.Millivolts(package_.pin[kMcs51Ea]);
  // The noted flags limit this to one report per excursion; falling back to the limit or below
  // rearms them. The check comes before the supply test because such a VCC also counts as
  // unpowered and returns early.
  if (vcc > part_.vccAbsMaxMv) {
    if (!vccNoted_) Violation("VCC at " + std::to_string(vcc) + " mV, above its absolute maximum rating");
    vccNoted_ = true;
  } else {
    vccNoted_ = false;
  }
  if (ea > kEaMaxMv) {
    if (!eaNoted_) Violation("EA at " + std::to_string(ea) + " mV: the part takes no programming voltage");
    eaNoted_ = true;
  } else {
    eaNoted_ = false;
  }

  const bool powered = vcc >= part_.vccMinMv && vcc <= part_.vccMaxMv && pins.Grounded(package_.pin[kMcs51Gnd]);
  if (!powered) {
    if (powered_) PowerDown();
    Refresh();
    return;
  }
  powered_ = true;
  programming_ = Level(pins, kMcs51Rst) == 1 && Level(pins, kMcs51Psen) == 0 && Level(pins, kMcs51Ea) == 1 &&
                 pins.ClockHz(package_.pin[kMcs51Xtal1]) > 0;
  commandMode_ = Level(pins, kCommandMode) == 1;

  // Address and data are sampled before the edges are examined, because LatchFalls and ProgFalls
  // copy address_ and p0_ into their snapshots.
  const std::vector<Mcs51Signal> lines = Mcs51AddressLines(AddressLines(part_.size));
  address_ = 0;
  for (size_t i = 0; i < lines.size(); ++i) address_ |= uint32_t(Level(pins, lines[i]) & 1) << i;
  p0_ = 0;
  for (int bit = 0; bit < 8; ++bit) p0_ = uint8_t(p0_ | (Level(pins, Mcs51Port(0, bit)) & 1) << bit);

  const int p26 = Level(pins, kLatch);
  // P2.6 is handled before ALE, so a command latched in this update is already in command_ if ALE
  // falls in the same one. P0 is compared only while the pulse stays low; data that changes
  // together with the rise does not break it.
  if (latch_.low) {
    if (p26 == 1) {
      LatchRises();
    } else if (p0_ != latch_.data) {
      latch_.broken = true;
    }
  } else if (p26_ == 1 && p26 == 0 && programming_ && commandMode_) {
    LatchFalls();
  }
  p26_ = p26;

  const int ale = Level(pins, kMcs51Ale);
  if (prog_.low) {
    if (ale == 1) {
      ProgRises();
    } else if (!programming_ || address_ != prog_.address || p0_ != prog_.data) {
      prog_.broken = true;
    }
  } else if (ale_ == 1 && ale == 0 && programming_ && commandMode_) {
    ProgFalls();
  }
  ale_ = ale;
  Refresh();
}

// The report needs command_ and prog_, so it comes before they are cleared. Pulses without a
// usable command were already reported when they fell. The array and security bits are left alone,
// as they outlast the supply.
void Is89c5x::PowerDown() {
  if (prog_.low && command_ != Command::kRead && command_ != Command::kNone) {
    Violation("power lost during a PROG pulse");
  }
  powered_ = programming_ = commandMode_ = false;
  command_ = Command::kNone;
  latch_ = Pulse{};
  prog_ = Pulse{};
  p26_ = ale_ = 1;
}

void Is89c5x::LatchFalls() { latch_ = Pulse{true, clock_.Now(), address_, p0_, false}; }

// A broken or unknown command also discards the one latched before it, so a PROG pulse that
// follows is reported instead of running a stale setup.
void Is89c5x::LatchRises() {
  Pulse latch = latch_;
  latch_ = Pulse{};
  if (latch.broken) {
    Violation("P0 changed during a command latch pulse on P2.6");
    command_ = Command::kNone;
    return;
  }
  switch (latch.data) {
    case 0xC0:
    case 0xA0: command_ = Command::kRead; return;
    case 0x40: command_ = Command::kProgram; return;
    case 0x20: command_ = Command::kErase; return;
    case 0x60: command_ = Command::kSecurity1; return;
    case 0x70: command_ = Command::kSecurity2; return;
    case 0x80: command_ = Command::kSecurity3; return;
    default:
      Violation("command " + Hex(latch.data) + " latched: no such command");
      command_ = Command::kNone;
      return;
  }
}

void Is89c5x::ProgFalls() {
  prog_ = Pulse{true, clock_.Now(), address_, p0_, false};
  if (command_ == Command::kNone || command_ == Command::kRead) {
    Violation("PROG pulse without a program, erase or security-bit command");
    prog_.broken = true;
  }
}

void Is89c5x::ProgRises() {
  Pulse pulse = prog_;
  prog_ = Pulse{};
  // A setup is good for one pulse, even one that fails a check below: programming two bytes takes
  // two 0x40 latches. A read command is dropped here too.
  const Command command = command_;
  command_ = Command::kNone;
  if (command == Command::kNone || command == Command::kRead) return;  // reported as it fell
  const uint64_t width = clock_.Now() - pulse.since;
  if (pulse.broken) {
    Violation("address, data or mode changed during a PROG pulse");
    return;
  }
  const bool program = command == Command::kProgram;
  const bool erase = command == Command::kErase;
  // pulse.data was taken at the falling edge; the broken check above has already ruled out a later
  // change.
  if (!program && pulse.data != kConfirm) {
    Violation(std::string(erase ? "erase" : "security-bit") + " pulse with P0 " + Hex(pulse.data) + ", not the " +
              Hex(kConfirm) + " that confirms it");
    return;
  }
  const uint64_t needed = program ? kProgramPulseNs : erase ? kErasePulseNs : kSecurityPulseNs;
  // A pulse of exactly the needed width passes: 100000 ns programs a byte, 99999 ns does not.
  if (width < needed) {
    Violation(std::string(program ? "program" : erase ? "erase" : "security-bit") + " pulse of " + Duration(width) +
              ", shorter than " + Duration(needed));
    return;
  }
  // SB1 is not consulted here, so a locked chip can still be erased, which clears the lock as
  // well.
  if (erase) {
    code.assign(code.size(), 0xFF);
    faults.ApplyStuck(code, 0, uint32_t(code.size()));
    securityBits = 0;
  } else if (program) {
    if (SecurityBit(1) || pulse.address >= code.size()) return;
    uint8_t& cell = code[pulse.address];
    // The AND can clear bits but not set them: 0x3C written over 0xF0 leaves 0x30.
    cell = faults.Programmed(pulse.address, uint8_t(cell & pulse.data));
  } else {
    // The distance from kSecurity1 is the bit number, so kSecurity2 sets 0x02. Bits already set
    // stay set.
    securityBits = uint8_t(securityBits | 1 << (int(command) - int(Command::kSecurity1)));
  }
}

// Needs ale_ and command_ as this update left them, hence its place at the end of Inputs. The read
// command persists, so moving the address alone yields a new byte.
void Is89c5x::Refresh() {
  driving_ = powered_ && programming_ && !commandMode_ && ale_ == 1 && command_ == Command::kRead;
  if (!driving_) return;
  if (SecurityBit(2)) {
    out_ = 0xFF;
  } else {
    out_ = faults.Read(address_, address_ < code.size() ? code[address_] : 0xFF);
  }
}

int Is89c5x::Output(int pin) const {
  if (!driving_ || pin < 1 || pin >= int(signalOf_.size())) return -1;
  // The signal number doubles as the bit number in out_: signal 3 shows bit 3.
  const int s = signalOf_[size_t(pin)];
  if (s < 0 || s >= 8) return -1;  // P0 only
  return (out_ >> s) & 1;
}
