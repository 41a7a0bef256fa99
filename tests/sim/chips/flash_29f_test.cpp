#include "sim/chips/flash_29f.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

// The 32-pin pin-out of the data sheets: A18 on pin 1 (RESET# on some boot-block parts).
const int kAddr[] = {12, 11, 10, 9, 8, 7, 6, 5, 27, 26, 23, 25, 4, 28, 29, 3, 2, 30, 1};
const int kData[] = {13, 14, 15, 17, 18, 19, 20, 21};
constexpr int kCe = 22, kOe = 24, kWe = 31, kVcc = 32, kGnd = 16, kA9 = 26, kReset = 1;
constexpr uint64_t kUs = 1'000, kMs = 1'000'000, kS = 1'000'000'000;

class FlashBench {
 public:
  explicit FlashBench(FlashDescription d) : chip(std::move(d)), bench(chip) {
    lines = 0;
    while ((uint32_t(1) << lines) < chip.description().size) ++lines;
    bench.Ground(kGnd);
    bench.Set(kCe, 1);
    bench.Set(kOe, 1);
    bench.Set(kWe, 1);
    if (chip.description().resetPin) bench.Set(kReset, 1);
    bench.Supply(kVcc, 5000);
  }

  void Address(uint32_t a) { bench.Bus(kAddr, lines, a); }
  void Write(uint32_t a, uint8_t data) {
    Address(a);
    bench.Bus(kData, 8, data);
    bench.Set(kCe, 0);
    bench.Set(kWe, 0);
    bench.Set(kWe, 1);
    bench.Set(kCe, 1);
  }
  // One read cycle (OE falls and rises); -1 when the outputs float.
  int Read(uint32_t a) {
    Address(a);
    bench.Set(kCe, 0);
    bench.Set(kOe, 0);
    int value = bench.Driven(kData);
    bench.Set(kOe, 1);
    bench.Set(kCe, 1);
    return value;
  }
  void Command(uint8_t command, uint32_t u1 = 0x5555, uint32_t u2 = 0x2AAA) {
    Write(u1, 0xAA);
    Write(u2, 0x55);
    Write(u1, command);
  }
  void Program(uint32_t a, uint8_t data) {
    Command(0xA0, Unlock1(), Unlock2());
    Write(a, data);
  }
  void EraseSector(uint32_t a) {
    Command(0x80, Unlock1(), Unlock2());
    Write(Unlock1(), 0xAA);
    Write(Unlock2(), 0x55);
    Write(a, 0x30);
  }
  void EraseChip() {
    Command(0x80, Unlock1(), Unlock2());
    Command(0x10, Unlock1(), Unlock2());
  }
  uint32_t Unlock1() const { return chip.description().unlock1; }
  uint32_t Unlock2() const { return chip.description().unlock2; }
  void Fill(uint8_t value) { std::fill(chip.memory.begin(), chip.memory.end(), value); }
  // A WE pulse of `ns` with A9 and OE at 12 V: the high-voltage protect or unprotect cycle.
  void HighVoltagePulse(uint32_t a, uint64_t ns) {
    Address(a);
    bench.Supply(kA9, 12000);
    bench.Supply(kOe, 12000);
    bench.Set(kCe, 0);
    bench.Set(kWe, 0);
    bench.Wait(ns);
    bench.Set(kWe, 1);
    bench.Set(kCe, 1);
    bench.Supply(kOe, 0);
    bench.Supply(kA9, 0);
  }

  Flash29f chip;
  ChipBench bench;
  int lines;
};

