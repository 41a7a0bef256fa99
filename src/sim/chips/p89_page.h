// The 89C51RA2 to 89C51RD2-type flash 8051s (8, 16, 32 and 64 KB) programmed
// in parallel by their page method, in a DIP40 or PLCC44 package. The same
// parts also take a byte-by-byte method; this model speaks only the page one.
//
// The page method's published description is not at hand, so the engine is
// our own reading of the method's mode-pin table. The five mode pins are read
// in the order P2.6, P2.7, P3.6, P3.7, P3.3 (H high, L low):
//   L L H H H  read code           L L L L H  signature and status block
//   L L L L L  status block        H L H L L  command prefix byte
//   L H L H L  load a page byte    L H H H L  program the code page
//   H L L L L  chip erase          H H L L L  write the HSB from P0
//   H H L H H  load a page byte    H H L H L  program the status page
//
// The chip is in programming mode while VCC lies within 4.5 to 5.5 V, GND is
// grounded, RST is high, PSEN low and EA/VPP a logic high; it needs no
// programming voltage, and more than VCC + 0.5 V on EA breaks its absolute
// maximum rating. The address is A0-A7 on P1, A8-A13 on P2.0-P2.5, A14 on
// P3.4 and A15 on P3.5, the lines above the part's size being ignored.
//
// Every step is one low pulse of ALE/PROG; the chip takes the mode, address
// and P0 at its falling edge. Nothing is loaded, programmed or erased until
// the prefix 0x55, 0xAA has been strobed in its pattern; the prefix then
// holds until the chip leaves programming mode. One 128-byte page buffer
// takes the bytes of either load pattern at address bits 0-6; a program
// strobe writes the loaded bytes only, to the code page at the strobe's
// address or to the status page, in one self-timed cycle, and empties the
// buffer. Code programming only clears bits; chip erase sets the code to 0xFF
// and resets the lock bits. While a cycle runs the chip drives nothing, and
// another program, erase or HSB strobe is refused; loads are still latched.
//
// The status block answers the same 256 bytes in both of its patterns: the
// 128-byte status page (BSB at 0, BSV at 1, HSB at 4, SSB at 5, the others
// the chip's own and kept), the signature over it at 0x30, 0x31, 0x60 and
// 0x61 (read-only), and 0xFF from 0x80. Status page bytes take the loaded
// value, except that the HSB's lock bits LB0-LB2 (bits 0-2) are only ever
// programmed (set to 0): only chip erase returns them to 1. LB0 programmed
// stops code programming; LB1 or LB2 programmed also stops code reads, which
// then answer 0xFF. The signature and status block stay readable.
//
// Broken rules (sim_chip.h): a program, erase or HSB strobe without the
// prefix or during a cycle, a load without the prefix, a code page program at
// another page than the one loaded, power lost during a cycle, a voltage on
// EA above VCC + 0.5 V, VCC above its absolute maximum.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

struct P89PagePart {
  std::string name;
  uint32_t codeSize = 0;
  // The bytes at 0x30, 0x31, 0x60 and 0x61 of the status block.
  std::array<uint8_t, 4> signature{};
  int vccMinMv = 4500;
  int vccMaxMv = 5500;
  int vccAbsMaxMv = 6500;
  BusySpan pageWrite{5'000'000, 10'000'000};
  BusySpan statusWrite{5'000'000, 10'000'000};  // the status page or the HSB
  BusySpan chipErase{10'000'000, 20'000'000};
};

// "P89C51RA2" (8 KB) to "P89C51RD2" (64 KB).
const std::vector<P89PagePart>& P89PageParts();
const P89PagePart* FindP89PagePart(std::string_view name);

constexpr size_t kP89StatusPageBytes = 128;
constexpr size_t kP89PageBytes = 128;
// Byte offsets of the status page.
constexpr size_t kP89Bsb = 0, kP89Bsv = 1, kP89Hsb = 4, kP89Ssb = 5;
// The HSB's lock bits LB0, LB1, LB2 (1 = not programmed).
constexpr uint8_t kP89HsbLockBits = 0x07;

class P89PageFlash : public SimChip {
 public:
  // `package` is Mcs51Dip40() or Mcs51Plcc44().
  explicit P89PageFlash(const P89PagePart& part, const Mcs51Package& package = Mcs51Dip40());

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return package_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {package_.pin[kMcs51Vcc], part_.vccMinMv, part_.vccMaxMv}; }

  const P89PagePart& part() const { return part_; }
  const Mcs51Package& package() const { return package_; }
  bool Busy() const { return cycle_.Running(); }
  uint8_t Hsb() const { return statusPage[kP89Hsb]; }
  // The 256-byte block the signature and status patterns answer.
  uint8_t StatusBlock(uint32_t offset) const;

  std::vector<uint8_t> code;  // erased: 0xFF
  // Shipped: BSB 0xFF, BSV 0xFC, HSB 0xFF (no lock bit), SSB 0xFF, the rest 0xFF.
  std::array<uint8_t, kP89StatusPageBytes> statusPage{};
  // Faults by code address; neverReady keeps every cycle running.
  ChipFaults faults;
  // The next n HSB or status page writes leave the page as it was.
  int statusWritesLost = 0;
  BusyTime busy = BusyTime::Worst;

 private:
  enum class Step : uint8_t {
    kNone,
    kReadCode,
    kReadBlock,
    kPrefix,
    kLoad,
    kProgramCode,
    kErase,
    kWriteHsb,
    kProgramStatus,
  };
  enum class Prefix : uint8_t { kNone, kFirst, kArmed };

  int Level(const SimChipPins& pins, Mcs51Signal s) const { return pins.Level(package_.pin[s]); }
  Step StepOf(const SimChipPins& pins) const;
  void ProgFalls();
  void Load();
  void StartCycle(Step step, uint64_t ns);
  void Commit();
  void LeaveProgramming();
  bool LockBit(int n) const { return !((Hsb() >> n) & 1); }
  void Refresh();

  P89PagePart part_;
  const Mcs51Package& package_;

  ChipClock clock_;
  InternalCycle cycle_;
  Step cycleStep_ = Step::kNone;
  uint32_t cyclePage_ = 0;
  uint8_t cycleData_ = 0xFF;
  std::array<uint8_t, kP89PageBytes> cycleBytes_{};
  std::array<bool, kP89PageBytes> cycleLoaded_{};

  // The page buffer.
  std::array<uint8_t, kP89PageBytes> buffer_{};
  std::array<bool, kP89PageBytes> loaded_{};
  bool anyLoaded_ = false;
  uint32_t bufferPage_ = 0;

  bool powered_ = false;
  bool programming_ = false;
  Prefix prefix_ = Prefix::kNone;
  bool eaNoted_ = false;
  bool vccOverNoted_ = false;
  int ale_ = 1;
  Step step_ = Step::kNone;
  uint32_t address_ = 0;
  uint8_t p0_ = 0xFF;

  bool driving_ = false;
  uint8_t out_ = 0xFF;
};
