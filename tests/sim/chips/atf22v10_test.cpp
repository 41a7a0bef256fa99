// 22V10-type PLDs in edit mode on the bench. Each test says whether it checks
// a documented behaviour of the parts (measured by open programmers) or our
// reading of what no source gives.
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
    Ra(0);
  }
  void PowerUp(int vppMv = 12000) {
    bench.Supply(P::kVcc, 5000);
    bench.Supply(P::kVpp, vppMv);
  }
  void PowerDown() {
    bench.Supply(P::kVpp, 0);
    bench.Supply(P::kVcc, 0);
  }
  void Ra(int a) {
    for (int b = 0; b < 6; ++b) bench.Set(P::kRa0 + b, (a >> b) & 1);
  }
  void Bit(int bit) {
    bench.Set(P::kSdin, bit);
    bench.Set(P::kSclk, 1);
    bench.Set(P::kSclk, 0);
  }
  // The B part's address: 6 bits, bit 0 first. The C part's: bits 5..1 over
  // five clocks, bit 0 left on SDIN for the strobe.
  void Address(int a) {
    if (chip.part().msbFirst) {
      for (int b = 5; b >= 1; --b) Bit((a >> b) & 1);
      bench.Set(P::kSdin, a & 1);
    } else {
      for (int b = 0; b < 6; ++b) Bit((a >> b) & 1);
    }
  }
  void Strobe(bool program, uint64_t ns) {
    bench.Set(P::kPv, program);
    bench.Set(P::kStb, 0);
    bench.Wait(ns);
    bench.Set(P::kStb, 1);
    bench.Set(P::kPv, 0);
  }
  void WriteRow(int a, const std::vector<int>& bits, uint64_t ns = 20 * kMs) {
    for (int bit : bits) Bit(bit);
    Address(a);
    Strobe(true, ns);
  }
  void WriteConfig(const std::vector<int>& bits) {
    Ra(kAtf22v10ConfigAddress);
    const size_t clocked = bits.size() - (chip.part().msbFirst ? 1 : 0);
    for (size_t i = 0; i < clocked; ++i) Bit(bits[i]);
    if (clocked < bits.size()) bench.Set(P::kSdin, bits.back());
    Strobe(true, 20 * kMs);
    Ra(0);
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
  std::vector<int> ReadRow(int a, int count = kAtf22v10RowBits) {
    Address(a);
    Strobe(false, 1000);
    return Shift(count);
  }
  std::vector<int> ReadConfig() {
    Ra(kAtf22v10ConfigAddress);
    Strobe(false, 1000);
    std::vector<int> bits = Shift(kAtf22v10ConfigBits);
    Ra(0);
    return bits;
  }
  void Erase(uint64_t ns, int ra = kAtf22v10EraseAddress) {
    Ra(ra);
    Strobe(true, ns);
    Ra(0);
  }

  Atf22v10& chip;
  ChipBench bench;
};

std::vector<int> Pattern(int count, int seed) {
  std::vector<int> bits;
  for (int i = 0; i < count; ++i) bits.push_back((i * 7 + seed) % 3 != 0);
  return bits;
}

// Documented: rows and their addresses on SDIN with RA low, each part in its
// own addressing; row r, position j on fuse 44 j + r; the signature at
// positions 68..131 of row 44; erase and erase-all on RA 61 and 62.
TEST(Atf22v10ChipTest, DocumentedRowsLandOnTheirJedecFusesAndReadBack) {
  for (const char* name : {"ATF22V10B", "ATF22V10C"}) {
    for (int eraseRa : {kAtf22v10EraseAddress, kAtf22v10EraseAllAddress}) {
      SCOPED_TRACE(std::string(name) + " erase on " + std::to_string(eraseRa));
      auto sim = MakeSimChipByName(name);
      auto* chip = dynamic_cast<Atf22v10*>(sim.get());
      ASSERT_NE(chip, nullptr);
      EditBench e(*chip);
      e.PowerUp();
      ASSERT_TRUE(chip->InEditMode());
      for (int row : {0, 1, 42, 43, kAtf22v10SignatureRow}) {
        e.WriteRow(row, Pattern(kAtf22v10RowBits, row));
        EXPECT_EQ(e.ReadRow(row), Pattern(kAtf22v10RowBits, row)) << row;
      }
      // Row 1, positions 5 and 131: fuses 221 and 5765.
      EXPECT_EQ(chip->fuses.Cell(221), Pattern(kAtf22v10RowBits, 1)[5]);
      EXPECT_EQ(chip->fuses.Cell(5765), Pattern(kAtf22v10RowBits, 1)[131]);
      EXPECT_EQ(chip->fuses.Cell(kAtf22v10FirstSignature), Pattern(kAtf22v10RowBits, 44)[68]);
      EXPECT_EQ(chip->fuses.Cell(kAtf22v10JedecFuses - 1), Pattern(kAtf22v10RowBits, 44)[131]);
      for (int f = kAtf22v10FirstConfig; f < kAtf22v10FirstSignature; ++f) EXPECT_EQ(chip->fuses.Cell(f), 1) << f;

      // Our reading: programming only clears; ones written over zeros leave them.
      e.WriteRow(1, std::vector<int>(kAtf22v10RowBits, 1));
      EXPECT_EQ(e.ReadRow(1), Pattern(kAtf22v10RowBits, 1));
      e.Erase(100 * kMs, eraseRa);
      EXPECT_EQ(chip->fuses.Fuses(), std::string(size_t(kAtf22v10Cells), '1'));
      e.PowerDown();
      EXPECT_TRUE(e.bench.violations.empty()) << e.bench.violations.front();
    }
  }
}