TEST(Flash29f, ByteProgramShowsStatusThenTheByteAndOnlyClearsBits) {
  FlashBench f(Flash29F040());
  f.Program(0x12345, 0x5A);
  int first = f.Read(0x12345);
  int second = f.Read(0x00000);  // status from any address
  EXPECT_EQ(first & 0x80, 0x80);  // DQ7: bit 7 of the data, inverted
  EXPECT_EQ((first ^ second) & 0x40, 0x40);  // DQ6 toggles on every read
  EXPECT_EQ(first & 0x20, 0);
  f.Program(0x00100, 0x00);  // ignored while busy
  f.bench.Wait(7 * kUs);
  EXPECT_EQ(f.Read(0x12345), 0x5A);
  EXPECT_EQ(f.Read(0x12345), 0x5A);
  EXPECT_EQ(f.Read(0x00100), 0xFF);

  // A 1 over a 0 cannot be programmed: DQ5 after the time limit, until reset.
  f.Program(0x12345, 0x0F);
  f.bench.Wait(100 * kUs);
  EXPECT_EQ(f.Read(0x12345) & 0xA0, 0x80);
  f.bench.Wait(300 * kUs);
  int failed = f.Read(0x12345);
  EXPECT_EQ(failed & 0xA0, 0xA0);
  EXPECT_EQ((failed ^ f.Read(0x12345)) & 0x40, 0x40);
  f.Write(0x5555, 0xAA);
  EXPECT_TRUE(f.chip.Busy());
  f.Write(0x0000, 0xF0);
  EXPECT_EQ(f.Read(0x12345), 0x0A);
}

TEST(Flash29f, UnlockCyclesAreComparedOnTheLinesThePartDecodes) {
  const struct {
    FlashDescription part;
    uint32_t u1, u2;
    uint8_t second;
    bool programs;
  } cases[] = {
      {Flash29F040(), 0x5555, 0x2AAA, 0x55, true},
      {Flash29F040(), 0x75555, 0x42AAA, 0x55, true},  // A15 and up are not decoded
      {Flash29F040(), 0x555, 0x2AA, 0x55, false},
      {Flash29F040(), 0x5555, 0x2AAA, 0x54, false},
      {Flash29F040(), 0x5554, 0x2AAA, 0x55, false},
      {Flash29F010(), 0x5555, 0x2AAA, 0x55, true},
      {Flash29fUniform("64K part", 64 * 1024, 16 * 1024, 0x01, 0x00), 0x5555, 0x2AAA, 0x55, true},
      {Flash29F001(true), 0x555, 0x2AA, 0x55, false},
      {Flash29F002(true), 0x555, 0x2AA, 0x55, true},
      {Flash29F002(true), 0x5555, 0x2AAA, 0x55, true},  // only A10..A0 are decoded
      {Flash29F004(false), 0x555, 0x2AA, 0x55, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part.name + " " + std::to_string(c.u1));
    FlashBench f(c.part);
    f.Write(c.u1, 0xAA);
    f.Write(c.u2, c.second);
    f.Write(c.u1, 0xA0);
    f.Write(0x30, 0x00);
    f.bench.Wait(10 * kUs);
    EXPECT_EQ(f.Read(0x30), c.programs ? 0x00 : 0xFF);
  }
}

TEST(Flash29f, SectorEraseTakesMoreSectorsWithinItsTimeOut) {
  FlashBench f(Flash29F040());
  f.Fill(0x00);
  f.EraseSector(0x10000);
  f.bench.Wait(20 * kUs);
  int status = f.Read(0);
  EXPECT_EQ(status & 0x88, 0x00);  // DQ7 low, DQ3 low: still taking sectors
  EXPECT_EQ((status ^ f.Read(0)) & 0x40, 0x40);
  f.Write(0x3ABCD, 0x30);  // restarts the time-out
  f.bench.Wait(49 * kUs);
  EXPECT_EQ(f.Read(0) & 0x08, 0x00);
  f.bench.Wait(2 * kUs);
  EXPECT_EQ(f.Read(0) & 0x08, 0x08);
  f.Write(0x50000, 0x30);  // too late
  f.bench.Wait(1900 * kMs);
  EXPECT_TRUE(f.chip.Busy());
  f.bench.Wait(200 * kMs);
  EXPECT_FALSE(f.chip.Busy());
  for (uint32_t a : {0x0FFFFu, 0x20000u, 0x2FFFFu, 0x40000u, 0x50000u, 0x7FFFFu}) EXPECT_EQ(f.Read(a), 0x00) << a;
  for (uint32_t a : {0x10000u, 0x1FFFFu, 0x30000u, 0x3FFFFu}) EXPECT_EQ(f.Read(a), 0xFF) << a;

  // Another command within the time-out cancels the erase.
  f.EraseSector(0x60000);
  f.Write(0x0000, 0xF0);
  EXPECT_FALSE(f.chip.Busy());
  f.bench.Wait(2 * kS);
  EXPECT_EQ(f.Read(0x60000), 0x00);
}

