// The Samsung S3 tool-program model on the bench: entry, the read and write
// streams, erase, the three protections, cycle times and the rules it reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "chip_bench.h"
#include "sim/chips/samsung_s3.h"

namespace {

constexpr uint64_t kUs = 1'000;
constexpr uint64_t kMs = 1'000'000;

// Drives the part's six pins by hand as the programmer's line engine would.
class S3Wire {
 public:
  explicit S3Wire(SamsungS3& chip) : chip_(chip), bench(chip), p_(chip.part()) {}

  void PowerUp(int vddMv = 5000) {
    bench.Ground(p_.vss);
    bench.Supply(p_.vdd, vddMv);
    bench.Wait(2 * kMs);
  }
  void Vpp(int mv) {
    bench.Supply(p_.test, mv);
    bench.Wait(kMs);
  }
  // Power, 12 V and the entry key.
  void Enter() {
    PowerUp();
    Vpp(12'000);
    Clock(1);
    Clock(0);
  }
  void Off() {
    bench.Supply(p_.test, 0);
    bench.Supply(p_.vdd, 0);
  }
  void Clock(int sdat) {
    bench.Set(p_.sdat, sdat);
    bench.Set(p_.sclk, 1);
    bench.Set(p_.sclk, 0);
  }
  // Eight bits and the ninth clock, then the pause before the next frame.
  void Frame(uint8_t value, uint64_t pauseNs = 100 * kUs) {
    for (int k = 7; k >= 0; --k) Clock((value >> k) & 1);
    Clock(1);
    bench.Wait(pauseNs);
  }
  void Frames(const std::vector<uint8_t>& bytes, uint64_t pauseNs = 100 * kUs) {
    for (uint8_t b : bytes) Frame(b, pauseNs);
  }
  // Eight clocks with SDAT let go, sampled at each rise, then the ninth.
  uint8_t Read() {
    unsigned value = 0;
    bench.Set(p_.sdat, 1);
    for (int k = 0; k < 8; ++k) {
      bench.Set(p_.sclk, 1);
      value = value << 1 | (chip_.Output(p_.sdat) == 0 ? 0u : 1u);
      bench.Set(p_.sclk, 0);
    }
    Clock(1);
    return uint8_t(value);
  }
  std::vector<uint8_t> ReadFrom(uint16_t address, int count) {
    Enter();
    Frames({0x61, uint8_t(address >> 8), uint8_t(address)});
    std::vector<uint8_t> bytes;
    for (int k = 0; k < count; ++k) bytes.push_back(Read());
    Off();
    return bytes;
  }
  void WriteFrom(uint16_t address, const std::vector<uint8_t>& bytes) {
    Enter();
    Frames({0x60, uint8_t(address >> 8), uint8_t(address)});
    Frames(bytes, 400 * kUs);
    Off();
  }
  void Special(std::vector<uint8_t> bytes, uint64_t waitNs) {
    Enter();
    Frames(bytes);
    bench.Wait(waitNs);
    Off();
  }

 private:
  SamsungS3& chip_;

 public:
  ChipBench bench;

 private:
  SamsungS3Part p_;
};

SamsungS3Part Part20() { return *FindSamsungS3Part("S3F9454"); }

TEST(SamsungS3, WritesReadsAndErases) {
  SamsungS3 chip(Part20());
  S3Wire wire(chip);
  EXPECT_EQ(wire.ReadFrom(0, 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));

  wire.WriteFrom(0, {0x12, 0x34, 0x00, 0xA5});
  wire.WriteFrom(0x0FFE, {0x5A, 0xC3});
  EXPECT_EQ(chip.Flash()[1], 0x34);
  EXPECT_EQ(chip.Flash()[0x0FFF], 0xC3);
  EXPECT_EQ(wire.ReadFrom(0, 5), (std::vector<uint8_t>{0x12, 0x34, 0x00, 0xA5, 0xFF}));
  // The read stream wraps at the end of the flash.
  EXPECT_EQ(wire.ReadFrom(0x0FFE, 3), (std::vector<uint8_t>{0x5A, 0xC3, 0x12}));

  wire.Special({0xE0, 0x15, 0x55, 0xAA}, kS3Erase.typicalNs);
  EXPECT_EQ(chip.Flash(), std::vector<uint8_t>(4096, 0xFF));
  EXPECT_TRUE(wire.bench.violations.empty()) << wire.bench.violations.front();
}

TEST(SamsungS3, ProgrammingOnlyClearsBits) {
  SamsungS3 chip(Part20());
  S3Wire wire(chip);
  wire.WriteFrom(0x10, {0xF0});
  wire.WriteFrom(0x10, {0x3C});
  EXPECT_EQ(chip.Flash()[0x10], 0x30);
  ASSERT_EQ(wire.bench.violations.size(), 1u);
  EXPECT_NE(wire.bench.violations[0].find("erase first"), std::string::npos);
}

TEST(SamsungS3, ProtectionsAndTheirEffects) {
  const struct {
    uint8_t code;
    bool noRead, writeProtect, lcdLock;
  } kCases[] = {{0x3F, true, false, false}, {0x3E, false, true, false}, {0x3D, false, false, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    SamsungS3 chip(Part20());
    S3Wire wire(chip);
    wire.WriteFrom(0, {0x11, 0x22});
    wire.Special({0xE0, 0x0E, c.code, 0x00}, 10 * kMs);
    EXPECT_EQ(chip.ReadProtected(), c.noRead);
    EXPECT_EQ(chip.WriteProtected(), c.writeProtect);
    EXPECT_EQ(chip.LcdLocked(), c.lcdLock);
    // No read: the chip answers 0x00; write protect: later writes change nothing.
    const std::vector<uint8_t> expected = c.noRead ? std::vector<uint8_t>(2, 0) : std::vector<uint8_t>{0x11, 0x22};
    EXPECT_EQ(wire.ReadFrom(0, 2), expected);
    wire.WriteFrom(2, {0x33});
    EXPECT_EQ(chip.Flash()[2], c.writeProtect ? 0xFF : 0x33);
    // Erase clears every protection.
    wire.Special({0xE0, 0x15, 0x55, 0xAA}, kS3Erase.typicalNs);
    EXPECT_FALSE(chip.ReadProtected() || chip.WriteProtected() || chip.LcdLocked());
    EXPECT_EQ(wire.ReadFrom(0, 1), std::vector<uint8_t>{0xFF});
    EXPECT_TRUE(wire.bench.violations.empty()) << wire.bench.violations.front();
  }
}

// Tool mode wants VDD settled first, 12 V on TEST and the key 1, 0; otherwise
// the chip reports the broken rule and takes nothing that follows.
TEST(SamsungS3, EntryConditions) {
  const struct {
    const char* what;
    uint64_t vddFirstNs;  // VDD before VPP; 0: no VDD at all
    int vppMv;
    int key0, key1;
    const char* reported;
  } kCases[] = {
      {"no VDD", 0, 12'000, 1, 0, "without VDD"},
      {"VPP too soon", 100 * kUs, 12'000, 1, 0, "after VDD came up"},
      {"VPP too high", 2 * kMs, 13'500, 1, 0, "tool mode wants"},
      {"VPP too low", 2 * kMs, 10'500, 1, 0, "tool mode wants"},
      {"wrong key", 2 * kMs, 12'000, 0, 1, "entry key 01"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    SamsungS3 chip(Part20());
    S3Wire wire(chip);
    const SamsungS3Part& p = chip.part();
    wire.bench.Ground(p.vss);
    if (c.vddFirstNs) {
      wire.bench.Supply(p.vdd, 5000);
      wire.bench.Wait(c.vddFirstNs);
    }
    wire.bench.Supply(p.test, c.vppMv);
    wire.bench.Wait(kMs);
    wire.Clock(c.key0);
    wire.Clock(c.key1);
    wire.Frames({0x60, 0x00, 0x00, 0x00});
    EXPECT_FALSE(chip.InToolMode());
    EXPECT_EQ(chip.Flash()[0], 0xFF);
    ASSERT_FALSE(wire.bench.violations.empty());
    EXPECT_NE(wire.bench.violations[0].find(c.reported), std::string::npos) << wire.bench.violations[0];
  }
}

TEST(SamsungS3, CommandsItDoesNotKnowAreReported) {
  const struct {
    std::vector<uint8_t> frames;
    const char* reported;
  } kCases[] = {
      {{0x62}, "command 0x62 unknown"},
      {{0xE0, 0x16}, "command E0 0x16 unknown"},
      {{0xE0, 0x15, 0x55, 0xAB}, "in place of 55 AA"},
      {{0xE0, 0x0E, 0x3C, 0x00}, "protection E0 0E 0x3C"},
      {{0x61, 0x10, 0x00}, "start address 0x1000"},
      {{0x60, 0x0F, 0xFF, 0x00, 0x00}, "past the last address 0x0FFF"},
  };
  for (const auto& c : kCases) {
    SamsungS3 chip(Part20());
    S3Wire wire(chip);
    wire.Enter();
    wire.Frames(c.frames, 400 * kUs);
    ASSERT_EQ(wire.bench.violations.size(), 1u) << c.reported;
    EXPECT_NE(wire.bench.violations[0].find(c.reported), std::string::npos) << wire.bench.violations[0];
  }
}

// A frame clocked during a program cycle is lost, and with it the alignment
// of the stream; power cut during an erase loses the erase.
TEST(SamsungS3, CyclesTakeTime) {
  SamsungS3 chip(Part20());
  S3Wire wire(chip);
  wire.Enter();
  wire.Frames({0x60, 0x00, 0x00});
  wire.Frames({0x12, 0x34}, 5 * kUs);
  wire.bench.Wait(100 * kUs);
  wire.Off();
  EXPECT_EQ(chip.Flash()[0], 0x12);
  EXPECT_EQ(chip.Flash()[1], 0xFF);
  ASSERT_EQ(wire.bench.violations.size(), 1u);
  EXPECT_NE(wire.bench.violations[0].find("during a cycle"), std::string::npos);

  SamsungS3 slow(Part20());
  slow.busy = BusyTime::Worst;
  S3Wire slowWire(slow);
  slowWire.WriteFrom(0, {0x00});
  slowWire.Special({0xE0, 0x15, 0x55, 0xAA}, 60 * kMs);
  EXPECT_EQ(slow.Flash()[0], 0x00);
  ASSERT_EQ(slowWire.bench.violations.size(), 1u);
  EXPECT_NE(slowWire.bench.violations[0].find("VPP fell during the erase cycle"), std::string::npos);
}

TEST(SamsungS3, StuckCellReadsItsStuckBits) {
  SamsungS3 chip(Part20());
  chip.faults.stuck.push_back({0x21, 0x04, 0x00});
  S3Wire wire(chip);
  wire.WriteFrom(0x20, {0xFF, 0xFF, 0x0F});
  EXPECT_EQ(wire.ReadFrom(0x20, 3), (std::vector<uint8_t>{0xFF, 0xFB, 0x0F}));
  EXPECT_TRUE(wire.bench.violations.empty()) << wire.bench.violations.front();
}

}  // namespace
