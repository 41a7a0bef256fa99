// A chip with an IEEE 1149.1 test access port, as its pins see it: the TAP
// state machine of jtag_tap.h moved by TCK and TMS, an instruction register
// of the part's length, and the data register its instruction selects.
//
// At each rising TCK edge the chip samples TDI and TMS: Capture-IR loads the
// part's capture value, Capture-DR the selected register; Shift-xR moves one
// bit towards TDO (bit 0 leaves first, TDI enters at the top); Update-IR
// takes the new instruction, Update-DR hands the register to the part. TDO
// carries bit 0 of the register being shifted while the TAP is in Shift-IR or
// Shift-DR and floats otherwise. Test-Logic-Reset (entered by five TCK edges
// with TMS high, or at power-up) loads the IDCODE instruction where the part
// has one, else BYPASS. An instruction the part lacks selects the one-bit
// BYPASS register, which captures 0.
//
// The part answers only while every VCC pin lies in its window with every
// ground pin grounded; without supply the TAP returns to Test-Logic-Reset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/jtag_tap.h"

struct JtagPinOut {
  int pinCount;
  int tck, tms, tdi, tdo;
  std::vector<int> vcc;
  std::vector<int> gnd;
};

// Bits of a scan register, bit 0 first (the one TDO shows first).
using JtagBits = std::vector<uint8_t>;
JtagBits JtagBitsOf(uint64_t value, int length);
uint64_t JtagValueOf(const JtagBits& bits, int from = 0, int length = 64);

class JtagDevice : public SimChip {
 public:
  JtagDevice(std::string name, JtagPinOut pins, int irLength, int minMv, int maxMv);

  std::string Name() const override { return name_; }
  int PinCount() const override { return pins_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  SimSupplyWindow SupplyWindow() const override { return {pins_.vcc.front(), minMv_, maxMv_}; }

  const JtagPinOut& pins() const { return pins_; }
  TapState state() const { return tap_.state(); }
  uint64_t instruction() const { return ir_; }
  bool powered() const { return powered_; }

 protected:
  // The part's own registers. DrLength 0: the instruction is not the part's
  // (BYPASS).
  virtual uint64_t CaptureIr() const = 0;
  virtual uint64_t ResetInstruction() const = 0;
  virtual int DrLength(uint64_t instruction) const = 0;
  virtual JtagBits CaptureDr(uint64_t instruction) = 0;
  virtual void UpdateDr(uint64_t instruction, const JtagBits& bits) {}
  virtual void UpdateIr(uint64_t instruction) {}
  virtual void TestLogicReset() {}
  virtual void PoweredDown() {}
  uint64_t Now() const { return now_; }

 private:
  void Edge(int tms, int tdi);

  std::string name_;
  JtagPinOut pins_;
  int irLength_;
  int minMv_, maxMv_;
  JtagTap tap_;
  bool powered_ = false;
  uint64_t ir_ = 0;
  JtagBits shift_;
  uint64_t now_ = 0;
};
