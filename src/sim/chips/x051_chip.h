// What the 20-pin flash 8051s (1K, 2K and 4K of code in a DIP20) share in
// their programming modes: no address pins, an internal address counter that
// RST's rise clears, P1 as the data port, RST/VPP as the programming-voltage
// input. Each maker's protocol is a class of its own on top of this.
//
// Every sheet of these parts asks for VCC (and ground) first, RST held low
// while it comes up, and more than 10 ms before RST rises into programming;
// a rise sooner than that enters nothing. A high voltage on RST/VPP without
// VCC, VCC above its absolute maximum, and power lost while a cell is being
// programmed break the rules (sim_chip.h's violations).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

struct X051Part {
  std::string name;
  uint32_t size = 0;                   // code bytes
  std::array<uint8_t, 2> signature{};  // at addresses 0 and 1 of the signature mode
};

class X051Chip : public SimChip {
 public:
  X051Chip(const X051Part& part, int vccMinMv, int vccMaxMv);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return 20; }
  void Inputs(const SimChipPins& pins) final;
  void Advance(uint64_t ns) final;
  SimSupplyWindow SupplyWindow() const override { return {Pin(kMcs51Vcc), vccMinMv_, vccMaxMv_}; }

  const X051Part& part() const { return part_; }
  bool InProgrammingMode() const { return programming_; }
  // The address counter as the chip holds it now.
  uint32_t Counter() const { return counter_; }

  std::vector<uint8_t> code;  // erased: 0xFF
  // The identification bytes the chip answers (a test may plant another chip's).
  std::array<uint8_t, 2> signature;
  // Planted faults, by code address.
  ChipFaults faults;

  static constexpr uint64_t kPowerUpNs = 10'000'000;  // VCC up before RST rises
  static constexpr int kVccAbsMaxMv = 6600;
  static constexpr int kHighVoltageMv = 7000;  // above any logic level on RST

 protected:
  static int Pin(Mcs51Signal s) { return Mcs51Dip20().pin[s]; }
  static int Level(const SimChipPins& pins, Mcs51Signal s) { return pins.Level(Pin(s)); }
  static uint8_t DataPort(const SimChipPins& pins);
  uint64_t Now() const { return clock_.Now(); }
  // P1 bit `bit` as the chip drives it while `driving`.
  int DataOutput(int pin, bool driving, uint8_t value) const;
  void Step() { counter_ = (counter_ + 1) & (part_.size - 1); }

  // RST rose into programming (the counter is cleared already); a protocol
  // that asks more of the entry may decline it by returning false.
  virtual bool EnterProgramming(const SimChipPins& pins) { return true; }
  // Programming mode ended (RST low or power lost), or power was lost.
  virtual void LeaveProgramming(bool powerLost) {}
  // The pins changed with the chip powered, in programming mode or not: a
  // model follows its edges always and acts on them only in programming mode.
  virtual void Update(const SimChipPins& pins) = 0;
  // Time passed with the chip powered.
  virtual void Tick() {}

  bool programming_ = false;
  uint32_t counter_ = 0;
  ChipClock clock_;

 private:
  X051Part part_;
  int vccMinMv_;
  int vccMaxMv_;
  bool powered_ = false;
  uint64_t poweredAt_ = 0;
  int rst_ = 0;
  bool highVoltageNoted_ = false;
  bool vccOverNoted_ = false;
};

// Erased bytes of `size`, the stuck cells of `faults` applied.
std::vector<uint8_t> ErasedX051Code(uint32_t size, const ChipFaults& faults);
