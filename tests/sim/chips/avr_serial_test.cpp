#include "sim/chips/avr_serial.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

constexpr uint64_t kMs = 1'000'000;

// A serial programmer on the chip's own pins, with SCK half-periods of its choice.
class AvrBench {
 public:
  explicit AvrBench(AvrSerial& chip) : chip_(chip), bench_(chip), pins_(chip.core.part().pins) {}

  // Supply on with RESET high and SCK low, then RESET low and the data
  // sheet's 20 ms (or `waitNs`).
  void PowerUp(int mv = 5000, uint64_t waitNs = 20 * kMs) {
    bench_.Set(pins_.reset, 1);
    bench_.Set(pins_.sck, 0);
    bench_.Ground(pins_.gnd);
    bench_.Supply(pins_.vcc, mv);
    bench_.Set(pins_.reset, 0);
    bench_.Wait(waitNs);
  }
  void PowerOff() { bench_.Supply(pins_.vcc, 0); }
  void Reset(int level) { bench_.Set(pins_.reset, level); }
  void Wait(uint64_t ns) { bench_.Wait(ns); }
  // The chip's broken rules since the last call.
  std::vector<std::string> Violations() { return std::exchange(bench_.violations, {}); }
  void Pulse() {
    bench_.Wait(halfNs);
    bench_.Set(pins_.sck, 1);
    bench_.Wait(halfNs);
    bench_.Set(pins_.sck, 0);
  }

  // MISO taken after each rising edge; a floating MISO reads 1 (the pull-up).
  uint8_t Transfer(uint8_t out) {
    unsigned in = 0;
    for (int k = 7; k >= 0; --k) {
      bench_.Set(pins_.mosi, (out >> k) & 1);
      bench_.Wait(halfNs);
      bench_.Set(pins_.sck, 1);
      int miso = chip_.Output(pins_.miso);
      in = in << 1 | unsigned(miso < 0 ? 1 : miso);
      bench_.Wait(halfNs);
      bench_.Set(pins_.sck, 0);
    }
    return uint8_t(in);
  }
  std::array<uint8_t, 4> Instruction(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return {Transfer(a), Transfer(b), Transfer(c), Transfer(d)};
  }
  // The answer of a read instruction (its fourth byte).
  uint8_t Read(uint8_t a, uint8_t b, uint8_t c) { return Instruction(a, b, c, 0x00)[3]; }
  bool Enable() { return Instruction(0xAC, 0x53, 0x00, 0x00)[2] == 0x53; }

  uint8_t Flash(uint32_t byte) { return Read(byte & 1 ? 0x28 : 0x20, uint8_t(byte >> 9), uint8_t(byte >> 1)); }
  uint8_t Eeprom(uint32_t address) { return Read(0xA0, uint8_t(address >> 8), uint8_t(address)); }
  void WritePage(uint32_t firstByte, const std::vector<uint8_t>& data) {
    for (size_t i = 0; i < data.size(); ++i) Instruction(i & 1 ? 0x48 : 0x40, 0x00, uint8_t(i / 2), data[i]);
    Instruction(0x4C, uint8_t(firstByte >> 9), uint8_t(firstByte >> 1), 0x00);
  }

  uint64_t halfNs = 5'000;

 private:
  AvrSerial& chip_;
  ChipBench bench_;
  AvrPins pins_;
};

// A chip powered, in serial programming mode.
struct Enabled {
  explicit Enabled(const char* name) : chip(*FindAvrPart(name)), bench(chip) {
    bench.PowerUp();
    EXPECT_TRUE(bench.Enable()) << name;
  }
  std::vector<std::string> Violations() { return bench.Violations(); }
  AvrSerial chip;
  AvrBench bench;
};

