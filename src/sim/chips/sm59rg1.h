// The SM59R02G1 and SM59R01G1 (8 KB flash 8051s) in their parallel programming
// mode, in a DIP40 (socket from row 1) or a PLCC44 (on the 44-pin adapter).
//
// No programming rules of the maker's for this mode were at hand. The model
// is our own reading of the wire the programmer drives, kept consistent with
// it; the identification bytes (option bytes 0 and 1) and every time below are
// stand-ins of ours:
// - Powered (VCC within range, ground), the chip enters the mode after thirty
//   falling edges of EA while P0 holds 55, the address AA and P3.3..P3.0 0000;
//   an edge without them starts the count over.
// - In the mode P3.3..P3.0 select what a pulse on P3.4 does, the address on
//   P1 (A0..A7) and P2.0..P2.5 (A8..A13):
//     0100 read code, 0111 read the option page: the chip drives P0 with the
//          byte at the address while P3.4 is high;
//     0010 program code, 0110 program an option byte (2 to 8): the byte on P0
//          is programmed by the pulse, which must last kSm59rg1ProgramPulseNs;
//          programming only clears bits;
//     0001 chip erase (code and option bytes 2..8, lifting the protection),
//     1000 the chip takes its option bytes into effect; both run for their
//          busy times, and a pulse or lost supply meanwhile breaks the rules.
//   Programming outside the code or option bytes breaks the rules; reads there
//   give 0xFF.
// - Option byte 2 with bit 0 clear protects the code: taken at entry and by
//   1000, it makes the code read 0x00 and leaves code programming undone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

constexpr int kSm59rg1EntryPulses = 30;
constexpr uint64_t kSm59rg1ProgramPulseNs = 5'000;
constexpr BusySpan kSm59rg1ChipErase{20'000'000, 50'000'000};
constexpr BusySpan kSm59rg1OptionLoad{100'000, 500'000};
constexpr uint32_t kSm59rg1CodeSize = 0x2000;
constexpr int kSm59rg1FirstOption = 2;
constexpr int kSm59rg1LastOption = 8;

class Sm59rg1Chip : public SimChip {
 public:
  // "SM59R02G1" or "SM59R01G1".
  explicit Sm59rg1Chip(std::string name, const Mcs51Package& package = Mcs51Dip40());

  std::string Name() const override { return name_; }
  int PinCount() const override { return package_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {package_.pin[kMcs51Vcc], 2700, 5500}; }

  std::vector<uint8_t>& Code() { return code_; }
  // The option page by address (bytes 2..8 the options).
  std::array<uint8_t, 256>& OptionPage() { return options_; }
  bool Protected() const { return protected_; }
  bool InProgrammingMode() const { return entered_; }

  // Planted faults on code cells; neverReady: an erase or option load never ends.
  ChipFaults faults;
  BusyTime busyTime = BusyTime::Typical;

 private:
  enum class Work : uint8_t { None, Erase, Load };

  int Level(const SimChipPins& pins, Mcs51Signal s) const { return pins.Level(package_.pin[s]); }
  int Mode(const SimChipPins& pins) const;
  uint32_t Address(const SimChipPins& pins) const;
  uint8_t Port0(const SimChipPins& pins) const;
  void Tick();
  void Entry(const SimChipPins& pins);
  void PulseStarts(const SimChipPins& pins);
  void PulseEnds(const SimChipPins& pins);
  uint8_t ReadAt(int mode, uint32_t address) const;
  void LoadOptions() { protected_ = !(options_[kSm59rg1FirstOption] & 1); }

  std::string name_;
  const Mcs51Package& package_;
  std::vector<uint8_t> code_;
  std::array<uint8_t, 256> options_{};
  ChipClock clock_;
  bool powered_ = false;
  bool entered_ = false;
  bool protected_ = false;
  int pulses_ = 0;
  int ea_ = 1;
  int strobe_ = 0;
  uint64_t pulseStart_ = 0;
  int pulseMode_ = 0;
  int driving_ = -1;  // the byte driven on P0, -1 none
  Work work_ = Work::None;
  InternalCycle cycle_;
};
