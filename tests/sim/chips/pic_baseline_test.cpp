// Baseline flash PICs on the bench, driven by hand the way their programming
// sheets draw it: VDD, then VPP; the counter walk from the
// configuration word; programming between Begin and End Programming; bulk
// erases whose reach follows the counter.
#include "sim/chips/pic_baseline.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sim/chip_catalogue.h"
#include "sim/chips/icsp_bench.h"

namespace {

constexpr uint8_t kLoad = 0x02;
constexpr uint8_t kRead = 0x04;
constexpr uint8_t kIncrement = 0x06;
constexpr uint8_t kBegin = 0x08;
constexpr uint8_t kEnd = 0x0E;
constexpr uint8_t kBulkErase = 0x09;
constexpr uint64_t kMilli = IcspBench::kMilli;

const std::vector<std::string> kNoErrors;

class Baseline {
 public:
  explicit Baseline(const PicBaselinePart& part)
      : chip(part), icsp(chip, {part.pins.vdd, part.pins.vss, part.pins.mclr, part.pins.clock, part.pins.data}) {}

  void Enter(int vddMv = 5000) { icsp.Enter(true, vddMv, chip.part().oneTime ? 13000 : 12500); }
  void Exit() { icsp.Exit(); }
  // Load, Begin Programming, the hold, End Programming, Increment Address.
  void Program(uint16_t word, uint64_t holdNs = 2 * kMilli) {
    icsp.Load(kLoad, word);
    icsp.Command(kBegin);
    icsp.bench.Wait(holdNs);
    icsp.Command(kEnd);
    icsp.Command(kIncrement);
  }
  uint16_t ReadNext() {
    const uint16_t word = icsp.Read(kRead);
    icsp.Command(kIncrement);
    return word;
  }
  void Erase() {
    icsp.Command(kBulkErase);
    icsp.bench.Wait(chip.part().eraseNs);
  }
  std::vector<std::string>& violations() { return icsp.bench.violations; }

