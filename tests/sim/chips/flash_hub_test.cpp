/*
 * Drives two kinds of flash core with bare address and data cycles and checks what they return.
 * HubCore wraps a core that reports through a status register, JedecHub one that takes unlock
 * cycles and signals progress on its data bits. Both keep a simulated clock in `now` that moves
 * only in WaitReady, and a callback collects the core's complaints in `violations`. A test writes
 * a command, lets WaitReady run the clock until the operation ends, then reads the array. The
 * status core needs 0xFF written before it returns array data; the JEDEC core goes back to it by
 * itself.
 */
#include "sim/chips/flash_hub.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// The status-register core as the hub's parallel mode drives it.
struct HubCore {
  // The callback captures `this`, so a HubCore has to stay at the address where it was built.
  explicit HubCore(StatusFlashDescription d)
      : core(std::move(d), [this](std::string v) { violations.push_back(std::move(v)); }) {}
  void Write(uint32_t a, uint8_t data) { core.Write(now, a, data, conditions); }
  // Polls the status until ready: the status, or -1 when it never is.
  int WaitReady() {
    // 1000 polls of 10 ms give an operation 10 s of simulated time. Settle comes before the read
    // because Read takes no time argument and cannot finish a due operation itself.
    for (int i = 0; i < 1000; ++i) {
      core.Settle(now);
      uint8_t status = core.Read(0);
      if (status & 0x80) return status;
      now += 10'000'000;
    }
    return -1;
  }
  // The core stays in status mode afterwards, so callers write 0xFF before they read the array.
  // `setup` is a parameter so that 0x21 can be tried in place of 0x20.
  int Erase(uint32_t a, uint8_t setup = 0x20) {
    Write(a, setup);
    Write(a, 0xD0);
    return WaitReady();
  }
  int Program(uint32_t a, uint8_t data) {
    Write(a, 0x40);
    Write(a, data);
    return WaitReady();
  }
  StatusFlashCore core;
  // Handed to the core with every write, so a changed vppMv counts from the next cycle on.
  StatusFlashCore::Conditions conditions{12000, false};
  std::vector<std::string> violations;
  uint64_t now = 0;
};

TEST(FirmwareHubFlash, PartsIdentifySizeAndBlocks) {
  struct Case {
    StatusFlashDescription d;
    uint32_t size;
    int blocks;
    uint8_t manufacturer, device;
  };
  const Case cases[] = {
      {Flash82802("82802AB"), 0x80000, 8, 0x89, 0xAD},  {Flash82802("82802AC"), 0x100000, 16, 0x89, 0xAC},
      {FlashAt49ll("AT49LL020"), 0x40000, 7, 0x1F, 0xF1}, {FlashAt49ll("AT49LL040"), 0x80000, 11, 0x1F, 0xF3},
      {FlashAt49ll("AT49LL080"), 0x100000, 16, 0x1F, 0xF0},
  };
  // The block counts cover even and uneven maps: 0x80000 bytes in 8 blocks makes 64 KiB each for
  // the 82802AB, while the AT49LL040 splits the same size into 11.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d.name);
    HubCore hub(c.d);
    EXPECT_EQ(hub.core.memory.size(), c.size);
    EXPECT_EQ(hub.core.BlockCount(), c.blocks);
    EXPECT_EQ(c.d.vccMinMv, 3000);
    EXPECT_EQ(c.d.vccMaxMv, 3600);
    hub.Write(0, 0x90);
    EXPECT_EQ(hub.core.Read(0), c.manufacturer);
    EXPECT_EQ(hub.core.Read(1), c.device);
    hub.Write(0, 0xFF);
    // No block is locked in the parallel mode: the top block takes program and erase.
    uint32_t top = c.size - 1;
    // 0x80 is the ready bit alone; a failed program or erase would add error bits to it.
    EXPECT_EQ(hub.Program(top, 0x5A), 0x80);
    hub.Write(0, 0xFF);
    EXPECT_EQ(hub.core.Read(top), 0x5A);
    EXPECT_EQ(hub.Erase(top), 0x80);
    hub.Write(0, 0xFF);
    EXPECT_EQ(hub.core.Read(top), 0xFF);
    EXPECT_TRUE(hub.violations.empty());
  }
  EXPECT_THROW(Flash82802("82802AA"), std::invalid_argument);
  EXPECT_THROW(FlashAt49ll("AT49LL010"), std::invalid_argument);
}

