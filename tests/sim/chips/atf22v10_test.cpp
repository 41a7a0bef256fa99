// 22V10-type PLDs in edit mode on the bench: rows and the architecture
// register shifted in and programmed, loaded and shifted out, each cell on its
// JEDEC fuse; erase, security, the signature row; no programming without VPP
// for the whole strobe.
#include "sim/chips/atf22v10.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/chip_catalogue.h"
#include "sim/chips/chip_bench.h"

namespace {

constexpr uint64_t kMs = 1'000'000;
using P = Atf22v10Pins;

class EditBench {
 public:
  explicit EditBench(Atf22v10& atf) : chip(atf), bench(atf) {
    bench.Ground(P::kGnd);
    bench.Set(P::kStb, 1);
  }
  void PowerUp(int vppMv = 13000) {
    bench.Supply(P::kVcc, 5000);
    bench.Supply(P::kVpp, vppMv);
  }
  void PowerDown() {
    bench.Supply(P::kVpp, 0);
    bench.Supply(P::kVcc, 0);
  }
  void Bit(int bit) {
    bench.Set(P::kSdin, bit);
    bench.Set(P::kSclk, 1);
    bench.Set(P::kSclk, 0);
  }
  void Address(int a) {
    for (int b = 0; b < 6; ++b) Bit((a >> b) & 1);
  }
  void Strobe(bool program, uint64_t ns) {
    bench.Set(P::kPv, program);
    bench.Set(P::kStb, 0);
    bench.Wait(ns);
    bench.Set(P::kStb, 1);
    bench.Set(P::kPv, 0);
  }
  void WriteRow(int a, const std::vector<int>& bits, uint64_t ns = 10 * kMs) {
    for (int bit : bits) Bit(bit);
    Address(a);
    Strobe(true, ns);
  }
  void WriteConfig(const std::vector<int>& bits) {
    bench.Set(P::kCfg, 1);
    for (int bit : bits) Bit(bit);
    Strobe(true, 10 * kMs);
    bench.Set(P::kCfg, 0);
  }
  std::vector<int> Shift(int count) {
    std::vector<int> bits;
    for (int i = 0; i < count; ++i) {
      bits.push_back(chip.Output(P::kSdout));
      bench.Set(P::kSclk, 1);
      bench.Set(P::kSclk, 0);
    }
    return bits;
  }
  std::vector<int> ReadRow(int a) {
    Address(a);
    Strobe(false, 1000);
    return Shift(kAtf22v10RowBits);
  }
  std::vector<int> ReadConfig() {
    bench.Set(P::kCfg, 1);
    Strobe(false, 1000);
    std::vector<int> bits = Shift(kAtf22v10ConfigBits);
    bench.Set(P::kCfg, 0);
    return bits;
  }
  void Erase(uint64_t ns) {
    bench.Set(P::kCfg, 1);
    bench.Set(P::kEra, 1);
    Strobe(true, ns);
    bench.Set(P::kEra, 0);
    bench.Set(P::kCfg, 0);
  }

