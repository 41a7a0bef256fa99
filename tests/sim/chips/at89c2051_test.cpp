// The 20-pin Atmel parts on the bench, driven as their data sheet's
// programming algorithm does: signatures and sizes, byte writes with the
// self-timed cycle, erase, lock bits, and the rules the sheet sets.
#include "sim/chips/at89c2051.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/chips/x051_bench.h"

namespace {

// Drives a simulated chip pin by pin through a bench and checks both what ends up in its memory
// and which broken rules the bench records as text. A test powers up, picks a mode by its
// four-letter level string, pulses P3.2 to program or erase, and steps an internal address counter
// with XTAL1, since no address is ever sent. Reading back from address 0 therefore needs a restart
// first. Rule breaches do not stop a test; they collect in a list that it inspects afterwards.
constexpr const char* kWrite = "LHHH";
constexpr const char* kRead = "LLHH";
constexpr const char* kSignature = "LLLL";
constexpr const char* kLock1 = "HHHH";
constexpr const char* kLock2 = "HHLL";
constexpr const char* kErase = "HLLL";

const Mcs51Signal kProg = Mcs51Port(3, 2);

struct AtmelBench {
  // The lookup result is dereferenced unchecked, so the name must be a known part; the lookup
  // gives nullptr for AT89C51, for example.
  explicit AtmelBench(const char* name) : chip(*FindAt89cX051Part(name)), bench(chip) {}

  // The sheet's power-up: VCC with RST and XTAL1 low, 10 ms, RST and P3.2 high.
  void PowerUp(uint64_t wait = 10 * kX051Ms) {
    bench.Set(kMcs51Rst, 0);
    bench.Set(kMcs51Xtal1, 0);
    bench.Vcc(5000);
    bench.Wait(wait);
    bench.Set(kProg, 1);
    bench.Set(kMcs51Rst, 1);
  }
  // One byte at the counter: data, 12 V, a 100 us pulse, the write cycle.
  void Program(const char* mode, uint8_t data, int vppMv = 12000, uint64_t pulse = 100 * kX051Us) {
    bench.Mode(mode);
    bench.Data(data);
    bench.Rst(vppMv);
    bench.Wait(10 * kX051Us);
    bench.Pulse(kProg, pulse, 2 * kX051Ms);
    // This takes away the programming voltage but does not restart the counter: writes separated
    // by Next() land on successive addresses. Only Restart(), which drives the logic level low,
    // returns to address 0.
    bench.Rst(0);
  }
  // A positive pulse on XTAL1.
  void Next() {
    bench.Set(kMcs51Xtal1, 1);
    bench.Set(kMcs51Xtal1, 0);
  }
  // Back to address 0: RST low, then high.
  void Restart() {
    bench.Set(kMcs51Rst, 0);
    bench.Set(kMcs51Rst, 1);
  }
  int ReadNext(const char* mode = kRead) {
    bench.Mode(mode);
    // The byte is sampled before the counter advances, so the first call after Restart() returns
    // address 0 and leaves the counter at 1.
    const int value = bench.P1();
    Next();
    return value;
  }

