// Sonix SN8P25xx, SN8P26xx and SN8P27xx microcontrollers (16-bit program
// words) in their serial programming mode, modelled at their pins. The maker
// publishes no programming protocol for these parts: everything below is our
// own reading of what the writer sends on the wire, kept the same for every
// part. Memory sizes are from memory of the data sheets; which package pin
// carries which programming signal is ours (the same placements the
// configurations of sim/config_sn8p2.h drive); the two identification bytes
// are stand-ins (byte 0 the family, 0x25, 0x26 or 0x27; byte 1 the rest of the
// part number), not the maker's.
//
// Entry: VDD in its window (4.5 to 5.5 V to enter) and VSS grounded, settled
// at least kSn8p2VddSettleNs, then 12 V on RST (11.5 to 12.5 V; 12 V before VDD
// is a broken rule and gives no mode). From kSn8p2VppSettleNs after that the
// part takes an unlock sequence: 64 clocks, each rising CLK edge taking one bit
// on SDI and one on SDO (most significant first), eight pairs of bytes:
// (0x69, 0x6A), (0x96, 0x95), (0x96, 0x95), (0x69, 0x6A), (0x96, 0x95),
// (0x69, 0x6A), (0x69, 0x6A), then (mode, 0x94) with mode 0x97 (read) or 0x96
// (program). Any other byte: the part takes nothing more until 12 V leaves RST.
//
// Words on SDI: 16 bits, most significant first, each bit on two clocks in a
// row; a word whose two copies of a bit differ is refused.
//
// Read mode counts 64-clock frames from the entry. The first frame gives the
// identification: the part drives SDO with byte 0 on its clocks 9 to 16 and
// byte 1 on clocks 25 to 32. Each later frame takes a word address on clocks 1
// to 32 and answers that word's high byte on clocks 41 to 48 and its low byte
// on clocks 57 to 64. A bit is on SDO from just after the rising edge before
// its clock, so the writer samples it at its clock's rising edge; between bits
// the part leaves SDO alone.
//
// Program mode counts 64-clock frames as well: a word address on clocks 1 to
// 32, the word on clocks 33 to 64. A program pulse, SDO held high for at least
// kSn8p2PulseNs with 12 V on RST and VDD in the program window, then stores the
// word: bits only go from 1 to 0 (the new word is the old AND the data). The
// streams show no erase, and the model offers none: a fresh part is blank
// (0xFFFF). After the pulse the next frame begins.
//
// Protection: bit 1 of the last word, protected at 0, taken at the entry of
// read mode: the code words then read 0x0000; the identification still reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"

// Our reading's times and levels.
constexpr uint64_t kSn8p2VddSettleNs = 1'000'000;  // VDD good before 12 V on RST
constexpr uint64_t kSn8p2VppSettleNs = 1'000'000;  // 12 V before the first unlock clock
constexpr uint64_t kSn8p2PulseNs = 200'000;        // shortest program pulse
constexpr int kSn8p2VppMinMv = 11500;
constexpr int kSn8p2VppMaxMv = 12500;
constexpr int kSn8p2ProgramVddMinMv = 4500;
constexpr int kSn8p2ProgramVddMaxMv = 5500;
constexpr uint16_t kSn8p2Blank = 0xFFFF;
constexpr uint16_t kSn8p2ProtectBit = 0x0002;  // in the last word, protected at 0
constexpr uint8_t kSn8p2ReadMode = 0x97;
constexpr uint8_t kSn8p2ProgramMode = 0x96;
constexpr int kSn8p2FrameClocks = 64;

// Package pin numbers of the part's programming signals.
struct Sn8p2Pins {
  int count = 18;
  int vdd = 14, vss = 5, rst = 4;
  int clk = 7, sdi = 6, sdo = 17;
};