// Documented: the ATF22V10C takes the address bit 5 first over five clocks,
// bit 0 from SDIN. A row sent the B part's way (bit 0 first, six clocks, SDIN
// low at the strobe) lands on another row: row 1 on row 0, 2 on 32, 4 on 16.
TEST(Atf22v10ChipTest, DocumentedTheBPartsAddressingMissesTheCPartsRows) {
  Atf22v10 chip(*FindAtf22v10Part("ATF22V10C"));
  EditBench e(chip);
  e.PowerUp();
  const std::vector<int> zeros(kAtf22v10RowBits, 0);
  for (const auto& [sent, reached] : {std::pair{1, 0}, std::pair{2, 32}, std::pair{4, 16}}) {
    for (int bit : zeros) e.Bit(bit);
    for (int b = 0; b < 6; ++b) e.Bit((sent >> b) & 1);
    e.bench.Set(P::kSdin, 0);
    e.Strobe(true, 20 * kMs);
    EXPECT_EQ(chip.fuses.Cell(sent), 1) << sent;
    EXPECT_EQ(chip.fuses.Cell(reached), 0) << sent;
  }
  EXPECT_TRUE(e.bench.violations.empty()) << e.bench.violations.front();
}

// Documented: RA 16 selects the register, S1 then S0 per macrocell: shift
// position 2i is fuse 5809 + 2i, 2i + 1 is fuse 5808 + 2i; the C part's 20th
// bit is on SDIN, not clocked.
TEST(Atf22v10ChipTest, DocumentedArchitectureRegisterInShiftOrder) {
  for (const char* name : {"ATF22V10B", "ATF22V10C"}) {
    SCOPED_TRACE(name);
    Atf22v10 chip(*FindAtf22v10Part(name));
    EditBench e(chip);
    e.PowerUp();
    std::vector<int> reg(kAtf22v10ConfigBits, 1);
    reg[1] = 0;   // S0 of the first macrocell
    reg[19] = 0;  // S0 of the last: on SDIN for the C part
    e.WriteConfig(reg);
    EXPECT_EQ(chip.fuses.Cell(5808), 0);
    EXPECT_EQ(chip.fuses.Cell(5809), 1);
    EXPECT_EQ(chip.fuses.Cell(5826), 0);
    EXPECT_EQ(chip.fuses.Cell(5827), 1);
    EXPECT_EQ(e.ReadConfig(), reg);
    e.PowerDown();
    EXPECT_TRUE(e.bench.violations.empty()) << e.bench.violations.front();
  }
}

// Documented: a 1 on row 61 sets security (a 0 does not), with a strobe
// pulsed without delay; the signature stays readable ([L]); the erase clears
// it. Our reading: the rest reads erased. The planted fault: a security cell
// that never sets.
TEST(Atf22v10ChipTest, DocumentedSecurityTakesAOneAndHidesTheArrayUntilErase) {
  for (bool neverSets : {false, true}) {
    SCOPED_TRACE(neverSets);
    Atf22v10 chip(*FindAtf22v10Part("ATF22V10B"));
    chip.fuses.securityNeverSets = neverSets;
    EditBench e(chip);
    e.PowerUp();
    e.WriteRow(0, Pattern(kAtf22v10RowBits, 0));
    e.WriteRow(kAtf22v10SignatureRow, Pattern(kAtf22v10RowBits, 9));
    std::vector<int> reg(kAtf22v10ConfigBits, 0);
    e.WriteConfig(reg);
    constexpr uint64_t kAtOnce = 10'000;  // a 10 us strobe
    e.WriteRow(kAtf22v10SecurityRow, {0}, kAtOnce);
    EXPECT_FALSE(chip.fuses.Secured());
    e.WriteRow(kAtf22v10SecurityRow, {1}, kAtOnce);
    EXPECT_EQ(chip.fuses.Secured(), !neverSets);
    EXPECT_EQ(e.ReadRow(0), neverSets ? Pattern(kAtf22v10RowBits, 0) : std::vector<int>(kAtf22v10RowBits, 1));
    EXPECT_EQ(e.ReadConfig(), neverSets ? reg : std::vector<int>(kAtf22v10ConfigBits, 1));
    const std::vector<int> signature = e.ReadRow(kAtf22v10SignatureRow);
    const std::vector<int> written = Pattern(kAtf22v10RowBits, 9);
    EXPECT_EQ(std::vector<int>(signature.begin() + 68, signature.end()),
              std::vector<int>(written.begin() + 68, written.end()));
    e.Erase(100 * kMs);
    EXPECT_FALSE(chip.fuses.Secured());
    EXPECT_EQ(e.ReadRow(0), std::vector<int>(kAtf22v10RowBits, 1));
    e.PowerDown();
    EXPECT_TRUE(e.bench.violations.empty()) << e.bench.violations.front();
  }
}

