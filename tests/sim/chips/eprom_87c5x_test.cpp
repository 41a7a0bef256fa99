// The 87C5x EPROM and one-time model on the bench: sizes, signatures and pulse
// counts per part, bits only cleared, the programming voltage and its order
// with VCC, lock bits and their effect, the clock bit, the DS87C520's watchdog
// byte and the 87C591's programming mode with RST low.
#include "sim/chips/eprom_87c5x.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sim/chips/chip_bench.h"

namespace {

constexpr uint64_t kUs = 1'000;

// Mode pins P2.6, P2.7, P3.6, P3.7.
constexpr const char* kRead = "LLHH";
constexpr const char* kSignature = "LLLL";
constexpr const char* kProgram = "LHHH";
constexpr const char* kLock1 = "HHHH";
constexpr const char* kLock2 = "HHLL";
constexpr const char* kLock3 = "HLHL";
constexpr const char* kClock = "LLLH";
constexpr const char* kClockRead = "LLHL";
constexpr const char* kWatchdog = "LHLL";  // with P3.3 high

class EpromBench {
 public:
  explicit EpromBench(const char* name) : chip(*FindEprom87c5xPart(name)), bench(chip) {
    for (int bit = 0; bit < 8; ++bit) p0[bit] = Pin(Mcs51Port(0, bit));
  }

  int Pin(Mcs51Signal s) const { return chip.package().pin[s]; }
  void Set(Mcs51Signal s, int level) { bench.Set(Pin(s), level); }
  void Vcc(int mv) { bench.Supply(Pin(kMcs51Vcc), mv); }
  void Vpp(int mv) { bench.Supply(Pin(kMcs51Ea), mv); }

  // Programming mode with the programming voltage on EA/VPP.
  void PowerUp(int vppMv = 12500) {
    bench.Ground(Pin(kMcs51Gnd));
    Vcc(5000);
    Set(kMcs51Ale, 1);
    Set(kMcs51Ea, 1);
    Set(kMcs51Psen, 0);
    Set(kMcs51Rst, chip.part().resetLevel);
    Vpp(vppMv);
  }
  void Mode(const char* levels) {
    const Mcs51Signal pins[4] = {Mcs51Port(2, 6), Mcs51Port(2, 7), Mcs51Port(3, 6), Mcs51Port(3, 7)};
    for (int i = 0; i < 4; ++i) Set(pins[i], levels[i] == 'H');
  }
  void Address(uint32_t a) {
    for (int bit = 0; bit < 8; ++bit) Set(Mcs51Port(1, bit), (a >> bit) & 1);
    for (int bit = 8; bit < 14; ++bit) Set(Mcs51Port(2, bit - 8), (a >> bit) & 1);
    Set(Mcs51Port(3, 4), (a >> 14) & 1);
    Set(Mcs51Port(3, 5), (a >> 15) & 1);
  }
  // A train of `count` PROG pulses with `data` on P0 in `mode` at `a`, after
  // the read mode has ended any train before it.
  void Pulses(const char* mode, uint32_t a, uint8_t data, int count, uint64_t low = 100 * kUs) {
    Mode(kRead);
    Mode(mode);
    Address(a);
    bench.Bus(p0, 8, data);
    for (int i = 0; i < count; ++i) {
      Set(kMcs51Ale, 0);
      bench.Wait(low);
      Set(kMcs51Ale, 1);
      bench.Wait(10 * kUs);
    }
  }
  void Program(uint32_t a, uint8_t data) { Pulses(kProgram, a, data, chip.part().codePulses); }
  // P0 as the chip drives it; -1 while it floats.
  int Read(const char* mode, uint32_t a) {
    bench.Bus(p0, 8, 0xFF);
    Mode(mode);
    Address(a);
    return bench.Driven(p0);
  }
  bool Clean() const { return bench.violations.empty(); }
  std::string First() const { return bench.violations.empty() ? "" : bench.violations.front(); }
  void ExpectOne(const std::string& text) {
    ASSERT_EQ(bench.violations.size(), 1u) << First();
    EXPECT_NE(First().find(text), std::string::npos) << First();
    bench.violations.clear();
  }

