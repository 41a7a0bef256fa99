// PEEL parts in programming mode on the bench: a column of eight rows is
// programmed only by a strobe of the pulse time at the programming level,
// programming only clears, erase needs its time, security hides the cells
// until erase, and the 20CG10's rows outside its map are not the user's.
// Every behaviour here is our reading: no source covers the 24-pin parts, and
// the PEEL18CV8's measured mode is not the one modelled (see peel.h).
#include "sim/chips/peel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

constexpr uint64_t kMs = 1'000'000;

class PeelBench {
 public:
  explicit PeelBench(Peel& peel) : chip(peel), d(peel.description()), bench(peel) { bench.Ground(d.gnd); }
  void PowerUp(int vppMv) {
    bench.Supply(d.vcc, 5000);
    bench.Supply(d.vpp, vppMv);
  }
  void Io(int value) { bench.Bus(d.io.data(), 8, uint32_t(value)); }
  void Column(int address, int column) {
    bench.Bus(d.addressPins.data(), int(d.addressPins.size()), uint32_t(address));
    Io(column);
    bench.Set(d.latches.back(), 1);
    bench.Set(d.latches.back(), 0);
  }
  void Write(int address, int column, int data, uint64_t ns = 2 * kMs) {
    bench.Set(d.modePin, 1);
    bench.Set(d.verifyPin, 1);
    Column(address, column);
    Io(data);
    bench.Set(d.strobe, 1);
    bench.Wait(ns);
    bench.Set(d.strobe, 0);
  }
  int Read(int address, int column) {
    bench.Set(d.modePin, 1);
    bench.Set(d.verifyPin, 0);
    Column(address, column);
    bench.Set(d.strobe, 1);
    const int value = bench.Driven(d.io.data());
    bench.Set(d.strobe, 0);
    return value;
  }
  void Erase(uint64_t ns) {
    bench.Set(d.modePin, 0);
    bench.Set(d.strobe, 1);
    bench.Wait(ns);
    bench.Set(d.strobe, 0);
  }
  int Level() const { return (d.supplies.vppMinMv + d.supplies.vppMaxMv) / 2; }
  // The address of the group holding JEDEC row `row` (not for the 20CG10).
  int GroupAddress(int row) const {
    for (size_t a = 0; a < d.groupAt.size(); ++a) {
      if (d.groupAt[a] == row / 8) return int(a);
    }
    return -1;
  }

  Peel& chip;
  const PeelDescription& d;
  ChipBench bench;
};

TEST(PeelChipTest, ColumnsProgramOnlyClearAndReadBack) {
  for (const PeelDescription& part : PeelParts()) {
    SCOPED_TRACE(part.name);
    Peel chip(part);
    PeelBench b(chip);
    b.PowerUp(b.Level());
    const int row8 = 8, last = part.columns - 1;
    const int a = b.GroupAddress(row8);
    b.Write(a, last, 0x7E);  // rows 8 and 15 programmed, 9..14 stay
    EXPECT_EQ(b.Read(a, last), 0x7E);
    b.Write(a, last, 0xFF);  // a 1 erases nothing
    EXPECT_EQ(b.Read(a, last), 0x7E);
    EXPECT_EQ(chip.fuses.Cell(PeelFuse(part, 9, last)), 1);
    EXPECT_EQ(chip.fuses.Cell(PeelFuse(part, 8, last)), 0);
    EXPECT_EQ(chip.fuses.Cell(PeelFuse(part, 15, last)), 0);
    // A pulse cut short programs nothing.
    b.Write(a, 0, 0x00, part.programPulseNs / 2);
    EXPECT_EQ(b.Read(a, 0), 0xFF);
    // The group address of JEDEC row 0.
    b.Write(b.GroupAddress(0), 1, 0xFE);
    EXPECT_EQ(chip.fuses.Cell(PeelFuse(part, 0, 1)), 0);
    EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
  }
}

