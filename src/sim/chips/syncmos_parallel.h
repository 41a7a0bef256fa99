// What the SyncMOS flash 8051 models share (sm89.h, sm59128.h, sm89d0x.h):
// the 40-pin package, the code array with its planted faults, the supply
// rules and the data port P0.
//
// SyncMOS publishes no parallel writer mode for these parts. Each model is our
// own reading of the writers' wire behaviour, said in its header; the supply
// rules are the data sheets' operating range (4.5 V to 5.5 V) and the part
// reads from 4.0 V, where the writers check their reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

class SyncmosChip : public SimChip {
 public:
  SyncmosChip(std::string name, uint32_t codeSize, const Mcs51Package& package);

  std::string Name() const override { return name_; }
  int PinCount() const override { return package_.pinCount; }
  int Output(int pin) const override;
  SimSupplyWindow SupplyWindow() const override { return {package_.pin[kMcs51Vcc], kReadMinMv, kVccMaxMv}; }

  const Mcs51Package& package() const { return package_; }

  std::vector<uint8_t> code;  // erased: 0xFF
  // By code address; neverReady: no program, erase or lock takes effect.
  ChipFaults faults;

  static constexpr int kReadMinMv = 4000;
  static constexpr int kProgramMinMv = 4500;
  static constexpr int kVccMaxMv = 5500;
  static constexpr int kVccAbsMaxMv = 7000;

 protected:
  int Level(const SimChipPins& pins, Mcs51Signal s) const { return pins.Level(package_.pin[s]); }
  int Mv(const SimChipPins& pins, Mcs51Signal s) const { return pins.Millivolts(package_.pin[s]); }
  // `count` lines of port `port` from bit 0, as a number.
  uint32_t Lines(const SimChipPins& pins, int port, int count) const;
  uint8_t DataPort(const SimChipPins& pins) const { return uint8_t(Lines(pins, 0, 8)); }
  // A0-A7 on P1, A8-A15 on P2.
  uint32_t Address16(const SimChipPins& pins) const { return Lines(pins, 1, 8) | Lines(pins, 2, 8) << 8; }
  // VCC in the range the part reads at, ground connected.
  bool Powered(const SimChipPins& pins) const;
  // VCC over its absolute maximum, once per excursion.
  void CheckVcc(const SimChipPins& pins);
  // Program and erase need the full supply; `what` names the cycle.
  bool ProgramSupply(const SimChipPins& pins, const std::string& what);

  void Drive(uint8_t value) {
    driving_ = true;
    out_ = value;
  }
  void Float() { driving_ = false; }

  uint8_t ReadCode(uint32_t address) const { return faults.Read(address, code[address]); }
  // Programming only clears bits.
  void ProgramCode(uint32_t address, uint8_t data) {
    code[address] = faults.Programmed(address, uint8_t(code[address] & data));
  }
  void EraseCode(uint32_t first, uint32_t length);

  ChipClock clock_;

 private:
  std::string name_;
  const Mcs51Package& package_;
  bool vccOverNoted_ = false;
  bool driving_ = false;
  uint8_t out_ = 0xFF;
};
