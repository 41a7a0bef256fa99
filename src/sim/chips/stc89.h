// STC's 40-pin flash 8051s in the parallel writer modes the programmer's
// modules drive. STC publishes no parallel programming mode for these parts:
// every engine here is our own reading of the writers' wire behaviour, kept
// consistent with their sequences. What the maker does publish is taken from
// the data sheets: the memory sizes, the data flash behind the code area, the
// two option bytes and the supply ranges. The identification bytes of the
// STC89LE parts are stand-ins of ours (none are published).
//
// Stc89RcFlash, the STC89C51RC..STC89C516RC+ of the 2006-2008 date codes, on
// the 40-pin wiring of the other parallel 8051s (config_mcs51.h). The writer
// mode holds while VCC is up, RST high, PSEN low and ALE high. A0-A7 on P1,
// A8-A15 on P2, data on P0. P3.7..P3.3 (listed in that order) pick the state;
// P3.0 is the output enable, P3.1 the chip enable and P3.2 the program strobe
// (1 high, 0 low):
//   read            11100   P3.0 low: P0 drives the byte at the address
//   program code    10110   P3.1 low, P3.2 high for at least 5 us
//   program option  01010   the same; address 0 or 1 picks the option byte
//   erase           10001   P3.1 and P3.2 low, held at least 100 ms
// The code area runs from 0 to its end, the 4 KB data flash from 0x2C00
// (0xEC00 on the RC+ parts) to 0x3BFF (0xFBFF); between them nothing answers.
//
// Stc89LeFlash, the STC89LE51AD/X2..STC89LE516X2, on the same wiring. The
// writer mode holds while VCC is up, RST and ALE high, PSEN and EA low. The
// state is a pattern on P2.7, P2.6, P2.5, P2.4, P2.3, P2.2, P2.1, P2.0, P1.2
// and P1.6, in that order:
//   read code       1111 0001 1 0   P2.4 low: P0 drives the byte
//   read option     1111 0001 1 1   the same for option byte 0 or 1
//   identification  0001 0001 1 x   the same; P1.6 picks the byte
//   program code    1001 1000 1 0   P2.6 high for at least 100 us
//   program option  1001 1000 1 1   the same; address 0 or 1
//   erase           1001 0110 1 1   (P2.0 low) held at least 100 ms
// A8-A15 on P3; the low address byte is taken from P0 when P1.7 falls.
//
// Stc89Rc2009Flash, the STC89C52RC of later date codes, on the port wiring of
// "stc2009dip40" (config_stc.h): data on P0, A0-A15 on P1 and P2. The writer
// mode holds while VCC is up and RST high; ALE, PSEN, EA pick the area
// (0 1 1 code, 0 1 0 option bytes, anything else idle). P3.0 is the output
// enable, P3.1 the chip enable, P3.2 the erase select, P3.3 the write enable,
// P3.4 the program strobe and P3.7 picks code (high) or option bytes (low)
// for reads:
//   read            code area, P3.0 low: P0 drives the byte (the option
//                   byte at address 0 or 1 with P3.7 low)
//   program         code area with P3.7 high, or option area with P3.7 low:
//                   P3.1 low, P3.3 high, P3.4 high for at least 5 us
//   erase           code area, P3.7 high, P3.1 low, P3.3 low, P3.2 high for
//                   at least 100 ms
// 8 KB of code at 0 and the 4 KB boot area at 0xF000; nothing else answers.
//
// All: erase returns every cell and both option bytes to 0xFF; programming
// only clears bits and needs VCC at 4.5..5.5 V; reads work across the part's
// range. What the option bits do to the running part (locks against the
// serial loader, read protection, clock) is not published for these modes and
// not modelled: the writer modes read and program whatever the options say.
// Broken rules (sim_chip.h): a voltage above 6 V on EA (the parts take no
// programming voltage) or any voltage on it before VCC, VCC over its absolute
// maximum, a pulse or erase shorter than the times above (the writers give
// 10 us, 150 us and 200-300 ms), address, data or state changed during a
// pulse, program or erase with VCC low, power or the writer mode lost during
// a pulse or erase, programming where the part has no flash or an option
// address past 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

enum class Stc89Kind : uint8_t { kRc, kLe, kRc2009 };

struct Stc89Part {
  std::string name;
  Stc89Kind kind = Stc89Kind::kRc;
  uint32_t codeSize = 0;
  // The second flash area: the data flash (kRc) or the boot area (kRc2009).
  uint32_t areaStart = 0;
  uint32_t areaSize = 0;
  std::array<uint8_t, 2> id{};  // kLe: stand-ins
  int vccMinMv = 3300;
  int vccMaxMv = 5500;
};

