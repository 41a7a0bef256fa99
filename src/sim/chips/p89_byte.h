// The 40-pin flash 8051s programmed in parallel one byte per PROG pulse, in a
// DIP40 or PLCC44 package: P89C51Uxx to P89C58Uxx, P89C51RA+ to RD+, P89C51RA2
// to RD2, P89C51BP to P89C58BP and P89C51X2 to P89C58X2. The RA2..RD2 also
// take a page method (p89_page.h), which this model does not speak.
//
// The makers' tables of this method were not at hand, so the engine is our
// own reading of the method as the programmer drives it. The mode is read from
// P2.6, P3.7, P3.1 and P3.0 (in that order, H high, L low), with P3.3 low to
// select a mode at all (high: standby) and P2.7 low for reads, high for pulses.
// Two tables are in use. The mode-pin table picks each special cell by mode:
//   P2.7 low:  L L L L  read code       H H H H  signature: bytes at 0, 1, 2
//              H L H H  configuration: lock byte at 0, status 1, vector 2,
//                       clock byte 3
//   P2.7 high: L L H H  program code    L L L H  chip erase
//              L H H L  lock bit 1, 2, 3 at address 0, 1, 2
//              H L L L  erase status byte and boot vector
//              H L H L  program status byte (address 0) or boot vector (1);
//                       the 6-clock bit on parts without them (BP, X2)
//              H H L H  program the 6-clock bit (RA2..RD2)
// The address-selected table (RA2..RD2 revisions named "...-ADDR" in the chip
// catalogue) reaches every special cell at its own address, 0x1000 apart:
// status 0x0000, vector 0x1000, clock 0x2000, lock bits 1 to 3 at 0x3000,
// 0x4000, 0x5000 (its reads answer the lock byte at 0x3000):
//   P2.7 low:  L L L L  read code       H H H H  read a special cell
//   P2.7 high: L L L H  program code    L H H H  chip erase
//              H L L H  erase status byte and boot vector
//              L L H L  program a special cell
//
// The chip is in programming mode while VCC lies within 4.5 to 5.5 V, GND is
// grounded, RST is high, PSEN low and EA/VPP high. A read mode drives P0 with
// the addressed byte while ALE/PROG is high. The address is A0-A7 on P1,
// A8-A13 on P2.0-P2.5, A14 on P3.4 and A15 on P3.5; code ignores the lines
// above its size.
//
// Everything else happens in one low pulse of ALE/PROG, which counts only with
// the programming voltage on EA/VPP: 11.5 to 12.5 V, or on the parts that take
// a 5 V programming supply (RA2..RD2, BP, X2) also 4.5 to 5.5 V. Mode, address
// and data must stand for the whole pulse; its effect lands when PROG rises,
// after at least 10 us for a byte or a bit and 100 ms for an erase. There is
// no self-timed cycle and nothing to poll.
//
// Programming only clears bits. Chip erase sets the code to 0xFF and returns
// the lock bits and the 6-clock bit to unprogrammed; the status byte and boot
// vector have their own erase. Lock and clock pulses program their bit whatever
// P0 holds. Lock bit 1 stops code programming (the pulses then do nothing);
// lock bit 2 also stops code reads, which answer 0xFF. The lock byte reads
// bit k low when lock bit k + 1 is programmed; the clock byte 0xFF, 0x7F once
// its bit is programmed.
//
// Broken rules (sim_chip.h): the programming voltage on EA/VPP while VCC is
// not up (VPP before VCC, or VCC taken away first), EA/VPP above 13 V, VCC
// above 6.5 V, a pulse without the programming voltage, too short, or with
// mode, address or data changed while PROG is low, a pulse in a pattern of no
// mode, in a mode the part lacks or at an address where it has no cell.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

enum class P89ByteGeneration : uint8_t { kUxx, kPlus, kRx2, kBp, kX2 };
enum class P89ByteTable : uint8_t { kModePins, kAddressed };