TEST(FirmwareHubFlash, AnEraseClearsOnlyItsOwnBlock) {
  HubCore hub(FlashAt49ll("AT49LL040"));
  // The cells sit on both sides of each edge of the block 0x70000 to 0x73FFF, with one more
  // further up. ASSERT matters here: a cell that was never programmed would read 0xFF and pass for
  // erased.
  for (uint32_t a : {0x6FFFFu, 0x70000u, 0x73FFFu, 0x74000u, 0x78000u}) ASSERT_EQ(hub.Program(a, 0x00), 0x80);
  ASSERT_EQ(hub.Erase(0x71234), 0x80);  // the 16 KiB block at 0x70000
  hub.Write(0, 0xFF);
  EXPECT_EQ(hub.core.Read(0x6FFFF), 0x00);
  EXPECT_EQ(hub.core.Read(0x70000), 0xFF);
  EXPECT_EQ(hub.core.Read(0x73FFF), 0xFF);
  EXPECT_EQ(hub.core.Read(0x74000), 0x00);
  EXPECT_EQ(hub.core.Read(0x78000), 0x00);
  EXPECT_TRUE(hub.violations.empty());
}

TEST(FirmwareHubFlash, The21hEraseSetUpIsTheAt49llsOnly) {
  HubCore at49(FlashAt49ll("AT49LL040"));
  ASSERT_EQ(at49.Program(0x78000, 0x00), 0x80);
  ASSERT_EQ(at49.Program(0x10000, 0x00), 0x80);
  EXPECT_EQ(at49.Erase(0x78000, 0x21), 0x80);
  EXPECT_EQ(at49.Erase(0x10000, 0x21), 0x80);
  at49.Write(0, 0xFF);
  EXPECT_EQ(at49.core.Read(0x78000), 0xFF);
  EXPECT_EQ(at49.core.Read(0x10000), 0xFF);
  EXPECT_TRUE(at49.violations.empty());

  HubCore intel(Flash82802("82802AB"));
  // The set-up cycle alone must be refused, so no 0xD0 follows.
  intel.Write(0x70000, 0x21);
  ASSERT_EQ(intel.violations.size(), 1u);
  EXPECT_NE(intel.violations[0].find("not in the part's command set"), std::string::npos);
}

TEST(FirmwareHubFlash, VppAtVccWorksAndBelowTheLockoutIsRefused) {
  HubCore hub(Flash82802("82802AB"));
  hub.conditions.vppMv = 3300;
  EXPECT_EQ(hub.Program(0x100, 0x12), 0x80);
  hub.conditions.vppMv = 0;
  // Ready, program error and VPP low, together 0x98. The refusal is reported in the status and is
  // no violation, which the final count of one relies on.
  EXPECT_EQ(hub.Program(0x101, 0x12), 0x80 | 0x10 | 0x08);
  hub.Write(0, 0x50);
  hub.Write(0, 0xFF);
  EXPECT_EQ(hub.core.Read(0x100), 0x12);
  EXPECT_EQ(hub.core.Read(0x101), 0xFF);
  // Between the lock-out and VCC is outside every window.
  hub.conditions.vppMv = 2500;
  hub.Program(0x102, 0x12);
  EXPECT_EQ(hub.violations.size(), 1u);
}

TEST(FirmwareHubFlash, AStuckBitIsAProgramError) {
  HubCore hub(Flash82802("82802AC"));
  hub.core.faults.StickBits(0xFFFFF, 0x01);
  EXPECT_EQ(hub.Program(0xFFFFF, 0x00), 0x80 | 0x10);
  hub.Write(0, 0xFF);
  // The other seven bits did program to 0; the stuck one alone remains.
  EXPECT_EQ(hub.core.Read(0xFFFFF), 0x01);
}