// "STC89C51RC".."STC89C516RC+", "STC89LE51AD/X2".."STC89LE516X2" and
// "STC89C52RC-09" (the later silicon).
const std::vector<Stc89Part>& Stc89Parts();
const Stc89Part* FindStc89Part(std::string_view name);

class Stc89Chip : public SimChip {
 public:
  Stc89Chip(const Stc89Part& part, const Mcs51Package& package);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return package_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  SimSupplyWindow SupplyWindow() const override { return {package_.pin[kMcs51Vcc], part_.vccMinMv, part_.vccMaxMv}; }

  const Stc89Part& part() const { return part_; }
  const Mcs51Package& package() const { return package_; }
  // The address holds a flash cell of the part.
  bool Implemented(uint32_t address) const;

  std::vector<uint8_t> memory;  // by chip address, 64 KiB; erased: 0xFF
  std::array<uint8_t, 2> options{0xFF, 0xFF};
  std::array<uint8_t, 2> id{};  // what identification answers (STC89LE only)
  ChipFaults faults;            // by chip address

  static constexpr int kProgramMinMv = 4500;
  static constexpr int kVccAbsMaxMv = 7000;
  static constexpr int kEaMaxMv = 6000;
  static constexpr uint64_t kEraseNs = 100'000'000;

 protected:
  enum class Op : uint8_t { kNone, kRead, kReadOption, kId, kProgram, kProgramOption, kErase };
  // What the pins say in the writer mode.
  struct State {
    bool writer = false;
    Op op = Op::kNone;
    bool active = false;  // output enabled, strobe on, erase held
    bool strobe = false;  // the program strobe pin, whatever the state
    uint32_t address = 0;
    uint8_t data = 0xFF;
  };
  virtual State Decode(const SimChipPins& pins) = 0;
  virtual uint64_t ProgramPulseNs() const = 0;

  int Level(const SimChipPins& pins, Mcs51Signal s) const { return pins.Level(package_.pin[s]); }
  uint32_t Lines(const SimChipPins& pins, int port, int count) const;
  bool Powered(const SimChipPins& pins) const;

  Stc89Part part_;
  const Mcs51Package& package_;

 private:
  struct Pulse {
    bool running = false;
    bool counts = false;
    Op op = Op::kNone;
    uint64_t since = 0;
    uint32_t address = 0;
    uint8_t data = 0xFF;
  };
  void CheckVoltages(const SimChipPins& pins);
  void Start(const SimChipPins& pins, const State& s);
  void Watch(const State& s);
  void End();
  void Program(Op op, uint32_t address, uint8_t data);
  void Erase();
  int ReadAt(const State& s) const;

  ChipClock clock_;
  Pulse pulse_;
  bool driving_ = false;
  uint8_t out_ = 0xFF;
  bool vccOverNoted_ = false;
  bool eaNoted_ = false;
};

class Stc89RcFlash : public Stc89Chip {
 public:
  explicit Stc89RcFlash(const Stc89Part& part, const Mcs51Package& package = Mcs51Dip40())
      : Stc89Chip(part, package) {}
  static constexpr uint64_t kProgramPulseNs = 5'000;

 protected:
  State Decode(const SimChipPins& pins) override;
  uint64_t ProgramPulseNs() const override { return kProgramPulseNs; }
};

class Stc89LeFlash : public Stc89Chip {
 public:
  explicit Stc89LeFlash(const Stc89Part& part, const Mcs51Package& package = Mcs51Dip40())
      : Stc89Chip(part, package) {}
  static constexpr uint64_t kProgramPulseNs = 100'000;

 protected:
  State Decode(const SimChipPins& pins) override;
  uint64_t ProgramPulseNs() const override { return kProgramPulseNs; }

 private:
  uint8_t low_ = 0;  // the latched low address byte
  int latch_ = 0;    // P1.7 as last seen
};

class Stc89Rc2009Flash : public Stc89Chip {
 public:
  explicit Stc89Rc2009Flash(const Stc89Part& part, const Mcs51Package& package = Mcs51Dip40())
      : Stc89Chip(part, package) {}
  static constexpr uint64_t kProgramPulseNs = 5'000;

 protected:
  State Decode(const SimChipPins& pins) override;
  uint64_t ProgramPulseNs() const override { return kProgramPulseNs; }
};
