// A chip on a target board, reached through the programmer's in-circuit cable.
// Each signal line of the cable ends on a socket pin, as the loaded
// configuration places it; the board wires chip pins to those lines, feeds the
// chip's supply pins from the cable's VCC and ties its ground pins to the
// board's ground. A line passes on the socket pin's voltage and ground as well,
// so a socket adapter is a board whose supply pins are lines. The board fills a
// 40-pin socket from row 1 (its standard place), so its pin k is socket pin k.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_chip.h"

struct CableLine {
  int chipPin;
  int socketPin;
};

struct CableWiring {
  // The chip sees the line's level; where it drives its pin, it drives the line.
  std::vector<CableLine> lines;
  int vccSocketPin = 0;
  std::vector<int> vccChipPins;
  std::vector<int> gndChipPins;
};

class CableBoard : public SimChip {
 public:
  CableBoard(std::shared_ptr<SimChip> chip, CableWiring wiring);

  std::string Name() const override { return chip_->Name(); }
  int PinCount() const override { return 40; }
  void Inputs(const SimChipPins& socket) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override { chip_->Advance(ns); }
  void TakeViolations(std::vector<std::string>& into) override { chip_->TakeViolations(into); }
  // The chip's window, measured where the cable's supply leaves the socket.
  SimSupplyWindow SupplyWindow() const override;

  SimChip& chip() const { return *chip_; }
  const CableWiring& wiring() const { return wiring_; }

  // What the board makes of one chip pin.
  struct Role {
    int socketPin = 0;  // its cable line
    bool vcc = false;
    bool gnd = false;
  };

 private:
  std::shared_ptr<SimChip> chip_;
  CableWiring wiring_;
  std::vector<Role> roles_;            // by chip pin
  std::array<int, 41> chipOfLine_{};  // by socket pin: the chip pin on that line
};
