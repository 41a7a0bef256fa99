/*
 * Simulates the parallel programming mode of an 8 KB flash 8051, driven by pin changes and by
 * passing time. Inputs first finishes any work that is due, then checks the supply, looks for the
 * entry sequence and turns edges of P3.4 into PulseStarts and PulseEnds. A byte is programmed at
 * the falling edge, while an erase or option load started there is applied by Tick when cycle_
 * ends. Inputs leaves the byte to drive in driving_, and Output picks single bits from it.
 */
#include "sim/chips/sm59rg1.h"

#include <utility>

namespace {

constexpr int kIdle = 0b0000;
constexpr int kReadCode = 0b0100;
constexpr int kReadOptions = 0b0111;
constexpr int kProgramCode = 0b0010;
constexpr int kProgramOption = 0b0110;
constexpr int kErase = 0b0001;
constexpr int kLoad = 0b1000;

constexpr uint8_t kKeyData = 0x55;
constexpr uint32_t kKeyAddress = 0xAA;
// Fourteen lines reach 0x3FFF, beyond the 0x2000 bytes of code, so PulseEnds and ReadAt both need
// their range checks.
constexpr int kAddressLines = 14;

std::string ModeText(int mode) {
  std::string text;
  for (int bit = 3; bit >= 0; --bit) text += char('0' + ((mode >> bit) & 1));
  return text;
}

}  // namespace

Sm59rg1Chip::Sm59rg1Chip(std::string name, const Mcs51Package& package) : name_(std::move(name)), package_(package) {
  code_.assign(kSm59rg1CodeSize, 0xFF);
  options_.fill(0xFF);
  options_[0] = 0x59;  // identification stand-ins
  options_[1] = name_ == "SM59R01G1" ? 0x01 : 0x02;
}

int Sm59rg1Chip::Mode(const SimChipPins& pins) const {
  return Level(pins, Mcs51Port(3, 3)) << 3 | Level(pins, Mcs51Port(3, 2)) << 2 | Level(pins, Mcs51Port(3, 1)) << 1 |
         Level(pins, Mcs51Port(3, 0));
}

uint32_t Sm59rg1Chip::Address(const SimChipPins& pins) const {
  uint32_t address = 0;
  const std::vector<Mcs51Signal> lines = Mcs51AddressLines(kAddressLines);
  for (size_t k = 0; k < lines.size(); ++k) address |= uint32_t(Level(pins, lines[k]) & 1) << k;
  return address;
}

uint8_t Sm59rg1Chip::Port0(const SimChipPins& pins) const {
  uint8_t byte = 0;
  for (int bit = 0; bit < 8; ++bit) byte = uint8_t(byte | (Level(pins, Mcs51Port(0, bit)) & 1) << bit);
  return byte;
}

// Lets a busy time run out while no pin changes.
void Sm59rg1Chip::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Tick();
}

void Sm59rg1Chip::Tick() {
  if (!cycle_.Ended(clock_, faults)) return;
  if (work_ == Work::Erase) {
    // The whole array is replaced, so planted stuck cells have to be put back afterwards.
    code_.assign(kSm59rg1CodeSize, 0xFF);
    faults.ApplyStuck(code_, 0, kSm59rg1CodeSize);
    // Option bytes 0 and 1 keep the identification through an erase.
    for (int n = kSm59rg1FirstOption; n <= kSm59rg1LastOption; ++n) options_[size_t(n)] = 0xFF;
    protected_ = false;
  } else if (work_ == Work::Load) {
    LoadOptions();
  }
  work_ = Work::None;
}

void Sm59rg1Chip::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  // Work whose time is already up must finish before the supply is judged, or a completed erase
  // would be reported as interrupted.
  Tick();
  const bool good =
      SupplyGood(pins, package_.pin[kMcs51Vcc], package_.pin[kMcs51Gnd], SupplyWindow().minMv, SupplyWindow().maxMv);
  if (!good) {
    if (powered_ && cycle_.Running() && !faults.neverReady) {
      Violation(std::string("supply lost during the ") + (work_ == Work::Erase ? "chip erase" : "option load"));
    }
    // An erase alters the array in Tick, at its end, so an aborted one leaves the contents as they
    // were.
    cycle_.Abort();
    work_ = Work::None;
    powered_ = entered_ = false;
    pulses_ = 0;
    driving_ = -1;
    // Levels are followed without supply too, so that its return is not taken for an edge on EA or
    // P3.4.
    ea_ = Level(pins, kMcs51Ea);
    strobe_ = Level(pins, Mcs51Port(3, 4));
    return;
  }
  powered_ = true;
  if (!entered_) Entry(pins);
  const int strobe = Level(pins, Mcs51Port(3, 4));
  if (entered_ && strobe != strobe_) {
    if (strobe) {
      PulseStarts(pins);
    } else {
      PulseEnds(pins);
    }
  }
  strobe_ = strobe;
  const int mode = Mode(pins);
  // The address is sampled anew at each pin change, so the byte follows it while P3.4 stays high.
  const bool reading = entered_ && strobe_ == 1 && work_ == Work::None && (mode == kReadCode || mode == kReadOptions);
  driving_ = reading ? ReadAt(mode, Address(pins)) : -1;
}

