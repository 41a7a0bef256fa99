// The 97C1051/2051 on the bench: the entry keyed by P3.0, the address stepped
// by its edges, cells taken after 25 pulses, the clock it needs, lock bits.
#include "sim/chips/p97c2051.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/chips/x051_bench.h"

namespace {

constexpr const char* kWrite = "LHHH";
constexpr const char* kRead = "LLHH";
constexpr const char* kSignature = "LLLL";
constexpr const char* kLock1 = "HHHH";
constexpr const char* kLock2 = "HHLL";
// Used only to show that pulses in this mode are refused, since the model has no electrical erase.
constexpr const char* kErase = "HLLL";

const Mcs51Signal kStep = Mcs51Port(3, 0), kProg = Mcs51Port(3, 2);

// Couples one chip to its bench. PowerUp enters programming mode at address 0. Pulses and ReadNext
// then act on the current address, and only Next and ReadNext move it on.
struct P97Bench {
  explicit P97Bench(const char* name) : chip(*FindP97cX051Part(name)), bench(chip) {}

  // VCC, the clock on XTAL1, P3.0 high while RST rises, then P3.0 low.
  void PowerUp(bool clock = true) {
    bench.Set(kMcs51Rst, 0);
    bench.Set(kProg, 1);
    bench.Vcc(5000);
    bench.Clock(clock);
    bench.Set(kStep, 1);
    bench.Wait(10 * kX051Ms);
    bench.Set(kMcs51Rst, 1);
    // This falling edge does not count as a step: the first write after PowerUp lands in cell 0.
    bench.Set(kStep, 0);
  }
  // Inverts the level P3.0 has now, so rising and falling edges alike move the address on by one.
  void Next() { bench.Set(kStep, !bench.pins.level[X051Bench::Pin(kStep)]); }
  // Leaves the address where it is, so the caller steps with Next between cells. The closing
  // Rst(0) takes off the programming voltage but does not end programming mode: later calls carry
  // on at the same address.
  void Pulses(const char* mode, uint8_t data, int count, uint64_t low = 10 * kX051Us, int vppMv = 12500) {
    bench.Mode(mode);
    bench.Data(data);
    bench.Rst(vppMv);
    for (int i = 0; i < count; ++i) bench.Pulse(kProg, low);
    bench.Rst(0);
  }
  // Samples P1 before the step, so the value belongs to the old address; -1 means the chip drives
  // nothing.
  int ReadNext(const char* mode = kRead) {
    bench.Mode(mode);
    const int value = bench.P1();
    Next();
    return value;
  }

  // Must stay declared before bench, whose constructor takes it: members are initialised in
  // declaration order.
  P97cX051 chip;
  X051Bench bench;
};

TEST(P97cX051Test, IdentifiesItselfAndTakesACellAfterTwentyFivePulses) {
  for (const char* name : {"97C1051", "97C2051"}) {
    SCOPED_TRACE(name);
    P97Bench b(name);
    b.PowerUp();
    ASSERT_TRUE(b.chip.InProgrammingMode());
    EXPECT_EQ(b.ReadNext(kSignature), 0x9C);
    EXPECT_EQ(b.ReadNext(kSignature), b.chip.code.size() == 1024 ? 0x11 : 0x21);
    EXPECT_EQ(b.chip.Counter(), 2u);
  }

  P97Bench b("97C2051");
  b.PowerUp();
  b.Pulses(kWrite, 0x5A, 25);
  b.Next();
  b.Pulses(kWrite, 0x00, 24);  // one short: the cell stays as it was
  b.Next();
  // Pulses beyond the 25th do no harm.
  b.Pulses(kWrite, 0x3C, 30);
  EXPECT_EQ(b.chip.code[0], 0x5A);
  EXPECT_EQ(b.chip.code[1], 0xFF);
  EXPECT_EQ(b.chip.code[2], 0x3C);

  // A second write over other data only clears bits: no erase exists.
  b.bench.Set(kMcs51Rst, 0);
  // Entering again returns the address to 0; it stood at 2 after the writes above.
  b.PowerUp();
  b.Pulses(kWrite, 0xA5, 25);
  // 0x5A & 0xA5 = 0x00.
  EXPECT_EQ(b.ReadNext(), 0x00);
  EXPECT_EQ(b.ReadNext(), 0xFF);
  EXPECT_TRUE(b.bench.violations.empty());
}

TEST(P97cX051Test, WithoutItsEntryOrItsClockTheChipNeitherAnswersNorPrograms) {
  P97Bench plain("97C2051");
  plain.bench.Vcc(5000);
  plain.bench.Clock(true);
  plain.bench.Wait(10 * kX051Ms);
  plain.bench.Set(kMcs51Rst, 1);  // P3.0 low: no programming mode
  EXPECT_FALSE(plain.chip.InProgrammingMode());
  EXPECT_EQ(plain.ReadNext(kSignature), -1);

  P97Bench b("97C2051");
  b.PowerUp(false);
  EXPECT_EQ(b.ReadNext(kSignature), -1);
  // Data 0x00 would clear every bit, so a single accepted write could not go unnoticed.
  b.Pulses(kWrite, 0x00, 25);
  EXPECT_EQ(b.chip.code[1], 0xFF);
  ASSERT_FALSE(b.bench.violations.empty());
  EXPECT_NE(b.bench.violations[0].find("without the clock on XTAL1"), std::string::npos);
}

TEST(P97cX051Test, PulsesThatCannotCountAreViolations) {
  const struct {
    const char* what;
    const char* mode;
    uint64_t low;
    int vppMv;
    const char* violation;
  } cases[] = {
      {"no programming voltage", kWrite, 10 * kX051Us, 0, "0 mV on RST/VPP"},
      {"11.5 V is too low", kWrite, 10 * kX051Us, 11500, "11500 mV on RST/VPP"},
      {"the erase mode", kErase, 10 * kX051Us, 12500, "no electrical erase"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    P97Bench b("97C1051");
    b.PowerUp();
    b.Pulses(c.mode, 0x00, 25, c.low, c.vppMv);
    EXPECT_EQ(b.chip.code[0], 0xFF);
    // Only the first violation is matched, as a run of 25 pulses may leave several.
    ASSERT_FALSE(b.bench.violations.empty());
    EXPECT_NE(b.bench.violations[0].find(c.violation), std::string::npos) << b.bench.violations[0];
  }
}

TEST(P97cX051Test, LockBitsStopProgrammingThenVerification) {
  P97Bench b("97C2051");
  b.PowerUp();
  b.Pulses(kWrite, 0x12, 25);
  // The planted fault swallows one full run of 25 pulses without a violation; the next run takes.
  b.chip.lockWritesLost = 1;
  b.Pulses(kLock1, 0xFF, 25);
  EXPECT_FALSE(b.chip.LockBit(1));
  b.Pulses(kLock1, 0xFF, 25);
  EXPECT_TRUE(b.chip.LockBit(1));
  // Steps to a blank cell, where a write that got past lock bit 1 would show.
  b.Next();
  b.Pulses(kWrite, 0x00, 25);
  EXPECT_EQ(b.chip.code[1], 0xFF);
  b.Pulses(kLock2, 0xFF, 25);
  EXPECT_TRUE(b.chip.LockBit(2));
  b.bench.Set(kMcs51Rst, 0);
  b.PowerUp();
  // Cell 0 holds 0x12, but lock bit 2 makes it read as blank, also after a new entry.
  EXPECT_EQ(b.ReadNext(), 0xFF);
  EXPECT_TRUE(b.bench.violations.empty());
}

}  // namespace
