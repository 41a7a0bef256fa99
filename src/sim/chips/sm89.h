// SyncMOS SM89 flash 8051s (4 to 64 KB) in their parallel writer mode, in a
// DIP40 or PLCC44 package. SyncMOS publishes no parallel writer mode: the
// engine below is our own reading of the writers' wire behaviour.
//
// The chip is in its writer mode while VCC is up and RST high. The address is
// A0-A7 on P1 and A8-A15 on P2 (the lines above the part's size are not
// looked at), data on P0. Program, erase and lock take 12 V (+- 0.5 V) on EA
// and VCC at 4.5..5.5 V, with PSEN high; the pulse is the time the strobe and
// the operation's levels stand together. Two kinds:
//
// kModeP30to32 (SM8951A, SM8952A, SM8954C, SM8958C, SM89516): the strobe is
// ALE low with P3.5 low; P3.0..P3.3 (in that order) pick the operation:
//   read     LLL-  PSEN low             P0 drives the byte
//   program  LHLH  strobe
//   erase    HLLL  strobe
//   lock     HHLH  strobe
// kModeP30to35 (SM8908, SM8954A, SM8958A, SM89516A): ALE low alone is the
// strobe; P3.0..P3.5 (bit 0..5) pick the operation:
//   read     0x3F  PSEN low             P0 drives the byte
//   program  0x17  strobe
//   erase    0x1E  strobe
//   lock     0x0F  strobe
//
// A program pulse clears the bits that are 0 on P0 when it stands at least
// kProgramPulseNs (the writers offer 30 to 100 us; a pulse with no wait in it
// programs nothing). Erase pulses add up: once they have stood kErasePerKiB
// for each KB of the array, code returns to 0xFF and the lock opens. A lock
// pulse of kLockPulseNs sets the lock: code reads answer 0xFF and code
// programming does nothing until an erase. Without the programming voltage a
// strobe does nothing. The parts have no identification the writers read, so
// none is modelled.
//
// Broken rules (sim_chip.h): EA at a high voltage while VCC is not up or above
// its absolute maximum, a pulse with EA at a high voltage outside 12 V +- 0.5 V,
// program or erase with VCC below 4.5 V, address or data changed or the
// programming voltage lost during a pulse, power or RST lost during one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/syncmos_parallel.h"

enum class Sm89Kind : uint8_t { kModeP30to32, kModeP30to35 };

struct Sm89Part {
  std::string name;
  Sm89Kind kind = Sm89Kind::kModeP30to32;
  uint32_t codeSize = 0;
};

const std::vector<Sm89Part>& Sm89Parts();
const Sm89Part* FindSm89Part(std::string_view name);

class Sm89Flash : public SyncmosChip {
 public:
  explicit Sm89Flash(const Sm89Part& part, const Mcs51Package& package = Mcs51Dip40());

  void Inputs(const SimChipPins& pins) override;

  const Sm89Part& part() const { return part_; }

  bool locked = false;
  // Which of the erase times below the array needs.
  BusyTime busy = BusyTime::Worst;

  static constexpr int kVppMinMv = 11500, kVppMaxMv = 12500, kVppAbsMaxMv = 13500;
  static constexpr uint64_t kProgramPulseNs = 1'000;
  static constexpr uint64_t kLockPulseNs = 100'000;
  static constexpr BusySpan kErasePerKiB{5'000'000, 10'000'000};
  // The erase time the whole array needs.
  uint64_t EraseNeedNs() const;

 private:
  enum Op { kNone, kRead, kProgram, kErase, kLock };
  Op OpOf(const SimChipPins& pins) const;
  bool Strobe(const SimChipPins& pins) const;
  void CheckEa(const SimChipPins& pins);
  void StartPulse(const SimChipPins& pins, Op op, uint32_t address, uint8_t data);
  void EndPulse();

  struct Pulse {
    bool active = false;
    bool counts = false;
    Op op = kNone;
    uint64_t since = 0;
    uint32_t address = 0;
    uint8_t data = 0xFF;
  };

  Sm89Part part_;
  Pulse pulse_;
  uint64_t erasedNs_ = 0;  // erase pulse time since power-up
  bool eaEarlyNoted_ = false;
  bool eaOverNoted_ = false;
};
