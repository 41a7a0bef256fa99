#include "sim/chips/flash_29w.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

constexpr uint32_t K = 1024;

class WideBench {
 public:
  explicit WideBench(const std::string& part, bool words = true) : WideBench(WideFlashPart(part), nullptr, words) {}
  // On `pins`, or (nullptr) in the part's own package.
  WideBench(const WideFlashDescription& part, const WideFlashPinout* pins, bool words = true)
      : chip(part, pins ? *pins : part.package ? *part.package : Tsop48FlashPins()), bench(chip), p(chip.pins()) {
    bench.Ground(p.gnd[0]);
    bench.Ground(p.gnd[1]);
    for (int pin : {p.ce, p.oe, p.we, p.reset}) bench.Set(pin, 1);
    if (p.byteMode) bench.Set(p.byteMode, words ? 1 : 0);
    bench.Supply(p.vcc, chip.description().vccMinMv + 300);
  }
  // A bus address: a word address in word mode, a byte address (A-1 on DQ15)
  // in byte mode, a byte address on A0.. on byte-only parts.
  void Address(uint32_t a) {
    if (!chip.WordMode() && chip.description().wordWide) {
      bench.pins.level[p.data[15]] = int(a & 1);
      a >>= 1;
    }
    int lines = 0;
    while (lines < 22 && p.address[lines]) ++lines;
    bench.Bus(p.address, lines, a);
  }
  void Write(uint32_t a, uint16_t data) {
    Address(a);
    bench.Bus(p.data, chip.WordMode() ? 16 : 8, data);
    bench.Set(p.ce, 0);
    bench.Set(p.we, 0);
    bench.Set(p.we, 1);
    bench.Set(p.ce, 1);
  }
  int Read(uint32_t a) {
    Address(a);
    bench.Set(p.ce, 0);
    bench.Set(p.oe, 0);
    int value = 0;
    for (int b = 0; b < (chip.WordMode() ? 16 : 8); ++b) {
      int level = chip.Output(p.data[b]);
      if (level < 0) value = -1;
      if (value >= 0) value |= level << b;
    }
    bench.Set(p.oe, 1);
    bench.Set(p.ce, 1);
    return value;
  }
  void Command(uint32_t u1, uint32_t u2, uint8_t code) {
    Write(u1, 0xAA);
    Write(u2, 0x55);
    Write(u1, code);
  }

  Flash29w chip;
  ChipBench bench;
  const WideFlashPinout& p;
};

constexpr uint64_t kMs = 1'000'000;

// Unlock addresses per width: word 0x555/0x2AA, byte 0xAAA/0x555. The other
// width's pair does nothing.
TEST(Flash29wTest, UnlockAddressesFollowTheBusWidth) {
  struct Case {
    bool words;
    uint32_t u1, u2;
    bool takes;
  };
  const Case cases[] = {
      {true, 0x555, 0x2AA, true},
      {true, 0x5555, 0x2AAA, true},  // A10..A0 only
      {true, 0xAAA, 0x555, false},
      {false, 0xAAA, 0x555, true},
      {false, 0x555, 0x2AA, false},
  };
  for (const Case& c : cases) {
    WideBench w("29LV160B", c.words);
    w.Command(c.u1, c.u2, 0xA0);
    w.Write(0x10, 0x1200);
    w.bench.Wait(kMs);
    EXPECT_EQ(w.chip.memory[c.words ? 0x20 : 0x10], c.takes ? 0x00 : 0xFF) << c.words << " " << c.u1;
  }
}

