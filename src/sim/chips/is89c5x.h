// ISSI's IS89C51 and IS89C52 flash 8051s and their 3 V versions IS89LV51 and
// IS89LV52 in their parallel programming mode, at their pins in a DIP40 or
// PLCC44 package. The maker's programming description was not at hand: the
// command set below is our reading of the programmers' wire behaviour, which
// follows the command-register scheme of 28F-type flash.
//
// The chip is in programming mode while VCC lies in its window, GND is
// grounded, RST is high, PSEN low, EA high and a clock runs on XTAL1. The
// address is A0-A7 on P1 and A8 up on P2.0 (A11 on the 4 KB parts, A12 on the
// 8 KB ones); data on P0.
//
// With P2.7 high the chip takes commands: a low pulse on P2.6 latches P0 as
// the command (P0 must stand for the whole pulse).
//   0xC0  read (program verify)        0xA0  read (erase verify)
//   0x40  program setup                0x20  erase setup
//   0x60, 0x70, 0x80  security bit SB1, SB2, SB3 setup
// Any other byte is not a command. After a setup, one low pulse of ALE/PROG
// carries it out and the chip waits for the next command:
//   program: P0 is the byte, taken at the address on the pins; PROG low for
//            at least 100 us (the programmers hold it 500 us)
//   erase:   P0 0xD0 confirms; PROG low for at least 100 ms erases the array
//            and the security bits (the programmers hold it 200 ms)
//   SBn:     P0 0xD0 confirms; PROG low for at least 100 us
// Address, data and P0 must stand for the whole pulse. A pulse cut short, a
// PROG pulse without a setup, or power lost during one breaks the rules and
// does nothing. With P2.7 low, ALE high and a read command last, the chip
// drives P0 with the byte at the address.
//
// Programming only clears bits. SB1 disables further programming (the pulse
// is taken and nothing changes); SB2 also disables verify: reads answer 0xFF.
// SB3 (external execution) changes nothing here. EA is a logic level; more
// than 6.5 V on it, or VCC above the part's absolute maximum, breaks the rules.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

struct Is89Part {
  std::string name;
  uint32_t size = 0;  // 4 or 8 KB
  int vccMinMv = 4500;
  int vccMaxMv = 5500;
  int vccAbsMaxMv = 7000;
};

// IS89C51A, IS89C52A, IS89LV51A, IS89LV52A.
const std::vector<Is89Part>& Is89Parts();
const Is89Part* FindIs89Part(std::string_view name);

class Is89c5x : public SimChip {
 public:
  // `package` is Mcs51Dip40() or Mcs51Plcc44().
  Is89c5x(const Is89Part& part, const Mcs51Package& package);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return package_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override {
    return {package_.pin[kMcs51Vcc], part_.vccMinMv, part_.vccMaxMv};
  }

  const Is89Part& part() const { return part_; }
  bool SecurityBit(int n) const { return n >= 1 && n <= 3 && (securityBits >> (n - 1)) & 1; }

  std::vector<uint8_t> code;  // erased: 0xFF
  uint8_t securityBits = 0;   // bit n-1 set: SBn programmed
  // Planted faults by address (neverReady has no effect: nothing is self-timed).
  ChipFaults faults;

 private:
  enum class Command : uint8_t { kNone, kRead, kProgram, kErase, kSecurity1, kSecurity2, kSecurity3 };
  struct Pulse {
    bool low = false;
    uint64_t since = 0;
    uint32_t address = 0;
    uint8_t data = 0xFF;
    bool broken = false;
  };

  int Level(const SimChipPins& pins, Mcs51Signal s) const { return pins.Level(package_.pin[s]); }
  void PowerDown();
  void LatchFalls();
  void LatchRises();
  void ProgFalls();
  void ProgRises();
  void Refresh();

  Is89Part part_;
  const Mcs51Package& package_;
  std::array<int8_t, 49> signalOf_;  // chip pin -> signal, -1 for none
  ChipClock clock_;

  bool powered_ = false;
  bool programming_ = false;
  bool commandMode_ = false;  // P2.7 high
  bool eaNoted_ = false;
  bool vccNoted_ = false;
  int p26_ = 1;
  int ale_ = 1;
  uint32_t address_ = 0;
  uint8_t p0_ = 0xFF;
  Command command_ = Command::kNone;
  Pulse latch_;
  Pulse prog_;

  bool driving_ = false;
  uint8_t out_ = 0xFF;
};
