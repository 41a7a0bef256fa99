#include "sim/chips/flash_29c.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "sim/chips/flash_bench.h"

namespace {

struct PagePart {
  explicit PagePart(const char* name)
      : chip(*FindFlash29CPart(name)),
        bus(chip, chip.description().pinCount == 28 ? FlashPins28() : FlashPins32(), chip.Size()) {
    bus.Wait(5 * kMs);  // past the power-on delay
  }
  // Waits out the load time-out and the write cycle.
  void Settle() { bus.Wait(chip.description().loadTimeoutNs + chip.description().writeMaxNs); }
  Flash29C chip;
  FlashBench bus;
};

TEST(Flash29C, APageWriteErasesThePageAndProgramsTheBytesLoaded) {
  PagePart f("29C010A");
  std::fill(f.chip.memory.begin(), f.chip.memory.end(), 0x00);
  f.bus.Write(0x105, 0x11);
  f.bus.Write(0x100, 0x22);
  f.bus.Write(0x17F, 0x33);
  // DATA polling while the load is open and while the page is written.
  int first = f.bus.Read(0x17F);
  EXPECT_EQ(first & 0x80, 0x80);  // bit 7 of 0x33, inverted
  EXPECT_EQ((first ^ f.bus.Read(0)) & 0x40, 0x40);
  f.bus.Wait(140 * kUs + 5 * kMs - 1);  // the last write rested 10 us already
  EXPECT_TRUE(f.chip.Busy());
  f.bus.Wait(1);
  EXPECT_FALSE(f.chip.Busy());
  EXPECT_EQ(f.bus.Read(0x17F), 0x33);
  EXPECT_EQ(f.bus.Read(0x100), 0x22);
  EXPECT_EQ(f.bus.Read(0x105), 0x11);
  EXPECT_EQ(f.bus.Read(0x101), 0xFF);  // not loaded: erased with the page
  EXPECT_EQ(f.bus.Read(0x0FF), 0x00);  // the pages around it keep their bytes
  EXPECT_EQ(f.bus.Read(0x180), 0x00);
  // A byte can be written with a 1 over a 0: the page is erased first.
  f.bus.Write(0x100, 0xFF);
  f.Settle();
  EXPECT_EQ(f.chip.memory[0x100], 0xFF);
  EXPECT_EQ(f.chip.memory[0x105], 0xFF);
  EXPECT_TRUE(f.bus.bench.violations.empty()) << f.bus.bench.violations[0];

  f.chip.faults.StickBits(0x210, 0x80);
  f.bus.Write(0x210, 0x00);
  f.Settle();
  EXPECT_EQ(f.chip.memory[0x210], 0x80);
}

TEST(Flash29C, SoftwareDataProtection) {
  PagePart f("29C040A");
  EXPECT_FALSE(f.chip.DataProtected());
  f.bus.Write(0x5555, 0xAA);  // an unfinished command on an open chip is data
  f.bus.Write(0x5500, 0x01);
  f.Settle();
  EXPECT_EQ(f.chip.memory[0x5555], 0xAA);
  EXPECT_EQ(f.chip.memory[0x5500], 0x01);

  f.bus.Jedec({0xA0});  // protection on, with a page
  f.bus.Write(0x300, 0x12);
  f.Settle();
  EXPECT_TRUE(f.chip.DataProtected());
  EXPECT_EQ(f.chip.memory[0x300], 0x12);
  // A stray write runs a write cycle that changes nothing.
  f.bus.Write(0x300, 0x00);
  EXPECT_TRUE(f.chip.Busy());
  f.Settle();
  EXPECT_EQ(f.chip.memory[0x300], 0x12);
  EXPECT_EQ(f.chip.memory[0x301], 0xFF);
  // Protected pages are written behind AA 55 A0 and the chip stays protected.
  f.bus.Jedec({0xA0});
  f.bus.Write(0x400, 0x34);
  f.Settle();
  EXPECT_EQ(f.chip.memory[0x400], 0x34);
  EXPECT_TRUE(f.chip.DataProtected());
  // AA 55 80 AA 55 20 ends it, with or without data.
  f.bus.Jedec({0x80, 0x20});
  f.Settle();
  EXPECT_FALSE(f.chip.DataProtected());
  f.bus.Write(0x500, 0x56);
  f.Settle();
  EXPECT_EQ(f.chip.memory[0x500], 0x56);
  EXPECT_TRUE(f.bus.bench.violations.empty()) << f.bus.bench.violations[0];

  PagePart g("29EE010");
  EXPECT_TRUE(g.chip.DataProtected());  // as shipped
}

TEST(Flash29C, ChipEraseAndIdentifier) {
  PagePart f("29EE010");
  std::fill(f.chip.memory.begin(), f.chip.memory.end(), 0x00);
  f.bus.Jedec({0x80, 0x10});
  EXPECT_EQ(f.bus.Read(0) & 0x80, 0x00);
  f.bus.Wait(20 * kMs);
  EXPECT_EQ(std::count(f.chip.memory.begin(), f.chip.memory.end(), 0xFF), 0x20000);
  EXPECT_TRUE(f.chip.DataProtected());  // an erase leaves the protection as it was

  f.bus.Jedec({0x90});
  EXPECT_EQ(f.bus.Read(0), 0xBF);
  EXPECT_EQ(f.bus.Read(1), 0x07);
  f.bus.Command(0xF0);
  EXPECT_EQ(f.bus.Read(1), 0xFF);
  EXPECT_TRUE(f.bus.bench.violations.empty()) << f.bus.bench.violations[0];

  PagePart g("29C020");
  g.bus.Jedec({0x90});  // the Atmel parts take 10 ms to enter and to leave
  g.bus.Wait(9 * kMs);
  EXPECT_NE(g.bus.Read(1), 0xDA);
  g.bus.Wait(1 * kMs);
  EXPECT_EQ(g.bus.Read(0), 0x1F);
  EXPECT_EQ(g.bus.Read(1), 0xDA);
  g.bus.Jedec({0xF0});
  g.bus.Wait(10 * kMs);
  EXPECT_EQ(g.bus.Read(1), 0xFF);
  g.bus.Supply(FlashPins32().address[9], 12000);
  EXPECT_EQ(g.bus.Read(0x100), 0x1F);
  EXPECT_EQ(g.bus.Read(0x101), 0xDA);
  EXPECT_TRUE(g.bus.bench.violations.empty()) << g.bus.bench.violations[0];
}

TEST(Flash29C, The28PinPartHasA14OnPin1AndWeOnPin27) {
  PagePart f("29C256");
  EXPECT_EQ(f.chip.PinCount(), 28);
  f.bus.Write(0x4040, 0x77);
  f.Settle();
  EXPECT_EQ(f.chip.memory[0x4040], 0x77);
  EXPECT_EQ(f.chip.memory[0x0040], 0xFF);
  // A9 (pin 24) and OE (pin 22) take 12 V; A14 (pin 1) does not.
  f.bus.Supply(24, 12000);
  EXPECT_EQ(f.bus.Read(1), 0xDC);
  f.bus.Supply(24, 0);
  f.bus.Supply(22, 12000);
  f.bus.Supply(22, 0);
  EXPECT_TRUE(f.bus.bench.violations.empty()) << f.bus.bench.violations[0];
  f.bus.Supply(1, 12000);
  EXPECT_EQ(f.bus.bench.violations.size(), 1u);
}

TEST(Flash29C, BreachesOfTheWriteRulesAreViolations) {
  PagePart f("29EE010");
  f.bus.Jedec({0x80, 0x20});
  f.Settle();
  f.bus.Write(0x100, 0x01);
  f.bus.Write(0x180, 0x02);                  // another page in the same load
  f.bus.Wait(120 * kUs);
  f.bus.Write(0x101, 0x03);                  // past the 100 us byte-load cycle time
  f.bus.Wait(300 * kUs);
  f.bus.Write(0x102, 0x04);                  // during the page write
  f.bus.Vcc(0);                              // power lost in the page write
  f.bus.Vcc(5000);
  f.bus.Write(0x103, 0x05);                  // within the power-on delay
  ASSERT_EQ(f.bus.bench.violations.size(), 5u);
  EXPECT_NE(f.bus.bench.violations[0].find("two pages"), std::string::npos) << f.bus.bench.violations[0];
  EXPECT_NE(f.bus.bench.violations[1].find("byte-load"), std::string::npos) << f.bus.bench.violations[1];
  EXPECT_NE(f.bus.bench.violations[2].find("internal operation"), std::string::npos) << f.bus.bench.violations[2];
  EXPECT_NE(f.bus.bench.violations[3].find("power lost"), std::string::npos) << f.bus.bench.violations[3];
  EXPECT_NE(f.bus.bench.violations[4].find("power-on delay"), std::string::npos) << f.bus.bench.violations[4];
  EXPECT_FALSE(f.chip.DataProtected());  // kept without power

  f.bus.bench.violations.clear();
  f.bus.Wait(1 * kMs);
  f.chip.neverReady = true;
  f.bus.Write(0x200, 0x00);
  f.bus.Wait(1 * kS);
  EXPECT_TRUE(f.chip.Busy());
  EXPECT_TRUE(f.bus.bench.violations.empty());
}

TEST(Flash29C, EveryPartFitsItsPinOut) {
  for (const Flash29CDescription& part : Flash29CParts()) {
    EXPECT_NO_THROW(Flash29C{part}) << part.name;
    EXPECT_EQ(FindFlash29CPart(part.name), &part);
  }
  Flash29CDescription odd = Flash29CParts()[0];
  odd.pageSize = 96;
  EXPECT_THROW(Flash29C{odd}, std::invalid_argument);
  odd = Flash29CParts()[0];
  odd.size = 0x10000;  // 64 KiB do not fit 28 pins
  EXPECT_THROW(Flash29C{odd}, std::invalid_argument);
}

}  // namespace
