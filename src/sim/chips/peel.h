// PEEL-type electrically erasable PLDs in their programming mode: the
// PEEL22CV10A and PEEL20CG10A (24-pin, 44 columns) and the PEEL18CV8 (20-pin,
// 36 columns), on the shared fuse array, numbered as the parts' JEDEC maps:
// chip row r, column c is fuse r x C + c (C columns); then the macrocell
// configuration fuses (22CV10: 5808..5827, two per macrocell; 20CG10:
// 4048..4087, four per macrocell; 18CV8: 2592..2695, which no address here
// reaches). 5828, 4088 and 2696 fuses.
//
// Programming mode: VCC on, the programming level on pin 1 and the mode pin
// (2) high. The group address on the address pins picks eight chip rows; the
// I/O pins carry the column address, latched on a rising edge of the address
// strobe (pin 6; the 18CV8 also pin 9) into a register that comes up at 0 with
// VCC, and then one bit per row of the group (row i on I/O i). With the
// program/verify pin (3) high, the strobe (pin 4) held high for the pulse time
// clears the cells whose I/O bit is 0; with pin 3 low, the strobe high makes
// the chip drive the column's eight cells on the I/O pins. Addresses 17..26 at
// column 44 are the configuration rows (22CV10: cells on I/O 0 and 2; 20CG10:
// I/O 0, 2, 4, 6); the protect address (27 on the 24-pin parts, 11 on the
// 18CV8) at column 44 with I/O 0 low secures the chip. With pin 2 low
// instead, the strobe held high for the erase time erases every cell and the
// security.
//   22CV10: groups 0..16 hold rows 0..131; rows 132..135 do not exist.
//   20CG10: 136 chip rows in 17 groups; the JEDEC map's 92 rows are, in chip
//     order, those left after each group's leading rows (skip 0, 0, 2, 2, 2, 6,
//     0, 8, 0, 8, 0, 4, 2, 4, 0, 2, 0) up to the 92nd. The other 44 rows are
//     cells outside the map: programming one is a broken rule.
//   18CV8: 72 rows in 9 groups, group g at address 8 - g.
//
// The maker never published the programming mode of these parts. Sources:
// - PEEL22CV10A, PEEL20CG10A: no public source found. Everything above is our
//   reading: the programmer's wiring (its Peel22cv10 map), its level (14 V)
//   and pulse times of our own, of the order of comparable E2CMOS PLDs.
// - PEEL18CV8: the open "afterburner" GAL programmer (commit f2df24d,
//   2025-12-26: its PEEL sequence and its 18CV8 adapter schematic) documents
//   a mode this model does not follow: 12.5 V on pin 1 held while a 15.5 V
//   pulse, ramped up over at least 775 us, reaches pin 4 (and pin 11 for the
//   erase), pins 5-8 the group address, pin 9 security, pin 11 the address
//   latch, the data inverted (a 1 programs, bit 7 the group's first fuse), the
//   column as a line code from a table, the OE terms at group address 9, an
//   11 ms write pulse, and an erase of erase (100 ms), program-all (100 ms),
//   erase (10 ms). It needs two high levels at once, which this programmer
//   (one VPP level, shared by its auxiliary pin) cannot make, so the module
//   keeps its own sequence, and this model the 24-pin parts' scheme above with
//   12.5 V on pin 1 (which agrees with the source): our reading. None of the
//   documented facts is checked here, so the 18CV8 round trips show only that
//   module and model agree, not that a real PEEL18CV8 would be programmed.
// This is the one place that says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/fuse_array.h"

struct PeelDescription {
  std::string name;
  int pinCount;
  int vcc, gnd, vpp;
  int modePin = 2, verifyPin = 3, strobe = 4;
  std::vector<int> latches;      // a rising edge latches the column
  std::vector<int> addressPins;  // bit b of the group address
  std::vector<int> io;           // I/O i: row i of the group
  int columns;
  int mapRows;    // JEDEC rows
  int jedecFuses;
  std::vector<int> groupAt;     // address -> chip group, -1 none
  std::vector<int> cellRowOf;   // chip row -> cell row (map rows first), -1 none
  int configBits;               // cells per configuration row (0: none reachable)
  int securityAddress;
  FuseSupplyRules supplies;
  uint64_t programPulseNs = 1'000'000;
  uint64_t erasePulseNs = 50'000'000;
};

constexpr int kPeelConfigAddress = 17;
constexpr int kPeelConfigRows = 10;
constexpr int kPeelConfigColumn = 44;

const std::vector<PeelDescription>& PeelParts();
const PeelDescription* FindPeelPart(std::string_view name);

// Fuse of JEDEC row `row`, column `column`; of configuration cell `cell` of
// configuration row k (-1 for none).
int PeelFuse(const PeelDescription& d, int row, int column);
int PeelConfigFuse(const PeelDescription& d, int k, int cell);

class Peel : public SimChip {
 public:
  explicit Peel(const PeelDescription& description);

  std::string Name() const override { return d_.name; }
  int PinCount() const override { return d_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override;

  const PeelDescription& description() const { return d_; }
  bool InProgrammingMode() const { return edit_; }

  // The JEDEC map as the cells hold it (the cells outside the map left out).
  std::string JedecFuses() const { return fuses.Fuses().substr(0, size_t(d_.jedecFuses)); }

  // Cells (the JEDEC map, then the 20CG10's rows outside it), security and
  // planted faults.
  FuseArray fuses;

 private:
  int CellOf(int address, int column, int io) const;
  void Commit();

  PeelDescription d_;
  ChipClock clock_;
  bool edit_ = false;
  bool drive_ = false;
  std::vector<int> latchLevel_;
  int address_ = 0;
  int column_ = 0;
  bool programHeld_ = false;
  bool eraseHeld_ = false;
  int pulseAddress_ = 0, pulseColumn_ = 0, pulseData_ = 0xFF;
  PulseTimer program_;
  PulseTimer erase_;
};