  // Members are initialised in declaration order, so the chip must stay above the bench that is
  // constructed from it.
  At89cX051 chip;
  X051Bench bench;
};

TEST(At89cX051Test, EachPartAnswersItsSignatureAndItsCounterWrapsAtItsSize) {
  const struct {
    const char* name;
    uint8_t code;
    uint32_t size;
  } parts[] = {{"AT89C1051", 0x11, 1024}, {"AT89C2051", 0x21, 2048}, {"at89c4051", 0x41, 4096}};
  for (const auto& p : parts) {
    SCOPED_TRACE(p.name);
    AtmelBench b(p.name);
    ASSERT_EQ(b.chip.code.size(), p.size);
    b.PowerUp();
    EXPECT_EQ(b.ReadNext(kSignature), 0x1E);
    EXPECT_EQ(b.ReadNext(kSignature), p.code);
    EXPECT_EQ(b.ReadNext(kSignature), 0xFF);
    // Three reads have already advanced the counter, so this brings the total to exactly the
    // part's size, such as 3 + 1021 = 1024 pulses, and the counter is back at 0.
    for (uint32_t a = 3; a < p.size; ++a) b.Next();
    EXPECT_EQ(b.chip.Counter(), 0u);
    EXPECT_TRUE(b.bench.violations.empty());
  }
  EXPECT_EQ(FindAt89cX051Part("AT89C51"), nullptr);
}

TEST(At89cX051Test, WritesOnlyClearBitsAndReadBackAfterTheCounterIsCleared) {
  AtmelBench b("AT89C2051");
  b.PowerUp();
  b.Program(kWrite, 0x5A);
  b.Next();
  b.Program(kWrite, 0xC3);
  b.Next();
  b.Program(kWrite, 0x0F);
  b.Restart();
  b.Program(kWrite, 0xF0);  // over 0x5A: only cleared bits stick
  b.Restart();
  // 0x5A AND 0xF0 is 0x50: the second write could not set bits 5 and 7 again.
  EXPECT_EQ(b.ReadNext(), 0x50);
  EXPECT_EQ(b.ReadNext(), 0xC3);
  EXPECT_EQ(b.ReadNext(), 0x0F);
  EXPECT_EQ(b.ReadNext(), 0xFF);
  EXPECT_TRUE(b.bench.violations.empty());

  // Chip erase holds P3.2 low for 10 ms; a shorter hold erases nothing.
  b.bench.Mode(kErase);
  b.bench.Rst(12000);
  b.bench.Wait(10 * kX051Us);
  b.bench.Pulse(kProg, 5 * kX051Ms);
  EXPECT_EQ(b.chip.code[0], 0x50);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("chip erase pulse of 5 ms"), std::string::npos);
  b.bench.Pulse(kProg, 10 * kX051Ms);
  EXPECT_EQ(b.chip.code, std::vector<uint8_t>(2048, 0xFF));
}

TEST(At89cX051Test, TheWriteCycleShowsBusyAndPollingAndRefusesAnotherPulse) {
  AtmelBench b("AT89C2051");
  b.PowerUp();
  b.bench.Mode(kWrite);
  b.bench.Data(0x12);
  b.bench.Rst(12000);
  b.bench.Wait(10 * kX051Us);
  // No 2 ms wait is passed here, unlike in Program(), so the chip is still in its write cycle for
  // the checks that follow.
  b.bench.Pulse(kProg, 100 * kX051Us);
  EXPECT_TRUE(b.chip.Busy());
  EXPECT_EQ(b.chip.Output(X051Bench::Pin(Mcs51Port(3, 1))), 0);  // RDY/BSY
  b.bench.Mode(kRead);
  // Until the cycle ends the chip returns the written byte with bit 7 inverted, here 0x92 for
  // 0x12.
  EXPECT_EQ(b.bench.P1(), 0x12 ^ 0x80);  // data polling
  b.bench.Mode(kWrite);
  b.bench.Data(0x34);
  b.bench.Pulse(kProg, 100 * kX051Us);  // too early
  b.bench.Wait(2 * kX051Ms);
  EXPECT_FALSE(b.chip.Busy());
  // Had the second pulse been taken, clearing bits would have left 0x12 AND 0x34, which is 0x10.
  EXPECT_EQ(b.chip.code[0], 0x12);
  ASSERT_FALSE(b.bench.violations.empty());
  EXPECT_NE(b.bench.violations[0].find("during the write cycle"), std::string::npos);
}

