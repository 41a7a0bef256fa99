// The M4A5 CPLD's JTAG port driven pin by pin: what the sibling M4A3's
// boundary-scan declaration documents (instruction register, IDCODE and
// BYPASS codes, user code; not confirmed for the M4A5), and the programming
// engine's rules, all our reading (erase, program only clears, the pulse
// times, security, the reversed verify order).
#include "sim/chips/m4a5.h"

#include <gtest/gtest.h>

#include <vector>

#include "jtag_bench.h"

namespace {

constexpr int kAllRows = -1;
constexpr int kNoRow = -2;

struct M4a5Driver {
  void Instruction(uint64_t code) { jtag.ScanValue(true, code, 6); }
  void Mode(int mode) {
    Instruction(0x0F);
    jtag.ScanValue(false, uint64_t(mode), 5);
  }
  // One-hot: register bit 79 - row.
  void Address(int row) {
    std::vector<int> bits(kM4a5Rows, row == kAllRows ? 1 : 0);
    if (row >= 0) bits[size_t(kM4a5Rows - 1 - row)] = 1;
    Instruction(0x03);
    jtag.Scan(false, bits);
  }
  // A pulse instruction held in Run-Test/Idle for ns, then one more TCK there.
  void Pulse(uint64_t code, uint64_t ns) {
    Instruction(code);
    jtag.bench.Wait(ns);
    jtag.Clock(0);
  }
  void Program(int row, const std::vector<int>& data) {
    Address(row);
    Instruction(0x04);
    jtag.Scan(false, data);
    Pulse(0x06, kM4a5ProgramNs);
  }
  std::vector<int> Verify(int row) {
    Address(row);
    Instruction(0x07);
    return jtag.Scan(false, std::vector<int>(kM4a5RowBits, 0));
  }
  void EraseAll() {
    Address(kAllRows);
    Pulse(0x05, kM4a5EraseNs);
  }
  static std::vector<int> Ones() { return std::vector<int>(kM4a5RowBits, 1); }

  M4a5 chip;
  JtagBench jtag{chip, 5000};
};

class M4a5Test : public testing::Test, public M4a5Driver {};

TEST_F(M4a5Test, InstructionRegisterIdcodeBypassAndUserCode) {
  EXPECT_EQ(jtag.ScanValue(false, 0, 32), kM4a5_32_32Idcode);
  EXPECT_EQ(jtag.ScanValue(true, 0x3F, 6), 0x01u);  // six bits: capture 000001
  // BYPASS and a code the part lacks: one bit of delay, 0 captured first.
  for (uint64_t code : {0x3Fu, 0x2Au}) {
    Instruction(code);
    EXPECT_EQ(jtag.ScanValue(false, 0b1011011, 8), 0b10110110u);
  }
  chip.userCode = 0x12345678;
  Instruction(0x10);
  EXPECT_EQ(jtag.ScanValue(false, 0, 32), 0x12345678u);
  EXPECT_EQ(jtag.ScanValue(false, 0, 32), 0x12345678u);  // the scan does not write it
  for (int i = 0; i < 5; ++i) jtag.Clock(1);
  EXPECT_EQ(jtag.ScanValue(false, 0, 32), kM4a5_32_32Idcode);
  EXPECT_TRUE(jtag.bench.violations.empty());
}

// The sibling's EXTEST (0x00) reaches its 98-bit boundary register, which the
// stream's 0x02 reaches too (our reading); the pins are not modelled, so a
// scan captures what was last shifted in.
TEST_F(M4a5Test, ExtestReachesTheBoundaryRegisterOfNinetyEightCells) {
  std::vector<int> pattern(98);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = i % 3 == 0 ? 1 : 0;
  Instruction(0x00);
  EXPECT_EQ(jtag.Scan(false, pattern), std::vector<int>(98, 0));
  EXPECT_EQ(jtag.Scan(false, pattern), pattern);
  // 98 cells between TDI and TDO: the first bit in leaves at the 99th clock.
  std::vector<int> marked(99, 0);
  marked[0] = 1;
  const std::vector<int> out = jtag.Scan(false, marked);
  EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 98), pattern);
  EXPECT_EQ(out[98], 1);
  Instruction(0x02);
  EXPECT_EQ(jtag.Scan(false, std::vector<int>(98, 0)), std::vector<int>(marked.begin() + 1, marked.end()));
  EXPECT_TRUE(jtag.bench.violations.empty()) << jtag.bench.violations.front();
}

TEST_F(M4a5Test, VerifyLoadsTheRowReversed) {
  Mode(0x08);
  // Shift bit j carries row bit (373 - j) mod 378: a cleared cell shows there.
  for (int bit : {0, 100, 373, 374, 376, 377}) {
    SCOPED_TRACE(bit);
    EraseAll();
    std::vector<int> data = Ones();
    data[size_t(bit)] = 0;
    Program(7, data);
    EXPECT_FALSE(chip.Cell(7, bit));
    const std::vector<int> out = Verify(7);
    const int j = (373 - bit + kM4a5RowBits) % kM4a5RowBits;
    for (int k = 0; k < kM4a5RowBits; ++k) ASSERT_EQ(out[size_t(k)], k == j ? 0 : 1) << k;
    EXPECT_EQ(Verify(6), Ones());
  }
  EXPECT_TRUE(jtag.bench.violations.empty());
}

