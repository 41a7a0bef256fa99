// Atmel's 20-pin flash 8051s, AT89C1051, AT89C2051 and AT89C4051, in the
// parallel programming mode of their data sheets.
//
// Entry: VCC 5 V within 10 % with RST and XTAL1 low, more than 10 ms, then RST
// high; its rise clears the address counter and a positive pulse on XTAL1
// advances it. P3.3, P3.4, P3.5 and P3.7 pick the mode:
//   write code   L H H H    read code  L L H H    signature  L L L L
//   lock bit 1   H H H H    lock bit 2 H H L L    chip erase H L L L
// Reads need P3.2 high; the chip then drives P1 with the byte at the counter
// (signature: 0x1E and the part's code at addresses 0 and 1, 0xFF above).
//
// Writes, lock bits and erase take 12 V (11.5 to 12.5 V) on RST/VPP, set up
// 10 us before P3.2 falls and held 10 us after it rises, with the mode and P1
// standing for the whole pulse. A byte or a lock bit is one P3.2 pulse of 1 to
// 110 us that starts a self-timed write cycle (2 ms at worst), during which
// P3.1 reads low (RDY/BSY), a read of that byte shows its bit 7 inverted, and
// another pulse or an XTAL1 step is too early. Chip erase holds P3.2 low for
// at least 10 ms and returns the code and both lock bits to the erased state;
// programming only clears bits. Lock bit 1 stops further programming; lock
// bit 2 also stops verification, every code read then answering 0xFF.
//
// A pulse that cannot count (no or the wrong programming voltage, too short or
// too long, the mode or data changing under it, inside a write cycle) does
// nothing and is a violation, as is a clock running on XTAL1 in programming
// mode (it steps the counter). The pin commands of the simulated programmer
// take no time, so the sheet's 200 ns XTAL1 high time is not checked.
#pragma once

#include <string_view>
#include <vector>

#include "sim/chips/x051_chip.h"

const std::vector<X051Part>& At89cX051Parts();
const X051Part* FindAt89cX051Part(std::string_view name);

class At89cX051 : public X051Chip {
 public:
  explicit At89cX051(const X051Part& part, BusyTime busy = BusyTime::Worst);

  int Output(int pin) const override;

  bool Busy() const { return cycle_.Running(); }
  bool LockBit(int n) const { return n >= 1 && n <= 2 && ((lockBits >> (n - 1)) & 1); }
  uint8_t lockBits = 0;  // bit n-1 set: lock bit n programmed
  // The next n lock-bit write cycles leave the bit as it was.
  int lockWritesLost = 0;

  static constexpr int kVppMinMv = 11500, kVppMaxMv = 12500;
  static constexpr uint64_t kVppSetupNs = 10'000, kVppHoldNs = 10'000;
  static constexpr uint64_t kPulseMinNs = 1'000, kPulseMaxNs = 110'000;
  static constexpr uint64_t kErasePulseNs = 10'000'000;
  static constexpr BusySpan kWriteCycle{1'200'000, 2'000'000};

 private:
  enum class Mode { kNone, kWrite, kRead, kSignature, kLock1, kLock2, kErase };
  struct Pulse {
    Mode mode = Mode::kNone;
    uint8_t data = 0xFF;
    uint32_t address = 0;
    uint64_t fellAt = 0;
    bool vppReady = false;
    bool disturbed = false;
  };

  Mode ModeOf(const SimChipPins& pins) const;
  void Update(const SimChipPins& pins) override;
  void LeaveProgramming(bool powerLost) override;
  void Tick() override;
  void ProgFalls(const SimChipPins& pins);
  void ProgRises();
  void StartCycle(Mode mode, uint32_t address, uint8_t data);
  uint8_t ReadCode(uint32_t address) const;

  BusyTime busy_;
  InternalCycle cycle_;
  Mode cycleMode_ = Mode::kNone;
  uint32_t cycleAddress_ = 0;
  uint8_t cycleData_ = 0xFF;

  Mode mode_ = Mode::kNone;
  int prog_ = 1;
  int xtal1_ = 0;
  bool clockNoted_ = false;
  bool vppOn_ = false;
  uint64_t vppOnAt_ = 0;
  uint64_t progRoseAt_ = 0;
  bool pulsing_ = false;
  Pulse pulse_;
};
