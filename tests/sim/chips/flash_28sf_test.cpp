#include "sim/chips/flash_28sf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "sim/chips/flash_bench.h"

namespace {

constexpr uint32_t kRelease[7] = {0x1823, 0x1820, 0x1822, 0x0418, 0x041B, 0x0419, 0x041A};

struct SfPart {
  SfPart() : chip(Flash28SF040()), bus(chip, FlashPins32(), chip.Size()) {}
  void Reads(std::initializer_list<uint32_t> addresses) {
    for (uint32_t a : addresses) bus.Read(a);
  }
  void Release() {
    for (uint32_t a : kRelease) bus.Read(a);
  }
  void Protect() {
    for (int i = 0; i < 6; ++i) bus.Read(kRelease[i]);
    bus.Read(0x040A);
  }
  void Program(uint32_t a, uint8_t data) {
    bus.Command(0x10);
    bus.Write(a, data);
  }
  Flash28SF chip;
  FlashBench bus;
};

TEST(Flash28SF, SevenReadsReleaseTheProtectionAndSevenOthersSetIt) {
  SfPart f;
  EXPECT_TRUE(f.chip.DataProtected());  // as shipped
  f.Program(0x100, 0x00);
  f.bus.Wait(100 * kUs);
  EXPECT_EQ(f.bus.Read(0x100), 0xFF);
  // A read out of turn spoils the sequence.
  f.Reads({0x1823, 0x1820, 0x1822, 0x0418, 0x0000, 0x041B, 0x0419, 0x041A});
  EXPECT_TRUE(f.chip.DataProtected());
  f.Reads({0x1823, 0x1823, 0x1820, 0x1822, 0x0418, 0x041B, 0x0419, 0x041A});  // a repeated first read restarts it
  EXPECT_FALSE(f.chip.DataProtected());
  f.Protect();
  EXPECT_TRUE(f.chip.DataProtected());
  // Address lines above A12 are not compared.
  f.Reads({0x7F823, 0x1820, 0x1822, 0x0418, 0x041B, 0x0419, 0x3041A});
  EXPECT_FALSE(f.chip.DataProtected());
  EXPECT_TRUE(f.bus.bench.violations.empty()) << f.bus.bench.violations[0];
}

TEST(Flash28SF, ProgramPollsWithDataAndToggleBits) {
  SfPart f;
  f.Release();
  f.Program(0x12345, 0x5A);  // the strobe leaves 10 us of the 35
  int first = f.bus.Read(0x12345);
  int second = f.bus.Read(0);
  EXPECT_EQ(first & 0x80, 0x80);  // DQ7: bit 7 of 0x5A inverted
  EXPECT_EQ((first ^ second) & 0x40, 0x40);
  f.bus.Wait(24 * kUs);
  EXPECT_NE(f.bus.Read(0x12345), 0x5A);
  f.bus.Wait(1 * kUs);
  EXPECT_EQ(f.bus.Read(0x12345), 0x5A);
  f.Program(0x12345, 0xF0);  // only clears bits
  f.bus.Wait(50 * kUs);
  EXPECT_EQ(f.bus.Read(0x12345), 0x50);
  f.bus.Command(0x90);
  EXPECT_EQ(f.bus.Read(0), 0xBF);
  EXPECT_EQ(f.bus.Read(1), 0x04);
  f.bus.Command(0xFF);
  EXPECT_EQ(f.bus.Read(1), 0xFF);
  EXPECT_TRUE(f.bus.bench.violations.empty()) << f.bus.bench.violations[0];
}

TEST(Flash28SF, SectorAndChipErase) {
  SfPart f;
  std::fill(f.chip.memory.begin(), f.chip.memory.end(), 0x00);
  f.bus.Command(0x20);
  f.bus.Write(0x123AB, 0xD0);
  f.bus.Wait(2 * kMs);
  EXPECT_EQ(f.chip.memory[0x12300], 0x00);  // protected: nothing happens
  f.Release();
  f.bus.Command(0x20);
  f.bus.Write(0x123AB, 0xD0);
  EXPECT_EQ(f.bus.Read(0) & 0x80, 0x00);  // DQ7 low while erasing
  f.bus.Wait(2 * kMs);
  for (uint32_t a : {0x122FFu, 0x12400u}) EXPECT_EQ(f.bus.Read(a), 0x00) << a;
  for (uint32_t a : {0x12300u, 0x123FFu}) EXPECT_EQ(f.bus.Read(a), 0xFF) << a;
  f.bus.Command(0x20);
  f.bus.Write(0x200, 0x20);  // no confirm: nothing erased
  f.bus.Command(0x30);
  f.bus.Write(0, 0x30, 19 * kMs);
  EXPECT_EQ(f.bus.Read(0x200) & 0x80, 0x00);
  f.bus.Wait(1 * kMs);
  EXPECT_EQ(std::count(f.chip.memory.begin(), f.chip.memory.end(), 0xFF), 0x80000);
  EXPECT_TRUE(f.bus.bench.violations.empty()) << f.bus.bench.violations[0];

  f.chip.worstCase = true;
  f.bus.Command(0x30);
  f.bus.Write(0, 0x30, 39 * kMs);
  EXPECT_EQ(f.bus.Read(0) & 0x80, 0x00);
  f.bus.Wait(1 * kMs);
  EXPECT_EQ(f.bus.Read(0), 0xFF);
}

TEST(Flash28SF, BreachesAreViolations) {
  SfPart f;
  f.Release();
  f.bus.Command(0x40);  // not this part's program command
  f.Program(0x10, 0x00);
  f.Program(0x11, 0x00);  // within the first program's time
  f.bus.Wait(100 * kUs);
  f.bus.Command(0x30);
  f.bus.Command(0x30);
  f.bus.Vcc(0);
  ASSERT_EQ(f.bus.bench.violations.size(), 4u);  // 0x40; the 0x10 and data of the second program; power
  EXPECT_NE(f.bus.bench.violations[0].find("0x40"), std::string::npos);
  EXPECT_NE(f.bus.bench.violations[3].find("power lost"), std::string::npos);
  EXPECT_EQ(f.chip.memory[0x10], 0x00);
  EXPECT_EQ(f.chip.memory[0x11], 0xFF);

  // A stream that breaks the rules at every byte: the list stays short.
  f.bus.Vcc(5000);
  for (int i = 0; i < 500; ++i) f.bus.Command(0x40);
  ASSERT_EQ(f.bus.bench.violations.size(), kViolationsKept + 1);
  EXPECT_EQ(f.bus.bench.violations.back(), "404 more violations after these");
}

}  // namespace