TEST(Flash29f, ProtectedSectorsRefuseProgramAndErase) {
  FlashDescription d = Flash29F040();
  d.protectedSectors = {2};
  FlashBench f(d);
  f.Fill(0x00);
  f.EraseChip();
  f.bench.Wait(6900 * kMs);
  EXPECT_TRUE(f.chip.Busy());  // seven unprotected sectors, a second each
  f.bench.Wait(200 * kMs);
  EXPECT_FALSE(f.chip.Busy());
  EXPECT_EQ(f.Read(0x1FFFF), 0xFF);
  EXPECT_EQ(f.Read(0x20000), 0x00);
  EXPECT_EQ(f.Read(0x2FFFF), 0x00);
  EXPECT_EQ(f.Read(0x30000), 0xFF);

  f.Program(0x20010, 0x00);
  f.bench.Wait(1 * kUs);
  EXPECT_TRUE(f.chip.Busy());
  f.bench.Wait(2 * kUs);
  EXPECT_FALSE(f.chip.Busy());
  f.Program(0x30010, 0x00);
  f.bench.Wait(10 * kUs);
  EXPECT_EQ(f.Read(0x30010), 0x00);

  f.EraseSector(0x20000);
  f.bench.Wait(200 * kUs);
  EXPECT_FALSE(f.chip.Busy());
  EXPECT_EQ(f.Read(0x20010), 0x00);

  f.chip.Protect(3);
  f.EraseSector(0x30000);
  f.bench.Wait(200 * kUs);
  EXPECT_FALSE(f.chip.Busy());
  EXPECT_EQ(f.Read(0x30010), 0x00);
}

TEST(Flash29f, AutoselectBySoftwareAndByA9AtTwelveVolts) {
  FlashDescription d = Flash29F040();
  d.protectedSectors = {2};
  FlashBench f(d);
  f.Command(0x90);
  EXPECT_EQ(f.Read(0x00000), 0x01);
  EXPECT_EQ(f.Read(0x00001), 0xA4);
  EXPECT_EQ(f.Read(0x20002), 0x01);
  EXPECT_EQ(f.Read(0x30002), 0x00);
  f.Command(0xA0);  // no programming from autoselect
  f.Write(0x10, 0x00);
  f.Write(0x0000, 0xF0);
  EXPECT_EQ(f.Read(0x00010), 0xFF);
  EXPECT_EQ(f.Read(0x00001), 0xFF);

  f.bench.Supply(kA9, 12000);
  EXPECT_EQ(f.Read(0x00000), 0x01);
  EXPECT_EQ(f.Read(0x00001), 0xA4);
  EXPECT_EQ(f.Read(0x20002), 0x01);
}