TEST_F(M4a5Test, EraseSetsProgramOnlyClearsAndPulsesNeedTheirTime) {
  Mode(0x08);
  std::vector<int> a = Ones(), b = Ones();
  for (int j = 0; j < kM4a5RowBits; ++j) {
    a[size_t(j)] = j % 3 == 0 ? 0 : 1;
    b[size_t(j)] = j % 2 == 0 ? 0 : 1;
  }
  Program(0, a);
  Program(0, b);  // a 1 never sets a cleared cell again
  Program(79, b);
  for (int j = 0; j < kM4a5RowBits; ++j) {
    ASSERT_EQ(chip.Cell(0, j), a[size_t(j)] && b[size_t(j)]) << j;
    ASSERT_EQ(chip.Cell(79, j), b[size_t(j)] == 1) << j;
    ASSERT_TRUE(chip.Cell(1, j));
  }
  EXPECT_EQ(chip.rowsProgrammed(), 3);

  // An erase cut short (the TAP leaves Run-Test/Idle) changes nothing.
  Address(kAllRows);
  Pulse(0x05, kM4a5EraseNs / 2);
  Instruction(0x3F);
  EXPECT_FALSE(chip.Cell(0, 0));
  EXPECT_EQ(chip.erases(), 0);
  // Only the addressed rows erase; a whole erase after its time.
  Address(79);
  Pulse(0x05, kM4a5EraseNs);
  Instruction(0x3F);
  EXPECT_TRUE(chip.Cell(79, 0));
  EXPECT_FALSE(chip.Cell(0, 0));
  EraseAll();
  Instruction(0x3F);
  for (int j = 0; j < kM4a5RowBits; ++j) ASSERT_TRUE(chip.Cell(0, j));
  // A program pulse cut short programs nothing; no row addressed, nothing.
  Address(3);
  Instruction(0x04);
  jtag.Scan(false, std::vector<int>(kM4a5RowBits, 0));
  Pulse(0x06, kM4a5ProgramNs - 1'000'000);
  Instruction(0x3F);
  Address(kNoRow);
  Instruction(0x04);
  jtag.Scan(false, std::vector<int>(kM4a5RowBits, 0));
  Pulse(0x06, kM4a5ProgramNs);
  Instruction(0x3F);
  for (int j = 0; j < kM4a5RowBits; ++j) ASSERT_TRUE(chip.Cell(3, j));
  // The special row: mode 0x09 programs it, not the addressed rows.
  Mode(0x09);
  Program(3, a);
  Mode(0x08);
  EXPECT_TRUE(chip.Cell(3, 0));
  EXPECT_FALSE(chip.SpecialCell(0));
  EXPECT_TRUE(chip.SpecialCell(1));
  // A verify in that mode loads the special row, turned as a row's.
  Mode(0x09);
  const std::vector<int> special = Verify(3);
  Mode(0x08);
  for (int j = 0; j < kM4a5RowBits; ++j) ASSERT_EQ(special[size_t(j)], a[size_t((373 - j + kM4a5RowBits) % kM4a5RowBits)]) << j;
  EXPECT_TRUE(jtag.bench.violations.empty());
}

TEST_F(M4a5Test, SecurityHidesEveryRowUntilErase) {
  Mode(0x08);
  Program(10, std::vector<int>(kM4a5RowBits, 0));
  Address(0);
  Pulse(0x08, kM4a5ProgramNs);
  EXPECT_TRUE(chip.Secured());
  EXPECT_EQ(Verify(10), Ones());
  EXPECT_FALSE(chip.Cell(10, 0));  // the cells keep their state
  EraseAll();
  Instruction(0x3F);
  EXPECT_FALSE(chip.Secured());
  Program(10, std::vector<int>(kM4a5RowBits, 0));
  EXPECT_EQ(Verify(10), std::vector<int>(kM4a5RowBits, 0));
  EXPECT_TRUE(jtag.bench.violations.empty());
}

TEST_F(M4a5Test, StuckCellStaysErased) {
  chip.stuckCells.insert({75, 200});
  Mode(0x08);
  Program(75, std::vector<int>(kM4a5RowBits, 0));
  EXPECT_TRUE(chip.Cell(75, 200));
  EXPECT_FALSE(chip.Cell(75, 199));
  EXPECT_EQ(Verify(75)[size_t(373 - 200)], 1);
}

TEST_F(M4a5Test, BrokenRulesAreReported) {
  const struct {
    const char* what;
    void (*act)(M4a5Driver&);
  } cases[] = {
      {"program outside programming mode", [](M4a5Driver& t) { t.Pulse(0x06, kM4a5ProgramNs); }},
      {"address outside programming mode", [](M4a5Driver& t) { t.Address(0); }},
      {"mode value not modelled", [](M4a5Driver& t) { t.Mode(0x03); }},
      {"verify of every row at once",
       [](M4a5Driver& t) {
         t.Mode(0x08);
         t.Verify(kAllRows);
       }},
      {"supply lost during an erase",
       [](M4a5Driver& t) {
         t.Mode(0x08);
         t.Address(kAllRows);
         t.Pulse(0x05, kM4a5EraseNs / 2);
         t.jtag.bench.Supply(20, 0);
       }},
      {"data scan under the erase instruction",
       [](M4a5Driver& t) {
         t.Mode(0x08);
         t.Instruction(0x05);
         t.jtag.ScanValue(false, 0, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    M4a5Driver t;
    c.act(t);
    EXPECT_FALSE(t.jtag.bench.violations.empty());
  }
  // Power lost after the pulse's time, no TCK since: the erase is done, no
  // broken rule.
  Mode(0x08);
  Program(0, std::vector<int>(kM4a5RowBits, 0));
  Address(kAllRows);
  Instruction(0x05);
  jtag.bench.Wait(kM4a5EraseNs);
  EXPECT_FALSE(chip.Cell(0, 0));
  jtag.bench.Supply(20, 0);
  EXPECT_TRUE(chip.Cell(0, 0));
  EXPECT_TRUE(jtag.bench.violations.empty());
}

}  // namespace
