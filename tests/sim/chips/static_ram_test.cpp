// Static RAMs and battery-backed NVRAMs on the bench, by the makers' data
// sheets: writes at once, reads, data retention, the NVRAM's own cell and its
// write protection while VCC recovers.
#include "sim/chips/static_ram.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sim/chips/writable_bench.h"

namespace {

constexpr uint64_t kMs = 1'000'000;

StaticRamDescription Part(const char* name) {
  const StaticRamDescription* part = FindStaticRamPart(name);
  if (!part) throw std::invalid_argument(name);
  return *part;
}

// Writes with OE low, as the data sheets allow; working after the recovery time.
class Bench : public WritableBench<StaticRam> {
 public:
  explicit Bench(StaticRamDescription d) : WritableBench(std::move(d), true) {
    oeDuringWrite = 0;
    bench.Wait(chip.description().recoveryNs);
  }
  void Vcc(int mv) { bench.Supply(pins.vcc, mv); }
};

TEST(StaticRam, AWriteTakesAtOnceAndTheAddressMustHoldWhileItLasts) {
  Bench b(Part("62256"));
  b.Write(0x7FFF, 0xA5);
  b.Write(0x4000, 0x5A);  // A14 on pin 1
  EXPECT_EQ(b.Read(0x7FFF), 0xA5);
  EXPECT_EQ(b.Read(0x4000), 0x5A);
  EXPECT_EQ(b.Read(0x0000), 0x00);

  b.Address(0x0100);
  b.bench.Bus(b.pins.data, 8, 0x11);
  b.bench.Set(b.pins.ce, 0);
  b.bench.Set(b.pins.we, 0);
  b.Address(0x0101);
  b.bench.Set(b.pins.we, 1);
  b.bench.Set(b.pins.ce, 1);
  EXPECT_EQ(b.bench.violations, std::vector<std::string>{"address changed during a write cycle"});
  EXPECT_EQ(b.Read(0x0100), 0x00);

  b.chip.faults.stuck.push_back({0x0200, 0x01, 0x00});
  b.chip.faults.misread.push_back({0x0300, 0x10});
  b.Write(0x0200, 0xFF);
  EXPECT_EQ(b.Read(0x0200), 0xFE);
  EXPECT_EQ(b.Read(0x0300), 0x10);
}

TEST(StaticRam, AStaticRamKeepsItsDataOnlyAtOrAboveTheRetentionVoltage) {
  Bench b(Part("62512"));
  b.Write(0xC000, 0x3C);  // A14 on pin 3, A15 on pin 31
  b.Vcc(2500);            // kept, but not working
  EXPECT_FALSE(b.chip.Working());
  EXPECT_EQ(b.Read(0xC000), -1);
  b.Write(0xC000, 0x00);
  b.Vcc(2000);
  b.Vcc(5000);
  EXPECT_EQ(b.Read(0xC000), 0x3C);
  EXPECT_EQ(b.chip.DataLosses(), 0);

  b.Vcc(1900);
  b.Vcc(5000);
  EXPECT_EQ(b.chip.DataLosses(), 1);
  int same = 0;
  for (uint32_t a = 0; a < 256; ++a) same += b.Read(a) == 0x00;
  EXPECT_LT(same, 16);  // the cells settled some way or other
  b.Write(0xC000, 0x3C);
  b.bench.Ground(b.pins.gnd, false);  // no ground: no supply
  b.bench.Ground(b.pins.gnd);
  EXPECT_EQ(b.chip.DataLosses(), 2);
  EXPECT_TRUE(b.bench.violations.empty());
}

TEST(StaticRam, AnNvramKeepsItsDataWithoutVccAndRecoversWriteProtected) {
  Bench b(Part("DS1230AB"));
  b.Write(0x7FFF, 0x42);
  b.Vcc(4700);  // below the 5 % window: write-protected
  b.Write(0x7FFF, 0x00);
  b.Vcc(0);
  b.bench.Wait(1'000 * kMs);
  b.Vcc(5000);
  EXPECT_EQ(b.Read(0x7FFF), -1);  // outputs off until the recovery time is over
  b.Write(0x7FFF, 0x00);
  b.bench.Wait(125 * kMs - 1);
  EXPECT_EQ(b.Read(0x7FFF), -1);
  b.bench.Wait(1);
  EXPECT_EQ(b.Read(0x7FFF), 0x42);
  EXPECT_EQ(b.chip.DataLosses(), 0);

  Bench wide(Part("DS1230Y"));
  wide.Vcc(4500);
  wide.bench.Wait(125 * kMs);
  wide.Write(0x0001, 0x01);
  EXPECT_EQ(wide.Read(0x0001), 0x01);
  wide.Vcc(7000);
  EXPECT_EQ(wide.bench.violations, std::vector<std::string>{"VCC at 7000 mV, above its rating"});
}

TEST(StaticRam, EveryPartWritesItsFirstAndLastByteThroughItsPins) {
  for (const StaticRamDescription& d : StaticRamParts()) {
    SCOPED_TRACE(d.name);
    Bench b(d);
    ASSERT_EQ(b.chip.memory.size(), d.size);
    b.Write(d.size - 1, 0xC3);
    b.Write(0, 0x3C);
    b.Write(d.size / 2, 0x99);
    EXPECT_EQ(b.Read(d.size - 1), 0xC3);
    EXPECT_EQ(b.Read(0), 0x3C);
    EXPECT_EQ(b.Read(d.size / 2), 0x99);
    // 12 V has no place on these parts.
    b.bench.Supply(b.pins.oe, 12000);
    EXPECT_EQ(b.bench.violations.size(), 1u);
    EXPECT_LE(d.vccMinMv, 4750);
    EXPECT_GE(d.vccMaxMv, 5250);
  }
  EXPECT_EQ(FindStaticRamPart("DS1220")->name, "DS1220AB");
  EXPECT_EQ(FindStaticRamPart("DS1220AD")->vccMinMv, 4500);
  EXPECT_EQ(FindStaticRamPart("DS1221"), nullptr);
}

}  // namespace