TEST(Flash29f, HighVoltageProtectAndUnprotect) {
  FlashBench f(Flash29F040());
  f.HighVoltagePulse(0x50002, 100 * kUs);  // A6 low: protect the addressed sector
  f.HighVoltagePulse(0x60002, 50 * kUs);   // too short
  EXPECT_TRUE(f.chip.Protected(5));
  EXPECT_FALSE(f.chip.Protected(6));
  f.Program(0x50000, 0x00);
  f.bench.Wait(10 * kUs);
  EXPECT_EQ(f.Read(0x50000), 0xFF);
  f.bench.Supply(kA9, 12000);
  EXPECT_EQ(f.Read(0x50002), 0x01);
  f.bench.Supply(kA9, 0);

  f.HighVoltagePulse(0x00042, 1 * kMs);  // A6 high: unprotect all, needs its long pulse
  EXPECT_TRUE(f.chip.Protected(5));
  f.HighVoltagePulse(0x00042, 10 * kMs);
  EXPECT_FALSE(f.chip.Protected(5));
  EXPECT_EQ(f.Read(0x50000), 0xFF);  // the cycles wrote nothing
}

TEST(Flash29f, BootBlockPartsEraseTheirOwnSectorsAndNameThemselves) {
  const struct {
    FlashDescription part;
    uint8_t device;
    uint32_t address, start, end;  // a sector address and the sector it erases
  } cases[] = {
      {Flash29F001(true), 0xED, 0x1FFFF, 0x1E000, 0x20000},
      {Flash29F001(true), 0xED, 0x1C800, 0x1C000, 0x1D000},
      {Flash29F001(false), 0x6D, 0x00000, 0x00000, 0x02000},
      {Flash29F001(false), 0x6D, 0x02800, 0x02000, 0x03000},
      {Flash29F002(true), 0xB0, 0x3FFFF, 0x3C000, 0x40000},
      {Flash29F002(true), 0xB0, 0x3B000, 0x3A000, 0x3C000},
      {Flash29F002(true), 0xB0, 0x30000, 0x30000, 0x38000},
      {Flash29F002(false), 0x34, 0x00000, 0x00000, 0x04000},
      {Flash29F002(false), 0x34, 0x05000, 0x04000, 0x06000},
      {Flash29F002(false), 0x34, 0x0F000, 0x08000, 0x10000},
      {Flash29F004(true), 0x77, 0x7FFFF, 0x7C000, 0x80000},
      {Flash29F004(true), 0x77, 0x70000, 0x70000, 0x78000},
      {Flash29F004(false), 0x7B, 0x00000, 0x00000, 0x04000},
      {Flash29F004(false), 0x7B, 0x10000, 0x10000, 0x20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part.name + " " + std::to_string(c.address));
    FlashBench f(c.part);
    f.Command(0x90, f.Unlock1(), f.Unlock2());
    EXPECT_EQ(f.Read(0), 0x01);
    EXPECT_EQ(f.Read(1), c.device);
    f.Write(0, 0xF0);
    f.Fill(0x00);
    f.EraseSector(c.address);
    f.bench.Wait(2 * kS);
    EXPECT_FALSE(f.chip.Busy());
    if (c.start > 0) {
      EXPECT_EQ(f.Read(c.start - 1), 0x00);
    }
    EXPECT_EQ(f.Read(c.start), 0xFF);
    EXPECT_EQ(f.Read(c.end - 1), 0xFF);
    if (c.end < f.chip.memory.size()) {
      EXPECT_EQ(f.Read(c.end), 0x00);
    }
  }
}

TEST(Flash29f, PlantedFaults) {
  FlashBench f(Flash29F010());
  f.chip.faults.StickBits(0x100, 0x04);
  f.chip.faults.CorruptRead(0x200, 0x81);
  f.Program(0x100, 0x00);  // a cell that will not program runs into the time limit
  f.bench.Wait(400 * kUs);
  EXPECT_EQ(f.Read(0x100) & 0x20, 0x20);
  f.Write(0, 0xF0);
  EXPECT_EQ(f.Read(0x100), 0x04);
  EXPECT_EQ(f.Read(0x200), 0x7E);
  EXPECT_EQ(f.chip.memory[0x200], 0xFF);

  // A chip that never gets ready stays busy until its power goes.
  f.chip.neverReady = true;
  f.Program(0x300, 0x00);
  f.bench.Wait(10 * kS);
  EXPECT_EQ(f.Read(0x300) & 0x80, 0x80);
  f.Write(0, 0xF0);
  EXPECT_TRUE(f.chip.Busy());
  f.bench.Supply(kVcc, 0);
  f.bench.Supply(kVcc, 5000);
  EXPECT_FALSE(f.chip.Busy());
  EXPECT_EQ(f.Read(0x300), 0xFF);
}