TEST(PeelChipTest, ConfigurationRowsHoldTheirCellsOnTheEvenIo) {
  for (const char* name : {"PEEL22CV10A", "PEEL20CG10A"}) {
    SCOPED_TRACE(name);
    Peel chip(*FindPeelPart(name));
    const PeelDescription& d = chip.description();
    PeelBench b(chip);
    b.PowerUp(b.Level());
    b.Write(kPeelConfigAddress + 3, kPeelConfigColumn, 0xFA);  // I/O 0 and 2 low
    EXPECT_EQ(b.Read(kPeelConfigAddress + 3, kPeelConfigColumn), 0xFA);
    EXPECT_EQ(chip.fuses.Cell(PeelConfigFuse(d, 3, 0)), 0);
    EXPECT_EQ(chip.fuses.Cell(PeelConfigFuse(d, 3, 1)), 0);
    EXPECT_EQ(PeelConfigFuse(d, 9, d.configBits - 1), d.jedecFuses - 1);
    const std::string map = chip.JedecFuses();
    EXPECT_EQ(std::count(map.begin(), map.end(), '0'), 2);
  }
}

// Map row 16 is the first of group 2, after its two skipped rows; group 7
// skips all eight and holds no map row.
TEST(PeelChipTest, The20cg10MapsItsRowsPastTheSkippedOnes) {
  Peel chip(*FindPeelPart("PEEL20CG10A"));
  const PeelDescription& d = chip.description();
  PeelBench b(chip);
  b.PowerUp(b.Level());
  b.Write(2, 5, 0xFB);  // I/O 2: chip row 18
  EXPECT_EQ(chip.fuses.Cell(PeelFuse(d, 16, 5)), 0);
  const std::string map = chip.JedecFuses();
  EXPECT_EQ(std::count(map.begin(), map.end(), '0'), 1);
  b.Write(7, 5, 0xFF);
  EXPECT_TRUE(b.bench.violations.empty());
  b.Write(7, 5, 0xFE);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("outside the fuse map"), std::string::npos);
  // Map rows 92..95 would sit in group 16's last four rows: outside the map too.
  b.bench.violations.clear();
  b.Write(16, 0, 0xEF);
  EXPECT_EQ(b.bench.violations.size(), 1u);
}

TEST(PeelChipTest, SecurityHidesTheCellsUntilAnEraseOfFullLength) {
  for (const PeelDescription& part : PeelParts()) {
    SCOPED_TRACE(part.name);
    Peel chip(part);
    PeelBench b(chip);
    b.PowerUp(b.Level());
    const int a = b.GroupAddress(0);
    b.Write(a, 2, 0x00);
    b.Write(part.securityAddress, kPeelConfigColumn, 0x00);
    EXPECT_TRUE(chip.fuses.Secured());
    EXPECT_EQ(b.Read(a, 2), 0xFF);
    b.Erase(20 * kMs);  // too short
    EXPECT_TRUE(chip.fuses.Secured());
    b.Erase(100 * kMs);
    EXPECT_FALSE(chip.fuses.Secured());
    EXPECT_EQ(chip.fuses.Fuses(), std::string(size_t(chip.fuses.FuseCount()), '1'));
    EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
  }
}

// Without the part's programming level the pins are ordinary logic inputs:
// nothing programs, nothing erases, nothing is driven.
TEST(PeelChipTest, NothingChangesWithoutTheProgrammingLevel) {
  for (const PeelDescription& part : PeelParts()) {
    SCOPED_TRACE(part.name);
    for (int vpp : {0, part.supplies.vppMinMv - 600}) {
      Peel chip(part);
      PeelBench b(chip);
      b.PowerUp(vpp);
      b.Write(b.GroupAddress(0), 0, 0x00);
      EXPECT_EQ(b.Read(b.GroupAddress(0), 0), -1);
      EXPECT_EQ(chip.fuses.Fuses(), std::string(size_t(chip.fuses.FuseCount()), '1'));
    }
  }
}

TEST(PeelChipTest, BrokenRulesAreReported) {
  Peel chip(*FindPeelPart("PEEL22CV10A"));
  PeelBench b(chip);
  b.bench.Supply(1, 14000);  // VPP before VCC
  EXPECT_FALSE(b.bench.violations.empty());
  b.bench.violations.clear();
  b.PowerUp(14000);
  b.Write(20, 0, 0x00);  // no such address
  EXPECT_EQ(b.bench.violations.size(), 1u);
}

}  // namespace
