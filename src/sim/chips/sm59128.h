// SyncMOS SM59128 and SM59064 flash 8051s (and their 4 to 32 KB relatives) in
// their parallel writer mode, DIP40 or PLCC44. SyncMOS publishes no parallel
// writer mode: the engine below is our own reading of the writers' wire
// behaviour. No programming voltage: EA takes at most VCC + 0.5 V.
//
// The chip is in its writer mode while VCC is up and RST high. The address is
// A0-A7 on P1 and A8-A15 on P2, and on a 128 KB kEnableEa part A16 on ALE;
// data on P0. P3.0..P3.5 pick the operation. PSEN low selects the read
// states, PSEN high the programming cycles. A cycle enable pin, active low,
// frames every cycle and every read: EA on kEnableEa parts, ALE on kEnableAle
// parts. A programming cycle starts when the strobe P3.7 falls while the
// cycle enable is low; mode, address, data and PSEN are taken then and must
// stand until the cycle enable rises, which ends the cycle. A cycle needs the
// time listed (typical, worst); one ended sooner does nothing.
//
// kEnableEa (the SM59128 writer), P3.0..P3.5 in that order:
//   read          LLLLLL  PSEN low               P0 drives the byte
//   ISP size read HLLLLL  PSEN low               P0 drives the ISP size
//   program       LLLLLL  strobe   2 / 5 us      clears the 0 bits of P0
//   erase         HHLLLL  strobe   250 / 500 ms  code below the ISP area and
//                                                the lock to erased
//   lock          HLLLLL  strobe   2 / 5 ms
//   ISP size      HHHHLH  strobe   2 / 5 ms      at 0x100 + 2n: the ISP area
//                                                is the top n x 512 bytes (n <= 8)
//   ISP erase     HHLLLH  strobe   2 / 5 ms      the ISP area and its size to erased
// The ISP size byte is erased to 0xFF; any value above 8 means no ISP area.
//
// kEnableAle (the SM59064 writer), the mode value m with bit 0 on P3.5, bit 1
// on P3.4 ... bit 5 on P3.0:
//   read          m 0     PSEN low               P0 drives the byte
//   fuse read     m 2     PSEN low               P0 drives the fuse byte
//   program       m 0     strobe   2 / 5 us      clears the 0 bits of P0
//   erase         m 3     strobe   250 / 500 ms  code and the lock to erased
//   fuse erase    m 7     strobe   2 / 5 ms      the fuse byte to 0xFF
//   lock          m 2     strobe   50 / 100 us
//   fuse write    m 0x37  strobe   50 / 100 us   at 0x100 + 2f: clears the
//                                                fuse bits that are 0 in f (f <= 15)
//
// The writers read no identification, so none is modelled. Programming only
// clears bits; the lock makes code reads answer 0xFF and code programming do
// nothing until an erase. Broken rules (sim_chip.h): VCC above its absolute
// maximum, EA above VCC + 0.5 V, a cycle with VCC below 4.5 V, a strobe during
// a cycle, levels changed during one, a cycle enable raised before its time,
// power or RST lost during a cycle, a configuration write at an address that
// encodes no value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/syncmos_parallel.h"

enum class Sm59Kind : uint8_t { kEnableEa, kEnableAle };

struct Sm59Part {
  std::string name;
  Sm59Kind kind = Sm59Kind::kEnableEa;
  uint32_t codeSize = 0;
};

// "SM59128" (128 KB, kEnableEa) and "SM59064" (64 KB, kEnableAle).
const std::vector<Sm59Part>& Sm59Parts();
const Sm59Part* FindSm59Part(std::string_view name);

class Sm59Flash : public SyncmosChip {
 public:
  explicit Sm59Flash(const Sm59Part& part, const Mcs51Package& package = Mcs51Dip40());

  void Inputs(const SimChipPins& pins) override;

  const Sm59Part& part() const { return part_; }

  // kEnableEa: the ISP size; kEnableAle: the fuse byte. Erased 0xFF.
  uint8_t config = 0xFF;
  ChipFaults configFaults;  // address 0: the configuration byte
  bool locked = false;
  BusyTime busy = BusyTime::Worst;
  bool CycleRunning() const { return cycle_.active; }

  // First address of the ISP area (kEnableEa); the code size when there is none.
  uint32_t IspStart() const;

  static constexpr uint32_t kConfigBase = 0x100;
  static constexpr BusySpan kProgramTime{2'000, 5'000};
  static constexpr BusySpan kEraseTime{250'000'000, 500'000'000};
  static constexpr BusySpan kEaConfigTime{2'000'000, 5'000'000};  // lock, ISP size, ISP erase, fuse erase
  static constexpr BusySpan kAleShortTime{50'000, 100'000};       // kEnableAle lock and fuse write

 private:
  enum Op { kNone, kRead, kConfigRead, kProgram, kErase, kLock, kConfigWrite, kConfigErase };
  // Levels of P3.0..P3.5 in bits 0..5.
  Op OpOf(int p3, bool psenHigh) const;
  int Enable(const SimChipPins& pins) const;
  uint32_t AddressOf(const SimChipPins& pins) const;
  uint64_t Need(Op op) const;
  void Start(const SimChipPins& pins, Op op, int p3, uint32_t address, uint8_t data);
  void End();
  void Apply(Op op, uint32_t address, uint8_t data);
  uint8_t ReadConfig() const { return configFaults.Read(0, config); }

  struct Cycle {
    bool active = false;
    bool counts = false;
    Op op = kNone;
    uint64_t since = 0;
    int p3 = 0;
    uint32_t address = 0;
    uint8_t data = 0xFF;
  };

  Sm59Part part_;
  Cycle cycle_;
  int strobe_ = 1;
  bool eaOverNoted_ = false;
};
