// SST's two-block flash 8051s in their external host mode, at their pins in a
// DIP40 or PLCC44 package: the SST89C54 and SST89C58, the SST89E51RD,
// SST89E52RD, SST89E54RD, SST89E554RC and SST89E564RD at 5 V, the SST89V554RC
// and SST89V564RD at 2.7 to 3.6 V. From SST's published external-host
// programming description; where it leaves something open the model says so
// below, and that part is our own reading of the programmers' wire behaviour.
//
// The chip is in external host mode while VCC lies in its window, GND is
// grounded, RST is high, PSEN low and EA high. No programming voltage: EA is
// a logic level (it tolerates up to 14 V). The address is A0-A7 on P1, A8-A13
// on P2.0-P2.5, A14 on P3.4 and A15 on P3.5; data on P0. P3.7, P3.6, P2.7 and
// P2.6 (listed in that order) pick the command:
//   LLLL  read identification: A7-A0 0x30 answers 0xBF, 0x31 the device code
//   HHLL  byte verify (read)
//   HHHL  byte program
//   LLLH  chip erase
//   HHHH  program SB1;  LLHH SB2;  LHLH SB3
//   HLLH  RC/RD parts, by A15-A8: 0x5A program SC0, 0xAA program SC1;
//         0x55 / 0xA5 select block 0 / block 1 (our reading)
//   HLLL  RC/RD parts: A15-A8 0x55 programs the clock bit (six clocks)
//   HLLL, HLLH  C5x parts: program RB0, RB1, at any address (our reading;
//         no effect of theirs is known, the model only keeps them)
// Reads answer on P0 while ALE/PROG is high. Every other command is one low
// pulse of ALE/PROG: mode, address and data are taken as PROG falls and must
// stand until it rises; the self-timed cycle then runs (byte program 50 us,
// chip erase 150 ms at most, the sheet's limits; security and configuration
// bits as a byte). During the cycle the chip does not answer; a PROG pulse,
// power lost or host mode left then breaks the rules and loses the cycle.
//
// Block 0 lies at 0 up to its end, block 1 (4 KB on the C5x, 8 KB on the
// others) at 0xF000 (C5x) or 0xE000. On the 564RD block 0 fills the 64 KB
// and block 1 is reached at 0x0000-0x1FFF after the block-1 select; the
// select holds until host mode is left (our reading: the sheet names the
// second block but not how external host mode reaches it). Elsewhere the
// select commands change nothing. Reads of an address without flash answer
// 0xFF; programming one is a violation.
//
// Programming only clears bits. Chip erase returns both blocks, the security
// bits, SC0, SC1, the clock bit and RB0/RB1 to the erased state. The
// security bits set the lock level of SST's table: SB1 alone disables
// further programming (bytes, SC0, SC1, the clock bit, RB0/RB1: the pulse is
// taken and nothing changes); SB2 or SB3 also disables verify (the chip does
// not drive P0). Identification, the security bits and chip erase always work.
// Identification of the RC/RD parts also answers, as the programmers read it,
// A7-A0 0x60 with bit 3 set when SC0 is programmed and 0x61 with bit 1 set
// when the clock bit is (our reading); other identification addresses 0xFF.
// The device codes are stand-ins: no sheet listing them was at hand.
//
// What breaks the rules (VCC above the part's range: above 3.6 V on the V
// parts, above the 7 V absolute maximum on the others; EA above 14 V; a mode,
// address or data change during a PROG pulse; a command the table does not
// list; programming outside the flash; a cycle cut short) is a violation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

enum class Sst89Kind : uint8_t {
  kC5x,  // SST89C54/58: SB1-SB3, RB0, RB1
  kRd,   // SST89E/V5xRD, 554RC, 564RD: SB1-SB3, SC0, SC1, the clock bit
};

struct Sst89Part {
  std::string name;
  Sst89Kind kind = Sst89Kind::kRd;
  uint32_t block0End = 0;    // last address of block 0
  uint32_t block1Start = 0;  // block 1's address; unused when behind the select
  uint32_t block1Size = 0;
  bool block1BehindSelect = false;  // 564RD: at 0x0000 after the block-1 select
  uint8_t device = 0;
  int vccMinMv = 4500;
  int vccMaxMv = 5500;
  // Above this VCC is a fault: the absolute maximum, or on the V parts the top
  // of their range.
  int vccFaultMv = 7000;
};