// Word mode: manufacturer and device words at words 0 and 1; byte mode: their
// low bytes at bytes 0 and 2 (A-1 is not decoded); protect bit at sector + 2
// words, sector + 4 bytes.
TEST(Flash29wTest, AutoselectInBothWidths) {
  for (bool words : {true, false}) {
    WideBench w("29LV160B", words);
    w.chip.Protect(4);
    uint32_t u1 = words ? 0x555 : 0xAAA, u2 = words ? 0x2AA : 0x555;
    w.Command(u1, u2, 0x90);
    uint32_t s4 = w.chip.SectorStart(4);
    if (words) {
      EXPECT_EQ(w.Read(0), 0x0001);
      EXPECT_EQ(w.Read(1), 0x2249);
      EXPECT_EQ(w.Read(s4 / 2 + 2), 1);
      EXPECT_EQ(w.Read(w.chip.SectorStart(3) / 2 + 2), 0);
    } else {
      EXPECT_EQ(w.Read(0), 0x01);
      EXPECT_EQ(w.Read(1), 0x01);
      EXPECT_EQ(w.Read(2), 0x49);
      EXPECT_EQ(w.Read(s4 + 4), 1);
    }
    w.Write(0, 0xF0);
    EXPECT_EQ(w.Read(0), words ? 0xFFFF : 0xFF);
  }
}

