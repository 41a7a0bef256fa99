// The PIC17C42, 17C42A, 17C43 and 17C44 EPROM microcontrollers (16-bit program
// words) in their programming mode, modelled at their pins from the maker's
// programming rules for these parts, recalled from memory (the sheets are not
// at hand). The strobe pins and their meanings are our own reading.
//
// Programming mode: TEST high and VDD in its window, then MCLR raised to VIHH
// (12.75 V to 13.25 V). MCLR at VIHH before VDD, or with TEST low, gives no
// programming mode and is reported. The chip's programming code runs on the
// clock at OSC1: a strobe or pulse without that clock is lost and reported.
//
// Pins (numbered as on the DIP40; the 44-pin packages reach the socket through
// their adapters by function): AD0-AD7 on RC0-RC7, AD8-AD15 on RD0-RD7;
// RA0 = PALE (rising edge: the address is latched from AD15-AD0), RA1 = PNEXT
// (rising edge: address + 1), RA2 = PVER (low: the chip drives the word at the
// address on AD15-AD0), RA3 = PPGM (low: a programming pulse of the data on
// AD15-AD0, sampled as it falls, at the address).
//
// Memory: program words from 0; the configuration locations 0xFE00-0xFE0F.
// A pulse at 0xFE00 + k programs configuration bit k to 0, whatever the data.
// Reading 0xFE00-0xFE07 gives the configuration's low byte in bits 7-0,
// 0xFE08-0xFE0F its high byte; bits 15-8 read 1. Configuration bits:
// FOSC0/1 (0, 1), WDTPS0/1 (2, 3), PM0 (4), PM1 (6), PM2 (15); the others read
// 1. PM2:PM1:PM0 = 000 (code-protected microcontroller) read at entry:
// program memory then reads 0x0000 and takes no programming (our reading).
//
// EPROM cells: a location takes its data (bits only from 1 to 0) once the
// pulses of the same data there add up to 100 us; other data starts the count
// again. A pulse needs VDD at 4.75 V or more. Only light erases.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/pic_midrange.h"

// DIP40 pins of the functions programming uses.
constexpr int kPic17Vdd = 1;
constexpr int kPic17Vss = 10;
constexpr int kPic17Vss2 = 31;  // tied to the first on the board; the model watches pin 10
constexpr int kPic17Osc1 = 19;
constexpr int kPic17Test = 27;
constexpr int kPic17Mclr = 32;
constexpr int kPic17Pale = 26;   // RA0
constexpr int kPic17Pnext = 25;  // RA1
constexpr int kPic17Pver = 24;   // RA2
constexpr int kPic17Ppgm = 23;   // RA3
// AD0-AD15: RC0-RC7 (pins 2-9), RD0-RD7 (pins 40 down to 33).
constexpr std::array<int, 16> kPic17Bus = {2, 3, 4, 5, 6, 7, 8, 9, 40, 39, 38, 37, 36, 35, 34, 33};

struct Pic17c4xPart {
  std::string name;
  uint32_t programWords = 2048;

  int vddMinMv = 2500;
  int vddMaxMv = 6000;
  int programVddMinMv = 4750;
  int vihhMinMv = 12750;
  int vihhMaxMv = 13250;
  uint64_t pulseNs = 100'000;  // pulse time a location needs in all
};

// "PIC17C42", "PIC17C42A" (2K words), "PIC17C43" (4K), "PIC17C44" (8K).
const std::vector<Pic17c4xPart>& Pic17c4xParts();
const Pic17c4xPart* FindPic17c4xPart(std::string_view name);

class Pic17c4x : public SimChip {
 public:
  static constexpr uint32_t kConfigBase = 0xFE00;
  static constexpr uint32_t kConfigLocations = 16;
  static constexpr uint16_t kConfigBits = 0x805F;
  static constexpr uint16_t kBlank = 0xFFFF;

  explicit Pic17c4x(const Pic17c4xPart& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return 40; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override { clock_.Advance(ns); }
  SimSupplyWindow SupplyWindow() const override { return {kPic17Vdd, part_.vddMinMv, part_.vddMaxMv}; }

  const Pic17c4xPart& part() const { return part_; }
  bool InProgramMode() const { return program_; }
  uint32_t Address() const { return address_; }

  // What a verify at this address reads, protection aside.
  uint16_t Word(uint32_t address) const;
  // Program memory only (the configuration is `config`).
  void SetWord(uint32_t address, uint16_t value);
  std::vector<uint16_t> program;  // erased: 0xFFFF
  uint16_t config = kBlank;       // as stored; unimplemented bits read 1

  // A windowed part under the eraser's light: everything blank.
  void EraseByLight();

  // Stuck bits and slow cells by address (configuration locations at 0xFE00 + k).
  PicFaults faults;

 private:
  void Power(const SimChipPins& pins);
  bool Clocked(const SimChipPins& pins, const char* what);
  void Pulse(uint64_t held);
  uint16_t Shown() const;

  Pic17c4xPart part_;
  ChipClock clock_;
  bool program_ = false;
  bool highVoltage_ = false;
  bool vppReported_ = false;
  bool lowVppReported_ = false;
  int vddMv_ = 0;
  int pale_ = 0, pnext_ = 0, pver_ = 1, ppgm_ = 1;
  uint64_t pulseStart_ = 0;
  uint16_t pulseData_ = kBlank;
  bool pulsing_ = false;
  uint32_t address_ = 0;
  bool protect_ = false;
  PicPulses pulses_;
};
