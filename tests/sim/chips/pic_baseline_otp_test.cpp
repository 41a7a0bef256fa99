// The one-time-programmable baseline PICs on the bench: 100 us pulses that add
// up, bits only from 1 to 0, no erase, the factory OSCCAL word left alone by a
// write of the erased value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/chip_catalogue.h"
#include "sim/chips/icsp_bench.h"
#include "sim/chips/pic_baseline.h"

namespace {

constexpr uint8_t kLoad = 0x02;
constexpr uint8_t kRead = 0x04;
constexpr uint8_t kIncrement = 0x06;
constexpr uint8_t kBegin = 0x08;
constexpr uint8_t kEnd = 0x0E;
constexpr uint64_t kPulse = 100 * IcspBench::kMicro;

const std::vector<std::string> kNoErrors;

class Programmer : public IcspBench {
 public:
  explicit Programmer(PicBaseline& chip)
      : IcspBench(chip, {chip.part().pins.vdd, chip.part().pins.vss, chip.part().pins.mclr, chip.part().pins.clock,
                         chip.part().pins.data}) {}
  void Enter(bool vddFirst = true, int vddMv = 5000) { IcspBench::Enter(vddFirst, vddMv, 13000); }
  // Load, then `pulses` pulses of 100 us; the counter stays.
  void Pulses(uint16_t word, int pulses) {
    Load(kLoad, word);
    for (int k = 0; k < pulses; ++k) {
      Command(kBegin);
      bench.Wait(kPulse);
      Command(kEnd);
    }
  }
  uint16_t ReadNext() {
    const uint16_t word = Read(kRead);
    Command(kIncrement);
    return word;
  }
};

uint16_t Pattern(uint32_t a) { return uint16_t((a * 0x2B7 + 0x15) & 0xFFF); }

// Every part: the counter from the configuration word at 0xFFF; each word
// written with one pulse (VPP first this time), OSCCAL left by a write of 0xFFF;
// IDs and configuration; a second write sets no bit back; no erase command.
TEST(PicBaselineOtp, EveryPartWritesOnceAndKeepsItsCalibration) {
  const char* names[] = {"PIC12C508", "PIC12C508A", "PIC12C509", "PIC12C509A", "PIC16C505"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ASSERT_NE(MakeSimChipByName(name), nullptr);
    ASSERT_NE(MakeSimChipByName(std::string(name) + "-ISP"), nullptr);
    PicBaseline chip(*FindPicBaselinePart(name));
    const PicBaselinePart& part = chip.part();
    ASSERT_TRUE(part.oneTime && part.oscCal);
    EXPECT_EQ(chip.Space(), 0x1000u);
    EXPECT_EQ(chip.OscCalAddress(), part.programWords - 1);
    Programmer icsp(chip);

    icsp.Enter(false);
    EXPECT_TRUE(chip.InProgramMode()) << "VPP first is taken";
    EXPECT_EQ(chip.Pc(), 0xFFFu);
    icsp.Command(kIncrement);
    for (uint32_t a = 0; a + 1 < part.programWords; ++a) {
      icsp.Pulses(Pattern(a), 1);
      icsp.Command(kIncrement);
    }
    icsp.Pulses(0xFFF, 1);  // OSCCAL
    icsp.Command(kIncrement);
    for (uint16_t id : {0x1, 0x2, 0x3, 0x4}) {
      icsp.Pulses(id, 1);
      icsp.Command(kIncrement);
    }
    icsp.Exit();
    icsp.Enter();
    icsp.Pulses(0xFFA, 1);  // the configuration word, where the counter stands
    icsp.Exit();

    icsp.Enter();
    EXPECT_EQ(icsp.ReadNext(), (0xFFA | ~part.configImplemented) & 0xFFF);
    for (uint32_t a = 0; a + 1 < part.programWords; ++a) ASSERT_EQ(icsp.ReadNext(), Pattern(a)) << a;
    EXPECT_EQ(icsp.ReadNext(), part.factoryCalibration);
    for (uint16_t id : {0x1, 0x2, 0x3, 0x4}) EXPECT_EQ(icsp.ReadNext(), id);
    EXPECT_EQ(icsp.ReadNext(), 0xFFF) << "no backup OSCCAL";
    icsp.Exit();
    EXPECT_TRUE(chip.CalibrationKept());
    EXPECT_EQ(icsp.bench.violations, kNoErrors);

    // A second write of all ones changes nothing; then no erase command.
    icsp.Enter();
    icsp.Pulses(0xFFF, 1);
    icsp.Command(kIncrement);
    icsp.Pulses(0xFFF, 1);
    icsp.Command(0x09);
    icsp.Exit();
    EXPECT_EQ(chip.Word(0), Pattern(0));
    EXPECT_EQ(chip.config & part.configImplemented, 0xFFA & part.configImplemented);
    ASSERT_EQ(icsp.bench.violations.size(), 1u);
    EXPECT_NE(icsp.bench.violations[0].find("command 0x09 not modelled"), std::string::npos) << icsp.bench.violations[0];
  }
}

// A slow cell reads blank after one pulse and takes its data after three; the
// overprogramming pulses after it are harmless; other data starts the count
// again; a pulse at a weak supply programs nothing.
TEST(PicBaselineOtp, PulsesAddUpOnTheSameData) {
  PicBaseline chip(*FindPicBaselinePart("PIC12C509A"));
  chip.faults.slow.push_back({0x10, 3 * kPulse});
  Programmer icsp(chip);
  icsp.Enter();
  icsp.Repeat(kIncrement, 0x11);
  icsp.Pulses(0x123, 1);
  EXPECT_EQ(icsp.Read(kRead), 0xFFF);
  icsp.Pulses(0x123, 1);
  icsp.Pulses(0x023, 1);  // other data: counted afresh
  EXPECT_EQ(icsp.Read(kRead), 0xFFF);
  icsp.Pulses(0x123, 2);
  EXPECT_EQ(icsp.Read(kRead), 0xFFF);
  icsp.Pulses(0x123, 1);
  EXPECT_EQ(icsp.Read(kRead), 0x123);
  icsp.Pulses(0x123, 33);  // 11N
  EXPECT_EQ(icsp.Read(kRead), 0x123);
  icsp.Command(kIncrement);
  icsp.Pulses(0x456, 1);
  EXPECT_EQ(icsp.Read(kRead), 0x456) << "the next word needs one pulse";
  icsp.Exit();
  EXPECT_EQ(icsp.bench.violations, kNoErrors);

  icsp.Enter(true, 4500);
  icsp.Repeat(kIncrement, 0x13);
  icsp.Pulses(0x000, 1);
  icsp.Exit();
  EXPECT_EQ(chip.program[0x12], 0xFFF);
  ASSERT_EQ(icsp.bench.violations.size(), 1u);
  EXPECT_NE(icsp.bench.violations[0].find("pulse at VDD 4500 mV; it needs 4750 mV"), std::string::npos);
}

// Code protection, once programmed, makes program memory read 0 and take no
// more pulses; IDs and the configuration word still read.
TEST(PicBaselineOtp, ProtectionHoldsForEver) {
  PicBaseline chip(*FindPicBaselinePart("PIC16C505"));
  chip.program[1] = 0xABC;
  chip.ids = {0x9, 0x8, 0x7, 0x6};
  Programmer icsp(chip);
  icsp.Enter();
  icsp.Pulses(0xFFF & ~chip.part().cpMask, 1);
  icsp.Exit();
  icsp.Enter();
  EXPECT_EQ(icsp.ReadNext(), 0xFFF & ~chip.part().cpMask);
  EXPECT_EQ(icsp.ReadNext(), 0x000);
  icsp.Pulses(0x000, 2);
  icsp.Repeat(kIncrement, int(chip.part().programWords) - 1);
  EXPECT_EQ(icsp.ReadNext(), 0x9);
  icsp.Exit();
  EXPECT_EQ(chip.program[1], 0xABC);
  EXPECT_EQ(icsp.bench.violations, kNoErrors);
}

}  // namespace