// Byte-only parts in each package: unlock at 0x555/0x2AA on A10..A0 (so the
// 0x5555/0x2AAA pair reaches them too), identification at bytes 0 and 1, the
// protect bit at sector + 2, program and sector erase, and A9 at 12 V.
TEST(Flash29wTest, ByteOnlyPartsInTheirPackages) {
  struct Case {
    const char* part;
    const WideFlashPinout* pins;
    uint8_t manufacturer, device;
    int sectors;
  };
  const Case cases[] = {
      {"29F080", nullptr, 0x01, 0xD5, 16},
      {"29F016", nullptr, 0x01, 0xAD, 32},
      {"MBM29F016A", &Tsop48FlashPins(), 0x04, 0xAD, 32},
      {"MBM29F080A", &Sop44FlashPins(), 0x04, 0xD5, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    WideBench w(WideFlashPart(c.part), c.pins);
    EXPECT_FALSE(w.chip.WordMode());
    ASSERT_EQ(w.chip.SectorCount(), c.sectors);
    EXPECT_EQ(w.chip.SectorStart(3), 3 * 64 * K);
    const uint32_t top = w.chip.SectorStart(c.sectors - 1);
    w.chip.Protect(2);
    w.Command(0x5555, 0x2AAA, 0x90);
    EXPECT_EQ(w.Read(0), c.manufacturer);
    EXPECT_EQ(w.Read(1), c.device);
    EXPECT_EQ(w.Read(w.chip.SectorStart(2) + 2), 1);
    EXPECT_EQ(w.Read(w.chip.SectorStart(3) + 2), 0);
    w.Write(0, 0xF0);

    w.Command(0x555, 0x2AA, 0xA0);
    w.Write(top + 0x1234, 0x5A);
    w.bench.Wait(kMs);
    EXPECT_EQ(w.Read(top + 0x1234), 0x5A);
    w.Command(0x2555, 0x12AA, 0xA0);  // A10..A0 match: taken
    w.Write(0x10, 0x00);
    w.bench.Wait(kMs);
    EXPECT_EQ(w.chip.memory[0x10], 0x00);
    w.Command(0x5555, 0x2AAA, 0x80);
    w.Write(0x5555, 0xAA);
    w.Write(0x2AAA, 0x55);
    w.Write(top, 0x30);
    w.bench.Wait(10'000 * kMs);
    EXPECT_EQ(w.Read(top + 0x1234), 0xFF);
    EXPECT_EQ(w.chip.memory[0x10], 0x00);

    w.bench.Supply(w.p.address[9], 12000);
    EXPECT_EQ(w.Read(1), c.device);
    w.bench.Supply(w.p.address[9], 0);
    EXPECT_TRUE(w.bench.violations.empty());
  }
  // The two VCC pins of the 40-pin TSOP are joined inside: either powers it.
  WideBench one(WideFlashPart("29F080"), nullptr);
  one.bench.Supply(one.p.vcc, 0);
  one.bench.Supply(one.p.vcc2, 5000);
  EXPECT_EQ(one.chip.SupplyWindow().pin, one.p.vcc2);
  one.Command(0x555, 0x2AA, 0x90);
  EXPECT_EQ(one.Read(1), 0xD5);
  // A part whose lines the package lacks, or a 16-bit part in a byte-only one.
  EXPECT_THROW(Flash29w(WideFlashPart("29F016"), Sop44FlashPins()), std::invalid_argument);
  EXPECT_THROW(Flash29w(WideFlashPart("29LV160B"), Tsop40FlashPins()), std::invalid_argument);
}

TEST(Flash29wTest, BootSectorMaps) {
  struct Case {
    const char* part;
    uint32_t size;
    std::vector<uint32_t> firstStarts;
    int count;
  };
  const Case cases[] = {
      {"29LV160B", 2048 * K, {0, 0x4000, 0x6000, 0x8000, 0x10000, 0x20000}, 35},
      {"29LV160T", 2048 * K, {0, 0x10000}, 35},
      {"29LV640B", 8192 * K, {0, 0x2000, 0x4000, 0x6000, 0x8000, 0xA000, 0xC000, 0xE000, 0x10000}, 135},
      {"29F400B", 512 * K, {0, 0x4000, 0x6000, 0x8000, 0x10000}, 11},
      {"AT49BV321", 4096 * K, {0, 0x2000}, 71},
  };
  for (const Case& c : cases) {
    Flash29w chip(WideFlashPart(c.part));
    EXPECT_EQ(chip.memory.size(), c.size) << c.part;
    ASSERT_EQ(chip.SectorCount(), c.count) << c.part;
    for (size_t i = 0; i < c.firstStarts.size(); ++i) EXPECT_EQ(chip.SectorStart(int(i)), c.firstStarts[i]) << c.part;
  }
  Flash29w top(WideFlashPart("29LV160T"));
  EXPECT_EQ(top.SectorStart(top.SectorCount() - 1), 2048 * K - 16 * K);
  EXPECT_THROW(WideFlashPart("29LV999"), std::invalid_argument);
}

// Program clears bits only: a 1 over a 0 runs into the limit, shows DQ5, and
// only a reset brings the chip back. Sector erase of a protected sector is refused.
TEST(Flash29wTest, ProgramFailureAndProtectedErase) {
  WideBench w("29LV160B");
  w.chip.memory[0] = 0x00;
  w.Command(0x555, 0x2AA, 0xA0);
  w.Write(0, 0x00FF);
  w.bench.Wait(kMs);
  EXPECT_EQ(w.Read(0) & 0x20, 0x20);
  w.Write(0, 0xF0);
  EXPECT_EQ(w.Read(0), 0x0000);  // the high byte took; the low one could not rise

  w.chip.Protect(0);
  w.Command(0x555, 0x2AA, 0x80);
  w.Command(0x555, 0x2AA, 0x30);
  w.bench.Wait(1000 * kMs);
  EXPECT_FALSE(w.chip.Busy());
  EXPECT_EQ(w.chip.memory[0], 0x00);
  EXPECT_TRUE(w.bench.violations.empty());
}

// 12 V on a pin other than A9, OE or RESET#, or on A9 before VCC, breaks the
// ratings; the 3 V part's VCC stops at 4 V.
TEST(Flash29wTest, Ratings) {
  WideBench w("29LV160B");
  w.bench.Supply(w.p.address[0], 12000);
  w.bench.Supply(w.p.address[0], 0);
  w.bench.Supply(w.p.vcc, 0);
  w.bench.Supply(w.p.address[9], 12000);
  w.bench.Supply(w.p.address[9], 0);
  w.bench.Supply(w.p.vcc, 5000);
  ASSERT_EQ(w.bench.violations.size(), 3u);
  EXPECT_NE(w.bench.violations[0].find("rated for none"), std::string::npos);
  EXPECT_NE(w.bench.violations[1].find("before VCC"), std::string::npos);
  EXPECT_NE(w.bench.violations[2].find("absolute maximum"), std::string::npos);
}

}  // namespace