TEST(At89cX051Test, PulsesThatBreakTheSheetsRulesProgramNothing) {
  const struct {
    const char* rule;
    int vppMv;
    uint64_t pulse;
    bool clock;
    uint64_t powerUp;
    const char* violation;
  } cases[] = {
      {"13 V on RST/VPP", 13000, 100 * kX051Us, false, 10 * kX051Ms, "13000 mV on RST/VPP"},
      {"logic high on RST only", 0, 100 * kX051Us, false, 10 * kX051Ms, "0 mV on RST/VPP"},
      {"a pulse longer than 110 us", 12000, 200 * kX051Us, false, 10 * kX051Ms, "P3.2 pulse of 200 us"},
      {"a clock on XTAL1", 12000, 100 * kX051Us, true, 10 * kX051Ms, "a clock runs on XTAL1"},
      {"RST raised 5 ms after VCC", 12000, 100 * kX051Us, false, 5 * kX051Ms, "RST raised 5 ms after VCC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    AtmelBench b("AT89C1051");
    b.PowerUp(c.powerUp);
    if (c.clock) b.bench.Clock(true);
    // Data 0x00 clears all eight bits, so a pulse that took effect cannot be mistaken for the
    // erased 0xFF.
    b.Program(kWrite, 0x00, c.vppMv, c.pulse);
    EXPECT_EQ(b.chip.code[0], c.clock ? 0x00 : 0xFF);  // a running clock breaks the rule, not the byte
    ASSERT_FALSE(b.bench.violations.empty());
    EXPECT_NE(b.bench.violations[0].find(c.violation), std::string::npos) << b.bench.violations[0];
  }
}

TEST(At89cX051Test, HighVoltageWithoutVccAndPowerLostInACycleAreViolations) {
  AtmelBench b("AT89C2051");
  b.bench.Rst(12000);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("without VCC"), std::string::npos);
  b.bench.Rst(0);
  b.bench.violations.clear();

  b.PowerUp();
  b.bench.Mode(kWrite);
  b.bench.Data(0x00);
  b.bench.Rst(12000);
  b.bench.Wait(10 * kX051Us);
  // Only 10 us follow the pulse, so the supply drops while the cycle is still running.
  b.bench.Pulse(kProg, 100 * kX051Us, 10 * kX051Us);
  // The high voltage goes before VCC; otherwise the rule tested above would add a second
  // violation.
  b.bench.Rst(0);
  b.bench.Vcc(0);
  // Waiting past the normal cycle time shows that the interrupted write does not complete later.
  b.bench.Wait(2 * kX051Ms);
  EXPECT_EQ(b.chip.code[0], 0xFF);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("power lost during the write cycle at 0x000"), std::string::npos);
}

TEST(At89cX051Test, LockBitsStopProgrammingThenVerifyAndEraseClearsThem) {
  AtmelBench b("AT89C4051");
  b.PowerUp();
  b.Program(kWrite, 0xA5);
  // Makes the chip drop one lock-bit cycle, so the first attempt below fails and the identical
  // second one succeeds.
  b.chip.lockWritesLost = 1;
  b.Program(kLock1, 0xFF);
  EXPECT_FALSE(b.chip.LockBit(1));  // the planted fault: this cycle is lost
  b.Program(kLock1, 0xFF);
  EXPECT_TRUE(b.chip.LockBit(1));
  b.Next();
  b.Program(kWrite, 0x00);
  // With the first lock bit set the write is ignored without a violation, while reading still
  // works.
  EXPECT_EQ(b.chip.code[1], 0xFF);
  b.Restart();
  EXPECT_EQ(b.ReadNext(), 0xA5);
  b.Program(kLock2, 0xFF);
  EXPECT_TRUE(b.chip.LockBit(2));
  b.Restart();
  EXPECT_EQ(b.ReadNext(), 0xFF);
  // The previous read moved the counter to 1, where the signature holds the part's code.
  EXPECT_EQ(b.ReadNext(kSignature), 0x41);  // the signature stays readable

  b.bench.Mode(kErase);
  b.bench.Rst(12000);
  b.bench.Wait(10 * kX051Us);
  b.bench.Pulse(kProg, 10 * kX051Ms);
  EXPECT_EQ(b.chip.lockBits, 0);
  EXPECT_EQ(b.chip.code[0], 0xFF);
  EXPECT_TRUE(b.bench.violations.empty());
}

TEST(At89cX051Test, AStuckBitKeepsItsValueAndReadsSo) {
  AtmelBench b("AT89C2051");
  // Address, bit mask and stuck value: bit 0 of the last byte stays 1, so writing 0x00 there reads
  // back 0x01.
  b.chip.faults.stuck.push_back({0x7FF, 0x01, 0x01});
  b.PowerUp();
  // 2047 pulses reach the last address, 0x7FF; one more would wrap to 0.
  for (int a = 0; a < 0x7FF; ++a) b.Next();
  b.Program(kWrite, 0x00);
  b.Restart();
  for (int a = 0; a < 0x7FF; ++a) b.Next();
  EXPECT_EQ(b.ReadNext(), 0x01);
}

}  // namespace
