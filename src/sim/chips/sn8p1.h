// Sonix SN8P1602, SN8P1702, SN8P1702A, SN8P160X and SN8P1604 one-time-
// programmable microcontrollers (16-bit program words) on their parallel
// writer interface, modelled at their pins. The maker publishes no writer
// protocol for these parts: everything below is our own reading of what the
// writer sends on the wire, kept the same for every part. Memory sizes are
// from memory of the data sheets; which package pin carries which writer
// signal is ours (the placements the configurations of sim/config_sn8p1.h
// drive).
//
// Signals: eight data pins D0..D7, R/W (high: read, low: write), HALF (the
// byte select of the half-select parts), EN (writer enable), STEP (address
// step), /OE (output enable) and /PGM (program pulse), with VDD, VSS and VPP.
//
// Entry: VDD in its window and VSS grounded, settled kSn8p1VddSettleNs, then
// VPP (12 to 13 V; VPP before VDD is a broken rule and gives no mode), then,
// at least kSn8p1VppSettleNs later, a falling edge on EN: the part is in
// writer mode with its address pointer at 0. EN rising, VPP or VDD leaving
// ends the mode.
//
// Each rising edge of STEP moves the pointer on by one. Parts of the byte
// kind count bytes (byte 2k is the low byte of word k, 2k+1 its high byte);
// parts of the half-select kind count words, and HALF picks the byte: low
// while HALF is low, high while it is high.
//
// Reading: with R/W high and /OE low the part drives D0..D7 with the byte the
// pointer (and HALF) names. Programming: with R/W low, /PGM held low at least
// kSn8p1PulseNs with VPP on and VDD in the program window programs the byte
// (byte kind: D0..D7 into the pointed byte; half-select kind: the low byte
// latched on HALF's last falling edge and D0..D7 as the high byte, into the
// pointed word). Bits only go from 1 to 0: a blank part reads 0xFFFF per word,
// and nothing erases it.
//
// Lock: bit 11 of the last word (bit 3 of its high byte), locked at 0, taken
// at the entry: every byte then reads 0x00.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"

// Our reading's times and levels.
constexpr uint64_t kSn8p1VddSettleNs = 1'000'000;  // VDD good before VPP
constexpr uint64_t kSn8p1VppSettleNs = 1'000'000;  // VPP before EN falls
constexpr uint64_t kSn8p1PulseNs = 200'000;        // shortest program pulse
constexpr int kSn8p1VppMinMv = 12000;
constexpr int kSn8p1VppMaxMv = 13000;
constexpr int kSn8p1ProgramVddMinMv = 4000;
constexpr int kSn8p1ProgramVddMaxMv = 5500;
constexpr uint16_t kSn8p1Blank = 0xFFFF;
constexpr uint16_t kSn8p1LockBit = 0x0800;  // in the last word, locked at 0

// The two ways the parts take a word: one pointer step per byte, or one per
// word with HALF picking the byte.
enum class Sn8p1Interface { kByteSteps, kHalfSelect };

// Package pin numbers of the part's writer signals.
struct Sn8p1Pins {
  int count = 18;
  int vdd = 14, vss = 5, vpp = 4;
  int data[8] = {6, 7, 8, 9, 10, 11, 12, 13};
  int rw = 1, half = 2, en = 3, step = 15, oe = 16, pgm = 17;
};

struct Sn8p1Part {
  std::string name;
  Sn8p1Pins pins;
  uint32_t words = 1024;
  std::string configuration;  // whose socket placement takes the part
  int vddMinMv = 2400;        // operating window, what the supply check measures
  int vddMaxMv = 5500;
};

// "SN8P1602", "SN8P1702", "SN8P1702A", "SN8P160X", "SN8P1604".
const std::vector<Sn8p1Part>& Sn8p1Parts();
const Sn8p1Part* FindSn8p1Part(std::string_view name);

// The socket pin of each package pin (index k-1 for pin k) where the part's
// configuration takes it: the standard row, ground corner on socket pin 20.
std::vector<int> Sn8p1SocketPins(const Sn8p1Part& part);

struct Sn8p1Faults {
  // Bits of a word that read `value` under `mask` whatever is programmed.
  struct Stuck {
    uint32_t word;
    uint16_t mask;
    uint16_t value;
  };
  std::vector<Stuck> stuck;
  // The part never enters writer mode: it drives nothing.
  bool silent = false;
};

class Sn8p1Otp : public SimChip {
 public:
  Sn8p1Otp(const Sn8p1Part& part, Sn8p1Interface interface);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pins.count; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override { clock_.Advance(ns); }
  SimSupplyWindow SupplyWindow() const override { return {part_.pins.vdd, part_.vddMinMv, part_.vddMaxMv}; }

  const Sn8p1Part& part() const { return part_; }
  Sn8p1Interface interface() const { return interface_; }
  bool InWriterMode() const { return mode_ == Mode::kWriter; }
  // The pointer: a byte number (byte kind) or a word number (half-select kind).
  uint32_t Pointer() const { return pointer_; }
  bool Locked() const;
  // A word as an unlocked read returns it (faults included).
  uint16_t Word(uint32_t word) const;

  std::vector<uint16_t> words;  // as stored
  Sn8p1Faults faults;

 private:
  enum class Mode { kOff, kPowered, kWriter };

  void Power(const SimChipPins& pins);
  void Edges(const SimChipPins& pins);
  uint8_t DataIn(const SimChipPins& pins) const;
  // The word and byte (0 low, 1 high) the pointer names; false past the array.
  bool Addressed(uint32_t& word, int& byte) const;
  void Program();

  Sn8p1Part part_;
  Sn8p1Interface interface_;
  ChipClock clock_;
  Mode mode_ = Mode::kOff;
  int vddMv_ = 0;
  bool vppOn_ = false;
  bool vppHigh_ = false;
  uint64_t vddSince_ = 0;
  uint64_t vppSince_ = 0;
  uint32_t pointer_ = 0;
  bool lock_ = false;
  uint8_t lowLatch_ = 0xFF;
  bool pulsing_ = false;
  uint64_t pulseStart_ = 0;
  uint8_t pulseData_ = 0;
  // Pin levels last seen.
  int rw_ = 0, half_ = 0, en_ = 0, step_ = 0, oe_ = 1, pgm_ = 1;
};