  Eprom87c5x chip;
  ChipBench bench;
  int p0[8];
};

TEST(Eprom87c5x, EachPartTakesItsPulseCountPerByteAndAnswersItsSignature) {
  struct Row {
    const char* name;
    uint32_t size;
    uint8_t sig[3];
    int pulses;
  };
  for (const Row& row : {Row{"87C51", 0x1000, {0x15, 0x92, 0x92}, 5}, Row{"87C54", 0x4000, {0x15, 0xBB, 0xC1}, 5},
                         Row{"87C58", 0x8000, {0x15, 0xBD, 0xC2}, 5}, Row{"87C51FB", 0x4000, {0x15, 0xB2, 0xC1}, 5},
                         Row{"87C51RD+", 0x10000, {0x15, 0xCD, 0xC3}, 5}, Row{"97C54", 0x4000, {0x15, 0xBB, 0xC1}, 25},
                         Row{"87C591", 0x4000, {0x15, 0xBB, 0xC1}, 5}, Row{"DS87C520", 0x4000, {0xDA, 0x87, 0x20}, 5}}) {
    SCOPED_TRACE(row.name);
    EpromBench b(row.name);
    EXPECT_EQ(b.chip.code.size(), row.size);
    b.PowerUp();
    EXPECT_EQ(b.Read(kSignature, 0x30), row.sig[0]);
    EXPECT_EQ(b.Read(kSignature, 0x31), row.sig[1]);
    EXPECT_EQ(b.Read(kSignature, 0x60), row.sig[2]);
    EXPECT_EQ(b.Read(kSignature, 0x32), 0xFF);

    // One pulse short of the count leaves the byte blank; the full train programs it.
    b.Pulses(kProgram, row.size - 1, 0x3C, row.pulses - 1);
    EXPECT_EQ(b.Read(kRead, row.size - 1), 0xFF);
    b.Pulses(kProgram, row.size - 1, 0x3C, row.pulses);
    EXPECT_EQ(b.Read(kRead, row.size - 1), 0x3C);
    // Bits are only cleared; nothing brings them back.
    b.Program(row.size - 1, 0xC3);
    EXPECT_EQ(b.Read(kRead, row.size - 1), 0x00);
    b.Program(0, 0xA5);
    EXPECT_EQ(b.Read(kRead, 0), 0xA5);
    if (row.size < 0x10000) {
      EXPECT_EQ(b.Read(kRead, row.size), 0xA5);  // lines above the size ignored
    }
    EXPECT_TRUE(b.Clean()) << b.First();

    // A logic high on EA/VPP programs nothing.
    b.Vpp(0);
    b.Program(1, 0x00);
    EXPECT_EQ(b.chip.code[1], 0xFF);
    ASSERT_FALSE(b.Clean());
    EXPECT_NE(b.First().find("not the programming voltage"), std::string::npos) << b.First();
  }
}

TEST(Eprom87c5x, PulsesMustLastAndHoldStillAndTheVoltagesKeepTheirOrder) {
  EpromBench b("87C58");
  b.chip.faults.stuck.push_back({0x0123, 0x01, 0x00});
  b.PowerUp();
  b.Program(0x0123, 0xFF);
  EXPECT_EQ(b.chip.code[0x0123], 0xFE);  // the stuck bit
  EXPECT_TRUE(b.Clean()) << b.First();

  b.Pulses(kProgram, 0x0200, 0x00, 5, 20 * kUs);
  EXPECT_EQ(b.chip.code[0x0200], 0xFF);
  ASSERT_EQ(b.bench.violations.size(), 5u);
  EXPECT_NE(b.First().find("shorter than 90 us"), std::string::npos) << b.First();
  b.bench.violations.clear();

  b.Mode(kProgram);
  b.Address(0x0201);
  b.bench.Bus(b.p0, 8, 0x00);
  b.Set(kMcs51Ale, 0);
  b.Address(0x0202);
  b.bench.Wait(100 * kUs);
  b.Set(kMcs51Ale, 1);
  b.ExpectOne("changed while PROG was low");

  // A pattern of no mode.
  b.Pulses("LHLL", 0, 0x00, 1);
  b.ExpectOne("no programming mode");

  // VPP must come after VCC and leave before it; 13 V is the most EA/VPP takes.
  b.Vcc(0);
  b.ExpectOne("comes after VCC");
  b.Vpp(0);
  b.Vpp(12500);
  b.ExpectOne("comes after VCC");
  b.Vpp(0);
  b.Vcc(5000);
  b.Vpp(13500);
  b.ExpectOne("absolute maximum");
}

TEST(Eprom87c5x, LockBitsTakeTwentyFivePulsesAndStopProgrammingAndVerify) {
  EpromBench b("87C54");
  b.PowerUp();
  b.Program(0x10, 0x5A);

  // A planted fault: the lock pulses do not take.
  b.chip.specialWritesLost = 1;
  b.Pulses(kLock1, 0, 0xFF, 25);
  EXPECT_FALSE(b.chip.lock[0]);

  b.Pulses(kLock1, 0, 0xFF, 24);
  EXPECT_FALSE(b.chip.lock[0]);
  b.Pulses(kLock1, 0, 0xFF, 25);
  EXPECT_TRUE(b.chip.lock[0]);
  b.Program(0x11, 0x00);
  EXPECT_EQ(b.chip.code[0x11], 0xFF);  // further programming disabled
  EXPECT_EQ(b.Read(kRead, 0x10), 0x5A);

  b.Pulses(kLock3, 0, 0xFF, 25);
  EXPECT_TRUE(b.chip.lock[2]);
  EXPECT_FALSE(b.chip.lock[1]);
  EXPECT_EQ(b.Read(kRead, 0x10), 0xFF);  // verify disabled
  EXPECT_EQ(b.Read(kSignature, 0x30), 0x15);
  b.Pulses(kLock2, 0, 0xFF, 25);
  EXPECT_TRUE(b.chip.lock[1]);
  EXPECT_TRUE(b.Clean()) << b.First();
}

TEST(Eprom87c5x, TheClockBitOnlyOnThePartsThatCarryIt) {
  EpromBench b("87C58");
  b.PowerUp();
  EXPECT_EQ(b.Read(kClockRead, 0), 0xFF);
  b.Pulses(kClock, 0, 0xFF, 4);
  EXPECT_FALSE(b.chip.clock6);
  b.Pulses(kClock, 0, 0xFF, 5);
  EXPECT_TRUE(b.chip.clock6);
  EXPECT_EQ(b.Read(kClockRead, 0), 0x7F);
  EXPECT_TRUE(b.Clean()) << b.First();

  EpromBench fa("87C51FA");
  fa.PowerUp();
  EXPECT_EQ(fa.Read(kClockRead, 0), -1);
  fa.Pulses(kClock, 0, 0xFF, 1);
  fa.ExpectOne("no programming mode");
}

TEST(Eprom87c5x, Ds87c520KeepsItsWatchdogByteAtFcOfTheSignatureSpace) {
  EpromBench b("DS87C520");
  b.PowerUp();
  EXPECT_EQ(b.Read(kSignature, kDs87c520WatchdogAddress), 0xFF);
  // Only with P3.3 high is L H L L the watchdog mode.
  b.Set(Mcs51Port(3, 3), 0);
  b.Pulses(kWatchdog, kDs87c520WatchdogAddress, 0xF7, 1);
  b.ExpectOne("no programming mode");
  b.Set(Mcs51Port(3, 3), 1);
  b.Pulses(kWatchdog, kDs87c520WatchdogAddress, 0xF7, 24);
  EXPECT_EQ(b.chip.watchdog, 0xFF);
  b.Pulses(kWatchdog, kDs87c520WatchdogAddress, 0xF7, 25);
  EXPECT_EQ(b.chip.watchdog, 0xF7);
  b.Set(Mcs51Port(3, 3), 0);
  EXPECT_EQ(b.Read(kSignature, kDs87c520WatchdogAddress), 0xF7);
  b.Set(Mcs51Port(3, 3), 1);
  b.Pulses(kWatchdog, 0x00, 0x00, 25);
  b.ExpectOne("the byte lies at 0x00FC");
  EXPECT_TRUE(b.Clean()) << b.First();

  // The lock bits want the programming voltage like everything else.
  b.Vpp(0);
  b.Pulses(kLock1, 0, 0xFF, 25);
  EXPECT_FALSE(b.chip.lock[0]);
  EXPECT_FALSE(b.Clean());
}

TEST(Eprom87c5x, The87c591ProgramsWithRstLowAndStandsByWithItHigh) {
  EpromBench b("87C591");
  b.PowerUp();
  b.Program(0x20, 0x12);
  EXPECT_EQ(b.Read(kRead, 0x20), 0x12);
  b.Set(kMcs51Rst, 1);
  EXPECT_EQ(b.Read(kRead, 0x20), -1);
  b.Program(0x21, 0x00);
  EXPECT_EQ(b.chip.code[0x21], 0xFF);
  EXPECT_TRUE(b.Clean()) << b.First();
}

}  // namespace
