// EM78-series one-time-programmable microcontrollers (13-bit program words)
// in their writer mode, modelled at their pins. The maker's writer
// programming guide is not at hand: memory sizes, option words, supply ranges and
// the package pin-outs are from memory of the data sheets; which pin does
// what in writer mode is this simulator's own reading, written down here and
// in docs/simulator.md, and kept the same for every part.
//
// Writer mode: VDD in its window and VSS grounded first, then VPP on /RESET
// (VPP before VDD is a broken rule and gives no writer mode). The level of the
// part's select pin as VPP rises picks the area: the option words (select low;
// on the port part: data line D1 high) or the program memory. No address is
// ever sent: rising edges on the address clock move a counter from the entry,
// `stepEdges` edges per word; after `leadSteps` such steps it stands on word 0
// of the area, and each further step reaches the next word.
//
// Serial parts: data on one pin, taken on the rising edge of the serial clock,
// most significant bit first; the last 13 bits taken make the word a strobe
// programs. With the read pin high the part drives the data pin instead: bit
// 12 of the addressed word from the read pin's rise (or the address step),
// one bit lower after each rising clock edge.
//
// Port part (EM78P451): seven data lines D0..D6. A rising edge on the half
// pin takes D5..D0 as bits 12..7 of the word to program; the strobe takes
// D6..D0 as bits 6..0. With the read pin high the part drives D6..D0: bits
// 6..0 of the addressed word while the half pin is high, bits 12..7 (D6 low)
// while it is low.
//
// A word is programmed while the strobe pin stays high, at least `pulseNs`
// and with VPP and a programming VDD present: bits only go from 1 to 0 (the
// new word is the old AND the data), and nothing erases them. Blank is 0x1FFF.
//
// Protection: a protect bit of option word 0, active at 0, taken at entry:
// the program words then read 0x0000 (from memory of the sheets), the option
// words as stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"

enum class Em78Interface { kSerial, kPort };

// Chip pin numbers of a part's writer-mode signals.
struct Em78Pins {
  int count = 18;
  int vdd = 14, vss = 5, vpp = 4;
  int strobe = 8;  // programs while high
  int read = 9;    // high: the part drives its data pin(s)
  int step = 10;   // address clock
  int select = 10; // its level as VPP rises picks the area
  // Serial parts.
  int clock = 6;
  int data = 7;
  // Port part: D0..D6 on consecutive pins from `port0`; `half` picks the part
  // of the word.
  int port0 = 0;
  int half = 0;
};

struct Em78Part {
  std::string name;
  Em78Interface interface = Em78Interface::kSerial;
  Em78Pins pins;
  uint32_t programWords = 1024;
  int optionWords = 1;
  int protectBit = 9;   // in option word 0, protected at 0
  int stepEdges = 2;    // address-clock rising edges per word
  int leadSteps = 1;    // steps from VPP's rise to word 0
  // Select level (serial: the select pin; port: D1) that picks the option words.
  int optionSelectLevel = 0;
  int vddMinMv = 2200;
  int vddMaxMv = 5500;
  int programVddMinMv = 4000;  // VDD a program pulse needs
  int vppMinMv = 11500;
  int vppMaxMv = 13000;
  uint64_t pulseNs = 100'000;  // shortest program strobe
};

// Every part modelled: "EM78P458", "EM78P459", "EM78P156", "EM78P256",
// "EM78P456", "EM78P247SA", "EM78P247SB", "EM78P447SA", "EM78P447SB",
// "EM78P153", "EM78P451".
const std::vector<Em78Part>& Em78Parts();
const Em78Part* FindEm78Part(std::string_view name);

// Planted faults: bits of a word (program memory, or the option words) that
// read `value` under `mask` whatever is stored.
struct Em78Faults {
  struct Stuck {
    uint32_t address;
    uint16_t mask;
    uint16_t value;
  };
  std::vector<Stuck> program;
  std::vector<Stuck> options;
};

constexpr uint16_t kEm78Blank = 0x1FFF;

class Em78Otp : public SimChip {
 public:
  explicit Em78Otp(const Em78Part& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pins.count; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override { clock_.Advance(ns); }
  SimSupplyWindow SupplyWindow() const override { return {part_.pins.vdd, part_.vddMinMv, part_.vddMaxMv}; }

  const Em78Part& part() const { return part_; }
  bool InWriterMode() const { return mode_ == Mode::kWriter; }
  bool InOptionArea() const { return optionArea_; }
  // The word the counter stands on, -1 before word 0 or between edges of a step.
  int32_t Address() const;
  bool Protected() const;

  std::vector<uint16_t> program;  // as stored
  std::vector<uint16_t> options;
  Em78Faults faults;

 private:
  enum class Mode { kOff, kPowered, kWriter };

  void Power(const SimChipPins& pins);
  void Enter(const SimChipPins& pins);
  void Edges(const SimChipPins& pins);
  void SerialClock(const SimChipPins& pins);
  void StrobeRise(const SimChipPins& pins);
  void StrobeFall(const SimChipPins& pins);
  uint16_t PortData(const SimChipPins& pins) const;
  // The addressed word as a read returns it; false outside the area.
  bool ReadWord(uint16_t& word) const;
  uint32_t AreaWords() const { return optionArea_ ? uint32_t(part_.optionWords) : part_.programWords; }
  void LostInPulse(const char* why);

  Em78Part part_;
  ChipClock clock_;
  Mode mode_ = Mode::kOff;
  bool vppHigh_ = false;
  bool vppReported_ = false;
  int vddMv_ = 0;
  bool optionArea_ = false;
  bool protect_ = false;
  uint32_t edges_ = 0;   // address-clock rises since entry
  uint16_t shift_ = 0;   // serial data taken
  int readBit_ = 0;      // bits given since the read pin rose or the address moved
  uint16_t high_ = 0;    // port part: bits 12..7 taken
  bool pulsing_ = false;
  uint64_t pulseStart_ = 0;
  uint16_t pulseData_ = 0;
  int32_t pulseAddress_ = -1;
  // Pin levels last seen.
  int step_ = 0, clockLevel_ = 0, strobe_ = 0, read_ = 0, half_ = 0;
};