TEST(AvrParts, TheTableKeepsTheDataSheetsRules) {
  std::set<std::array<uint8_t, 3>> signatures;
  for (const AvrPart& p : AvrParts()) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(p.signature[0], 0x1E);
    const bool grade = p.name.back() == 'L' || p.name.back() == 'V';
    if (grade) {
      // A low-voltage grade: its part's signature in a wider window.
      const AvrPart* base = FindAvrPart(p.name.substr(0, p.name.size() - 1));
      ASSERT_NE(base, nullptr);
      EXPECT_EQ(base->signature, p.signature);
      EXPECT_LT(p.minMv, base->minMv);
    } else {
      EXPECT_TRUE(signatures.insert(p.signature).second) << "signature used twice";
    }
    EXPECT_EQ(p.flashBytes & (p.flashBytes - 1), 0u);
    // The AT90S parts and the ATtiny11/12/15 write their flash byte by byte.
    const bool at90s = p.name.starts_with("AT90S");
    const bool oldTiny = p.name == "ATtiny11" || p.name == "ATtiny12" || p.name == "ATtiny15";
    EXPECT_EQ(p.flashPageWords == 0, at90s || oldTiny);
    if (p.flashPageWords) {
      EXPECT_EQ(p.flashBytes % (2u * p.flashPageWords), 0u);
    }
    if (oldTiny) continue;  // high-voltage serial parts, checked with that interface
    EXPECT_EQ(p.eepromBytes % p.eepromPageBytes, 0u);
    // The ATmega161 and the AT90S parts have no calibrated oscillator: they
    // run from a crystal.
    const bool ownOscillator = !p.name.starts_with("ATmega161") && !at90s;
    EXPECT_EQ(p.calibration.empty(), !ownOscillator);
    EXPECT_LE(p.calibration.size(), 4u);
    EXPECT_EQ(p.maxMv, at90s ? 6000 : 5500);
    EXPECT_GE(p.minMv, 1800);
    EXPECT_EQ(p.serialSet != AvrSerialSet::kMega, at90s);
    for (int pin : {p.pins.vcc, p.pins.gnd, p.pins.reset, p.pins.mosi, p.pins.miso, p.pins.sck}) {
      EXPECT_GE(pin, 1);
      EXPECT_LE(pin, p.pins.count);
    }
    // Out of the box the chip takes serial programming, clocked by its own
    // oscillator at about 1 MHz.
    AvrCore core(p, [](std::string) {});
    EXPECT_FALSE(core.SerialRefused());
    EXPECT_GE(core.ClockHz(0), ownOscillator ? 1'000'000u : 0u);
    EXPECT_LE(core.ClockHz(0), ownOscillator ? 1'200'000u : 0u);
    EXPECT_EQ(core.ReadLock(), 0xFF);
  }
  EXPECT_EQ(FindAvrPart("atmega168")->signature, (std::array<uint8_t, 3>{0x1E, 0x94, 0x06}));
  EXPECT_EQ(FindAvrPart("ATtiny13")->flashPageWords, 16);
  EXPECT_EQ(FindAvrPart("ATmega128")->flashBytes, 131072u);
  EXPECT_EQ(FindAvrPart("ATmega8515")->pins.vcc, 40);
  EXPECT_EQ(FindAvrPart("ATmega8X"), nullptr);
}

