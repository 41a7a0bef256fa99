// PALCE parts in edit mode on the bench: a row is programmed only by a pulse
// of the part's length at the programming level (the 22V10's on its auxiliary
// pin too), programming only clears, erase needs its full time, security hides
// the cells until erase, and high voltage without VCC is a broken rule.
// Every behaviour here but the JEDEC numbering is our reading: no source
// covers these parts' edit mode (see palce.h).
#include "sim/chips/palce.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

constexpr uint64_t kMs = 1'000'000;

class EditBench {
 public:
  explicit EditBench(Palce& palce) : chip(palce), d(palce.description()), bench(palce) { bench.Ground(d.gnd); }
  void PowerUp(int vppMv) {
    bench.Supply(d.vcc, 5000);
    bench.Supply(d.vpp, vppMv);
  }
  void Clock() {
    bench.Set(d.sclk, 1);
    bench.Set(d.sclk, 0);
  }
  void Address(int a) {
    bench.Set(d.window, 1);
    for (int i = 0; i < 6; ++i) {
      const int b = d.kind == PalceKind::kV8 ? 5 - i : i;
      bench.Set(d.sdata, (a >> b) & 1);
      Clock();
    }
    bench.Set(d.window, 0);
  }
  void DataMode(bool on) {
    bench.Set(d.modeA, on);
    bench.Set(d.modeB, d.kind == PalceKind::kV8 ? 0 : on);
  }
  // Shifts `reg` (by register position) into the data register.
  void Load(const std::vector<int>& reg) {
    DataMode(true);
    for (int i = d.rowBits - 1; i >= 0; --i) {
      bench.Set(d.sdata, reg[size_t(i)]);
      Clock();
    }
  }
  // Holds the programming (or erase) lines for `ns`.
  void Pulse(uint64_t ns, bool erase, int auxMv) {
    if (d.kind == PalceKind::kV8) {
      bench.Set(d.modeA, !erase);
      bench.Set(d.modeB, 0);
    } else {
      bench.Supply(d.aux, auxMv);
      bench.Set(d.eraseStrobe, erase);
    }
    bench.Set(d.strobe, 1);
    bench.Wait(ns);
    bench.Set(d.strobe, 0);
    if (d.aux) bench.Supply(d.aux, 0);
  }
  std::vector<int> Read(int a) {
    DataMode(false);
    Address(a);
    bench.Set(d.modeA, d.kind == PalceKind::kV8 ? 0 : 1);
    bench.Set(d.modeB, d.kind == PalceKind::kV8 ? 1 : 0);
    std::vector<int> bits(size_t(d.rowBits), -1);
    for (int s = 0; s < 17; ++s) {
      for (size_t k = 0; k < d.outputs.size(); ++k) {
        const int start = k ? d.segmentEnds[k - 1] : 0;
        if (start + s < d.segmentEnds[k]) bits[size_t(start + s)] = chip.Output(d.outputs[k]);
      }
      Clock();
    }
    bench.Set(d.modeA, 0);
    bench.Set(d.modeB, 0);
    return bits;
  }
  void Write(int a, const std::vector<int>& reg, uint64_t ns, int auxMv) {
    Address(a);
    Load(reg);
    Pulse(ns, false, auxMv);
    DataMode(false);
  }

  Palce& chip;
  const PalceDescription& d;
  ChipBench bench;
};

std::vector<int> Zeros(int count, std::initializer_list<int> at) {
  std::vector<int> reg(size_t(count), 1);
  for (int z : at) reg[size_t(z)] = 0;
  return reg;
}

TEST(PalceTest, OnlyAFullPulseAtTheLevelProgramsAndProgrammingOnlyClears) {
  for (const PalceDescription& part : PalceParts()) {
    SCOPED_TRACE(part.name);
    Palce chip(part);
    EditBench e(chip);
    const int level = part.supplies.vppMinMv + 500;
    const std::vector<int> reg = Zeros(part.rowBits, {0, 7, part.rowBits - 1});

    e.PowerUp(part.supplies.vppMinMv - 1000);  // below the level: no edit mode
    EXPECT_FALSE(chip.InEditMode());
    e.Write(2, reg, 20 * kMs, level);
    e.PowerUp(level);
    ASSERT_TRUE(chip.InEditMode());
    e.Write(2, reg, part.programPulseNs / 2, level);  // too short
    if (part.aux) e.Write(2, reg, 20 * kMs, 0);       // the 22V10 without the level on its auxiliary pin
    EXPECT_EQ(chip.fuses.Fuses(), std::string(size_t(PalceFuseCount(part)), '1'));

    e.Write(2, reg, part.programPulseNs, level);
    EXPECT_EQ(e.Read(2), reg);
    e.Write(2, std::vector<int>(size_t(part.rowBits), 1), part.programPulseNs, level);  // ones clear nothing back
    EXPECT_EQ(e.Read(2), reg);
    EXPECT_EQ(chip.fuses.Cell(PalceArrayFuse(part, 2, 7)), 0);
    EXPECT_EQ(chip.fuses.Cell(PalceArrayFuse(part, 2, part.rowBits - 1)), 0);
    EXPECT_TRUE(e.bench.violations.empty()) << e.bench.violations.front();
  }
}

TEST(PalceTest, SecurityHidesTheCellsUntilAFullErase) {
  for (const PalceDescription& part : PalceParts()) {
    SCOPED_TRACE(part.name);
    Palce chip(part);
    EditBench e(chip);
    const int level = part.supplies.vppMinMv + 500;
    e.PowerUp(level);
    const std::vector<int> reg = Zeros(part.rowBits, {3, 40});
    e.Write(1, reg, part.programPulseNs, level);
    e.Write(kPalceProtectAddress, std::vector<int>(size_t(part.rowBits), 0), part.programPulseNs, level);
    EXPECT_TRUE(chip.fuses.Secured());
    EXPECT_EQ(e.Read(1), std::vector<int>(size_t(part.rowBits), 1));
    EXPECT_EQ(chip.fuses.Cell(PalceArrayFuse(part, 1, 3)), 0);

    e.Pulse(part.erasePulseNs - kMs, true, level);  // short of the erase time
    EXPECT_TRUE(chip.fuses.Secured());
    e.Pulse(part.erasePulseNs, true, level);
    EXPECT_FALSE(chip.fuses.Secured());
    EXPECT_EQ(chip.fuses.Fuses(), std::string(size_t(PalceFuseCount(part)), '1'));
    EXPECT_TRUE(e.bench.violations.empty()) << e.bench.violations.front();
  }
}

TEST(PalceTest, HighVoltageWithoutVccIsABrokenRule) {
  for (const PalceDescription& part : PalceParts()) {
    SCOPED_TRACE(part.name);
    Palce chip(part);
    EditBench e(chip);
    e.bench.Supply(part.vpp, part.supplies.vppMinMv);
    ASSERT_EQ(e.bench.violations.size(), 1u);
    EXPECT_NE(e.bench.violations[0].find("without VCC"), std::string::npos) << e.bench.violations[0];
    e.bench.violations.clear();
    e.bench.Supply(part.vpp, 0);
    const int other = part.aux ? part.aux : part.presenceIn;
    if (!other) continue;
    e.bench.Supply(other, part.supplies.vppMinMv);
    EXPECT_EQ(e.bench.violations, std::vector<std::string>{"high voltage on pin " + std::to_string(other) + " without VCC"});
  }
}

}  // namespace
