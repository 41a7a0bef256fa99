// One-time-programmable 8051s of the 87LP76x kind (14-, 16- and 20-pin) as
// their serial programming port sees them: RST (which takes the programming
// voltage), the clock P0.5, the data line P0.4, VDD and VSS.
//
// The maker's serial programming description is not in what we have; this
// engine is our reading of the programming sequences the programmer sends:
// - The part is in programming mode while VDD is good and RST carries the
//   programming voltage (10 V to 13 V). The high voltage on RST before VDD is
//   good, or VDD falling while it is there, breaks the rule.
// - Frames of 8 bits, least significant first, the data line taken on each
//   rising clock edge. Commands: 0x08 and 0x0A, each followed by a byte: the
//   address low and high byte; 0x02 followed by a byte: the data latch; 0x04:
//   read, the part drives the byte at the address on the data line, least
//   significant bit first, from the falling edge that ends the command and
//   changes it at each falling edge, releasing the line after the eighth;
//   0x06: the address plus one; 0x0C: a programming pulse begins; 0x0E: it
//   ends, and the addressed cell takes the latch. A pulse shorter than
//   kP87lp76xMinPulseNs programs nothing and is reported.
// - EPROM cells: blank 0xFF; a pulse only clears the bits that are 0 in the
//   latch, so a cell can never be brought back to 1.
// - Addresses: code from 0; the identification at 0xFC30 (0x15) and 0xFC31
//   (our stand-in: 0x60 + the last digit of the part), read only; the user
//   area 0xFCE0 to 0xFCFF; the configuration word at 0xFD00 (low byte) and
//   0xFD01. Configuration bit 14 (SB1) programmed to 0: the code and the user
//   area take no more programming; bit 15 (SB2) programmed to 0: code reads
//   return 0xFF.
// - Pins of the three packages as the programmer's placements reach them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"

constexpr uint32_t kP87lp76xIdAddress = 0xFC30;
constexpr uint32_t kP87lp76xUserAddress = 0xFCE0;
constexpr uint32_t kP87lp76xUserSize = 32;
constexpr uint32_t kP87lp76xConfigAddress = 0xFD00;
constexpr uint8_t kP87lp76xManufacturer = 0x15;
constexpr int kP87lp76xMinVppMv = 10'000;
constexpr int kP87lp76xMaxVppMv = 13'000;
constexpr uint64_t kP87lp76xMinPulseNs = 100'000;
constexpr uint16_t kP87lp76xSb1 = 0x4000;
constexpr uint16_t kP87lp76xSb2 = 0x8000;

struct P87lp76xPart {
  std::string name;
  int pinCount;
  uint32_t codeSize;
  int vdd, vss, rst, clock, data;
  uint8_t derivative;  // second identification byte
  int minMv = 2700;
  int maxMv = 6000;
};

// "P87LP760" (14 pins, 1 KB), "P87LP761" (16 pins, 2 KB), "P87LP762" (20 pins, 2 KB).
const std::vector<P87lp76xPart>& P87lp76xParts();
const P87lp76xPart* FindP87lp76xPart(std::string_view name);

class P87lp76x : public SimChip {
 public:
  explicit P87lp76x(const P87lp76xPart& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override { clock_.Advance(ns); }
  SimSupplyWindow SupplyWindow() const override { return {part_.vdd, part_.minMv, part_.maxMv}; }

  const P87lp76xPart& part() const { return part_; }
  std::vector<uint8_t>& Code() { return code_; }
  // The cell at a chip address; nullptr where the part has none.
  uint8_t* Cell(uint32_t address);
  uint16_t ConfigWord() const { return uint16_t(config_[0] | config_[1] << 8); }
  bool Programming() const { return programming_; }

  // Stuck cells (by chip address) keep bits whatever a pulse does.
  ChipFaults faults;

 private:
  void Leave();
  void ClockRising(int data);
  void ClockFalling();
  void Command(uint8_t byte);
  void Operand(uint8_t command, uint8_t value);
  uint8_t Read();
  void EndPulse();

  P87lp76xPart part_;
  std::vector<uint8_t> code_;
  std::array<uint8_t, kP87lp76xUserSize> user_;
  std::array<uint8_t, 2> config_{0xFF, 0xFF};
  std::array<uint8_t, 2> id_;

  ChipClock clock_;
  bool powered_ = false;
  bool programming_ = false;
  int clk_ = 0;
  int strayBits_ = 0;

  int bits_ = 0;
  uint8_t shift_ = 0;
  uint8_t pendingCommand_ = 0;  // a command waiting for its byte, 0 for none
  bool sending_ = false;
  uint8_t out_ = 0;
  int outBits_ = 0;
  int dataOut_ = -1;

  uint16_t address_ = 0;
  uint8_t latch_ = 0xFF;
  bool pulse_ = false;
  uint64_t pulseStart_ = 0;
};