constexpr uint8_t kSstManufacturer = 0xBF;
// Where block 1 of a part with the block select sits among the cells.
constexpr uint32_t kSst89Block1Behind = 0x10000;

// "SST89C54" ... "SST89V564RD".
const std::vector<Sst89Part>& Sst89Parts();
const Sst89Part* FindSst89Part(std::string_view name);

class Sst89Flash : public SimChip {
 public:
  explicit Sst89Flash(const Sst89Part& part, const Mcs51Package& package = Mcs51Dip40());

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return package_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {package_.pin[kMcs51Vcc], part_.vccMinMv, part_.vccMaxMv}; }

  const Sst89Part& part() const { return part_; }
  const Mcs51Package& package() const { return package_; }
  // A cell index of `code` that holds flash.
  bool HasFlash(uint32_t index) const;
  bool Busy() const { return cycle_.Running(); }
  bool InHostMode() const { return host_; }
  bool Block1Selected() const { return block1Selected_; }
  // 1 none, 2 programming disabled, 3 verify disabled too, 4 (SB3) likewise
  // for the programming modes.
  int LockLevel() const;

  // Cells by index: block 0 at its addresses, block 1 at its own (C5x, RC and
  // E5xRD parts) or at kSst89Block1Behind up (564RD). Erased: 0xFF; indexes
  // without flash stay 0xFF.
  std::vector<uint8_t> code;
  std::array<uint8_t, 2> signature;  // at 0x30, 0x31: 0xBF and the device code
  uint8_t securityBits = 0;          // bit n-1: SBn programmed
  bool sc0 = false, sc1 = false, clockBit = false;  // programmed
  uint8_t reservedBits = 0;          // C5x: bit 0 RB0, bit 1 RB1 programmed
  ChipFaults faults;                 // by cell index
  BusyTime busy = BusyTime::Worst;
  // Times VCC rose above the part's range or rating (each also a violation).
  int vccOverVoltages = 0;

  static constexpr BusySpan kProgramTime{40'000, 50'000};
  static constexpr BusySpan kEraseTime{100'000'000, 150'000'000};
  static constexpr int kEaAbsMaxMv = 14000;

 private:
  enum class Command : uint8_t {
    kNone,
    kIdentify,
    kVerify,
    kProgram,
    kChipErase,
    kSb1,
    kSb2,
    kSb3,
    kConfigure,  // HLLH
    kClockOrRb0,  // HLLL
  };
  struct Pulse {
    bool low = false;
    bool counts = false;
    Command command = Command::kNone;
    uint16_t address = 0;
    uint8_t data = 0xFF;
  };
  // What a finished cycle leaves.
  enum class Effect : uint8_t { kNone, kByte, kErase, kSecurity, kSc0, kSc1, kClock, kRb0, kRb1 };

  int Level(const SimChipPins& pins, Mcs51Signal s) const { return pins.Level(package_.pin[s]); }
  int Mv(const SimChipPins& pins, Mcs51Signal s) const { return pins.Millivolts(package_.pin[s]); }
  // P3.7, P3.6, P2.7, P2.6 in bits 3..0.
  int PatternOf(const SimChipPins& pins) const;
  static Command CommandOf(int pattern);
  uint16_t AddressOf(const SimChipPins& pins) const;
  uint8_t DataOf(const SimChipPins& pins) const;
  void CheckVoltages(const SimChipPins& pins);
  void CycleCut(const char* why);
  void ProgFalls();
  void ProgRises();
  void Start(Effect effect, uint32_t index, uint8_t data, uint64_t ns);
  void Settle();
  void Refresh();
  // Cell index of a host-mode address, -1 for none.
  int64_t IndexOf(uint16_t address) const;
  int ReadAt(uint16_t address) const;
  int Identification(uint16_t address) const;

  Sst89Part part_;
  const Mcs51Package& package_;
  ChipClock clock_;
  InternalCycle cycle_;
  Effect effect_ = Effect::kNone;
  uint32_t effectIndex_ = 0;
  uint8_t effectData_ = 0xFF;
  uint64_t cycleNs_ = 0;

  bool host_ = false;
  bool block1Selected_ = false;
  int ale_ = 1;
  int pattern_ = 0;
  Command command_ = Command::kNone;
  uint16_t address_ = 0;
  uint8_t data_ = 0xFF;
  Pulse pulse_;
  bool vccOverNoted_ = false;
  bool eaNoted_ = false;

  bool driving_ = false;
  uint8_t out_ = 0xFF;
};