struct Sn8p2Part {
  std::string name;
  Sn8p2Pins pins;
  uint32_t words = 1024;
  uint8_t id[2] = {0, 0};
  // The configuration whose socket placement takes the part.
  std::string configuration;
  int vddMinMv = 2400;  // operating window, what the supply check measures
  int vddMaxMv = 5500;
};

// "SN8P2501", "SN8P2501AX", "SN8P2602", "SN8P2602X", "SN8P2612", "SN8P2612X",
// "SN8P2613", "SN8P2604", "SN8P26042", "SN8P2606", "SN8P2608", "SN8P2722",
// "SN8P2711", "SN8P2711X", "SN8P2704A", "SN8P27142", "SN8P27143", "SN8P2714",
// "SN8P2715", "SN8P2705A", "SN8P2706A", "SN8P2708".
const std::vector<Sn8p2Part>& Sn8p2Parts();
const Sn8p2Part* FindSn8p2Part(std::string_view name);

// The socket pin of each package pin (index k-1 for pin k) where the part's
// configuration takes it: the DIP parts in the standard row (ground corner on
// socket pin 20), the 48-pin parts in their adapter whose pin k is socket pin k.
std::vector<int> Sn8p2SocketPins(const Sn8p2Part& part);

struct Sn8p2Faults {
  // Bits of a word that keep `value` under `mask` whatever is programmed.
  struct Stuck {
    uint32_t word;
    uint16_t mask;
    uint16_t value;
  };
  std::vector<Stuck> stuck;
  // The part never takes the unlock sequence: it answers nothing.
  bool silent = false;
};

class Sn8p2Flash : public SimChip {
 public:
  enum class Mode { kOff, kPowered, kUnlock, kRefused, kRead, kProgram };

  explicit Sn8p2Flash(const Sn8p2Part& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pins.count; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override { return pin == part_.pins.sdo ? sdoOut_ : -1; }
  void Advance(uint64_t ns) override { clock_.Advance(ns); }
  SimSupplyWindow SupplyWindow() const override { return {part_.pins.vdd, part_.vddMinMv, part_.vddMaxMv}; }

  const Sn8p2Part& part() const { return part_; }
  Mode mode() const { return mode_; }
  // The last word's protection bit as stored (faults included).
  bool Protected() const;
  // A word as a read in an unprotected entry returns it.
  uint16_t Word(uint32_t word) const;

  std::vector<uint16_t> words;  // as stored
  Sn8p2Faults faults;

 private:
  void Power(const SimChipPins& pins);
  void ClockRise(const SimChipPins& pins);
  void Unlock(int sdi, int sdo);
  void ReadClock(int sdi);
  void ProgramClock(int sdi);
  void SdoEdge(const SimChipPins& pins, int level);
  void EndPulse();
  // The 16-bit word of the doubled bits in `frame` (32 bits, first taken
  // highest); false when two copies of a bit differ.
  static bool Undouble(uint32_t frame, uint16_t& word);
  void SetSdo();

  Sn8p2Part part_;
  ChipClock clock_;
  Mode mode_ = Mode::kOff;
  bool vppOn_ = false;
  bool vppHigh_ = false;  // above the window, reported once
  int vddMv_ = 0;
  uint64_t vddSince_ = 0;
  uint64_t vppSince_ = 0;
  int clkLevel_ = 0;
  int sdoLevel_ = 0;
  int sdoOut_ = -1;
  int clocks_ = 0;        // clocks taken in the unlock sequence, or in the frame
  uint32_t frames_ = 0;   // read mode: frames completed
  uint8_t keySdi_ = 0, keySdo_ = 0;
  uint32_t frameIn_ = 0;  // SDI bits of the frame's first 32 clocks
  uint32_t dataIn_ = 0;   // program mode: SDI bits of clocks 33 to 64
  bool protect_ = false;
  uint16_t answer_ = kSn8p2Blank;  // read mode: the word the frame answers
  bool pulsing_ = false;
  uint64_t pulseStart_ = 0;
};
