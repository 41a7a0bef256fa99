// One-time-programmable 14-bit microcontrollers of three kinds, modelled at
// their pins in program mode: the MDT10P series (serial command interface),
// the MDT2000 series and the CR80P series (a word moved in two parts over an
// 8-bit data bus under strobe lines). The makers' sheets are not at hand:
// sizes, pin-outs and the programming voltages are recalled from them, and the
// interface details are our reading, written down in docs/simulator.md
// and below.
//
// Every kind: blank word 0x3FFF; a word changes only from 1 to 0, once the
// programming pulses of the same data at the same word add up to the part's
// pulse time (100 us; a planted slow cell needs more); nothing erases. VDD
// first, then VPP (11.5 to 12.5 V) on the VPP pin; VPP rising before VDD, VDD
// falling under VPP, or VPP between 9 V and 11.5 V are reported.
//
// MDT10P (serial): clock and data pins low when VPP rises. Bits are taken on
// falling clock edges. A frame is a 5-bit command, most significant bit first,
// and for commands 2, 6, 10, 18 and 22 an 8-bit operand, least significant bit
// first. Command 10 d chooses the area (0 program memory, 1 configuration),
// 4 puts the counter on the area's first word, 20 steps it. 18 d loads bits
// 13..7 of the data latch from d bits 6..0, 2 d loads bits 7..0. 12 starts
// and 28 ends a programming pulse of the latch into the counter's word.
// 6 and 22 output bits 6..0 and 13..7 of the counter's word during their
// operand: the chip drives the data pin from the rising edge of operand clock
// 2 to that of clock 9 (the programmer sends 1s there). The configuration
// area holds the configuration word at 0; the words after it read 0x3FFF and
// hold nothing.
//
// MDT2000: the data bus (RB0..RB7) and the lines P (program strobe), L (low
// part), R (read strobe), K (clock, OSC1) and S (start, OSC2; the model
// needs nothing from it: every VPP rise starts afresh). VPP rising enters
// program mode in the area on data bit 0 (0 program memory, 1 configuration word). The part
// ignores its first entryClocks rising K edges, then every group of four
// moves the counter one word on, from before the first word. P high programs
// the part L chooses (L high bits 6..0 from data bits 6..0, L low bits 13..7
// from data bits 6..0); R high drives that part on data bits 6..0, bit 7 low.
//
// CR80P: the data bus and the lines A, B, D (low part), E (output enable),
// F (program strobe) and K (clock). VPP rising with A high and B low enters
// program mode in the area on data bits 2..0 (0 program memory, 1 user
// information, 2 option word, 5 security); the area opens after entryClocks
// rising K edges at its first word, and every later group of four steps on.
// F rising with E low programs the part D chooses (D high bits 7..0 from data
// bits 7..0, D low bits 13..7 from data bits 6..0); E high with F low drives
// that part (bit 7 low in the high part). The CR80P110 has two reserved words
// before the 1K the user writes.
//
// Security: MDT parts protect when bit 13 of the configuration word is 0, a
// CR80P when its security word is no longer blank. Protected program memory
// reads 0 and takes no programming, whatever area holds the setting; the
// configuration, option and information words stay readable.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/pic_midrange.h"

enum class MdtKind { kMdt10p, kMdt2000, kCr80 };

// The areas a part's words live in; a fault's address is AreaAddress(area, word).
enum class MdtArea { kProgram = 0, kUserInfo = 1, kOption = 2, kSecurity = 5, kConfig = 6 };
constexpr uint32_t AreaAddress(MdtArea area, uint32_t word) { return uint32_t(area) << 16 | word; }

// Line indexes of MdtOtpPart::lines: MDT2000 P, L, R, K, S; CR80P A, B, D, E, F, K.
constexpr size_t kMdtP = 0, kMdtL = 1, kMdtR = 2, kMdtK = 3, kMdtS = 4;
constexpr size_t kCrA = 0, kCrB = 1, kCrD = 2, kCrE = 3, kCrF = 4, kCrK = 5;

struct MdtOtpPart {
  std::string name;
  MdtKind kind = MdtKind::kMdt10p;
  int pinCount = 18;
  // Where the program seats the part: row of pin 1, turned end for end.
  int row = 12;
  bool turned = false;
  int vdd = 0, vss = 0, vpp = 0;
  int clock = 0, data = 0;              // MDT10P
  std::array<int, 8> bus{};             // MDT2000, CR80P: data bits 0..7
  std::array<int, 6> lines{};           // by the indexes above
  uint32_t programWords = 1024;
  uint32_t reservedWords = 0;           // words before the user's (CR80P110)
  int entryClocks = 0;
  uint32_t optionWord = 1;              // CR80P: the option word's index in its area
  int vddMinMv = 2300, vddMaxMv = 5500;
  int vppMinMv = 11500, vppMaxMv = 12500;
  uint64_t pulseNs = 100'000;
};

const std::vector<MdtOtpPart>& MdtOtpParts();
const MdtOtpPart* FindMdtOtpPart(std::string_view name);

class MdtOtp : public SimChip {
 public:
  explicit MdtOtp(const MdtOtpPart& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  SimSupplyWindow SupplyWindow() const override { return {part_.vdd, part_.vddMinMv, part_.vddMaxMv}; }

  const MdtOtpPart& part() const { return part_; }
  // Every word of an area (program memory from its first reserved word), as
  // stored; Word() reads one as the part does, stuck bits and all.
  std::vector<uint16_t>& Area(MdtArea area) { return areas_[size_t(area)]; }
  const std::vector<uint16_t>& Area(MdtArea area) const { return areas_[size_t(area)]; }
  uint16_t Word(MdtArea area, uint32_t word) const;
  bool Protected() const;

  // Stuck bits by AreaAddress(); slow cells likewise.
  PicFaults faults;

 private:
  enum class Mode { kOff, kRun, kProgram };
  void Power(const SimChipPins& pins);
  void Enter(const SimChipPins& pins);
  void Serial(const SimChipPins& pins);
  void SerialCommand();
  void SplitWord(const SimChipPins& pins);
  void ClockEdge();
  void StartPulse(int part, uint16_t bits);
  void EndPulse();
  bool Addressed(const char* what);
  int OutputWord(bool report);
  std::string AreaName() const;

  MdtOtpPart part_;
  std::array<std::vector<uint16_t>, 7> areas_;  // by MdtArea
  Mode mode_ = Mode::kOff;
  bool vppHigh_ = false;
  bool vppReported_ = false;   // over the maximum, once per rise
  bool lowVppReported_ = false;
  uint64_t now_ = 0;
  MdtArea area_ = MdtArea::kProgram;
  int64_t counter_ = -1;       // word in the area; -1 before the first
  bool addressed_ = false;     // MDT10P: command 4 gave the counter a word
  int clocks_ = 0;             // rising K edges since entry
  std::array<int, 8> lineLevel_{};
  int clockLevel_ = 0;
  // MDT10P frame
  int frameBits_ = 0;
  uint32_t frameShift_ = 0;
  uint8_t command_ = 0;
  int driving_ = -1;
  uint16_t latch_ = 0x3FFF;
  MdtArea chosenArea_ = MdtArea::kProgram;
  // A programming pulse running since pulseStart_: the half of the word it
  // programs (-1 the whole latch) and the bits it leaves.
  bool pulsing_ = false;
  int pulsePart_ = -1;
  uint64_t pulseStart_ = 0;
  uint16_t pulseBits_ = 0x3FFF;
  PicPulses pulses_;
};
