// The 8- and 16-bit block-erase parts at their pins: block maps, the
// identifier and lock states, block locking of the C3 and J3 kinds, the VPP
// condition, the boot block under RP#, status error bits, broken rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/chips/flash_status.h"
#include "sim/chips/wide_bench.h"

namespace {

constexpr uint32_t K = 1024;
constexpr uint64_t kMs = 1'000'000;

struct BlockBench : WideBenchOf<BlockEraseFlash, StatusFlashDescription> {
  explicit BlockBench(const std::string& part, bool words = true)
      : WideBenchOf(BlockEraseFlashPart(part), nullptr, words) {
    bench.Supply(p.vpp, chip.description().vppWindows.back().second - 600);  // 12 V, or 3 V VPEN
    bench.Set(p.wpAcc, 1);
  }
  // Bus address of a byte address.
  uint32_t At(uint32_t byte) const { return chip.WordMode() ? byte / 2 : byte; }
  int Status() {
    Write(0, 0x70);
    return Read(0) & 0xFF;
  }
  // A program or erase at a byte address, given time to end; the status after.
  int Program(uint32_t byte, uint16_t data) {
    Write(At(byte), 0x40);
    Write(At(byte), data);
    bench.Wait(kMs);
    return Status();
  }
  int Erase(uint32_t byte) {
    Write(At(byte), 0x20);
    Write(At(byte), 0xD0);
    bench.Wait(6'000 * kMs);
    return Status();
  }
  void Lock(uint32_t byte, uint8_t code) {
    Write(At(byte), 0x60);
    Write(At(byte), code);
  }
  int LockState(uint32_t byte) {
    Write(0, 0x90);
    int state = Read(At(byte) + (chip.WordMode() ? 2 : 4));
    Write(0, 0xFF);
    return state;
  }
  void ClearStatus() {
    Write(0, 0x50);
    Write(0, 0xFF);
  }
};

TEST(BlockEraseFlashTest, BlockMaps) {
  struct Case {
    const char* part;
    std::vector<uint32_t> firstStarts;
    int count;
    uint32_t lastStart;
  };
  const Case cases[] = {
      {"28F160C3B", {0, 0x2000, 0x4000, 0x6000, 0x8000, 0xA000, 0xC000, 0xE000, 0x10000, 0x20000}, 39, 0x1F0000},
      {"28F160C3T", {0, 0x10000}, 39, 0x1FE000},
      {"28F640C3B", {0, 0x2000}, 135, 0x7F0000},
      {"28F008B3T", {0, 0x10000}, 23, 0xFE000},
      {"28F320J3", {0, 0x20000, 0x40000}, 32, 0x3E0000},
      {"28F800B5B", {0, 0x4000, 0x6000, 0x8000, 0x20000}, 11, 0xE0000},
      {"28F400B5T", {0, 0x20000, 0x40000, 0x60000, 0x78000, 0x7A000, 0x7C000}, 7, 0x7C000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    BlockEraseFlash chip(BlockEraseFlashPart(c.part));
    ASSERT_EQ(chip.core.BlockCount(), c.count);
    for (size_t i = 0; i < c.firstStarts.size(); ++i) EXPECT_EQ(chip.core.BlockStart(int(i)), c.firstStarts[i]);
    EXPECT_EQ(chip.core.BlockStart(c.count - 1), c.lastStart);
  }
  EXPECT_THROW(BlockEraseFlashPart("28F999"), std::invalid_argument);
  EXPECT_THROW(BlockEraseFlash(BlockEraseFlashPart("28F160C3B"), BlockEraseTsop40Pins()), std::invalid_argument);
}

// C3: every block locked at power-up; 60H with 01H, D0H, 2FH; a locked-down
// block stays locked while WP# is low; the lock state at block word 2; power
// lost clears lock-down and locks every block again.
TEST(BlockEraseFlashTest, VolatileBlockLocking) {
  BlockBench w("28F160C3B");
  const uint32_t main = 0x10000;
  EXPECT_EQ(w.LockState(main), 1);
  EXPECT_EQ(w.Program(main, 0x1234), 0x92);  // ready, program error, block locked
  EXPECT_EQ(w.chip.memory[main], 0xFF);
  w.ClearStatus();
  w.Lock(main, 0xD0);
  EXPECT_EQ(w.LockState(main), 0);
  EXPECT_EQ(w.Program(main, 0x1234), 0x80);
  EXPECT_EQ(w.chip.memory[main], 0x34);
  EXPECT_EQ(w.chip.memory[main + 1], 0x12);
  EXPECT_EQ(w.LockState(main + 0x10000), 1);  // its neighbour stays locked

  w.Lock(main, 0x01);
  EXPECT_EQ(w.LockState(main), 1);
  EXPECT_EQ(w.Erase(main), 0xA2);  // erase error, block locked
  w.ClearStatus();
  w.Lock(main, 0x2F);
  w.bench.Set(w.p.wpAcc, 0);
  w.Lock(main, 0xD0);
  EXPECT_EQ(w.LockState(main), 3);  // WP# low: locked down stays locked
  w.bench.Set(w.p.wpAcc, 1);
  w.Lock(main, 0xD0);
  EXPECT_EQ(w.LockState(main), 2);
  EXPECT_EQ(w.Erase(main), 0x80);
  EXPECT_EQ(w.chip.memory[main], 0xFF);

  w.Lock(main, 0x77);  // no lock command: a sequence error
  EXPECT_EQ(w.Status() & 0x30, 0x30);
  w.bench.Supply(w.p.vcc, 0);
  w.bench.Supply(w.p.vcc, 3300);
  EXPECT_EQ(w.LockState(main), 1);
  EXPECT_TRUE(w.bench.violations.empty());
}

// J3: lock bits kept without power, set one at a time, cleared all at once by
// D0H (an internal operation); 2FH is a sequence error; VPEN at 12 V breaks
// its rating.
TEST(BlockEraseFlashTest, KeptLockBits) {
  BlockBench w("28F320J3");
  const uint32_t b1 = 0x20000, b2 = 0x40000;
  EXPECT_EQ(w.Program(b1, 0x5A5A), 0x80);
  w.Lock(b1, 0x01);
  w.bench.Wait(kMs);
  w.Lock(b2, 0x01);
  w.bench.Wait(kMs);
  EXPECT_EQ(w.LockState(b1), 1);
  EXPECT_EQ(w.Program(b1 + 2, 0x0000), 0x92);
  w.ClearStatus();
  w.bench.Supply(w.p.vcc, 0);
  w.bench.Supply(w.p.vcc, 3300);
  EXPECT_EQ(w.LockState(b2), 1);
  w.Lock(b1, 0x2F);
  EXPECT_EQ(w.Status() & 0x30, 0x30);
  w.ClearStatus();
  w.Lock(b2, 0xD0);
  w.bench.Wait(400 * kMs);
  EXPECT_EQ(w.Status() & 0x80, 0x00);  // still clearing
  w.bench.Wait(200 * kMs);
  EXPECT_EQ(w.LockState(b1), 0);
  EXPECT_EQ(w.LockState(b2), 0);
  EXPECT_TRUE(w.bench.violations.empty()) << w.bench.violations.front();
  w.bench.Supply(w.p.vpp, 12000);
  ASSERT_EQ(w.bench.violations.size(), 1u);
  EXPECT_NE(w.bench.violations[0].find("VPP above its rating"), std::string::npos);
}

// The 8-bit B3: identifier bytes, no lock commands, VPP below the lock-out
// refuses with its bit, parameter and main blocks erase in their own times, a
// stuck bit fails the program.
TEST(BlockEraseFlashTest, ByteWidePartWithoutLockBits) {
  BlockBench w("28F008B3T");
  w.Write(0, 0x90);
  EXPECT_EQ(w.Read(0), 0x89);
  EXPECT_EQ(w.Read(1), 0xD2);
  w.Write(0, 0xFF);
  w.bench.Supply(w.p.vpp, 0);
  EXPECT_EQ(w.Program(0x100, 0x00), 0x98);  // VPP low, program error
  w.ClearStatus();
  w.bench.Supply(w.p.vpp, 12000);
  w.chip.faults.StickBits(0x101, 0x02);
  EXPECT_EQ(w.Program(0x100, 0x00), 0x80);
  EXPECT_EQ(w.Program(0x101, 0x00), 0x90);
  EXPECT_EQ(w.chip.memory[0x101], 0x02);
  w.ClearStatus();

  const uint32_t parameter = 0xFE000;
  w.Write(parameter, 0x20);
  w.Write(parameter, 0xD0);
  w.bench.Wait(600 * kMs);
  EXPECT_EQ(w.Status(), 0x80);
  w.Write(0, 0x20);
  w.Write(0, 0xD0);
  w.bench.Wait(600 * kMs);
  EXPECT_EQ(w.Status(), 0x00);  // a main block takes longer
  w.bench.Wait(500 * kMs);
  EXPECT_EQ(w.Status(), 0x80);
  EXPECT_EQ(w.chip.memory[0x100], 0xFF);
  EXPECT_TRUE(w.bench.violations.empty());
  w.Write(0, 0x60);
  ASSERT_EQ(w.bench.violations.size(), 1u);
  EXPECT_NE(w.bench.violations[0].find("not in the part's command set"), std::string::npos);
}

// The 5 V part with BYTE#: words in word mode, single bytes in byte
// mode; its boot block only under 12 V on RP#; power lost in an erase.
TEST(BlockEraseFlashTest, BootBlockUnderResetVoltageAndBothWidths) {
  for (bool words : {true, false}) {
    SCOPED_TRACE(words);
    BlockBench w("28F800B5B", words);
    w.Write(0, 0x90);
    EXPECT_EQ(w.Read(0), 0x89);
    EXPECT_EQ(w.Read(w.At(2)), words ? 0x889D : 0x9D);
    w.Write(0, 0xFF);
    EXPECT_EQ(w.Program(0x4001, words ? 0x00FF : 0x00), 0x80);
    EXPECT_EQ(w.chip.memory[0x4000], 0xFF);
    EXPECT_EQ(w.chip.memory[0x4001], 0x00);
    EXPECT_EQ(w.Erase(0x100), 0xA0);  // the boot block stays
    w.ClearStatus();
    w.bench.Supply(w.p.reset, 12000);
    EXPECT_EQ(w.Program(0x100, words ? 0xFF00 : 0x00), 0x80);
    w.bench.Supply(w.p.reset, 0);
    EXPECT_EQ(w.chip.memory[0x100], 0x00);
    EXPECT_TRUE(w.bench.violations.empty());

    w.Write(w.At(0x40000), 0x20);
    w.Write(w.At(0x40000), 0xD0);
    w.bench.Wait(kMs);
    w.bench.Supply(w.p.vcc, 0);
    ASSERT_EQ(w.bench.violations.size(), 1u);
    EXPECT_NE(w.bench.violations[0].find("power lost"), std::string::npos);
  }
}

}  // namespace