  PicBaseline chip;
  IcspBench icsp;
};

TEST(PicBaselineParts, TableIsConsistent) {
  std::set<std::string> names;
  for (const PicBaselinePart& part : PicBaselineParts()) {
    SCOPED_TRACE(part.name);
    EXPECT_TRUE(names.insert(part.name).second);
    const PicBaselinePins& p = part.pins;
    const std::set<int> pins = {p.vdd, p.vss, p.mclr, p.clock, p.data};
    EXPECT_EQ(pins.size(), 5u);
    EXPECT_GE(*pins.begin(), 1);
    EXPECT_LE(*pins.rbegin(), p.count);
    EXPECT_EQ(part.programWords & (part.programWords - 1), 0u);
    EXPECT_EQ(part.cpMask & ~part.configImplemented, 0);
    EXPECT_EQ(part.oscCal, (part.factoryCalibration & 0xF00) == 0xC00) << "OSCCAL is a MOVLW";
    EXPECT_LT(part.vddMinMv, part.bulkEraseMinMv);
    std::set<int> codes;
    for (const PicBaselineCode& c : part.commands) {
      EXPECT_EQ(c.code & part.dontCare, 0);
      EXPECT_TRUE(codes.insert(c.code).second) << int(c.code);
    }
    ASSERT_NE(MakeSimChipByName(part.name), nullptr);
    EXPECT_EQ(MakeSimChipByName(part.name)->PinCount(), p.count);
    EXPECT_EQ(MakeSimChipByName(part.name + "-ISP")->PinCount(), 40);
  }
  EXPECT_EQ(MakeSimChipByName("pic10f206-sot23")->PinCount(), 6);
  EXPECT_EQ(MakeSimChipByName("PIC12F508-SOT23"), nullptr);
  EXPECT_FALSE(FindPicBaselinePart("PIC16F54")->oscCal);
  EXPECT_FALSE(FindPicBaselinePart("PIC16F57")->oscCal);
}

// The counter stands on the configuration word at entry; one increment takes
// it to word 0; after the last program word (OSCCAL) come the IDs and the
// backup OSCCAL (flash parts); at the end of the space it wraps to word 0.
TEST(PicBaseline, TheCounterWalksFromTheConfigurationWord) {
  for (const PicBaselinePart& part : PicBaselineParts()) {
    SCOPED_TRACE(part.name);
    Baseline b(part);
    b.chip.config = 0xFFD;  // unprotected
    b.chip.program[0] = 0x123;
    b.chip.ids = {0x1, 0x2, 0x3, 0x4};
    b.Enter();
    EXPECT_EQ(b.chip.Pc(), b.chip.Space() - 1);
    EXPECT_EQ(b.ReadNext(), (0xFFD | ~part.configImplemented) & 0xFFF);
    EXPECT_EQ(b.ReadNext(), 0x123);
    b.icsp.Repeat(kIncrement, int(part.programWords) - 2);
    EXPECT_EQ(b.ReadNext(), part.oscCal ? part.factoryCalibration : 0xFFF);
    for (uint16_t id : {0x1, 0x2, 0x3, 0x4}) EXPECT_EQ(b.ReadNext(), id);
    EXPECT_EQ(b.ReadNext(), part.oscCal && part.backupOscCal ? part.factoryCalibration : 0xFFF) << "backup OSCCAL";
    EXPECT_EQ(b.chip.Pc(), part.programWords + 5);
    b.icsp.Repeat(kIncrement, int(b.chip.Space() - part.programWords) - 6);
    EXPECT_EQ(b.chip.Pc(), b.chip.Space() - 1);
    b.icsp.Command(kIncrement);
    EXPECT_EQ(b.ReadNext(), 0x123);
    b.Exit();
    EXPECT_EQ(b.violations(), kNoErrors);
  }
}

// Every part: erased from the configuration word (OSCCAL, backup, IDs and
// configuration too), every program word written and read back, then the
// configuration and IDs.
TEST(PicBaseline, EveryPartErasesProgramsAndReadsBack) {
  for (const PicBaselinePart& part : PicBaselineParts()) {
    if (part.oneTime) continue;  // no erase: pic_baseline_otp_test
    SCOPED_TRACE(part.name);
    Baseline b(part);
    b.chip.program[3] = 0x000;
    b.chip.config = 0x000;
    b.chip.ids = {0, 0, 0, 0};
    b.Enter();
    b.Erase();
    b.Exit();
    for (uint32_t a = 0; a < b.chip.Space(); ++a) ASSERT_EQ(b.chip.Word(a), 0xFFF) << a;
    EXPECT_FALSE(b.chip.CalibrationKept() && part.oscCal);

    // The factory's OSCCAL word goes back as it was: anything else loses it.
    const auto pattern = [&](uint32_t a) {
      if (part.oscCal && a == part.programWords - 1) return uint16_t(part.factoryCalibration & 0xFFF);
      return uint16_t((a * 0x2B + 7) & 0xFFF);
    };
    b.Enter();
    b.icsp.Command(kIncrement);
    for (uint32_t a = 0; a < part.programWords; ++a) b.Program(pattern(a));
    for (uint16_t id : {0x5, 0x6, 0x7, 0x8}) b.Program(id);
    b.Exit();
    b.Enter();
    b.Program(0x0FA);  // the configuration word, where the counter stands
    b.Exit();
    b.Enter();
    EXPECT_EQ(b.ReadNext(), (0x0FA | ~part.configImplemented) & 0xFFF);
    for (uint32_t a = 0; a < part.programWords; ++a) ASSERT_EQ(b.ReadNext(), pattern(a)) << a;
    for (uint16_t id : {0x5, 0x6, 0x7, 0x8}) EXPECT_EQ(b.ReadNext(), id);
    b.Exit();
    EXPECT_EQ(b.violations(), kNoErrors);

    if (!part.oscCal) continue;
    // Erased and given another value, the calibration is lost.
    b.Enter();
    b.Erase();
    b.Exit();
    b.Enter();
    b.icsp.Repeat(kIncrement, int(b.chip.OscCalAddress()) + 1);
    b.Program(uint16_t(part.factoryCalibration ^ 0x001));
    b.Exit();
    ASSERT_EQ(b.violations().size(), 1u);
    EXPECT_NE(b.violations()[0].find("factory calibration lost"), std::string::npos) << b.violations()[0];
  }
}

// Bits only go from 1 to 0; a hold short of TPROG leaves the word as it was;
// a command before End Programming is lost.
TEST(PicBaseline, ProgrammingLastsFromBeginToEndProgramming) {
  Baseline b(*FindPicBaselinePart("PIC12F508"));
  b.Enter();
  b.icsp.Command(kIncrement);
  b.Program(0x0F0);
  b.Program(0x3C3, 1 * kMilli);
  b.Exit();
  EXPECT_EQ(b.chip.program[0], 0x0F0);
  EXPECT_EQ(b.chip.program[1], 0xFFF);
  ASSERT_EQ(b.violations().size(), 1u);
  EXPECT_EQ(b.violations()[0], "programming held 1.01 ms at 0x001; needs 2 ms: nothing programmed");
  b.violations().clear();

  b.Enter();
  b.icsp.Command(kIncrement);
  b.Program(0x0CC);  // over 0x0F0
  b.icsp.Load(kLoad, 0x000);
  b.icsp.Command(kBegin);
  b.icsp.Command(kIncrement);  // lost
  b.icsp.bench.Wait(2 * kMilli);
  b.icsp.Command(kEnd);
  b.Exit();
  EXPECT_EQ(b.chip.program[0], 0x0C0);
  EXPECT_EQ(b.chip.program[1], 0x000) << "programmed where the counter stayed";
  ASSERT_EQ(b.violations().size(), 1u);
  EXPECT_NE(b.violations()[0].find("command 0x06 "), std::string::npos) << b.violations()[0];
  EXPECT_NE(b.violations()[0].find("before End Programming: lost"), std::string::npos) << b.violations()[0];
  b.violations().clear();

  // Program mode left between Begin and End Programming.
  b.Enter();
  b.icsp.Load(kLoad, 0x000);
  b.icsp.Command(kBegin);
  b.icsp.bench.Wait(3 * kMilli);
  b.Exit();
  EXPECT_EQ(b.chip.config, 0xFFF);
  EXPECT_EQ(b.violations(), std::vector<std::string>{
                                "MCLR left the programming voltage inside a programming or erase cycle: its effect is lost"});
}

// A bulk erase with the counter in program memory takes program memory only
// (OSCCAL included); in the ID area, the IDs and the backup OSCCAL; on the
// configuration word, everything. It needs 4.5 V and TERA undisturbed.
TEST(PicBaseline, BulkEraseReachFollowsTheCounter) {
  const PicBaselinePart& part = *FindPicBaselinePart("PIC10F206");
  const auto planted = [&](Baseline& b) {
    b.chip.program.assign(part.programWords, 0x000);
    b.chip.config = 0x000;
    b.chip.ids = {0, 0, 0, 0};
    b.chip.backupCalibration = 0x000;
  };
  {
    Baseline b(part);
    planted(b);
    b.chip.config = 0xFFF;  // unprotected
    b.Enter();
    b.icsp.Repeat(kIncrement, 7);
    b.Erase();
    b.Exit();
    EXPECT_EQ(b.chip.program[0], 0xFFF);
    EXPECT_EQ(b.chip.program[511], 0xFFF);
    EXPECT_EQ(b.chip.ids[0], 0x000);
    EXPECT_EQ(b.chip.backupCalibration, 0x000);
    EXPECT_EQ(b.violations(), kNoErrors);
  }
  {
    Baseline b(part);
    planted(b);
    b.Enter();
    b.icsp.Repeat(kIncrement, 1 + 512 + 2);
    b.Erase();
    b.Exit();
    EXPECT_EQ(b.chip.program[0], 0x000);
    EXPECT_EQ(b.chip.config, 0x000);
    EXPECT_EQ(b.chip.ids, (std::array<uint16_t, 4>{0xFFF, 0xFFF, 0xFFF, 0xFFF}));
    EXPECT_EQ(b.chip.backupCalibration, 0xFFF);
  }
  {
    Baseline b(part);
    planted(b);
    b.Enter(3300);
    b.Erase();
    b.Exit();
    EXPECT_EQ(b.chip.config, 0x000);
    ASSERT_EQ(b.violations().size(), 1u);
    EXPECT_EQ(b.violations()[0], "bulk erase at VDD 3300 mV; it needs 4500 mV: nothing erased");
    b.violations().clear();

    b.Enter();
    b.icsp.Command(kBulkErase);
    b.icsp.bench.Wait(5 * kMilli);
    b.icsp.Command(kIncrement);  // lost inside TERA
    b.icsp.bench.Wait(5 * kMilli);
    b.Exit();
    EXPECT_EQ(b.chip.Word(b.chip.Space() - 1), 0xFFF);
    EXPECT_EQ(b.chip.Word(b.chip.BackupAddress()), 0xFFF);
    EXPECT_EQ(b.chip.program[511], 0xFFF);
    ASSERT_EQ(b.violations().size(), 1u);
    EXPECT_NE(b.violations()[0].find("into a bulk erase: lost"), std::string::npos) << b.violations()[0];
  }
}

// CP programmed: program memory reads 0x000 and takes nothing from the next
// entry on, and a program-memory erase leaves it; the IDs still read. An erase
// from the configuration word lifts it.
TEST(PicBaseline, CodeProtectionHoldsUntilTheConfigurationWordIsErased) {
  const PicBaselinePart& part = *FindPicBaselinePart("PIC16F505");
  Baseline b(part);
  b.chip.program[0] = 0x0A5;
  b.chip.ids[0] = 0x009;
  b.chip.config = uint16_t(0xFFF & ~part.cpMask);
  b.Enter();
  b.icsp.Command(kIncrement);
  b.Program(0x000);
  b.Erase();
  b.Exit();
  EXPECT_EQ(b.chip.program[0], 0x0A5);
  b.Enter();
  b.icsp.Command(kIncrement);
  EXPECT_EQ(b.ReadNext(), 0x000);
  b.icsp.Repeat(kIncrement, int(part.programWords) - 1);
  EXPECT_EQ(b.ReadNext(), 0x009);
  b.Exit();
  b.Enter();
  b.Erase();
  b.Exit();
  b.Enter();
  b.icsp.Command(kIncrement);
  EXPECT_EQ(b.ReadNext(), 0xFFF);
  b.Exit();
  EXPECT_EQ(b.violations(), kNoErrors);
}

TEST(PicBaseline, ProgramModeNeedsVddFirstAndQuietLines) {
  const PicBaselinePart& part = *FindPicBaselinePart("PIC16F54");
  {
    Baseline b(part);
    b.icsp.Enter(false);
    EXPECT_FALSE(b.chip.InProgramMode());
    EXPECT_EQ(b.violations(), std::vector<std::string>{"MCLR at VIHH before VDD: program mode needs VDD first"});
  }
  {
    Baseline b(part);
    b.icsp.bench.Supply(part.pins.vdd, 5000);
    b.icsp.bench.Set(part.pins.clock, 1);
    b.icsp.bench.Supply(part.pins.mclr, 13000);
    b.icsp.bench.Set(part.pins.clock, 0);
    b.icsp.bench.Set(part.pins.clock, 1);
    EXPECT_TRUE(b.chip.InProgramMode());
    ASSERT_EQ(b.violations().size(), 2u);
    EXPECT_EQ(b.violations()[0], "ICSPCLK and ICSPDAT must be low when program mode is entered");
    EXPECT_EQ(b.violations()[1], "first clock 0 us after program-mode entry; needs 5 us");
  }
}

// A stuck bit keeps its value through erase and programming; the never-ready
// fault leaves every word as it was.
TEST(PicBaseline, PlantedFaultsShowOnReadBack) {
  Baseline b(*FindPicBaselinePart("PIC12F509"));
  b.chip.faults.words.push_back({0x10, 0x001, 0x000});
  b.Enter();
  b.Erase();
  b.Exit();
  EXPECT_EQ(b.chip.program[0x10], 0xFFE);
  b.chip.faults.neverReady = true;
  b.Enter();
  b.icsp.Command(kIncrement);
  b.Program(0x000);
  b.Exit();
  EXPECT_EQ(b.chip.program[0], 0xFFF);
  EXPECT_EQ(b.violations(), kNoErrors);
}

}  // namespace
