#include "sim/chips/flash_28f.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sim/chips/flash_bench.h"

namespace {

constexpr int kVpp = 1, kA9 = 26;

struct Part28F {
  explicit Part28F(Flash28FDescription d) : chip(std::move(d)), bus(chip, FlashPins32(), chip.Size()) {}
  void Vpp(int mv) { bus.Supply(kVpp, mv); }
  // The Quick-Pulse step: set-up, data, a pulse of `pulse`, program verify.
  int Program(uint32_t a, uint8_t data, uint64_t pulse = 10 * kUs) {
    bus.Command(0x40);
    bus.Write(a, data, pulse);
    bus.Command(0xC0);
    return bus.Read(a);
  }
  // One erase pulse of 10 ms, then erase verify of `a`.
  int ErasePulse(uint32_t a) {
    bus.Command(0x20);
    bus.Write(0, 0x20, 10 * kMs);
    bus.Write(a, 0xA0);
    return bus.Read(a);
  }
  Flash28F chip;
  FlashBench bus;
};

TEST(Flash28F, CommandsNeedVppHighAndAProgramPulseEndsAtTheNextCommand) {
  Part28F f(Flash28F010());
  f.Vpp(5000);  // VPPL: a read-only memory
  EXPECT_EQ(f.Program(0x1234, 0x5A), 0xFF);
  EXPECT_EQ(f.chip.memory[0x1234], 0xFF);
  f.Vpp(9000);  // neither VPPL nor VPPH
  f.bus.Command(0x40);
  EXPECT_EQ(f.bus.bench.violations.size(), 1u);
  f.bus.bench.violations.clear();

  f.Vpp(12000);
  EXPECT_EQ(f.Program(0x1234, 0x5A), 0x5A);
  // A pulse shorter than the program time leaves the byte as it was; pulses of
  // the same byte add up.
  EXPECT_EQ(f.Program(0x0100, 0x0F, 4 * kUs), 0xFF);
  EXPECT_EQ(f.Program(0x0100, 0x0F, 6 * kUs), 0x0F);
  // Only bits at 1 clear.
  EXPECT_EQ(f.Program(0x1234, 0xF0), 0x50);
  // Program verify reads the byte last programmed, wherever the address lines point.
  f.bus.Command(0x40);
  f.bus.Write(0x0200, 0x33);
  f.bus.Command(0xC0);
  EXPECT_EQ(f.bus.Read(0x1234), 0x33);
  // VPP going away ends the pulse and the command mode.
  f.bus.Command(0x40);
  f.bus.Write(0x0300, 0x44, 20 * kUs);
  f.Vpp(0);
  EXPECT_EQ(f.bus.Read(0x0300), 0x44);
  EXPECT_EQ(f.bus.Read(0x1234), 0x50);
  EXPECT_TRUE(f.bus.bench.violations.empty()) << f.bus.bench.violations[0];
}

TEST(Flash28F, IdentifierByCommandOrByA9) {
  Part28F f(Flash28F020());
  f.Vpp(12000);
  f.bus.Command(0x90);
  EXPECT_EQ(f.bus.Read(0), 0x89);
  EXPECT_EQ(f.bus.Read(1), 0xBD);
  f.bus.Command(0x00);
  EXPECT_EQ(f.bus.Read(1), 0xFF);
  f.Vpp(0);
  f.bus.Supply(kA9, 12000);
  EXPECT_EQ(f.bus.Read(0x3FFFE), 0x89);
  EXPECT_EQ(f.bus.Read(0x3FFFF), 0xBD);
  EXPECT_TRUE(f.bus.bench.violations.empty());
  f.bus.Vcc(0);  // 12 V on A9 without VCC
  EXPECT_EQ(f.bus.bench.violations.size(), 1u);
}

TEST(Flash28F, ThePublishedEraseProgramsToZeroAndVerifiesEveryAddress) {
  Part28F f(Flash28F256A());
  f.Vpp(12000);
  std::fill(f.chip.memory.begin(), f.chip.memory.end(), 0x00);
  f.Program(0x7FFF, 0x00);  // the last of the programming to 00H
  // Cells reach the erased state at different times: address 0 among the first.
  int pulses = 0;
  while (f.ErasePulse(0) != 0xFF) ASSERT_LT(++pulses, 1000);
  EXPECT_NE(std::count(f.chip.memory.begin(), f.chip.memory.end(), 0xFF), 0x8000);
  // Erase verify of every address, with another pulse where one fails.
  for (uint32_t a = 0; a < 0x8000; a += 1) {
    while (f.bus.Write(a, 0xA0), f.bus.Read(a) != 0xFF) {
      ASSERT_LT(++pulses, 1000);
      f.ErasePulse(a);
    }
  }
  EXPECT_EQ(std::count(f.chip.memory.begin(), f.chip.memory.end(), 0xFF), 0x8000);
  EXPECT_GE(f.chip.EraseTime(), 1 * kS);
  EXPECT_LE(f.chip.EraseTime(), 1 * kS + 11 * kMs);
  // Erase verify reads the latched address.
  f.bus.Write(0x10, 0xA0);
  f.chip.memory[0x10] = 0x7F;
  EXPECT_EQ(f.bus.Read(0x20), 0x7F);
  EXPECT_TRUE(f.bus.bench.violations.empty()) << f.bus.bench.violations[0];

  // Programmed again, the chip needs its 00H before the next erase.
  EXPECT_EQ(f.Program(0x0000, 0x12), 0x12);
  EXPECT_EQ(f.ErasePulse(0), 0x12);
  ASSERT_EQ(f.bus.bench.violations.size(), 1u);
  EXPECT_NE(f.bus.bench.violations[0].find("not programmed to 00H"), std::string::npos);
}

TEST(Flash28F, CellsNotAtZeroOverEraseAndCannotBeProgrammedAgain) {
  Part28F f(Flash28F512());
  f.Vpp(12000);
  f.chip.memory[0x100] = 0x00;  // the rest is blank
  for (int i = 0; i < 200; ++i) f.ErasePulse(0);
  ASSERT_EQ(f.bus.bench.violations.size(), 1u);
  EXPECT_NE(f.bus.bench.violations[0].find("0x00000 holds 0xFF"), std::string::npos) << f.bus.bench.violations[0];
  EXPECT_EQ(f.Program(0x100, 0x00), 0x00);  // it was at 00H: it programs
  EXPECT_EQ(f.Program(0x200, 0x00), 0xFF);  // over-erased
  EXPECT_EQ(f.Program(0x200, 0x00, 250 * kUs), 0xFF);
}

TEST(Flash28F, BreachesOfTheAlgorithmAreViolations) {
  Part28F f(Flash28F010());
  f.Vpp(12000);
  std::fill(f.chip.memory.begin(), f.chip.memory.end(), 0x00);
  f.bus.Command(0x20);
  f.bus.Write(0, 0x20, 0);
  EXPECT_EQ(f.bus.Read(0), -1);  // a read during the pulse
  f.bus.Wait(11 * kS);           // beyond 1000 pulses of 10 ms
  f.bus.Write(0, 0xA0, 2 * kUs);
  f.bus.Read(0);                 // within the write recovery
  f.bus.Wait(10 * kUs);
  f.bus.Command(0x55);           // no such command
  ASSERT_EQ(f.bus.bench.violations.size(), 4u);
  EXPECT_NE(f.bus.bench.violations[0].find("read during a erase pulse"), std::string::npos) << f.bus.bench.violations[0];
  EXPECT_NE(f.bus.bench.violations[1].find("beyond the algorithm"), std::string::npos) << f.bus.bench.violations[1];
  EXPECT_NE(f.bus.bench.violations[2].find("write recovery"), std::string::npos) << f.bus.bench.violations[2];
  EXPECT_NE(f.bus.bench.violations[3].find("0x55"), std::string::npos) << f.bus.bench.violations[3];
}

TEST(Flash28F, TheSlowestCellsAndPlantedFaults) {
  Part28F f(Flash28F010());
  f.chip.worstCase = true;
  f.chip.faults.StickBits(0x20, 0x01);
  f.Vpp(12000);
  int pulses = 1;
  while (f.Program(0x10, 0x00) != 0x00) ASSERT_LE(++pulses, 25);
  EXPECT_EQ(pulses, 25);
  EXPECT_EQ(f.Program(0x20, 0x00, 250 * kUs), 0x01);
  f.chip.neverReady = true;
  EXPECT_EQ(f.Program(0x30, 0x00, 1 * kMs), 0xFF);
}

}  // namespace
