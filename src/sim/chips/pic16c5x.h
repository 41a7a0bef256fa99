// The 12-bit-core EPROM microcontrollers PIC16C54, 16C55, 16C56, 16C57 and
// 16C58 in their parallel program/verify mode, modelled at their pins from the
// maker's programming rules for these parts, recalled from memory (the sheets
// are not at hand); where memory is thin the rule is our own reading and says so.
//
// Program mode: VDD in its window first, then MCLR raised to VIHH (12.5 V to
// 13.5 V). MCLR at VIHH before VDD gives no program mode and is reported, as
// is a level over 9 V but short of VIHH (a programming voltage set too low).
//
// Pins in program mode: RA0-RA3 carry bits 0-3 of a word, RB0-RB7 bits 4-11;
// T0CKI advances the address counter on its rising edge; OSC1 is PROG/VERIFY.
// While OSC1 is low the chip drives the word at its counter on the data pins
// (verify); while it is high the data pins are inputs and the time it stays
// high is a programming pulse of the data on them, taken when OSC1 rises.
//
// Address space: 4096 words. At entry the counter stands on the configuration
// word at 0xFFF; one step wraps it to program word 0. After the last program
// word come the four user ID words; the rest reads 0xFFF and keeps nothing.
//
// EPROM cells: a word takes its data (bits only from 1 to 0) once the pulses
// of the same data at its address add up to 100 us; other data starts the
// count again. A pulse needs VDD at 4.75 V or more. Only light erases.
//
// Configuration word: FOSC1:FOSC0 (bits 1:0), WDTE (2), CP (3, active low);
// the other bits read 1. Code protection is read at entry: program memory then
// reads 0x000 and takes no programming (our reading).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/pic_midrange.h"

struct Pic16c5xPins {
  int count = 18;
  int vdd = 14, vss = 5, mclr = 4, t0cki = 3, osc1 = 16;
  std::array<int, 12> data{};  // RA0-RA3, RB0-RB7
};

struct Pic16c5xPart {
  std::string name;
  Pic16c5xPins pins;
  uint32_t programWords = 512;

  int vddMinMv = 2500;
  int vddMaxMv = 6250;
  int programVddMinMv = 4750;
  int vihhMinMv = 12500;  // published VPP 12.5-13.5 V
  int vihhMaxMv = 13500;
  uint64_t pulseNs = 100'000;  // pulse time a word needs in all
};

// "PIC16C54", "PIC16C56", "PIC16C58" (DIP18), "PIC16C55", "PIC16C57" (DIP28).
const std::vector<Pic16c5xPart>& Pic16c5xParts();
const Pic16c5xPart* FindPic16c5xPart(std::string_view name);

class Pic16c5x : public SimChip {
 public:
  static constexpr uint32_t kSpace = 0x1000;
  static constexpr uint32_t kConfigAddress = 0xFFF;
  static constexpr uint16_t kBlank = 0xFFF;

  explicit Pic16c5x(const Pic16c5xPart& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pins.count; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override { clock_.Advance(ns); }
  SimSupplyWindow SupplyWindow() const override { return {part_.pins.vdd, part_.vddMinMv, part_.vddMaxMv}; }

  const Pic16c5xPart& part() const { return part_; }
  bool InProgramMode() const { return program_; }
  uint32_t Counter() const { return pc_; }
  uint32_t IdAddress() const { return part_.programWords; }

  // The words as stored, without protection, by address of the space.
  uint16_t Word(uint32_t address) const;
  void SetWord(uint32_t address, uint16_t value);
  std::vector<uint16_t> program;  // erased: 0xFFF
  std::array<uint16_t, 4> ids{};
  uint16_t config = kBlank;

  // A windowed part under the eraser's light: everything blank.
  void EraseByLight();

  // Stuck bits and slow cells by address of the space (neverReady has no meaning here).
  PicFaults faults;

 private:
  void Power(const SimChipPins& pins);
  void Pulse(uint64_t held);
  uint16_t Stuck(uint32_t address, uint16_t value) const;
  uint16_t Shown() const;

  Pic16c5xPart part_;
  ChipClock clock_;
  bool program_ = false;
  bool highVoltage_ = false;
  bool vppReported_ = false;
  bool lowVppReported_ = false;
  int vddMv_ = 0;
  int t0cki_ = 0;
  int osc1_ = 0;
  uint64_t pulseStart_ = 0;
  uint16_t pulseData_ = kBlank;
  uint32_t pc_ = kConfigAddress;
  bool protect_ = false;
  PicPulses pulses_;
};