  Atf22v10& chip;
  ChipBench bench;
};

std::vector<int> Pattern(int count, int seed) {
  std::vector<int> bits;
  for (int i = 0; i < count; ++i) bits.push_back((i * 7 + seed) % 3 != 0);
  return bits;
}

TEST(Atf22v10ChipTest, RowsLandOnTheirJedecFusesAndReadBack) {
  for (const char* name : {"ATF22V10B", "ATF22V10C"}) {
    SCOPED_TRACE(name);
    auto sim = MakeSimChipByName(name);
    auto* chip = dynamic_cast<Atf22v10*>(sim.get());
    ASSERT_NE(chip, nullptr);
    EditBench e(*chip);
    e.PowerUp();
    ASSERT_TRUE(chip->InEditMode());
    for (int row : {0, 1, 43, kAtf22v10SignatureRow}) {
      e.WriteRow(row, Pattern(kAtf22v10RowBits, row));
      EXPECT_EQ(e.ReadRow(row), Pattern(kAtf22v10RowBits, row)) << row;
    }
    // Row 1, positions 5 and 131: fuses 221 and 5765.
    EXPECT_EQ(chip->fuses.Cell(221), Pattern(kAtf22v10RowBits, 1)[5]);
    EXPECT_EQ(chip->fuses.Cell(5765), Pattern(kAtf22v10RowBits, 1)[131]);
    // Row 44 position i stands for fuse 5816 + i: the signature is 12..75.
    EXPECT_EQ(chip->fuses.Cell(kAtf22v10FirstSignature), Pattern(kAtf22v10RowBits, 44)[12]);
    EXPECT_EQ(chip->fuses.Cell(kAtf22v10JedecFuses - 1), Pattern(kAtf22v10RowBits, 44)[75]);
    for (int f = kAtf22v10FirstConfig; f < kAtf22v10FirstSignature; ++f) EXPECT_EQ(chip->fuses.Cell(f), 1) << f;

    // Programming only clears: ones written over zeros leave them.
    e.WriteRow(1, std::vector<int>(kAtf22v10RowBits, 1));
    EXPECT_EQ(e.ReadRow(1), Pattern(kAtf22v10RowBits, 1));
    e.Erase(50 * kMs);
    EXPECT_EQ(chip->fuses.Fuses(), std::string(size_t(kAtf22v10Cells), '1'));
    e.PowerDown();
    EXPECT_TRUE(e.bench.violations.empty()) << e.bench.violations.front();
  }
}

// The register goes S1, S0 per macrocell: shift position 2i is fuse 5809 + 2i,
// 2i + 1 is fuse 5808 + 2i, and it reads back in the same order.
TEST(Atf22v10ChipTest, ArchitectureRegisterInShiftOrder) {
  Atf22v10 chip(*FindAtf22v10Part("ATF22V10B"));
  EditBench e(chip);
  e.PowerUp();
  std::vector<int> reg(kAtf22v10ConfigBits, 1);
  reg[1] = 0;   // S0 of the first macrocell
  reg[18] = 0;  // S1 of the last
  e.WriteConfig(reg);
  EXPECT_EQ(chip.fuses.Cell(5808), 0);
  EXPECT_EQ(chip.fuses.Cell(5809), 1);
  EXPECT_EQ(chip.fuses.Cell(5827), 0);
  EXPECT_EQ(chip.fuses.Cell(5826), 1);
  EXPECT_EQ(e.ReadConfig(), reg);
  e.PowerDown();
  EXPECT_TRUE(e.bench.violations.empty()) << e.bench.violations.front();
}

// Cells change only with VPP in its window and VCC on for the whole strobe.
TEST(Atf22v10ChipTest, ProgrammingNeedsVppForTheWholeStrobe) {
  Atf22v10 chip(*FindAtf22v10Part("ATF22V10B"));
  EditBench e(chip);
  const std::vector<int> zeros(kAtf22v10RowBits, 0);
  e.PowerUp(12000);  // below the programming level: no edit mode
  EXPECT_FALSE(chip.InEditMode());
  e.WriteRow(3, zeros);
  e.PowerUp();
  e.WriteRow(3, zeros, 5 * kMs);  // strobe too short
  EXPECT_EQ(chip.fuses.Fuses(), std::string(size_t(kAtf22v10Cells), '1'));

  for (int bit : zeros) e.Bit(bit);
  e.Address(3);
  e.bench.Set(P::kPv, 1);
  e.bench.Set(P::kStb, 0);
  e.bench.Wait(5 * kMs);
  e.bench.Supply(P::kVpp, 5000);  // VPP gone half-way
  e.bench.Wait(10 * kMs);
  e.bench.Set(P::kStb, 1);
  e.bench.Set(P::kPv, 0);
  e.bench.Supply(P::kVpp, 13000);
  e.Erase(20 * kMs);  // erase too short
  EXPECT_EQ(chip.fuses.Fuses(), std::string(size_t(kAtf22v10Cells), '1'));
  e.WriteRow(3, zeros);
  EXPECT_EQ(chip.fuses.Cell(3), 0);
  e.PowerDown();
  EXPECT_TRUE(e.bench.violations.empty()) << e.bench.violations.front();

  // High voltage before VCC breaks the part's rules.
  e.bench.Supply(P::kVpp, 13000);
  ASSERT_FALSE(e.bench.violations.empty());
  EXPECT_NE(e.bench.violations.front().find("without VCC"), std::string::npos);
}

TEST(Atf22v10ChipTest, SecurityHidesTheArrayUntilErase) {
  for (bool neverSets : {false, true}) {
    SCOPED_TRACE(neverSets);
    Atf22v10 chip(*FindAtf22v10Part("ATF22V10B"));
    chip.securityNeverSets = neverSets;
    EditBench e(chip);
    e.PowerUp();
    e.WriteRow(0, Pattern(kAtf22v10RowBits, 0));
    e.WriteRow(kAtf22v10SignatureRow, Pattern(kAtf22v10RowBits, 9));
    std::vector<int> reg(kAtf22v10ConfigBits, 0);
    e.WriteConfig(reg);
    e.WriteRow(kAtf22v10SecurityRow, {0});
    EXPECT_EQ(chip.fuses.Secured(), !neverSets);
    EXPECT_EQ(e.ReadRow(0), neverSets ? Pattern(kAtf22v10RowBits, 0) : std::vector<int>(kAtf22v10RowBits, 1));
    EXPECT_EQ(e.ReadConfig(), neverSets ? reg : std::vector<int>(kAtf22v10ConfigBits, 1));
    EXPECT_EQ(e.ReadRow(kAtf22v10SignatureRow), Pattern(kAtf22v10RowBits, 9));  // the signature stays readable
    EXPECT_EQ(chip.fuses.Cell(0), Pattern(kAtf22v10RowBits, 0)[0]);
    e.Erase(50 * kMs);
    EXPECT_FALSE(chip.fuses.Secured());
    EXPECT_EQ(e.ReadRow(0), std::vector<int>(kAtf22v10RowBits, 1));
    e.PowerDown();
    EXPECT_TRUE(e.bench.violations.empty()) << e.bench.violations.front();
  }
}

TEST(Atf22v10ChipTest, AStuckCellAndRowsThePartDoesNotHave) {
  Atf22v10 chip(*FindAtf22v10Part("ATF22V10B"));
  chip.fuses.StickCell(221, 1);
  EditBench e(chip);
  e.PowerUp();
  e.WriteRow(1, std::vector<int>(kAtf22v10RowBits, 0));
  std::vector<int> expected(kAtf22v10RowBits, 0);
  expected[5] = 1;
  EXPECT_EQ(e.ReadRow(1), expected);
  EXPECT_TRUE(e.bench.violations.empty());
  e.ReadRow(50);
  e.WriteRow(50, {0});
  ASSERT_EQ(e.bench.violations.size(), 2u);
  EXPECT_NE(e.bench.violations[0].find("cannot be read"), std::string::npos);
  EXPECT_NE(e.bench.violations[1].find("does not have"), std::string::npos);
}

}  // namespace
