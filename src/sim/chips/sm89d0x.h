// SyncMOS SM89D02G2 and SM89D04G2 (16 KB code space) in their parallel writer
// mode, DIP40. SyncMOS publishes no parallel writer mode: the engine below is
// our own reading of the writers' wire behaviour. No programming voltage: EA
// takes at most VCC + 0.5 V.
//
// Entry: RST falls while VCC is up, EA high, ALE low and P1.1 low. The chip
// then takes a serial key on P1.0 (clock, sampled as it rises) and P1.2
// (data): eleven clocks with the data high, then eight frames of nine bits,
// each a byte with its most significant bit first and a stop bit of 1, that
// must carry 55 AA 66 99 5A A5 B4 FF. After the last stop bit the writer mode
// is open until VCC goes or RST rises; a frame that carries anything else
// keeps it shut until then.
//
// In the writer mode the address is A0-A7 on P1 and A8-A15 on P2, data on P0,
// ALE low; P3.0..P3.7 (in that order) and PSEN pick the operation:
//   read      HHHH LLLL  PSEN low    P0 drives the code byte
//   read C0/C1 HHHH LLLL PSEN high   P0 drives C0 at address 0, C1 at 1
//   program   H?LL HLLH  P3.1 pulsed high: PSEN low a code byte, PSEN high
//                        C0 (address 0) or C1 (address 1); clears the bits
//                        that are 0 on P0 when the pulse stands 5 us
//   erase     HLLL L?HH  PSEN high, the pulse the time P3.5 and P3.7 stand
//                        high together (50 ms typical, 100 ms at worst):
//                        code, C0 and C1 to 0xFF
// The writers read no identification, so none is modelled. The part's gap
// (SM89D02G2: 0x2000 to 0x2FFF) has no cells: it reads 0xFF and takes no
// programming. C0 bit 7 low is the lock: code reads answer 0xFF and code
// programming does nothing until an erase.
//
// Broken rules (sim_chip.h): VCC above its absolute maximum, EA above
// VCC + 0.5 V, a key frame that is not the key, a program or erase pulse while
// the writer mode is shut, program or erase with VCC below 4.5 V, a short
// program pulse, levels changed during a pulse, programming into the gap or at
// a configuration address other than 0 and 1, power or RST lost during a pulse.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/syncmos_parallel.h"

struct Sm89d0xPart {
  std::string name;
  uint32_t gapStart = 0;  // first address without cells
  uint32_t gapEnd = 0;    // first address with cells again; gapStart == gapEnd: no gap
  uint32_t codeSize = 0x4000;
};

// "SM89D02G2" (gap 0x2000..0x2FFF) and "SM89D04G2" (none).
const std::vector<Sm89d0xPart>& Sm89d0xParts();
const Sm89d0xPart* FindSm89d0xPart(std::string_view name);

class Sm89d0xFlash : public SyncmosChip {
 public:
  explicit Sm89d0xFlash(const Sm89d0xPart& part);

  void Inputs(const SimChipPins& pins) override;

  const Sm89d0xPart& part() const { return part_; }
  bool InGap(uint32_t address) const { return address >= part_.gapStart && address < part_.gapEnd; }
  bool WriterOpen() const { return state_ == State::kOpen; }
  bool Locked() const { return !(config[0] & 0x80); }

  std::array<uint8_t, 2> config{0xFF, 0xFF};  // C0, C1
  ChipFaults configFaults;                     // address 0: C0, 1: C1
  BusyTime busy = BusyTime::Worst;

  static constexpr std::array<uint8_t, 8> kKey{0x55, 0xAA, 0x66, 0x99, 0x5A, 0xA5, 0xB4, 0xFF};
  static constexpr int kPreambleClocks = 11;
  static constexpr uint64_t kProgramPulseNs = 5'000;
  static constexpr BusySpan kErasePulse{50'000'000, 100'000'000};

 private:
  enum class State { kOff, kReset, kKey, kShut, kOpen };
  enum Op { kNone, kRead, kProgramReady, kErase };
  Op OpOf(const SimChipPins& pins) const;
  void KeyClock(int data);
  void StartPulse(const SimChipPins& pins, bool erase, uint32_t address, uint8_t data, bool psenHigh);
  void EndPulse();
  uint8_t ReadAt(uint32_t address) const;

  struct Pulse {
    bool active = false;
    bool counts = false;
    bool erase = false;
    bool config = false;
    uint64_t since = 0;
    uint32_t address = 0;
    uint8_t data = 0xFF;
    uint32_t levels = 0;  // P3 and PSEN when it began
  };

  Sm89d0xPart part_;
  State state_ = State::kOff;
  int rst_ = 0;
  int keyClock_ = 1;
  int bits_ = 0;  // key clocks taken since entry
  uint16_t frame_ = 0;
  Pulse pulse_;
  bool eaOverNoted_ = false;
};
