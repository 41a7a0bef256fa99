// The 16-bit EPROM model at its pins, from the makers' mode tables: program
// under VPP with the strobe, verify, read, signature, byte mode, the W27C4096's
// electrical erase and the ratings.
#include "sim/chips/eprom_27w.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

constexpr uint64_t kUs = 1'000;

class WordBench {
 public:
  explicit WordBench(const char* name) : chip(*FindWordEpromPart(name)), bench(chip), p(*chip.description().pins) {
    bench.Ground(p.gnd[0]);
    bench.Ground(p.gnd[1]);
    for (int pin : {p.ce, p.oe, p.pgm, p.byteMode}) {
      if (pin) bench.Set(pin, 1);
    }
    bench.Supply(p.vcc, 5000);
  }
  void Address(uint32_t word) {
    int lines = 0;
    while ((uint32_t(1) << lines) < chip.description().words) ++lines;
    bench.Bus(p.address, lines, word);
  }
  // VCC during program pulses: the middle of the published window, else 5 V.
  int ProgramVccMv() const {
    const WordEpromDescription& d = chip.description();
    return d.programVccMaxMv != 0 ? (d.programVccMinMv + d.programVccMaxMv) / 2 : 5000;
  }
  // One program pulse of `ns` with VCC at the programming level, VPP on, CE (or
  // /PGM) low, OE high.
  void Program(uint32_t word, uint16_t data, uint64_t ns) {
    bench.Supply(p.vcc, ProgramVccMv());
    Address(word);
    bench.Bus(p.data, 16, data);
    bench.Supply(p.vpp, chip.description().vppMv);
    int strobe = p.pgm ? p.pgm : p.ce;
    if (p.pgm) bench.Set(p.ce, 0);
    bench.Set(strobe, 0);
    bench.Wait(ns);
    bench.Set(strobe, 1);
    if (p.pgm) bench.Set(p.ce, 1);
    bench.Supply(p.vpp, 0);
    bench.Supply(p.vcc, 5000);
  }
  int Read(uint32_t word, int bits = 16) {
    Address(word);
    bench.Set(p.oe, 0);
    bench.Set(p.ce, 0);
    int value = 0;
    for (int b = 0; b < bits && value >= 0; ++b) {
      int level = chip.Output(p.data[b]);
      value = level < 0 ? -1 : value | level << b;
    }
    bench.Set(p.ce, 1);
    bench.Set(p.oe, 1);
    return value;
  }

  WordEprom chip;
  ChipBench bench;
  const WordEpromPinout& p;
};

TEST(WordEpromTest, ProgramReadAndSignature) {
  for (const char* name : {"27C1024", "27C2048", "27C4096", "27C4096-PLCC", "27C160", "27C322", "27V320", "W27C4096",
                           "AT27C1024", "AT27C4096-PLCC"}) {
    SCOPED_TRACE(name);
    WordBench w(name);
    const uint64_t pulse = w.chip.description().programPulseNs;
    const uint32_t top = w.chip.description().words - 1;
    w.Program(top, 0x1234, pulse + 5 * kUs);
    EXPECT_EQ(w.Read(top), 0x1234);
    // A short pulse does not program; a second one on the same word does.
    w.Program(5, 0xA55A, pulse / 2);
    EXPECT_EQ(w.Read(5), 0xFFFF);
    w.Program(5, 0xA55A, pulse / 2 + kUs);
    EXPECT_EQ(w.Read(5), 0xA55A);
    // Only bits that are 1 program.
    w.Program(5, 0xFF00, pulse);
    EXPECT_EQ(w.Read(5), 0xA500);
    // VPP outside its window programs nothing; on a part whose maker publishes
    // its levels, that pulse is a broken rule.
    w.bench.Supply(w.p.vcc, w.ProgramVccMv());
    w.Address(6);
    w.bench.Bus(w.p.data, 16, 0);
    const int wrongVpp = w.chip.description().vppMv + 1000;
    w.bench.Supply(w.p.vpp, wrongVpp);
    if (w.p.pgm) w.bench.Set(w.p.ce, 0);
    w.bench.Set(w.p.pgm ? w.p.pgm : w.p.ce, 0);
    w.bench.Wait(pulse * 2);
    w.bench.Set(w.p.pgm ? w.p.pgm : w.p.ce, 1);
    w.bench.Set(w.p.ce, 1);
    w.bench.Supply(w.p.vpp, 0);
    w.bench.Supply(w.p.vcc, 5000);
    EXPECT_EQ(w.Read(6), 0xFFFF);
    if (w.chip.description().programVccMaxMv != 0) {
      EXPECT_EQ(w.bench.violations, std::vector<std::string>{"program pulse with VPP at " + std::to_string(wrongVpp) +
                                                             " mV, outside 12750..13250 mV"});
      w.bench.violations.clear();
    }
    // Signature: A9 at 12 V.
    w.bench.Supply(w.p.address[9], 12000);
    EXPECT_EQ(w.Read(0) & 0xFF, w.chip.description().manufacturerId);
    EXPECT_EQ(w.Read(1) & 0xFF, w.chip.description().deviceId);
    w.bench.Supply(w.p.address[9], 0);
    // A stuck bit stays 1.
    w.chip.StickBits(9, 0x0010);
    w.Program(9, 0x0000, pulse);
    EXPECT_EQ(w.Read(9), 0x0010);
    EXPECT_TRUE(w.bench.violations.empty()) << w.bench.violations.front();
  }
}