TEST(AvrSerial, ProgrammingEnableEchoesOnlyAfterResetHeldLowFor20ms) {
  AvrSerial chip(*FindAvrPart("ATmega8"));
  AvrBench bench(chip);
  bench.PowerUp(5000, 19 * kMs);
  // Not listening yet: MISO floats, and the chip counts no bits.
  EXPECT_EQ(bench.Instruction(0xAC, 0x53, 0x00, 0x00), (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
  bench.Wait(1 * kMs);
  EXPECT_EQ(bench.Instruction(0xAC, 0x53, 0x12, 0x34), (std::array<uint8_t, 4>{0xFF, 0xFF, 0x53, 0x12}));
  EXPECT_TRUE(chip.Enabled());
  // RESET high leaves programming mode; low again needs the 20 ms again.
  bench.Reset(1);
  bench.Reset(0);
  EXPECT_FALSE(bench.Enable());
  bench.Wait(20 * kMs);
  EXPECT_TRUE(bench.Enable());
}

TEST(AvrSerial, NothingButProgrammingEnableIsObeyedBeforeIt) {
  AvrSerial chip(*FindAvrPart("ATtiny13"));
  chip.core.flash[0] = 0x12;
  AvrBench bench(chip);
  bench.PowerUp();
  bench.Instruction(0xAC, 0x80, 0x00, 0x00);  // chip erase
  EXPECT_EQ(bench.Read(0x30, 0x00, 0x00), 0xFF);  // MISO floats
  bench.Wait(20 * kMs);
  EXPECT_EQ(chip.core.flash[0], 0x12);
  ASSERT_TRUE(bench.Enable());
  EXPECT_EQ(bench.Read(0x30, 0x00, 0x00), 0x1E);
}

TEST(AvrSerial, SignatureCalibrationFusesAndLockReadAsTheDataSheetsGiveThem) {
  const struct {
    const char* name;
    std::array<uint8_t, 3> signature;
    int calibrationBytes;
    std::array<int, 3> fuses;  // low, high, extended; -1 where the chip has none (the echo comes back)
  } cases[] = {
      {"ATmega8", {0x1E, 0x93, 0x07}, 4, {0xE1, 0xD9, -1}},
      {"ATmega16", {0x1E, 0x94, 0x03}, 4, {0xE1, 0x99, -1}},
      {"ATmega8515", {0x1E, 0x93, 0x06}, 4, {0xE1, 0xD9, -1}},
      {"ATmega48", {0x1E, 0x92, 0x05}, 1, {0x62, 0xDF, 0xFF}},
      {"ATmega88", {0x1E, 0x93, 0x0A}, 1, {0x62, 0xDF, 0xF9}},
      {"ATtiny13", {0x1E, 0x90, 0x07}, 2, {0x6A, 0xFF, -1}},
      {"ATtiny85", {0x1E, 0x93, 0x0B}, 2, {0x62, 0xDF, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Enabled t(c.name);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(t.bench.Read(0x30, 0x00, uint8_t(n)), c.signature[size_t(n)]);
    for (int n = 0; n < c.calibrationBytes; ++n) {
      EXPECT_EQ(t.bench.Read(0x38, 0x00, uint8_t(n)), t.chip.core.calibration[size_t(n)]);
    }
    const uint8_t echo = 0x5A;
    const std::array<std::pair<uint8_t, uint8_t>, 3> reads = {{{0x50, 0x00}, {0x58, 0x08}, {0x50, 0x08}}};
    for (size_t f = 0; f < 3; ++f) {
      EXPECT_EQ(t.bench.Read(reads[f].first, reads[f].second, echo), c.fuses[f] < 0 ? echo : c.fuses[f]);
    }
    EXPECT_EQ(t.bench.Read(0x58, 0x00, 0x00), 0xFF);
  }
}

TEST(AvrSerial, FlashPagesOnlyClearBitsAndChipEraseGivesFFAndClearsTheLock) {
  Enabled t("ATmega8");
  std::vector<uint8_t> page(64);
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(0xF0 | i);
  t.bench.WritePage(0x40, page);  // the second page
  t.bench.Wait(4'500'000);
  EXPECT_EQ(t.bench.Flash(0x40), 0xF0);
  EXPECT_EQ(t.bench.Flash(0x41), 0xF1);
  EXPECT_EQ(t.bench.Flash(0x3F), 0xFF);
  // Written again without erase: the old and new bits ANDed.
  t.bench.WritePage(0x40, std::vector<uint8_t>(64, 0x0F));
  t.bench.Wait(4'500'000);
  EXPECT_EQ(t.bench.Flash(0x41), 0x01);
  // A word is taken with its high byte and the low byte loaded last.
  t.bench.Instruction(0x48, 0x00, 0x05, 0x00);
  t.bench.Instruction(0x40, 0x00, 0x05, 0x00);
  t.bench.Instruction(0x4C, 0x00, 0x20, 0x00);
  t.bench.Wait(4'500'000);
  EXPECT_EQ(t.bench.Flash(0x4A), 0x0A);  // 0xFA & 0x0F, the low byte loaded before; 0x00 came too late
  EXPECT_EQ(t.bench.Flash(0x4B), 0x00);
  // The page buffer was used up: a page written without loading keeps its bytes.
  t.bench.Instruction(0x4C, 0x00, 0x20, 0x00);
  t.bench.Wait(4'500'000);
  EXPECT_EQ(t.bench.Flash(0x41), 0x01);

  t.chip.core.eeprom[5] = 0x55;
  t.bench.Instruction(0xAC, 0xE0, 0x00, 0xFC);  // lock mode 3
  t.bench.Wait(4'500'000);
  EXPECT_EQ(t.bench.Read(0x58, 0x00, 0x00), 0xFC);
  EXPECT_EQ(t.bench.Flash(0x41), 0x20);  // not served: the echo of byte 3
  t.bench.Instruction(0xAC, 0x80, 0x00, 0x00);
  t.bench.Wait(9 * kMs);
  EXPECT_EQ(t.bench.Flash(0x41), 0xFF);
  EXPECT_EQ(t.bench.Eeprom(5), 0xFF);
  EXPECT_EQ(t.bench.Read(0x58, 0x00, 0x00), 0xFF);
  EXPECT_TRUE(t.Violations().empty());
}

TEST(AvrSerial, EesaveKeepsTheEepromThroughChipErase) {
  Enabled t("ATmega168");
  t.chip.core.eeprom[7] = 0x42;
  t.chip.core.fuses[1] = 0xD7;  // EESAVE programmed
  t.bench.Instruction(0xAC, 0x80, 0x00, 0x00);
  t.bench.Wait(9 * kMs);
  EXPECT_EQ(t.bench.Eeprom(7), 0x42);
}

// Each part busy for its published delays.
TEST(AvrSerial, AnInstructionDuringAWriteCycleIsIgnoredAndReported) {
  const struct {
    const char* name;
    uint64_t flashNs, eraseNs;
  } cases[] = {{"ATmega8", 4'500'000, 9'000'000},
               {"ATtiny45", 4'500'000, 4'500'000},
               {"ATmega48", 4'500'000, 45'000'000},
               {"ATmega163", 16'000'000, 32'000'000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Enabled t(c.name);
    t.bench.Instruction(0xAC, 0x80, 0x00, 0x00);
    t.bench.Wait(c.eraseNs - kMs);  // an instruction takes 0.32 ms
    t.bench.Instruction(0x40, 0x00, 0x00, 0x00);
    std::vector<std::string> violations = t.Violations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0], "load flash page during a write cycle, ignored");
    t.bench.Wait(kMs);
    // The load was not taken: the page stays erased.
    t.bench.Instruction(0x4C, 0x00, 0x00, 0x00);
    t.bench.Wait(c.flashNs);
    EXPECT_EQ(t.bench.Flash(0), 0xFF);
    // Data polling: the page under way reads 0xFF until the cycle ends.
    t.bench.WritePage(0, {0x12, 0x34});
    EXPECT_EQ(t.bench.Flash(1), 0xFF);
    t.bench.Wait(c.flashNs);
    EXPECT_EQ(t.bench.Flash(1), 0x34);
    EXPECT_TRUE(t.Violations().empty());
  }
}

TEST(AvrSerial, PowerLostDuringACycleLosesItsWrite) {
  Enabled t("ATmega48");
  t.bench.WritePage(0, {0x00, 0x00});
  t.bench.PowerOff();
  EXPECT_EQ(t.chip.core.flash[0], 0xFF);
  std::vector<std::string> violations = t.Violations();
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_EQ(violations[0], "power removed during a write cycle");
}

TEST(AvrSerial, PollTellsBusyWhereTheChipHasIt) {
  Enabled t("ATtiny25");
  t.bench.Instruction(0xC0, 0x00, 0x03, 0xA5);
  EXPECT_EQ(t.bench.Read(0xF0, 0x00, 0x00) & 1, 1);
  t.bench.Wait(4 * kMs);
  EXPECT_EQ(t.bench.Read(0xF0, 0x00, 0x00) & 1, 0);
  EXPECT_EQ(t.bench.Eeprom(3), 0xA5);
  Enabled old("ATmega16");
  EXPECT_EQ(old.bench.Read(0xF0, 0x00, 0x77), 0x77);  // no such instruction: the echo
}

TEST(AvrSerial, EepromBytesAndPagesWhereTheChipHasThem) {
  Enabled mega8("ATmega8");
  mega8.bench.Instruction(0xC0, 0x01, 0xFF, 0x3C);  // the last byte
  mega8.bench.Wait(9 * kMs);
  EXPECT_EQ(mega8.bench.Eeprom(0x1FF), 0x3C);
  // An EEPROM write erases first: bits come back to 1.
  mega8.bench.Instruction(0xC0, 0x01, 0xFF, 0xC3);
  mega8.bench.Wait(9 * kMs);
  EXPECT_EQ(mega8.bench.Eeprom(0x1FF), 0xC3);
  // No EEPROM pages in its serial instruction set: each is a broken rule.
  mega8.bench.Instruction(0xC1, 0x00, 0x00, 0x11);
  mega8.bench.Instruction(0xC2, 0x00, 0x00, 0x00);
  mega8.bench.Wait(9 * kMs);
  EXPECT_EQ(mega8.bench.Eeprom(0), 0xFF);
  EXPECT_EQ(mega8.Violations().size(), 2u);

  // The ATmega16 has them, 4 bytes a page, 9 ms a write.
  Enabled mega16("ATmega16");
  for (uint8_t i = 0; i < 4; ++i) mega16.bench.Instruction(0xC1, 0x00, i, uint8_t(0x40 + i));
  mega16.bench.Instruction(0xC2, 0x00, 0x04, 0x00);
  mega16.bench.Wait(9 * kMs);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(mega16.bench.Eeprom(4 + i), 0x40 + i) << i;
  EXPECT_TRUE(mega16.Violations().empty());

  Enabled mega48("ATmega48");
  mega48.chip.core.eeprom[9] = 0x99;
  mega48.bench.Instruction(0xC1, 0x00, 0x00, 0x10);  // index 0, 1 and 3 of the page at 8
  mega48.bench.Instruction(0xC1, 0x00, 0x01, 0x11);
  mega48.bench.Instruction(0xC1, 0x00, 0x07, 0x13);  // index 7 is index 3 of a 4-byte page
  mega48.bench.Instruction(0xC2, 0x00, 0x09, 0x00);
  mega48.bench.Wait(3'600'000);
  const std::vector<uint8_t> expected = {0x10, 0x11, 0xFF, 0x13};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(mega48.bench.Eeprom(8 + i), expected[i]) << i;
  EXPECT_TRUE(mega48.Violations().empty());
}

// The ATtiny26 takes its lock bits in the second byte (AC 1111 11ii); the mega
// parts' form, E0 there, reads as both bits programmed.
TEST(AvrSerial, TheAttiny26TakesItsLockBitsInTheSecondByte) {
  const struct {
    uint8_t second, fourth;
    int lockBits;
  } cases[] = {{0xFE, 0xFF, 0x02}, {0xFD, 0xFF, 0x01}, {0xE0, 0xFE, 0x00}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.second));
    Enabled t("ATtiny26");
    t.bench.Instruction(0xAC, c.second, 0x00, c.fourth);
    t.bench.Wait(9 * kMs);
    EXPECT_EQ(t.bench.Read(0x58, 0x00, 0x00) & 0x03, c.lockBits);
    EXPECT_TRUE(t.Violations().empty());
  }
}

TEST(AvrSerial, FuseWritesTakeTheirCycleKeepSpienAndLockModeTwoStopsThem) {
  Enabled t("ATmega8");
  t.bench.Instruction(0xAC, 0xA8, 0x00, 0xFF);  // SPIEN would be unprogrammed
  EXPECT_EQ(t.bench.Read(0x58, 0x08, 0x00), 0x00);  // busy: ignored, the echo
  EXPECT_FALSE(t.Violations().empty());
  t.bench.Wait(4'500'000);
  EXPECT_EQ(t.bench.Read(0x58, 0x08, 0x00), 0xDF);
  t.bench.Instruction(0xAC, 0xA0, 0x00, 0x24);
  t.bench.Wait(4'500'000);
  EXPECT_EQ(t.bench.Read(0x50, 0x00, 0x00), 0x24);
  // Lock mode 2: flash, EEPROM and fuses stay; reading goes on.
  t.bench.Instruction(0xAC, 0xE0, 0x00, 0xFE);
  t.bench.Wait(4'500'000);
  t.bench.Instruction(0xAC, 0xA0, 0x00, 0xE1);
  t.bench.Wait(4'500'000);
  t.bench.WritePage(0, {0x00, 0x00});
  t.bench.Wait(4'500'000);
  t.bench.Instruction(0xC0, 0x00, 0x00, 0x00);
  t.bench.Wait(9 * kMs);
  EXPECT_EQ(t.bench.Read(0x50, 0x00, 0x00), 0x24);
  EXPECT_EQ(t.bench.Flash(0), 0xFF);
  EXPECT_EQ(t.bench.Eeprom(0), 0xFF);
  // Lock bits are only ever programmed further.
  t.bench.Instruction(0xAC, 0xE0, 0x00, 0xFD);
  t.bench.Wait(4'500'000);
  EXPECT_EQ(t.bench.Read(0x58, 0x00, 0x00), 0xFC);
}

TEST(AvrSerial, ASckFasterThanTheChipClockAllowsIsNotSeen) {
  const struct {
    const char* name;
    std::array<int, 3> fuses;  // -1: as delivered
    uint32_t boardHz;
    uint64_t slowestFailingNs;  // half-period that is just too short
  } cases[] = {
      {"ATmega8", {-1, -1, -1}, 0, 2'000},           // RC 1 MHz: more than 2 cycles
      {"ATmega8", {0xE4, -1, -1}, 0, 250},           // RC 8 MHz
      {"ATmega8", {0xEF, -1, -1}, 16'000'000, 187},  // crystal at 16 MHz: 3 cycles
      {"ATtiny13", {0x69, -1, -1}, 0, 3'333},        // RC 4.8 MHz divided by 8
      {"ATtiny13", {0x7B, -1, -1}, 0, 15'625},       // 128 kHz
      {"ATmega48", {0xE3, -1, -1}, 0, 15'625},       // 128 kHz
      {"ATtiny85", {0x61, -1, -1}, 0, 1'000},        // PLL 16 MHz divided by 8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " half-period " + std::to_string(c.slowestFailingNs));
    for (uint64_t half : {c.slowestFailingNs, c.slowestFailingNs + 1}) {
      AvrSerial chip(*FindAvrPart(c.name));
      for (size_t f = 0; f < 3; ++f) {
        if (c.fuses[f] >= 0) chip.core.fuses[f] = uint8_t(c.fuses[f]);
      }
      chip.externalClockHz = c.boardHz;
      AvrBench bench(chip);
      bench.halfNs = half;
      bench.PowerUp();
      EXPECT_EQ(bench.Enable(), half > c.slowestFailingNs);
    }
  }
}

TEST(AvrSerial, WithoutAClockOrWithSerialProgrammingOffTheChipNeverAnswers) {
  const struct {
    const char* name;
    int fuse;
    uint8_t value;
  } cases[] = {
      {"ATmega8", 0, 0xE0},   // external clock, none in the socket
      {"ATmega8", 0, 0xEF},   // crystal, none in the socket
      {"ATmega48", 0, 0x61},  // reserved CKSEL
      {"ATmega8", 1, 0xF9},   // SPIEN unprogrammed
      {"ATtiny13", 0, 0xEA},  // SPIEN unprogrammed (low byte)
      {"ATmega8", 1, 0x59},   // RSTDISBL programmed
      {"ATtiny13", 1, 0xFE},  // RSTDISBL programmed
      {"ATtiny25", 1, 0x9F},  // debugWIRE on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " fuse " + std::to_string(c.fuse));
    AvrSerial chip(*FindAvrPart(c.name));
    chip.core.fuses[size_t(c.fuse)] = c.value;
    AvrBench bench(chip);
    bench.halfNs = 100'000;
    bench.PowerUp();
    EXPECT_EQ(bench.Instruction(0xAC, 0x53, 0x00, 0x00), (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
  }
  // debugWIRE needs the lock bits unprogrammed.
  AvrSerial locked(*FindAvrPart("ATtiny25"));
  locked.core.fuses[1] = 0x9F;
  locked.core.lock = 0xFC;
  AvrBench bench(locked);
  bench.PowerUp();
  EXPECT_TRUE(bench.Enable());
}

TEST(AvrSerial, NewFusesTakeEffectWithTheNextReset) {
  Enabled t("ATtiny13");
  t.bench.Instruction(0xAC, 0xA0, 0x00, 0x7B);  // 128 kHz oscillator
  t.bench.Wait(4'500'000);
  EXPECT_TRUE(t.bench.Enable());
  t.bench.Reset(1);
  t.bench.Reset(0);
  t.bench.Wait(20 * kMs);
  EXPECT_FALSE(t.bench.Enable());
  t.bench.halfNs = 16'000;
  EXPECT_TRUE(t.bench.Enable());
}

TEST(AvrSerial, AFrameOffByABitFindsNoEchoTillSckOrResetPulsesBringItRound) {
  AvrSerial chip(*FindAvrPart("ATmega88"));
  AvrBench bench(chip);
  bench.PowerUp();
  bench.Pulse();  // a stray edge: the chip's bytes start one bit early
  for (int offset = 1; offset < 8; ++offset) {
    EXPECT_FALSE(bench.Enable()) << offset;
    bench.Pulse();
  }
  EXPECT_TRUE(bench.Enable());
  bench.Reset(1);
  bench.Reset(0);
  bench.Wait(20 * kMs);
  bench.Pulse();
  EXPECT_FALSE(bench.Enable());
  bench.Reset(1);
  bench.Reset(0);
  bench.Wait(20 * kMs);
  EXPECT_TRUE(bench.Enable());
}

TEST(AvrSerial, SupplyOutsideTheChipsWindowLeavesItDead) {
  for (int mv : {2600, 5600}) {
    AvrSerial chip(*FindAvrPart("ATmega8L"));
    AvrBench bench(chip);
    bench.PowerUp(mv);
    EXPECT_FALSE(bench.Enable()) << mv;
  }
  AvrSerial chip(*FindAvrPart("ATmega8L"));
  AvrBench bench(chip);
  bench.PowerUp(3300);
  EXPECT_TRUE(bench.Enable());
  AvrSerial standard(*FindAvrPart("ATmega8"));
  AvrBench low(standard);
  low.PowerUp(3300);
  EXPECT_FALSE(low.Enable());
}

TEST(AvrSerial, PlantedFaultsShowInTheCells) {
  Enabled t("ATmega16");
  t.chip.core.flashFaults.stuck.push_back({0x81, 0x01, 0x00});
  t.chip.core.eepromFaults.misread.push_back({0x10, 0x80});
  t.bench.WritePage(0x80, {0xFF, 0xFF});
  t.bench.Wait(4'500'000);
  EXPECT_EQ(t.bench.Flash(0x81), 0xFE);
  t.bench.Instruction(0xC0, 0x00, 0x10, 0x01);
  t.bench.Wait(9 * kMs);
  EXPECT_EQ(t.bench.Eeprom(0x10), 0x81);
  EXPECT_EQ(t.chip.core.eeprom[0x10], 0x01);
  t.chip.core.flashFaults.neverReady = true;
  t.bench.Instruction(0xAC, 0x80, 0x00, 0x00);
  t.bench.Wait(100 * kMs);
  EXPECT_EQ(t.bench.Read(0x30, 0x00, 0x00), 0x00);  // still busy: ignored
  EXPECT_FALSE(t.Violations().empty());
}

}  // namespace