// Documented: the ATF22V10C's power-down cell, row 59, JEDEC fuse 5892: a 0
// programs it, and it reads back on the same address. The B part has no row 59.
TEST(Atf22v10ChipTest, DocumentedThePowerDownCellOfTheCPart) {
  Atf22v10 c(*FindAtf22v10Part("ATF22V10C"));
  EditBench e(c);
  e.PowerUp();
  EXPECT_EQ(e.ReadRow(kAtf22v10PowerDownRow, 1), std::vector<int>{1});
  e.WriteRow(kAtf22v10PowerDownRow, {0});
  EXPECT_EQ(c.fuses.Cell(kAtf22v10PowerDownFuse), 0);
  EXPECT_EQ(e.ReadRow(kAtf22v10PowerDownRow, 1), std::vector<int>{0});
  EXPECT_TRUE(e.bench.violations.empty()) << e.bench.violations.front();

  Atf22v10 b(*FindAtf22v10Part("ATF22V10B"));
  EditBench eb(b);
  eb.PowerUp();
  eb.WriteRow(kAtf22v10PowerDownRow, {0});
  ASSERT_EQ(eb.bench.violations.size(), 1u);
  EXPECT_NE(eb.bench.violations[0].find("does not have"), std::string::npos);
}

// Documented: 20 ms programs, 100 ms erases. Our reading: cells change only
// with VPP in its window and VCC on for the whole strobe.
TEST(Atf22v10ChipTest, OurReadingProgrammingNeedsVppForTheWholeStrobe) {
  Atf22v10 chip(*FindAtf22v10Part("ATF22V10B"));
  EditBench e(chip);
  const std::vector<int> zeros(kAtf22v10RowBits, 0);
  e.PowerUp(9000);  // below the programming level: no edit mode
  EXPECT_FALSE(chip.InEditMode());
  e.WriteRow(3, zeros);
  e.PowerUp();
  e.WriteRow(3, zeros, 15 * kMs);  // strobe too short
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
  e.bench.Supply(P::kVpp, 12000);
  e.Erase(90 * kMs);  // erase too short
  EXPECT_EQ(chip.fuses.Fuses(), std::string(size_t(kAtf22v10Cells), '1'));
  e.WriteRow(3, zeros);
  EXPECT_EQ(chip.fuses.Cell(3), 0);
  e.PowerDown();
  EXPECT_TRUE(e.bench.violations.empty()) << e.bench.violations.front();

  // High voltage before VCC, or above our maximum, breaks the part's rules.
  e.bench.Supply(P::kVpp, 13000);
  ASSERT_FALSE(e.bench.violations.empty());
  EXPECT_NE(e.bench.violations.front().find("without VCC"), std::string::npos);
  e.bench.violations.clear();
  e.PowerUp(14000);
  ASSERT_FALSE(e.bench.violations.empty());
  EXPECT_NE(e.bench.violations.front().find("above"), std::string::npos);
}

// Our reading: a stuck cell shows where it is; rows the part lacks and RA
// values with no documented function break the rules.
TEST(Atf22v10ChipTest, OurReadingAStuckCellAndAddressesWithoutAFunction) {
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
  e.Erase(100 * kMs, 17);  // lines 7 to 9 not driven: pins 4 and 8 only
  ASSERT_EQ(e.bench.violations.size(), 3u);
  EXPECT_NE(e.bench.violations[0].find("cannot be read"), std::string::npos);
  EXPECT_NE(e.bench.violations[1].find("does not have"), std::string::npos);
  EXPECT_NE(e.bench.violations[2].find("RA 17"), std::string::npos);
  EXPECT_EQ(chip.fuses.Cell(45), 0);  // row 1 not erased
}

}  // namespace
