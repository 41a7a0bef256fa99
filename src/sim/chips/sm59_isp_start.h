// The SM59R16A2 (on its 64-pin adapter) and the SM59G04 taking their
// in-system programming start from the socket: a 40-pin 8051's signals in their
// DIP40 places.
//
// No description of the maker's for this start was at hand. The model is our own reading of
// the wire the programmer drives, kept consistent with it; the reset time is a
// stand-in of ours:
// - VCC rises with RST high: the chip stays in reset. RST falling at least
//   kSm59StartResetNs after VCC rose, with EA high and ALE and PSEN low, puts it
//   in its start mode; any other release lets it run its program.
// - In the start mode, once ALE and PSEN are high again, it takes port 0 at each
//   falling edge of P3.6. Eight bytes 55 AA 66 99 5A A5 60 FF in a row are the
//   key: the chip then starts its in-system programming service. A byte strobed
//   into a chip held in reset breaks the rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

constexpr uint64_t kSm59StartResetNs = 1'000'000;

class Sm59IspStartChip : public SimChip {
 public:
  explicit Sm59IspStartChip(std::string name) : name_(std::move(name)) {}

  std::string Name() const override { return name_; }
  int PinCount() const override { return 40; }
  void Inputs(const SimChipPins& pins) override;
  SimSupplyWindow SupplyWindow() const override { return {40, 2700, 5500}; }

  // The bytes taken since the chip last entered its start mode.
  const std::vector<uint8_t>& StartKey() const { return key_; }
  // The key was complete: the programming service started (until power goes).
  bool KeyAccepted() const { return accepted_; }
  // Times a complete key was taken since the chip was made.
  int Starts() const { return starts_; }

 private:
  enum class State : uint8_t { Off, Reset, Running, Start, Service };

  std::string name_;
  ChipClock clock_;
  State state_ = State::Off;
  uint64_t poweredAt_ = 0;
  int strobe_ = 0;
  std::vector<uint8_t> key_;
  bool accepted_ = false;
  int starts_ = 0;
};