TEST(Flash29f, SupplyAndResetPin) {
  FlashBench f(Flash29F002(true));
  f.chip.memory[0x10] = 0x33;
  f.bench.Supply(kVcc, 3300);
  EXPECT_EQ(f.Read(0x10), -1);
  f.Program(0x20, 0x00);  // below the lock-out nothing is taken
  f.bench.Supply(kVcc, 5000);
  f.Write(0x20, 0x00);
  f.bench.Wait(10 * kUs);
  EXPECT_EQ(f.Read(0x20), 0xFF);
  EXPECT_EQ(f.Read(0x10), 0x33);

  // A write cycle already open as power comes up is not taken at its rising edge.
  f.bench.Supply(kVcc, 0);
  f.Address(0x555);
  f.bench.Bus(kData, 8, 0xAA);
  f.bench.Set(kCe, 0);
  f.bench.Set(kWe, 0);
  f.bench.Supply(kVcc, 5000);
  f.bench.Set(kWe, 1);
  f.bench.Set(kCe, 1);
  f.Write(0x2AA, 0x55);
  f.Write(0x555, 0xA0);
  f.Write(0x20, 0x00);
  f.bench.Wait(10 * kUs);
  EXPECT_EQ(f.Read(0x20), 0xFF);

  // RESET# low floats the outputs and ends a running erase; nothing was erased.
  f.EraseSector(0x10);
  f.bench.Wait(100 * kMs);
  f.bench.Set(kReset, 0);
  EXPECT_EQ(f.Read(0x10), -1);
  f.bench.Set(kReset, 1);
  EXPECT_FALSE(f.chip.Busy());
  EXPECT_EQ(f.Read(0x10), 0x33);

  // RESET# at 12 V lifts the protection while it lasts.
  f.chip.Protect(0);
  f.bench.Supply(kReset, 12000);
  f.Program(0x10, 0x03);
  f.bench.Wait(10 * kUs);
  f.bench.Supply(kReset, 0);
  f.Program(0x10, 0x01);
  f.bench.Wait(10 * kUs);
  EXPECT_EQ(f.Read(0x10), 0x03);
  EXPECT_TRUE(f.chip.Protected(0));
}

// Every cycle takes the data sheet's typical time, or its worst case.
TEST(Flash29f, CyclesTakeTheMakersTypicalOrWorstCaseTimes) {
  const struct {
    FlashDescription part;
    uint64_t chipErase, program;  // the times the cycles take
  } cases[] = {
      {Flash29F010(), 8 * kS, 7 * kUs},  // 8 sectors of 1 s
      {AtWorstCase(Flash29F010()), 64 * kS, 300 * kUs},
      {Flash39VF010(), 70 * kMs, 14 * kUs},
      {AtWorstCase(Flash39VF010()), 100 * kMs, 20 * kUs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part.name + (c.part.worstCase ? " worst case" : ""));
    FlashBench f(c.part);
    f.bench.Supply(kVcc, c.part.vccMinMv);
    f.Fill(0x00);
    f.EraseChip();
    f.bench.Wait(c.chipErase - kMs);
    EXPECT_TRUE(f.chip.Busy());
    f.bench.Wait(2 * kMs);
    EXPECT_FALSE(f.chip.Busy());
    EXPECT_EQ(f.Read(0x1FFFF), 0xFF);
    f.Program(0x100, 0x12);
    f.bench.Wait(c.program - kUs);
    EXPECT_TRUE(f.chip.Busy());
    f.bench.Wait(2 * kUs);
    EXPECT_EQ(f.Read(0x100), 0x12);
  }
}

