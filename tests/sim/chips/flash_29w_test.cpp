#include "sim/chips/flash_29w.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"
#include "sim/chips/wide_bench.h"

namespace {

constexpr uint32_t K = 1024;

struct WideBench : WideBenchOf<Flash29w, WideFlashDescription> {
  using WideBenchOf::WideBenchOf;
  explicit WideBench(const std::string& part, bool words = true) : WideBenchOf(WideFlashPart(part), nullptr, words) {}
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

// MirrorBit parts: the family's device word at word 1 for every density, the
// part at words 0x0E and 0x0F; the CFI query (0x98 at word 0x55, byte 0xAA)
// gives "QRY" and the size as 2^n bytes at offset 0x27, in word mode at word
// n and in byte mode at byte 2n; 0xF0 returns to the array. A part without
// the query takes 0x98 as nothing.
TEST(Flash29wTest, MirrorBitIdentificationAndCfiQuery) {
  const struct {
    const char* part;
    uint16_t id0E, id0F;
    uint8_t sizeCode;
  } parts[] = {{"S29GL032A", 0x221D, 0x2200, 0x16}, {"S29GL064A", 0x220C, 0x2201, 0x17}};
  for (const auto& p : parts) {
    for (bool words : {true, false}) {
      SCOPED_TRACE(std::string(p.part) + (words ? " words" : " bytes"));
      WideBench w(p.part, words);
      w.chip.memory[0] = 0x12;
      w.chip.memory[1] = 0x34;
      w.Command(words ? 0x555 : 0xAAA, words ? 0x2AA : 0x555, 0x90);
      if (words) {
        EXPECT_EQ(w.Read(0), 0x0001);
        EXPECT_EQ(w.Read(1), 0x227E);
        EXPECT_EQ(w.Read(0x0E), p.id0E);
        EXPECT_EQ(w.Read(0x0F), p.id0F);
      } else {
        EXPECT_EQ(w.Read(2), 0x7E);
        EXPECT_EQ(w.Read(0x1C), p.id0E & 0xFF);
      }
      w.Write(0, 0xF0);
      w.Write(words ? 0x55 : 0xAA, 0x98);
      const uint32_t at = words ? 1 : 2;  // bus address of query offset 1
      EXPECT_EQ(w.Read(0x10 * at), 'Q');
      EXPECT_EQ(w.Read(0x11 * at), 'R');
      EXPECT_EQ(w.Read(0x12 * at), 'Y');
      EXPECT_EQ(w.Read(0x27 * at), p.sizeCode);
      w.Write(0, 0xF0);
      EXPECT_EQ(w.Read(0), words ? 0x3412 : 0x12);
    }
  }
  WideBench plain("29LV160B");
  plain.Write(0x55, 0x98);
  EXPECT_EQ(plain.Read(0x10), 0xFFFF);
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

// The 16 Mbit page-mode parts: identification and commands at 0x5555/0x2AAA
// word addresses (A-1 not decoded in byte mode), a page of 128 bytes (64
// words) programmed when the load window runs out, data polling on the last
// byte loaded, a late byte after the window ignored while the page programs,
// a byte of another page refused, chip erase.
TEST(Flash29wTest, PageModeParts) {
  struct Case {
    const char* part;
    bool words;
    uint16_t manufacturer, device;
  };
  const Case cases[] = {
      {"MX29F1610", false, 0xC2, 0xF1},
      {"MX29F1610A", true, 0x00C2, 0x00FA},
      {"MX29F1611", false, 0xC2, 0xF7},
      {"MX29F1615", true, 0x00C2, 0x006B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    WideBench w(c.part, c.words);
    if (w.p.vpp) w.bench.Supply(w.p.vpp, 10000);
    ASSERT_EQ(w.chip.WordMode(), c.words);
    const uint32_t unit = c.words ? 1 : 2;  // bus addresses per word
    const uint32_t u1 = 0x5555 * unit, u2 = 0x2AAA * unit;
    w.Command(u1 + unit - 1, u2, 0x90);  // byte mode: A-1 of either level
    EXPECT_EQ(w.Read(0), c.manufacturer);
    EXPECT_EQ(w.Read(unit), c.device);
    w.Write(0, 0xF0);

    const uint32_t per = c.words ? 2 : 1;  // bytes per bus cycle
    w.Command(u1, u2, 0xA0);
    for (uint32_t i = 0; i < 128; i += per) w.Write((0x180 + i) / per, uint16_t(i | (i + 1) << 8));
    EXPECT_EQ(w.Read(0x180 / per) & 0x80, 0x80);  // DQ7 of the last byte (0x7F), inverted
    w.bench.Wait(50'000);
    w.Write(0x200 / per, 0x00);  // another page: refused within the window
    w.bench.Wait(5'200'000);
    EXPECT_FALSE(w.chip.Busy());
    for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(w.chip.memory[0x180 + i], uint8_t(i)) << i;
    EXPECT_EQ(w.chip.memory[0x200], 0xFF);
    ASSERT_EQ(w.bench.violations.size(), 1u);
    EXPECT_NE(w.bench.violations[0].find("outside the page"), std::string::npos);
    w.bench.violations.clear();

    w.Command(u1, u2, 0xA0);
    w.Write(0x300 / per, 0x1111);
    w.bench.Wait(150'000);  // the window ran out: the page programs
    w.Write(0x302 / per, 0x2222);
    w.bench.Wait(6'000'000);
    EXPECT_EQ(w.chip.memory[0x300], 0x11);
    EXPECT_EQ(w.chip.memory[0x302], 0xFF);

    w.Command(u1, u2, 0x80);
    w.Command(u1, u2, 0x10);
    w.bench.Wait(15'900 * kMs);
    EXPECT_TRUE(w.chip.Busy());
    w.bench.Wait(200 * kMs);
    EXPECT_EQ(w.Read(0x180 / per), c.words ? 0xFFFF : 0xFF);
    EXPECT_TRUE(w.bench.violations.empty());
  }
}

// Sector protect (0x60, unlock, 0x20 at the sector) and chip unprotect (the
// same with 0x40): a protected sector keeps its bytes through program and
// erase until the unprotect.
TEST(Flash29wTest, PageModeProtectAndChipUnprotect) {
  WideBench w("MX29F1610", false);
  const uint32_t u1 = 0xAAAA, u2 = 0x5554, sector3 = 3 * 128 * K;
  auto protect = [&](uint32_t at, uint8_t code) {
    w.Command(u1, u2, 0x60);
    w.Write(u1, 0xAA);
    w.Write(u2, 0x55);
    w.Write(at, code);
    w.bench.Wait(kMs);
  };
  auto program = [&](uint32_t at, uint8_t value) {
    w.Command(u1, u2, 0xA0);
    w.Write(at, value);
    w.bench.Wait(6 * kMs);
  };
  protect(sector3 + 0x10, 0x20);
  EXPECT_TRUE(w.chip.Protected(3));
  EXPECT_FALSE(w.chip.Protected(2));
  w.Command(u1, u2, 0x90);
  EXPECT_EQ(w.Read(sector3 + 4), 1);
  w.Write(0, 0xF0);
  program(sector3, 0x00);
  EXPECT_EQ(w.chip.memory[sector3], 0xFF);
  protect(0x1234, 0x40);
  EXPECT_FALSE(w.chip.Protected(3));
  program(sector3, 0x00);
  EXPECT_EQ(w.chip.memory[sector3], 0x00);
  EXPECT_TRUE(w.bench.violations.empty());
}

// The DIP42 part writes on CE with OE high and programs or erases only with
// VPP in its window: commands and identification work without it, a program
// without it changes nothing; VPP leaving during a program, OE falling before
// CE rises (no write), power lost while busy.
TEST(Flash29wTest, PageModeVppAndCeWrites) {
  WideBench w("MX29F1615");
  const uint32_t u1 = 0x5555, u2 = 0x2AAA;
  w.Command(u1, u2, 0x90);
  EXPECT_EQ(w.Read(1), 0x006B);
  w.Write(0, 0xF0);
  w.Command(u1, u2, 0xA0);
  w.Write(0x10, 0x0000);
  w.bench.Wait(6 * kMs);
  EXPECT_EQ(w.chip.memory[0x20], 0xFF);

  w.bench.Supply(w.p.vpp, 10000);
  w.Command(u1, u2, 0xA0);
  w.Address(0x10);
  w.bench.Bus(w.p.data, 16, 0x0000);
  w.bench.Set(w.p.ce, 0);  // OE high: a write cycle begins
  w.bench.Set(w.p.oe, 0);  // OE first: abandoned, no page load
  w.bench.Set(w.p.ce, 1);
  w.bench.Set(w.p.oe, 1);
  EXPECT_FALSE(w.chip.Busy());
  w.Write(0x10, 0x1234);
  w.bench.Wait(6 * kMs);
  EXPECT_EQ(w.chip.memory[0x20], 0x34);
  EXPECT_TRUE(w.bench.violations.empty());

  w.Command(u1, u2, 0xA0);
  w.Write(0x11, 0x0000);
  w.bench.Wait(kMs);
  w.bench.Supply(w.p.vpp, 0);
  ASSERT_EQ(w.bench.violations.size(), 1u);
  EXPECT_NE(w.bench.violations[0].find("VPP left its window"), std::string::npos);

  w.bench.violations.clear();
  w.bench.Supply(w.p.vpp, 10000);
  w.Command(u1, u2, 0x80);
  w.Command(u1, u2, 0x10);
  w.bench.Wait(kMs);
  w.bench.Supply(w.p.vcc, 0);  // VPP stays: a breach of its own
  ASSERT_EQ(w.bench.violations.size(), 2u);
  EXPECT_NE(w.bench.violations[0].find("before VCC"), std::string::npos);
  EXPECT_NE(w.bench.violations[1].find("power lost"), std::string::npos);
}

}  // namespace