void Sm59rg1Chip::Entry(const SimChipPins& pins) {
  const int ea = Level(pins, kMcs51Ea);
  if (ea_ == 1 && ea == 0) {
    const bool key = Mode(pins) == kIdle && Port0(pins) == kKeyData && Address(pins) == kKeyAddress;
    // Rising edges leave the count alone. After 29 good falling edges a wrong one sets it to 0,
    // and thirty more are needed.
    pulses_ = key ? pulses_ + 1 : 0;
  }
  ea_ = ea;
  if (pulses_ >= kSm59rg1EntryPulses) {
    entered_ = true;
    pulses_ = 0;
    // P3.4 may already be high (pulled up): a pulse then ends without having begun.
    pulseStart_ = clock_.Now();
    // With -1 PulseEnds skips the mode comparison, and the width counts from entry.
    pulseMode_ = -1;
    LoadOptions();
  }
}

void Sm59rg1Chip::PulseStarts(const SimChipPins& pins) {
  pulseStart_ = clock_.Now();
  pulseMode_ = Mode(pins);
  if (work_ != Work::None && !faults.neverReady) {
    Violation("a pulse on P3.4 while the " + std::string(work_ == Work::Erase ? "chip erase" : "option load") +
              " runs");
  }
}

void Sm59rg1Chip::PulseEnds(const SimChipPins& pins) {
  // The falling edge of a pulse that ends during running work is dropped, so it can neither
  // program nor restart that work.
  if (work_ != Work::None) return;
  const int mode = Mode(pins);
  if (pulseMode_ >= 0 && mode != pulseMode_) {
    Violation("mode pins changed from " + ModeText(pulseMode_) + " to " + ModeText(mode) + " during a pulse on P3.4");
    return;
  }
  const uint64_t width = clock_.Now() - pulseStart_;
  const uint32_t address = Address(pins);
  switch (mode) {
    case kReadCode:
    case kReadOptions:
      return;
    case kProgramCode:
    case kProgramOption: {
      // 5000 ns is enough, 4999 ns is not. Erase and option load have no minimum width.
      if (width < kSm59rg1ProgramPulseNs) {
        Violation("program pulse of " + Duration(width) + " at " + Hex(address, 4) + ": at least " +
                  Duration(kSm59rg1ProgramPulseNs));
        return;
      }
      const uint8_t data = Port0(pins);
      if (mode == kProgramOption) {
        if (address < kSm59rg1FirstOption || address > kSm59rg1LastOption) {
          Violation("option byte " + Hex(address) + " programmed: only 2 to 8 are");
          return;
        }
        // Programming clears bits and cannot set them: 0xFF with data 0xFE gives 0xFE, and data
        // 0xFF afterwards leaves it so. protected_ does not follow until the options are loaded.
        options_[address] = uint8_t(options_[address] & data);
        return;
      }
      if (address >= kSm59rg1CodeSize) {
        Violation("byte program at " + Hex(address, 4) + ", outside the flash");
        return;
      }
      // A protected chip ignores the byte without a violation.
      if (!protected_) code_[address] = uint8_t(code_[address] & faults.Programmed(address, data));
      return;
    }
    case kErase:
      work_ = Work::Erase;
      cycle_.Start(clock_, kSm59rg1ChipErase.Of(busyTime));
      return;
    case kLoad:
      work_ = Work::Load;
      cycle_.Start(clock_, kSm59rg1OptionLoad.Of(busyTime));
      return;
    default:
      Violation("a pulse on P3.4 with mode pins " + ModeText(mode) + ": no such mode");
      return;
  }
}

// Options use the low eight address bits and ignore protection, so 0x0102 reads option byte 2. For
// code the range is tested first, which keeps the index valid and gives 0xFF beyond the array even
// on a protected chip.
uint8_t Sm59rg1Chip::ReadAt(int mode, uint32_t address) const {
  if (mode == kReadOptions) return options_[address & 0xFF];
  if (address >= kSm59rg1CodeSize) return 0xFF;
  if (protected_) return 0x00;
  return faults.Read(address, code_[address]);
}

int Sm59rg1Chip::Output(int pin) const {
  if (driving_ < 0) return -1;
  for (int bit = 0; bit < 8; ++bit) {
    if (package_.pin[Mcs51Port(0, bit)] == pin) return (driving_ >> bit) & 1;
  }
  return -1;
}
