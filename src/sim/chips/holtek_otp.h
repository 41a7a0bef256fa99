// One-time-programmable Holtek microcontrollers, modelled at their pins in
// the writer's program mode: program words of 14 to 16 bits and a block of
// 32 option words (16 bits). From the data sheets: an unprogrammed cell
// reads 0 and programming only sets bits (0 to 1), nothing erases; the lock
// option (bit 0 of option word 0) hides the program memory, which then
// reads 0 and takes no programming, while the option words stay readable.
// Sizes, pin-outs and the operating range are recalled from the data sheets.
//
// The maker's writer protocol is not public: what follows is our reading of
// the sequences the programmer sends, not a published rule.
// - VDD (inside its range, VSS grounded) comes before the programming voltage
//   on RES (11.5 to 13 V), which goes before VDD falls.
// - Four data pins (PA0..PA3) and three control pins: the nibble clock, the
//   mode pin and the direction pin. A rise of the mode pin while VPP is up
//   enters program mode when the direction pin is high, identification when
//   it is low; its fall, or VPP falling, leaves either.
// - Identification: each clock rise puts the next bit of the device code,
//   lowest first, on PA0 for as long as the clock stays high.
// - Program mode, direction high: the chip takes the nibble on the data pins
//   at each clock rise. The first four (five for more than 16K words) make
//   the address, lowest nibble first: the word in the low 14 (18) bits, the
//   area above (0 program memory, 2 option words). Then every four nibbles
//   make a word; the clock's high time after the fourth is the programming
//   pulse, at least pulseNs. Writing does not step the word counter.
// - Direction low: each clock rise drives the next nibble of the current
//   word, lowest first, while the clock stays high; the counter steps after
//   the fourth; past the area's last word it wraps to the first.
// Reported as broken rules: VPP without VDD, VDD falling under VPP, VPP out
// of its range, a short programming pulse or one cut off, the direction
// changed inside a word or an address, a read before an address, an address
// or an area the chip does not have, a word programmed past the last.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"

enum class HoltekArea { kProgram = 0, kOption = 2 };
constexpr uint32_t kHoltekOptionWords = 32;
// Parts with more program words take a fifth address nibble.
constexpr uint32_t kHoltekFourNibbleWords = 0x4000;

struct HoltekOtpPart {
  std::string name;
  int pinCount = 18;
  int row = 3;  // socket row of pin 1 where the program places the part
  int vdd = 0, vss = 0, res = 0;
  // The writer's nibble clock, mode and direction pins.
  int clock = 0, mode = 0, direction = 0;
  std::array<int, 4> data{};  // PA0..PA3
  uint32_t programWords = 1024;
  int wordBits = 14;
  int vddMinMv = 2200, vddMaxMv = 5500;
  int vppMinMv = 11500, vppMaxMv = 13000;
  uint64_t pulseNs = 500'000;
};

const std::vector<HoltekOtpPart>& HoltekOtpParts();
const HoltekOtpPart* FindHoltekOtpPart(std::string_view name);

// Faults a test plants.
struct HoltekFaults {
  // Bits in `mask` of a word keep `value` whatever is programmed.
  struct Stuck {
    HoltekArea area;
    uint32_t word;
    uint16_t mask;
    uint16_t value;
  };
  std::vector<Stuck> stuck;
  // A word that needs this much pulse time instead of the part's.
  struct Slow {
    HoltekArea area;
    uint32_t word;
    uint64_t ns;
  };
  std::vector<Slow> slow;
};

class HoltekOtp : public SimChip {
 public:
  explicit HoltekOtp(const HoltekOtpPart& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  SimSupplyWindow SupplyWindow() const override { return {part_.vdd, part_.vddMinMv, part_.vddMaxMv}; }

  const HoltekOtpPart& part() const { return part_; }
  // Words as stored (plant programmed words here); Word() reads one as the
  // chip does: stuck bits, the word width, the lock.
  std::vector<uint16_t>& Program() { return program_; }
  const std::vector<uint16_t>& Program() const { return program_; }
  std::vector<uint16_t>& Options() { return options_; }
  const std::vector<uint16_t>& Options() const { return options_; }
  uint16_t Word(HoltekArea area, uint32_t word) const;
  bool Locked() const;

  uint8_t id = 0xAD;  // the device code identification answers
  HoltekFaults faults;

 private:
  enum class Mode { kOff, kRun, kProgram, kIdentify };
  void Power(const SimChipPins& pins);
  void Enter(bool program);
  void Leave(const char* why);
  void ClockRise(const SimChipPins& pins);
  void ClockFall();
  void DirectionChanged();
  void TakeAddress();
  void EndPulse();
  uint32_t AreaWords(HoltekArea area) const;
  uint16_t Stored(HoltekArea area, uint32_t word) const;
  int AddressNibbles() const;

  HoltekOtpPart part_;
  std::vector<uint16_t> program_;
  std::vector<uint16_t> options_;
  Mode mode_ = Mode::kOff;
  uint64_t now_ = 0;
  bool vppOn_ = false;        // RES at a programming level
  bool vppReported_ = false;  // out of range, once per level
  bool unpoweredVpp_ = false; // VPP without VDD, once
  int clock_ = 0, modeLine_ = 0, direction_ = 0;
  // Program mode.
  bool addressed_ = false;
  int nibbles_ = 0;           // of the address or of the word in hand
  uint32_t shift_ = 0;
  HoltekArea area_ = HoltekArea::kProgram;
  uint32_t counter_ = 0;
  bool pulsing_ = false;
  uint64_t pulseStart_ = 0;
  int drive_ = -1;            // the nibble on the data pins, -1 none
  int idBit_ = 0;
};
