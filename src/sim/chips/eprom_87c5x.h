// The 40-pin EPROM and one-time-programmable 8051s in their parallel EPROM
// programming mode, in a DIP40 or PLCC44 package: the 87C51 to 87C58,
// 87C51FA to FC, 87C51RA+ to RD+, the 97C51 to 97C58, the 87C591 and the
// DS87C520 with its watchdog default byte.
//
// The classic 87C5x EPROM method: the chip is in programming mode while VCC
// lies within 4.5 to 5.5 V, GND is grounded, RST is high and PSEN low. The
// mode is read from P2.6, P2.7, P3.6 and P3.7 (in that order, H high, L low);
// P2.7 is also the output enable, so every read mode has it low:
//   L L H H  read code           L L L L  signature: 30H, 31H, 60H
//   L H H H  program code        H H H H  lock bit 1
//   H H L L  lock bit 2          H L H L  lock bit 3
//   L L L H  program the 6/12-clock bit (the parts that carry it)
//   L L H L  read the clock byte: 0xFF, 0x7F once the bit is programmed
// The address is A0-A7 on P1, A8-A13 on P2.0-P2.5, A14 on P3.4 and A15 on
// P3.5; a part ignores the lines above its size. A read mode drives P0 with
// the addressed byte while ALE/PROG is high.
//
// Programming is a train of low pulses on ALE/PROG, each at least 90 us, with
// 12.5 to 13.0 V on EA/VPP for the whole pulse and mode, address and data
// standing still. A code byte takes effect once the part's count of pulses
// (5, or 25 on the 97C5x) has been given while mode, address and data stand
// still; lock bits take 25, the clock bit 5. A train cut short leaves the cell
// as it was, and pulses past the count change nothing more.
// Programming only clears bits and nothing erases. Any programmed lock bit
// stops further code programming; lock bit 2 or 3 also stops code reads,
// which then answer 0xFF. The signature stays readable.
//
// Members beside the classic table, where the sheets at hand did not settle
// the wire and the engine is our own reading of the programmer's sequences:
// - 87C591: programming mode with RST low (the sequences never raise it).
// - DS87C520: P3.3 high with L H L L programs its watchdog default byte at
//   0xFC of the signature space (25 pulses); the signature read answers it
//   there. No clock bit. Its three identification bytes are stand-ins of ours.
// - 97C5x: the 87C5x table with 25 pulses per code byte.
// The 6/12-clock bit: 87C51 to 87C58 and 87C51RA+ to RD+ (their X2-era sheets);
// its pulse count and the clock-byte read are our reading.
//
// Broken rules (sim_chip.h): the programming voltage on EA/VPP while VCC is
// not up (VPP before VCC, or VCC taken away first), EA/VPP above 13.0 V, VCC
// above 6.5 V, a pulse without the programming voltage, shorter than 90 us or
// with mode, address or data changed while PROG is low, a pulse in a pattern
// that is no programming mode of the part.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

struct Eprom87c5xPart {
  std::string name;
  uint32_t codeSize = 0;
  // At 30H, 31H, 60H of the signature mode.
  std::array<uint8_t, 3> signature{};
  int codePulses = 5;  // per code byte
  bool clockBit = false;
  bool watchdogByte = false;  // DS87C520: P3.3 selects the watchdog mode
  int resetLevel = 1;         // RST in programming mode
  int vccMinMv = 4500;
  int vccMaxMv = 5500;
  int vccAbsMaxMv = 6500;
};

// "87C51" .. "87C58", "87C51FA" .. "87C51FC", "87C51RA+" .. "87C51RD+",
// "97C51" .. "97C58", "87C591", "DS87C520".
const std::vector<Eprom87c5xPart>& Eprom87c5xParts();
const Eprom87c5xPart* FindEprom87c5xPart(std::string_view name);

// The signature-space address of the DS87C520's watchdog default byte.
constexpr uint32_t kDs87c520WatchdogAddress = 0xFC;

class Eprom87c5x : public SimChip {
 public:
  // `package` is Mcs51Dip40() or Mcs51Plcc44().
  explicit Eprom87c5x(const Eprom87c5xPart& part, const Mcs51Package& package = Mcs51Dip40());

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return package_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override { clock_.Advance(ns); }
  SimSupplyWindow SupplyWindow() const override { return {package_.pin[kMcs51Vcc], part_.vccMinMv, part_.vccMaxMv}; }

  const Eprom87c5xPart& part() const { return part_; }
  const Mcs51Package& package() const { return package_; }
  uint8_t ClockByte() const { return clock6 ? 0x7F : 0xFF; }

  std::vector<uint8_t> code;  // blank: 0xFF
  std::array<uint8_t, 3> signature;
  std::array<bool, 3> lock{};  // lock bits 1 to 3, true = programmed
  bool clock6 = false;         // the 6/12-clock bit, true = programmed
  uint8_t watchdog = 0xFF;     // DS87C520's watchdog default byte
  // Faults by code address.
  ChipFaults faults;
  // The next n lock, clock or watchdog programmings do not take.
  int specialWritesLost = 0;

 private:
  enum class Op : uint8_t { kNone, kRead, kSignature, kClockRead, kProgram, kLock1, kLock2, kLock3, kClock, kWatchdog };
  struct Pulse {
    Op op = Op::kNone;
    uint32_t address = 0;
    uint8_t data = 0xFF;
    uint64_t start = 0;
    bool valid = false;
  };
  // The pulses given so far to one cell.
  struct Train {
    Op op = Op::kNone;
    uint32_t address = 0;
    uint8_t data = 0xFF;
    int count = 0;
  };

  int Level(const SimChipPins& pins, Mcs51Signal s) const { return pins.Level(package_.pin[s]); }
  Op OpOf(const SimChipPins& pins) const;
  static bool Reads(Op op) { return op == Op::kRead || op == Op::kSignature || op == Op::kClockRead; }
  int PulsesFor(Op op) const;
  void CheckSupplies(int vcc, int ea);
  void Fall(int ea);
  void Rise();
  void Apply(const Pulse& pulse);
  bool Special();
  void Abort(const std::string& why);
  uint8_t ReadByte() const;

  Eprom87c5xPart part_;
  const Mcs51Package& package_;
  ChipClock clock_;

  bool programming_ = false;
  int ale_ = 1;
  Op op_ = Op::kNone;
  bool modeless_ = false;  // P2.7 high in a pattern of no programming mode
  char pattern_[5] = {};
  uint32_t address_ = 0;
  uint8_t p0_ = 0xFF;
  Pulse pulse_;
  Train train_;
  bool noVccNoted_ = false;
  bool eaOverNoted_ = false;
  bool vccOverNoted_ = false;
};
