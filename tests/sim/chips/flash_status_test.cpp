#include "sim/chips/flash_status.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sim/chips/flash_bench.h"

namespace {

constexpr int kVpp = 1, kOe = 24, kA9 = 26, kRp = 30;

struct BootPart {
  explicit BootPart(StatusFlashDescription d) : chip(std::move(d)), bus(chip, FlashPins32(), chip.Size()) {
    if (chip.core.description().resetPin) bus.bench.Set(kRp, 1);
    bus.Supply(kVpp, 12000);
  }
  // Reads the status until ready; the status, or -1 when it never is.
  int WaitReady(uint64_t step = 1 * kMs, int tries = 20000) {
    for (int i = 0; i < tries; ++i) {
      int status = bus.Read(0);
      if (status & 0x80) return status;
      bus.Wait(step);
    }
    return -1;
  }
  int Program(uint32_t a, uint8_t data) {
    bus.Command(0x40);
    bus.Write(a, data);
    return WaitReady(1 * kUs);
  }
  int Erase(uint32_t a) {
    bus.Command(0x20);
    bus.Write(a, 0xD0);
    return WaitReady();
  }
  BootBlockFlash chip;
  FlashBench bus;
};

TEST(BootBlockFlash, ProgramAndBlockEraseReportThroughTheStatusUntilReadArray) {
  BootPart f(Flash28F001BX(true));
  f.bus.Command(0x40);
  f.bus.Write(0x1234, 0x5A, 0);
  EXPECT_EQ(f.bus.Read(0x1234), 0x00);  // busy: the status, not the array
  f.bus.Wait(9 * kUs);
  EXPECT_EQ(f.bus.Read(0x1234), 0x80);
  EXPECT_EQ(f.bus.Read(0x1234), 0x80);  // still the status
  f.bus.Command(0xFF);
  EXPECT_EQ(f.bus.Read(0x1234), 0x5A);
  EXPECT_EQ(f.Program(0x1234, 0xF0), 0x80);  // only clears bits, no error
  f.bus.Command(0xFF);
  EXPECT_EQ(f.bus.Read(0x1234), 0x50);

  // Block erase: the 4 KiB parameter block at 0x1C000 alone, in its own time.
  std::fill(f.chip.memory.begin(), f.chip.memory.end(), 0x00);
  f.bus.Command(0x20);
  f.bus.Write(0x1CABC, 0xD0);
  f.bus.Wait(999 * kMs);
  EXPECT_EQ(f.bus.Read(0), 0x00);
  f.bus.Wait(1 * kMs);
  EXPECT_EQ(f.bus.Read(0), 0x80);
  f.bus.Command(0xFF);
  EXPECT_EQ(f.bus.Read(0x1BFFF), 0x00);
  EXPECT_EQ(f.bus.Read(0x1C000), 0xFF);
  EXPECT_EQ(f.bus.Read(0x1CFFF), 0xFF);
  EXPECT_EQ(f.bus.Read(0x1D000), 0x00);
  // The 112 KiB main block takes the main block's time.
  f.bus.Command(0x20);
  f.bus.Write(0x00000, 0xD0);
  f.bus.Wait(2399 * kMs);
  EXPECT_EQ(f.bus.Read(0), 0x00);
  f.bus.Wait(1 * kMs);
  EXPECT_EQ(f.bus.Read(0), 0x80);
  EXPECT_EQ(f.chip.memory[0x1BFFF], 0xFF);

  f.bus.Command(0x90);
  EXPECT_EQ(f.bus.Read(0), 0x89);
  EXPECT_EQ(f.bus.Read(1), 0x94);
  f.bus.Command(0xFF);
  f.bus.Supply(kA9, 12000);
  EXPECT_EQ(f.bus.Read(0x10001), 0x94);
  EXPECT_TRUE(f.bus.bench.violations.empty()) << f.bus.bench.violations[0];
}

TEST(BootBlockFlash, TheBootBlockTakesProgramAndEraseOnlyUnderItsUnlockVoltage) {
  const struct {
    StatusFlashDescription part;
    uint32_t boot;
    int unlockPin;  // 0: the part has none in this socket
  } cases[] = {
      {Flash28F001BX(true), 0x1E000, kRp},  {Flash28F001BX(true), 0x1FFFF, kOe},
      {Flash28F001BX(false), 0x00000, kRp}, {Flash28F001BX(false), 0x01FFF, kOe},
      {Flash28F002BC(true), 0x3C000, 0},    {Flash28F002BC(false), 0x00000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part.name + " " + std::to_string(c.unlockPin));
    BootPart f(c.part);
    std::fill(f.chip.memory.begin(), f.chip.memory.end(), 0x00);
    EXPECT_EQ(f.Erase(c.boot), 0xA0);  // erase error, the block kept
    EXPECT_EQ(f.Program(c.boot, 0x00), 0xB0);
    EXPECT_EQ(f.chip.memory[c.boot], 0x00);
    f.bus.Command(0x50);
    EXPECT_EQ(f.bus.Read(0), 0x80);
    if (c.unlockPin) {
      // The unlock voltage stays on until the operation is over; 12 V on OE
      // keeps the outputs off, so the status is read once it has gone.
      f.bus.Supply(c.unlockPin, 12000);
      f.bus.Command(0x20);
      f.bus.Write(c.boot, 0xD0, 7 * kS);
      f.bus.Command(0x40);
      f.bus.Write(c.boot, 0x3C, 300 * kUs);
      f.bus.Supply(c.unlockPin, 0);
      EXPECT_EQ(f.WaitReady(), 0x80);
      EXPECT_EQ(f.chip.memory[c.boot], 0x3C);
      EXPECT_EQ(f.chip.memory[c.boot ^ 1], 0xFF);
    }
    // The other blocks take both without it.
    uint32_t other = c.boot < 0x10000 ? f.chip.Size() - 1 : 0;
    EXPECT_EQ(f.Erase(other), 0x80);
    EXPECT_EQ(f.Program(other, 0x42), 0x80);
    EXPECT_EQ(f.chip.memory[other], 0x42);
    EXPECT_TRUE(f.bus.bench.violations.empty()) << f.bus.bench.violations[0];
  }
}

TEST(BootBlockFlash, StatusErrorBits) {
  BootPart f(Flash28F001BX(false));
  f.bus.Supply(kVpp, 5000);  // VPP low: refused
  EXPECT_EQ(f.Program(0x4000, 0x00), 0x98);
  EXPECT_EQ(f.Erase(0x4000), 0xB8);
  f.bus.Command(0x50);
  f.bus.Supply(kVpp, 12000);
  f.bus.Command(0x20);  // a set-up without its confirm
  f.bus.Write(0x4000, 0xFF);
  EXPECT_EQ(f.WaitReady(), 0xB0);
  f.bus.Command(0x50);
  // A bit that will not program fails after the longest program time.
  f.chip.faults.StickBits(0x4000, 0x04);
  f.bus.Command(0x40);
  f.bus.Write(0x4000, 0x00, 299 * kUs);
  EXPECT_EQ(f.bus.Read(0), 0x00);
  f.bus.Wait(1 * kUs);
  EXPECT_EQ(f.bus.Read(0), 0x90);
  f.bus.Command(0xFF);
  EXPECT_EQ(f.bus.Read(0x4000), 0x04);

  // The 2 Mbit part also works with 5 V on VPP, and locks out below 1.5 V.
  BootPart g(Flash28F002BC(true));
  g.bus.Supply(kVpp, 5000);
  EXPECT_EQ(g.Program(0x100, 0x00), 0x80);
  g.bus.Supply(kVpp, 1000);
  EXPECT_EQ(g.Program(0x101, 0x00), 0x98);
  EXPECT_TRUE(g.bus.bench.violations.empty()) << g.bus.bench.violations[0];
  g.bus.Supply(kVpp, 8000);  // between the windows: out of its rating
  g.bus.Command(0x40);
  g.bus.Write(0x102, 0x00);
  EXPECT_EQ(g.bus.bench.violations.size(), 1u);
}

TEST(BootBlockFlash, BreachesDuringAnOperationAreViolations) {
  BootPart f(Flash28F001BX(true));
  auto start = [&] {
    f.bus.Command(0x20);
    f.bus.Write(0x0000, 0xD0);
  };
  start();
  f.bus.Command(0x70);  // reading the status is allowed
  f.bus.Command(0xFF);  // nothing else
  EXPECT_EQ(f.bus.bench.violations.size(), 1u);
  f.bus.Supply(kVpp, 0);
  EXPECT_EQ(f.bus.bench.violations.size(), 2u);
  EXPECT_EQ(f.bus.Read(0), 0xA8);  // erase error, VPP low
  f.bus.Supply(kVpp, 12000);
  f.bus.Command(0x50);
  start();
  f.bus.bench.Set(kRp, 0);  // reset: the part lets go of the bus
  EXPECT_EQ(f.bus.Read(0), -1);
  f.bus.bench.Set(kRp, 1);
  EXPECT_EQ(f.bus.Read(0x1234), 0xFF);  // back in read array
  start();
  f.bus.Vcc(0);
  f.bus.Vcc(5000);
  f.bus.Command(0xB0);  // erase suspend is not modelled
  f.bus.Command(0x33);
  ASSERT_EQ(f.bus.bench.violations.size(), 6u);
  EXPECT_NE(f.bus.bench.violations[2].find("RP# low"), std::string::npos) << f.bus.bench.violations[2];
  EXPECT_NE(f.bus.bench.violations[3].find("power lost"), std::string::npos) << f.bus.bench.violations[3];
  f.chip.neverReady = true;
  EXPECT_EQ(f.Program(0x10, 0x00), -1);
}

}  // namespace
