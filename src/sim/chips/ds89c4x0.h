// The DS89C420, DS89C430, DS89C440 and DS89C450 flash 8051s (16, 16, 32 and
// 64 KB) in their parallel programming mode, in a DIP40 or PLCC44 package.
//
// The maker's parallel programming description was not at hand, so the engine
// is our own reading of the classic flash 8051 method as the programmer drives
// these parts. The chip is in programming mode while VCC lies within 4.5 to
// 5.5 V, GND is grounded, RST is high, PSEN low and EA a logic high; it takes
// no programming voltage, and EA above VCC by more than 0.5 V breaks its
// absolute maximum rating. The mode is read from P2.6, P2.7, P3.6 and P3.7
// (in that order); P2.7 low enables the output, so every read mode has it low:
//   L L H H  read code           L L L L  signature: 30H, 31H, 60H and the
//                                         watchdog byte at 0FCH
//   L H H H  program code        L H L L  program the watchdog byte (0FCH)
//   H H H H  lock bit 1          H H L L  lock bit 2       H L H L  lock bit 3
//   H L L L  chip erase          H L L H  erase the watchdog byte
// The address is A0-A7 on P1, A8-A13 on P2.0-P2.5, A14 on P3.4 and A15 on
// P3.5; a part ignores the lines above its size. A read mode drives P0 with
// the addressed byte while ALE/PROG is high.
//
// Programming and erasing are one low pulse of ALE/PROG with mode, address and
// data standing still: at least 50 us for a byte or lock bit, 100 ms for an
// erase. Programming only clears bits, so a byte must be erased before it can
// take ones again. Chip erase returns the code to 0xFF and clears the lock
// bits; the watchdog byte has its own erase. Any programmed lock bit stops
// further programming of code and watchdog byte; lock bit 2 or 3 also stops
// code reads, which then answer 0xFF. The three identification bytes are
// stand-ins of ours.
//
// Broken rules (sim_chip.h): a voltage on EA above VCC + 0.5 V, VCC above its
// absolute maximum, a pulse too short or with mode, address or data changed
// while PROG is low, a pulse in a pattern that is no mode.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

struct Ds89c4x0Part {
  std::string name;
  uint32_t codeSize = 0;
  std::array<uint8_t, 3> signature{};  // at 30H, 31H, 60H
  int vccMinMv = 4500;
  int vccMaxMv = 5500;
  int vccAbsMaxMv = 6000;
};

// "DS89C420", "DS89C430", "DS89C440", "DS89C450".
const std::vector<Ds89c4x0Part>& Ds89c4x0Parts();
const Ds89c4x0Part* FindDs89c4x0Part(std::string_view name);

// The signature-space address of the watchdog byte.
constexpr uint32_t kDs89c4x0WatchdogAddress = 0xFC;

class Ds89c4x0Flash : public SimChip {
 public:
  // `package` is Mcs51Dip40() or Mcs51Plcc44().
  explicit Ds89c4x0Flash(const Ds89c4x0Part& part, const Mcs51Package& package = Mcs51Dip40());

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return package_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override { clock_.Advance(ns); }
  SimSupplyWindow SupplyWindow() const override { return {package_.pin[kMcs51Vcc], part_.vccMinMv, part_.vccMaxMv}; }

  const Ds89c4x0Part& part() const { return part_; }
  const Mcs51Package& package() const { return package_; }
  // Lock bits programmed, 0 to 3 (the highest one).
  int LockLevel() const { return lock[2] ? 3 : lock[1] ? 2 : lock[0] ? 1 : 0; }

  std::vector<uint8_t> code;  // erased: 0xFF
  std::array<uint8_t, 3> signature;
  std::array<bool, 3> lock{};  // lock bits 1 to 3, true = programmed
  uint8_t watchdog = 0xFF;
  // Faults by code address; faults.neverReady: erases never complete.
  ChipFaults faults;
  // The next n lock-bit or watchdog programmings do not take.
  int specialWritesLost = 0;

 private:
  enum class Op : uint8_t {
    kNone,
    kRead,
    kSignature,
    kProgram,
    kWatchdog,
    kLock1,
    kLock2,
    kLock3,
    kErase,
    kWatchdogErase,
  };
  struct Pulse {
    Op op = Op::kNone;
    uint32_t address = 0;
    uint8_t data = 0xFF;
    uint64_t start = 0;
    bool valid = false;
  };

  int Level(const SimChipPins& pins, Mcs51Signal s) const { return pins.Level(package_.pin[s]); }
  Op OpOf(const SimChipPins& pins) const;
  static bool Reads(Op op) { return op == Op::kRead || op == Op::kSignature; }
  void CheckSupplies(int vcc, int ea);
  void Fall();
  void Rise();
  void Apply(const Pulse& pulse);
  bool Special();
  bool Locked() const { return lock[0] || lock[1] || lock[2]; }
  void Abort(const std::string& why);
  uint8_t ReadByte() const;

  Ds89c4x0Part part_;
  const Mcs51Package& package_;
  ChipClock clock_;

  bool programming_ = false;
  int ale_ = 1;
  Op op_ = Op::kNone;
  char pattern_[5] = {};
  uint32_t address_ = 0;
  uint8_t p0_ = 0xFF;
  Pulse pulse_;
  bool eaOverNoted_ = false;
  bool vccOverNoted_ = false;
};
