// The one-time-programmable mid-range PICs on the bench: pulses of 100 us held
// between Begin and End Programming, bits only from 1 to 0, no erase but light.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/chip_catalogue.h"
#include "sim/chips/icsp_bench.h"
#include "sim/chips/pic_midrange.h"

namespace {

constexpr uint8_t kLoadConfiguration = 0x00;
constexpr uint8_t kLoadProgram = 0x02;
constexpr uint8_t kReadProgram = 0x04;
constexpr uint8_t kIncrement = 0x06;
constexpr uint8_t kBegin = 0x08;
constexpr uint8_t kEnd = 0x0E;
constexpr uint64_t kPulse = 100 * IcspBench::kMicro;

class Programmer : public IcspBench {
 public:
  explicit Programmer(PicMidrange& chip)
      : IcspBench(chip, {chip.part().vddPin, chip.part().vssPin, chip.part().mclrPin, chip.part().clockPin,
                         chip.part().dataPin}) {}
  void Enter(int vddMv = 5000) { IcspBench::Enter(true, vddMv, 13000); }
  // Load, then `pulses` pulses of 100 us; the counter stays.
  void Pulses(uint16_t word, int pulses) {
    Load(kLoadProgram, word);
    for (int k = 0; k < pulses; ++k) {
      Command(kBegin);
      bench.Wait(kPulse);
      Command(kEnd);
    }
  }
};

TEST(PicEprom, EveryPartWritesOnceAndKeepsItsCalibration) {
  for (const char* name : {"PIC16C61", "PIC16C64A", "PIC16C74A", "PIC16C622", "PIC16C77", "PIC12C671", "PIC12C672"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(MakeSimChipByName(name), nullptr);
    PicMidrange chip(*FindPicMidrangePart(name));
    const PicMidrangePart& part = chip.part();
    const bool oscCal = part.calibration == PicCalibration::kOscCalAndBandGap;
    Programmer icsp(chip);
    const uint32_t words = part.programWords - (oscCal ? 1 : 0);
    icsp.Enter();
    for (uint32_t a = 0; a < words; ++a) {
      icsp.Pulses(uint16_t((a * 0x3A7) & 0x3FFF), 1);
      icsp.Command(kIncrement);
    }
    icsp.Pulses(0x3FFF, 1);  // the calibration word (or the last word) left as it is
    icsp.Exit();
    icsp.Enter();
    for (uint32_t a = 0; a < words; ++a) {
      ASSERT_EQ(icsp.Read(kReadProgram), (a * 0x3A7) & 0x3FFF) << a;
      icsp.Command(kIncrement);
    }
    icsp.Exit();
    EXPECT_TRUE(chip.CalibrationKept());

    // A second write cannot set a bit back; configuration and IDs likewise.
    icsp.Enter();
    icsp.Pulses(0x3FFF, 1);
    icsp.Load(kLoadConfiguration, 0x3FFF);
    for (uint16_t id : {0x1, 0x2, 0x3, 0x4}) {
      icsp.Pulses(id, 1);
      icsp.Command(kIncrement);
    }
    icsp.Repeat(kIncrement, 3);
    icsp.Pulses(0x3FF5, 1);
    icsp.Pulses(0x3FFF, 1);
    icsp.Exit();
    EXPECT_EQ(chip.program[0], 0x0000);
    EXPECT_EQ(chip.ids[3], 0x4);
    EXPECT_EQ(chip.Word(0x2007), (0x3FF5 & part.configImplemented) | part.configFixed);
    EXPECT_EQ(icsp.bench.violations, std::vector<std::string>{});

    // No erase command; a windowed part is blank again only under light.
    icsp.Enter();
    icsp.Command(0x09);
    icsp.Exit();
    ASSERT_EQ(icsp.bench.violations.size(), 1u);
    EXPECT_NE(icsp.bench.violations[0].find("not modelled"), std::string::npos);
    EXPECT_EQ(chip.program[0], 0x0000);
    chip.EraseByLight();
    EXPECT_EQ(chip.program[0], 0x3FFF);
    EXPECT_EQ(chip.config, 0x3FFF);
    EXPECT_TRUE(chip.CalibrationKept());
  }
}

// A slow cell reads blank after one pulse and takes its data after three; a
// change of data starts the count again.
TEST(PicEprom, PulsesAddUpOnTheSameData) {
  PicMidrange chip(*FindPicMidrangePart("PIC16C74A"));
  chip.faults.slow.push_back({0x10, 3 * kPulse});
  Programmer icsp(chip);
  icsp.Enter();
  icsp.Repeat(kIncrement, 0x10);
  icsp.Pulses(0x1234, 1);
  EXPECT_EQ(icsp.Read(kReadProgram), 0x3FFF);
  icsp.Pulses(0x1234, 1);
  icsp.Pulses(0x0234, 1);  // other data: counted afresh
  EXPECT_EQ(icsp.Read(kReadProgram), 0x3FFF);
  icsp.Pulses(0x1234, 3);
  EXPECT_EQ(icsp.Read(kReadProgram), 0x1234);
  icsp.Command(kIncrement);
  icsp.Load(kLoadProgram, 0x0001);
  icsp.Command(kBegin);
  icsp.bench.Wait(kPulse / 2);
  icsp.Command(kEnd);
  icsp.Command(kBegin);
  icsp.bench.Wait(kPulse / 2);
  icsp.Command(kEnd);
  EXPECT_EQ(icsp.Read(kReadProgram), 0x0001) << "two half pulses add up";
  icsp.Command(kBegin);
  icsp.Command(kIncrement);
  icsp.Command(kEnd);
  icsp.Exit();
  ASSERT_EQ(icsp.bench.violations.size(), 1u);
  EXPECT_NE(icsp.bench.violations[0].find("between Begin and End Programming: lost"), std::string::npos);
  icsp.bench.violations.clear();

  // Programming wants VDD at 5 V +-0.25 V.
  icsp.Enter(4500);
  icsp.Pulses(0x0000, 2);
  icsp.Exit();
  EXPECT_EQ(chip.program[0], 0x3FFF);
  ASSERT_EQ(icsp.bench.violations.size(), 2u);
  EXPECT_NE(icsp.bench.violations[0].find("pulse at VDD 4500 mV; it needs 4750 mV"), std::string::npos);
}

}  // namespace