// The AT27C1024 and AT27C4096 program with VCC at 6.5 V +-0.25 V: a pulse at
// the 5 V they read at is a broken rule and programs nothing.
TEST(WordEpromTest, AtmelPartsProgramOnlyAtTheirPublishedVcc) {
  for (const char* name : {"AT27C1024", "AT27C4096"}) {
    SCOPED_TRACE(name);
    WordBench w(name);
    w.Address(3);
    w.bench.Bus(w.p.data, 16, 0x1234);
    w.bench.Supply(w.p.vpp, 13000);
    int strobe = w.p.pgm ? w.p.pgm : w.p.ce;
    if (w.p.pgm) w.bench.Set(w.p.ce, 0);
    w.bench.Set(strobe, 0);
    w.bench.Wait(w.chip.description().programPulseNs * 2);
    w.bench.Set(strobe, 1);
    w.bench.Set(w.p.ce, 1);
    w.bench.Supply(w.p.vpp, 0);
    EXPECT_EQ(w.Read(3), 0xFFFF);
    EXPECT_EQ(w.bench.violations,
              std::vector<std::string>{"program pulse with VCC at 5000 mV, outside 6250..6750 mV"});
  }
}

// BYTE# low: Q15 is A-1, the byte on Q0..Q7, Q8..Q14 off.
TEST(WordEpromTest, ByteModeOfThe27C160) {
  WordBench w("27C160");
  w.chip.memory[0x123] = 0xBEEF;
  w.bench.Set(w.p.byteMode, 0);
  w.bench.Set(w.p.data[15], 0);
  EXPECT_EQ(w.Read(0x123, 8), 0xEF);
  EXPECT_EQ(w.chip.Output(w.p.data[8]), -1);
  w.bench.Set(w.p.data[15], 1);
  EXPECT_EQ(w.Read(0x123, 8), 0xBE);
}

// Erase: VPP and A9 at 14 V with CE low and OE high for 100 ms; shorter is a
// broken rule; either pin alone erases nothing.
TEST(WordEpromTest, ElectricalEraseOfTheW27C4096) {
  WordBench w("W27C4096");
  std::fill(w.chip.memory.begin(), w.chip.memory.end(), uint16_t(0));
  auto pulse = [&](bool vpp, bool a9, uint64_t ns) {
    if (vpp) w.bench.Supply(w.p.vpp, 14000);
    if (a9) w.bench.Supply(w.p.address[9], 14000);
    w.bench.Set(w.p.ce, 0);
    w.bench.Wait(ns);
    w.bench.Set(w.p.ce, 1);
    w.bench.Supply(w.p.vpp, 0);
    w.bench.Supply(w.p.address[9], 0);
  };
  pulse(true, false, 100'000 * kUs);
  pulse(false, true, 100'000 * kUs);
  EXPECT_EQ(w.chip.memory[0], 0);
  EXPECT_TRUE(w.bench.violations.empty());
  pulse(true, true, 50'000 * kUs);
  ASSERT_EQ(w.bench.violations.size(), 1u);
  EXPECT_EQ(w.bench.violations[0], "erase pulse of 50000 us, shorter than 95000 us");
  EXPECT_EQ(w.chip.memory[0], 0);
  w.bench.violations.clear();
  pulse(true, true, 100'000 * kUs);
  EXPECT_EQ(w.chip.memory[0], 0xFFFF);
  EXPECT_EQ(w.chip.erases, 1);
  EXPECT_TRUE(w.bench.violations.empty());
}

TEST(WordEpromTest, RatingsAreBrokenRules) {
  WordBench w("27C4096");
  w.bench.Supply(w.p.oe, 12000);
  w.bench.Supply(w.p.oe, 0);
  w.bench.Supply(w.p.vcc, 0);
  w.bench.Supply(w.p.vpp, 12750);
  w.bench.Supply(w.p.vpp, 0);
  w.bench.Supply(w.p.vcc, 7500);
  ASSERT_EQ(w.bench.violations.size(), 3u);
  EXPECT_EQ(w.bench.violations[0], "12000 mV on pin 20, which takes no high voltage");
  EXPECT_EQ(w.bench.violations[1], "12750 mV on pin 1 before VCC");
  EXPECT_EQ(w.bench.violations[2], "VCC at 7500 mV, above its rating");
}

}  // namespace