// The JEDEC parts at command level, with data polling.
struct JedecHub {
  explicit JedecHub(const std::string& name)
      : core(FlashSst49lf(name), [this](std::string v) { violations.push_back(std::move(v)); }) {}
  // All cycles happen at the same `now`, so no operation can end between them.
  void Cycles(std::initializer_list<std::pair<uint32_t, uint8_t>> cycles) {
    for (auto [a, d] : cycles) core.Write(now, a, d);
  }
  // Polls DQ6 until it stops toggling: false when it never does.
  bool WaitReady() {
    // DQ6 toggles from read to read while busy, so two reads at one instant suffice: 0x40 then
    // 0x00 differ in that bit and mean busy. The limit is 100000 steps of 1 us, or 100 ms.
    for (int i = 0; i < 100000; ++i) {
      uint8_t a = core.Read(now, 0), b = core.Read(now, 0);
      if (((a ^ b) & 0x40) == 0) return true;
      now += 1'000;
    }
    return false;
  }
  bool Program(uint32_t a, uint8_t d) {
    Cycles({{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {a, d}});
    return WaitReady();
  }
  // The sixth cycle carries both target and size: 0x30 erases the sector holding `a`, 0x50 its
  // block, and 0x10 at 0x5555 the chip.
  bool Erase(uint32_t a, uint8_t command) {
    Cycles({{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {a, command}});
    return WaitReady();
  }
  JedecHubCore core;
  std::vector<std::string> violations;
  uint64_t now = 0;
};

TEST(FirmwareHubJedecFlash, IdentifyProgramAndEachEraseSize) {
  struct Case {
    const char* name;
    uint32_t first, last, block;
    uint8_t device;
  };
  const Case cases[] = {
      {"SST49LF002A", 0, 0x3FFFF, 0x4000, 0x57},
      {"SST49LF003A", 0x20000, 0x7FFFF, 0x10000, 0x1B},
      {"SST49LF004A", 0, 0x7FFFF, 0x10000, 0x60},
      {"SST49LF008A", 0, 0xFFFFF, 0x10000, 0x5A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JedecHub hub(c.name);
    hub.Cycles({{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x90}});
    EXPECT_EQ(hub.core.Read(hub.now, 0), 0xBF);
    EXPECT_EQ(hub.core.Read(hub.now, 1), c.device);
    hub.Cycles({{0, 0xF0}});
    // Three cells: two in the first 4 KiB sector of the last block, one beyond it.
    uint32_t block = c.last + 1 - c.block;
    for (uint32_t a : {block, block + 0xFFF, block + 0x1000, c.first}) ASSERT_TRUE(hub.Program(a, 0x00));
    EXPECT_EQ(hub.core.Read(hub.now, block + 0xFFF), 0x00);
    ASSERT_TRUE(hub.Erase(block + 0x10, 0x30));  // the sector only
    EXPECT_EQ(hub.core.Read(hub.now, block), 0xFF);
    EXPECT_EQ(hub.core.Read(hub.now, block + 0xFFF), 0xFF);
    EXPECT_EQ(hub.core.Read(hub.now, block + 0x1000), 0x00);
    ASSERT_TRUE(hub.Erase(c.last, 0x50));  // the whole block
    EXPECT_EQ(hub.core.Read(hub.now, block + 0x1000), 0xFF);
    EXPECT_EQ(hub.core.Read(hub.now, c.first), 0x00);
    ASSERT_TRUE(hub.Erase(0x5555, 0x10));  // the chip
    EXPECT_EQ(hub.core.Read(hub.now, c.first), 0xFF);
    EXPECT_TRUE(hub.violations.empty());
  }
  EXPECT_THROW(FlashSst49lf("SST49LF001A"), std::invalid_argument);
}

TEST(FirmwareHubJedecFlash, DataPollingAndStuckBits) {
  JedecHub hub("SST49LF004A");
  hub.core.faults.StickBits(0x12345, 0x80);
  hub.Cycles({{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x12345, 0x00}});
  EXPECT_EQ(hub.core.Read(hub.now, 0x12345) & 0x80, 0x80);  // DQ7 complemented while busy
  ASSERT_TRUE(hub.WaitReady());
  // The program ends normally despite the stuck bit; this kind has no error status, so the failure
  // shows in the data read back.
  EXPECT_EQ(hub.core.Read(hub.now, 0x12345), 0x80);
  hub.core.neverReady = true;
  hub.Cycles({{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x100, 0x00}});
  EXPECT_FALSE(hub.WaitReady());
  EXPECT_TRUE(hub.violations.empty());
  // Power taken while it runs: the operation is lost, and that is a broken rule.
  hub.core.Reset("VCC off");
  EXPECT_FALSE(hub.core.Busy());
  EXPECT_EQ(hub.violations.size(), 1u);
  // The lost program never reached the cell, which is still erased.
  EXPECT_EQ(hub.core.Read(hub.now, 0x100), 0xFF);
}

TEST(FirmwareHubJedecFlash, BrokenSequencesAreViolations) {
  struct Case {
    const char* name;
    const char* part;
    std::vector<std::pair<uint32_t, uint8_t>> cycles;
  };
  const Case cases[] = {
      {"data without unlock", "SST49LF004A", {{0x100, 0x12}}},
      {"wrong second unlock", "SST49LF004A", {{0x5555, 0xAA}, {0x2AAB, 0x55}}},
      {"unknown command", "SST49LF004A", {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x77}}},
      {"program below the 3 Mbit array", "SST49LF003A", {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x1FFFF, 0}}},
      {"write while busy",
       "SST49LF004A",
       {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x10, 0}, {0x5555, 0xAA}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JedecHub hub(c.part);
    // Time stands still here, so in the last case the fifth write finds the program still running.
    for (auto [a, d] : c.cycles) hub.core.Write(hub.now, a, d);
    EXPECT_EQ(hub.violations.size(), 1u);
  }
}

}  // namespace
