// The JTAG TAP shared by the JTAG chip models, and the XC9500 CPLD's ISP
// engine, driven pin by pin on the bench.
#include "sim/chips/xc9500.h"

#include <gtest/gtest.h>

#include <vector>

#include "jtag_bench.h"
#include "sim/chips/c8051f_jtag.h"

namespace {

TEST(JtagTapTest, TransitionTableAndResetFromAnyState) {
  using S = TapState;
  const struct {
    S from, low, high;
  } table[] = {
      {S::kTestLogicReset, S::kRunTestIdle, S::kTestLogicReset}, {S::kRunTestIdle, S::kRunTestIdle, S::kSelectDr},
      {S::kSelectDr, S::kCaptureDr, S::kSelectIr},               {S::kCaptureDr, S::kShiftDr, S::kExit1Dr},
      {S::kShiftDr, S::kShiftDr, S::kExit1Dr},                   {S::kExit1Dr, S::kPauseDr, S::kUpdateDr},
      {S::kPauseDr, S::kPauseDr, S::kExit2Dr},                   {S::kExit2Dr, S::kShiftDr, S::kUpdateDr},
      {S::kUpdateDr, S::kRunTestIdle, S::kSelectDr},             {S::kSelectIr, S::kCaptureIr, S::kTestLogicReset},
      {S::kCaptureIr, S::kShiftIr, S::kExit1Ir},                 {S::kShiftIr, S::kShiftIr, S::kExit1Ir},
      {S::kExit1Ir, S::kPauseIr, S::kUpdateIr},                  {S::kPauseIr, S::kPauseIr, S::kExit2Ir},
      {S::kExit2Ir, S::kShiftIr, S::kUpdateIr},                  {S::kUpdateIr, S::kRunTestIdle, S::kSelectDr},
  };
  for (const auto& row : table) {
    EXPECT_EQ(NextTapState(row.from, 0), row.low) << int(row.from);
    EXPECT_EQ(NextTapState(row.from, 1), row.high) << int(row.from);
    S s = row.from;
    for (int i = 0; i < 5; ++i) s = NextTapState(s, 1);
    EXPECT_EQ(s, S::kTestLogicReset) << int(row.from);
  }
}

TEST(Xc9500Test, IdcodeAfterResetCaptureValueAndBypassDelay) {
  for (const Xc9500Part& part : Xc9500Parts()) {
    if (part.pins.pinCount > BenchPins::kPins) continue;  // the PLCC84s: on the wire test's board
    SCOPED_TRACE(part.name);
    Xc9500 chip(part);
    JtagBench jtag(chip, 5000);
    EXPECT_EQ(jtag.ScanValue(false, 0, 32), part.idcode);
    EXPECT_EQ(jtag.ScanValue(true, 0xFF, 8) & 0xE3, 0x01u);
    // BYPASS (and a code the part lacks): one bit of delay, 0 captured first.
    for (uint64_t code : {0xFFu, 0x5Au}) {
      jtag.ScanValue(true, code, 8);
      EXPECT_EQ(jtag.ScanValue(false, 0b1011011, 8), 0b10110110u);
    }
    // Five TMS-high edges bring IDCODE back.
    for (int i = 0; i < 5; ++i) jtag.Clock(1);
    EXPECT_EQ(jtag.ScanValue(false, 0, 32), part.idcode);
    EXPECT_TRUE(jtag.bench.violations.empty());
  }
  EXPECT_EQ(FindXc9500Part("xc9572-pc84")->pins.pinCount, 84);
  EXPECT_EQ(FindXc9500Part("XC9500"), nullptr);
  {
    // USERCODE is the part's, but its register is not modelled: no answer made up.
    Xc9500 chip(*FindXc9500Part("XC9536"));
    JtagBench jtag(chip, 5000);
    jtag.ScanValue(true, 0xFD, 8);
    jtag.ScanValue(false, 0, 32);
    EXPECT_FALSE(jtag.bench.violations.empty());
  }

  C8051fJtag f012;
  JtagBench jtag(f012, 3300);
  EXPECT_EQ(jtag.ScanValue(false, 0, 32), kC8051f012Idcode);
  EXPECT_EQ(jtag.ScanValue(true, 0x0004, 16) & 3, 1u);
  EXPECT_EQ(jtag.ScanValue(false, 0, 32), kC8051f012Idcode);
  jtag.ScanValue(true, 0xFFFF, 16);
  EXPECT_EQ(jtag.ScanValue(false, 0b11, 4), 0b110u);
}

TEST(Xc9500Test, EraseProgramVerifyProtectAndTheirRules) {
  Xc9500 chip(*FindXc9500Part("XC9536"));
  JtagBench jtag(chip, 5000);
  const int jbs = chip.RowBits();
  // Outside ISP mode the engine refuses.
  jtag.ScanValue(true, 0xEC, 8);
  jtag.ScanValue(false, 0x02A957, 18);
  ASSERT_EQ(jtag.bench.violations.size(), 1u);
  jtag.bench.violations.clear();

  jtag.ScanValue(true, 0xE8, 8);
  jtag.ScanValue(false, 1, 6);
  EXPECT_TRUE(chip.ispMode());
  EXPECT_EQ(jtag.ScanValue(true, 0xFF, 8), 0x11u);
  chip.SetFuse(100, true);
  jtag.ScanValue(true, 0xEC, 8);
  jtag.ScanValue(false, 0x02A957, 18);
  EXPECT_EQ(jtag.ScanValue(false, 0x02A957, 18) & 3, 0u) << "still erasing: the poll does not restart it";
  jtag.bench.Wait(kXc9500EraseNs);
  EXPECT_EQ(jtag.ScanValue(false, 0x02A957, 18) & 3, 1u);
  EXPECT_FALSE(chip.Fuse(100));
  EXPECT_EQ(chip.erases(), 1);

  // Block 1: row 0 with a pattern, row 14 with control 11 programs the block.
  std::vector<int> data(size_t(jbs), 0);
  data[0] = data[9] = data[31] = 1;
  jtag.ScanValue(true, 0xEA, 8);
  jtag.Scan(false, jtag.Frame(1, data, 32 + 0));
  std::vector<int> empty(size_t(jbs), 0);
  jtag.Scan(false, jtag.Frame(3, empty, 32 + 20));
  EXPECT_TRUE(chip.Cell(1, 0, 0) && chip.Cell(1, 0, 9) && chip.Cell(1, 0, 31));
  jtag.Scan(false, jtag.Frame(1, data, 64));  // while the block programs
  EXPECT_EQ(jtag.bench.violations.size(), 1u);
  jtag.bench.violations.clear();
  jtag.bench.Wait(kXc9500ProgramNs);

  // Verify: each scan returns the row the scan before addressed.
  jtag.ScanValue(true, 0xEE, 8);
  jtag.Scan(false, jtag.Frame(3, empty, 32));
  std::vector<int> tdo = jtag.Scan(false, jtag.Frame(3, empty, 33));
  EXPECT_EQ(tdo[0], 1);
  EXPECT_EQ(tdo[2] + tdo[2 + 9] + tdo[2 + 31], 3);
  EXPECT_EQ(tdo[2 + 1], 0);
  // Fuse numbers: block 1, row 0, data bit 9 is group 1, character 1.
  EXPECT_TRUE(chip.Fuse(uint32_t(108 * (jbs / 8) + 8 + 1)));

  // The protect row reads zeros back until the next erase.
  std::vector<int> guard(size_t(jbs), 0);
  guard[6] = 1;
  jtag.ScanValue(true, 0xEA, 8);
  jtag.Scan(false, jtag.Frame(3, guard, kXc9500ProtectRowAddress));
  jtag.bench.Wait(kXc9500ProgramNs);
  EXPECT_TRUE(chip.ReadProtected());
  jtag.ScanValue(true, 0xEE, 8);
  jtag.Scan(false, jtag.Frame(3, empty, 32));
  tdo = jtag.Scan(false, jtag.Frame(3, empty, 33));
  EXPECT_EQ(tdo[2], 0);
  jtag.ScanValue(true, 0xED, 8);
  jtag.ScanValue(false, 0x03FFFF, 18);
  jtag.bench.Wait(kXc9500EraseNs);
  EXPECT_FALSE(chip.ReadProtected());

  // A stuck cell never programs; ISPEX leaves ISP mode.
  chip.stuckFuses.insert(5);
  data.assign(size_t(jbs), 1);
  jtag.ScanValue(true, 0xEA, 8);
  jtag.Scan(false, jtag.Frame(3, data, 0));
  EXPECT_FALSE(chip.Fuse(5));
  EXPECT_TRUE(chip.Fuse(4));
  jtag.bench.Wait(kXc9500ProgramNs);
  jtag.ScanValue(true, 0xF0, 8);
  EXPECT_FALSE(chip.ispMode());
  EXPECT_TRUE(jtag.bench.violations.empty()) << jtag.bench.violations.front();
}

// An erase cut short by the supply leaves the array as it was; it breaks a
// rule unless the chip was planted as never ready.
TEST(Xc9500Test, SupplyLostDuringAnErase) {
  for (bool neverReady : {false, true}) {
    SCOPED_TRACE(neverReady);
    Xc9500 chip(*FindXc9500Part("XC9536"));
    chip.neverReady = neverReady;
    JtagBench jtag(chip, 5000);
    chip.SetFuse(100, true);
    jtag.ScanValue(true, 0xE8, 8);
    jtag.ScanValue(false, 1, 6);
    jtag.ScanValue(true, 0xED, 8);
    jtag.ScanValue(false, 0x03FFFF, 18);
    jtag.bench.Wait(neverReady ? 100 * kXc9500EraseNs : kXc9500EraseNs / 2);
    EXPECT_EQ(jtag.ScanValue(false, 0x03FFFF, 18) & 3, 0u);
    jtag.bench.Supply(chip.pins().vcc.front(), 0);
    EXPECT_EQ(jtag.bench.violations.size(), neverReady ? 0u : 1u);
    EXPECT_TRUE(chip.Fuse(100));
  }
}

}  // namespace
