// 87LP76x one-time parts on the bench, frame by frame at their pins.
#include "sim/chips/p87lp76x.h"

#include <gtest/gtest.h>

#include "chip_bench.h"

namespace {

constexpr uint64_t kUs = 1'000;

class P87lp76xBench : public testing::Test {
 protected:
  P87lp76xBench() : chip(*FindP87lp76xPart("P87LP761")), bench(chip), p(chip.part()) {}

  // VDD must be up before RST gets its 10.8 V; the reverse order is a violation.
  void Enter() {
    bench.Ground(p.vss);
    bench.Supply(p.vdd, 5000);
    bench.Supply(p.rst, 10800);
  }
  void Leave() {
    bench.Supply(p.rst, 0);
    bench.Supply(p.vdd, 0);
  }
  // Least significant bit first, with data set before the clock rises. The clock ends low, as
  // Receive expects.
  void Send(uint8_t byte) {
    for (int bit = 0; bit < 8; ++bit) {
      bench.Set(p.data, (byte >> bit) & 1);
      bench.Set(p.clock, 1);
      bench.Set(p.clock, 0);
    }
  }
  // Samples while the clock is high. One undriven bit makes the whole result -1, and later bits
  // cannot change that.
  int Receive() {
    int value = 0;
    for (int bit = 0; bit < 8; ++bit) {
      bench.Set(p.clock, 1);
      const int level = chip.Output(p.data);
      if (level < 0) value = -1;
      if (value >= 0) value |= level << bit;
      bench.Set(p.clock, 0);
    }
    return value;
  }
  // Each half has its own command, so 0x8000 goes out as 08 00 0A 80.
  void Address(uint32_t a) {
    Send(0x08);
    Send(uint8_t(a));
    Send(0x0A);
    Send(uint8_t(a >> 8));
  }
  int ReadAt(uint32_t a) {
    Address(a);
    Send(0x04);
    return Receive();
  }
  // Command 0x02 loads the data, 0x0C starts the pulse and 0x0E ends it, so the wait between them
  // sets the pulse width.
  void Program(uint32_t a, uint8_t value, uint64_t pulseNs = 300 * kUs) {
    Address(a);
    Send(0x02);
    Send(value);
    Send(0x0C);
    bench.Wait(pulseNs);
    Send(0x0E);
  }

  P87lp76x chip;
  ChipBench bench;
  const P87lp76xPart& p;
};

TEST_F(P87lp76xBench, IdentificationAndReadsWithTheAddressMovingOn) {
  chip.Code()[0x10] = 0x5A;
  chip.Code()[0x11] = 0xC3;
  Enter();
  EXPECT_EQ(ReadAt(kP87lp76xIdAddress), kP87lp76xManufacturer);
  // Command 0x06 steps the address by one; reading alone does not move it.
  Send(0x06);
  Send(0x04);
  EXPECT_EQ(Receive(), p.derivative);
  EXPECT_EQ(ReadAt(0x10), 0x5A);
  Send(0x06);
  Send(0x04);
  EXPECT_EQ(Receive(), 0xC3);
  EXPECT_EQ(ReadAt(kP87lp76xConfigAddress), 0xFF);
  EXPECT_TRUE(bench.violations.empty());
}

TEST_F(P87lp76xBench, PulsesOnlyClearBitsAndAShortPulseProgramsNothing) {
  Enter();
  Program(0x20, 0xA5);
  EXPECT_EQ(chip.Code()[0x20], 0xA5);
  // 0xA5 and 0x5A share no set bit, so the cell ends at 0x00.
  Program(0x20, 0x5A);  // other data over it: only the common zeros are added
  EXPECT_EQ(chip.Code()[0x20], 0x00);
  EXPECT_EQ(ReadAt(0x20), 0x00);
  EXPECT_TRUE(bench.violations.empty());

  Program(0x21, 0x00, 20 * kUs);
  EXPECT_EQ(chip.Code()[0x21], 0xFF);
  EXPECT_EQ(bench.violations.size(), 1u);
  bench.violations.clear();

  // Bit 0 is stuck at one, so programming 0x00 reads back 0x01.
  chip.faults.stuck.push_back({0x22, 0x01, 0x01});
  Program(0x22, 0x00);
  EXPECT_EQ(ReadAt(0x22), 0x01);
  Program(kP87lp76xUserAddress + 31, 0x3C);
  EXPECT_EQ(*chip.Cell(kP87lp76xUserAddress + 31), 0x3C);
  EXPECT_EQ(*chip.Cell(kP87lp76xConfigAddress + 1), 0xFF) << "the user area ends before the configuration";
  EXPECT_TRUE(bench.violations.empty());
}

TEST_F(P87lp76xBench, SecurityBitsStopProgrammingAndReading) {
  chip.Code()[0] = 0x12;
  Enter();
  // 0xBF clears bit 6 only: the code array refuses programming but can still be read.
  Program(kP87lp76xConfigAddress + 1, 0xBF);  // SB1
  Program(1, 0x00);
  EXPECT_EQ(chip.Code()[1], 0xFF);
  EXPECT_EQ(ReadAt(0), 0x12);
  // The configuration byte still takes this pulse although SB1 is set. With bit 7 clear too, code
  // reads as 0xFF, not as an undriven -1.
  Program(kP87lp76xConfigAddress + 1, 0x3F);  // SB2 as well
  EXPECT_EQ(ReadAt(0), 0xFF);
  EXPECT_EQ(chip.ConfigWord(), 0x3FFF);
  EXPECT_TRUE(bench.violations.empty());
}

TEST_F(P87lp76xBench, BrokenRulesAreReported) {
  bench.Ground(p.vss);
  bench.Supply(p.rst, 10800);  // high voltage before VDD
  EXPECT_EQ(bench.violations.size(), 1u);
  bench.Supply(p.rst, 0);
  bench.violations.clear();

  Enter();
  Program(kP87lp76xIdAddress, 0x00);  // read only
  Address(0x8000);
  Send(0x04);  // nothing there
  Receive();
  Send(0x0E);  // no pulse began
  Send(0x77);  // unknown
  // One violation for each of the four faulty steps: the refused program, the read at 0x8000, the
  // stray 0x0E and the unknown command.
  EXPECT_EQ(bench.violations.size(), 4u);
  bench.violations.clear();

  Address(0x30);
  Send(0x02);
  Send(0x00);
  // The pulse is left open on purpose, so that losing VDD breaks two rules at once.
  Send(0x0C);
  bench.Supply(p.vdd, 0);  // VDD lost under the programming voltage, inside a pulse
  EXPECT_EQ(bench.violations.size(), 2u);
  bench.violations.clear();
  bench.Supply(p.rst, 0);

  // Clocks without the programming voltage reach nothing.
  bench.Supply(p.vdd, 5000);
  Send(0x04);
  EXPECT_EQ(Receive(), -1);
  // Sixteen clocks were sent, eight by Send and eight by Receive, yet they are reported once.
  EXPECT_EQ(bench.violations.size(), 1u);
}

}  // namespace