struct P89BytePart {
  std::string name;
  uint32_t codeSize = 0;
  P89ByteGeneration generation = P89ByteGeneration::kRx2;
  P89ByteTable table = P89ByteTable::kModePins;
  // Manufacturer, family, part.
  std::array<uint8_t, 3> signature{};
  int vccMinMv = 4500;
  int vccMaxMv = 5500;
  int vccAbsMaxMv = 6500;
  bool fiveVoltProgramming = false;  // takes 4.5-5.5 V on EA/VPP as well as 12 V
  bool statusAndVector = false;
  bool clockBit = false;
};

// The RA2..RD2 revisions that take the address-selected table: "P89C51RB2-ADDR".
constexpr const char* kP89AddressedTable = "-ADDR";

// "P89C51U" .. "P89C58U", "P89C51RA+" .. "P89C51RD+", "P89C51RA2" .. "P89C51RD2",
// "P89C51BP" .. "P89C58BP", "P89C51X2" .. "P89C58X2", then "P89C51RA2-ADDR" ..
// "P89C51RD2-ADDR" with the address-selected table.
const std::vector<P89BytePart>& P89ByteParts();
const P89BytePart* FindP89BytePart(std::string_view name);

class P89ByteFlash : public SimChip {
 public:
  // `package` is Mcs51Dip40() or Mcs51Plcc44().
  explicit P89ByteFlash(const P89BytePart& part, const Mcs51Package& package = Mcs51Dip40());

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return package_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override { clock_.Advance(ns); }
  SimSupplyWindow SupplyWindow() const override { return {package_.pin[kMcs51Vcc], part_.vccMinMv, part_.vccMaxMv}; }

  const P89BytePart& part() const { return part_; }
  const Mcs51Package& package() const { return package_; }
  // As the configuration reads answer them.
  uint8_t LockByte() const;
  uint8_t ClockByte() const { return clock6 ? 0x7F : 0xFF; }

  std::vector<uint8_t> code;  // erased: 0xFF
  std::array<uint8_t, 3> signature;  // what the signature mode answers at 0, 1, 2
  // Bytes a test plants at other addresses of the signature mode (a revision
  // that answers there); 0xFF where none is planted.
  std::map<uint32_t, uint8_t> signatureAt;
  uint8_t status = 0xFF;
  uint8_t vector = 0xFC;
  std::array<bool, 3> lock{};  // lock bits 1 to 3, true = programmed
  bool clock6 = false;         // the 6-clock bit, true = programmed
  // Faults by code address.
  ChipFaults faults;
  // The next n pulses on lock bits, the clock bit, status byte or vector do not take.
  int specialWritesLost = 0;

 private:
  enum class Op : uint8_t {
    kNone,
    kReadCode,
    kSignature,
    kReadConfig,
    kProgram,
    kErase,
    kLock,
    kStatusErase,
    kStatusProgram,
    kClock,
    kSpecialProgram,
  };
  struct Pulse {
    Op op = Op::kNone;
    uint32_t address = 0;
    uint8_t data = 0xFF;
    uint64_t start = 0;
    bool valid = false;
  };

  int Level(const SimChipPins& pins, Mcs51Signal s) const { return pins.Level(package_.pin[s]); }
  Op OpOf(const SimChipPins& pins) const;
  bool ProgrammingVoltage(int eaMv) const;
  void CheckSupplies(int vcc, int ea);
  void Fall(int ea);
  void Rise();
  void Apply(const Pulse& pulse);
  void ProgramSpecial(uint32_t address, uint8_t data);
  void ProgramStatus(uint32_t address, uint8_t data);
  bool Special();
  void Abort(const std::string& why);
  uint8_t ReadByte() const;

  P89BytePart part_;
  const Mcs51Package& package_;
  ChipClock clock_;

  bool programming_ = false;
  int ale_ = 1;
  Op op_ = Op::kNone;
  bool modeless_ = false;  // selected for a pulse, in a pattern of no mode
  char pattern_[4] = {};
  uint32_t address_ = 0;
  uint8_t p0_ = 0xFF;
  Pulse pulse_;
  bool noVccNoted_ = false;
  bool eaOverNoted_ = false;
  bool vccOverNoted_ = false;
};