// Absolute maximum ratings: 12.5 V at most on A9, OE and RESET#, none of it
// before VCC, none on another connected pin, VCC 7 V at most. Without VCC the
// chip gives no identification.
TEST(Flash29f, HighVoltageWithoutVccOrOnAPinWithoutRatingIsABrokenRule) {
  FlashBench f(Flash29F040());
  f.bench.Supply(kVcc, 0);
  f.bench.Supply(kA9, 12000);
  EXPECT_EQ(f.Read(0), -1);
  f.bench.Supply(kA9, 0);
  f.bench.Supply(kVcc, 5000);
  f.bench.Supply(kA9, 13000);
  f.bench.Supply(kA9, 12000);
  EXPECT_EQ(f.Read(0), 0x01);
  f.bench.Supply(kA9, 0);
  f.bench.Supply(kReset, 12000);  // A18 on this part
  f.bench.Supply(kReset, 0);
  f.bench.Supply(kVcc, 7500);
  EXPECT_EQ(f.bench.violations,
            (std::vector<std::string>{"12000 mV on pin 26 before VCC", "13000 mV on pin 26, above its rating",
                                      "12000 mV on pin 1, which takes no high voltage",
                                      "VCC at 7500 mV, above its rating"}));

  FlashBench reset(Flash29F002(true));
  reset.bench.Supply(kVcc, 0);
  reset.bench.Supply(kReset, 12000);
  EXPECT_EQ(reset.bench.violations, std::vector<std::string>{"12000 mV on pin 1 before VCC"});

  FlashBench small(Flash29F010());  // pin 1 is not connected
  small.bench.Supply(kReset, 12000);
  EXPECT_EQ(small.bench.violations, std::vector<std::string>{});
}

TEST(Flash29f, DataThatChangesWithTheRisingEdgeIsNotTaken) {
  FlashBench f(Flash29F040());
  f.Command(0xA0);
  f.Address(0x40);
  f.bench.Bus(kData, 8, 0x12);
  f.bench.Set(kCe, 0);
  f.bench.Set(kWe, 0);
  for (int bit = 0; bit < 8; ++bit) f.bench.pins.level[kData[bit]] = (0xFF >> bit) & 1;
  f.bench.Set(kWe, 1);  // data and WE change together
  f.bench.Set(kCe, 1);
  f.bench.Wait(10 * kUs);
  EXPECT_EQ(f.Read(0x40), 0x12);
}

// OE must be high before WE falls: a write cycle begun by OE's rise with CE
// and WE already low breaks the rule (the part still takes it as a write).
TEST(Flash29f, OeRisingWhileCeAndWeAreLowIsABrokenRule) {
  FlashBench f(Flash29F040());
  f.bench.Set(kCe, 0);
  f.bench.Set(kOe, 0);
  f.bench.Set(kWe, 0);  // OE low: no write
  f.bench.Set(kWe, 1);
  f.bench.Set(kOe, 1);  // WE high: no write either
  EXPECT_EQ(f.bench.violations, std::vector<std::string>{});
  f.bench.Set(kOe, 0);
  f.bench.Set(kWe, 0);
  f.bench.Set(kOe, 1);
  EXPECT_EQ(f.bench.violations, std::vector<std::string>{"OE rose while CE and WE were low"});
}

TEST(Flash29f, DescriptionsThePinOutCannotCarryAreRefused) {
  FlashDescription d = Flash29F040();
  d.sectors.pop_back();
  EXPECT_THROW(Flash29f{d}, std::invalid_argument);
  d = Flash29F002(true);
  d.size = 512 * 1024;  // pin 1 is RESET#, not A18
  d.sectors.push_back(256 * 1024);
  EXPECT_THROW(Flash29f{d}, std::invalid_argument);
  d = Flash29F010();
  d.protectedSectors = {8};
  EXPECT_THROW(Flash29f{d}, std::invalid_argument);
}

}  // namespace
