// The IS89C5x command-driven parallel programming on the bench: commands
// latched from P0 by a P2.6 pulse, one PROG pulse carrying each out.
#include "sim/chips/is89c5x.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

// Drives the simulated IS89C5x through its pins and checks the result against what P0 returns, the
// chip's code array, its security bits and the bench's list of violations. Is89Bench holds one
// chip and its bench. PowerUp has to come first; after it Program, Erase and Security each latch a
// command and give one PROG pulse, while Read latches a command and then looks at P0. A command
// serves a single pulse, so each operation latches its own.
constexpr uint64_t kUs = 1'000, kMs = 1'000'000;
constexpr Mcs51Signal kLatch = Mcs51Port(2, 6), kCommandMode = Mcs51Port(2, 7);

// Matches text anywhere inside a line, so a test names only the telling part of a message. An
// empty list gives false.
bool Mentions(const std::vector<std::string>& list, const std::string& text) {
  for (const std::string& line : list) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

class Is89Bench {
 public:
  // The lookup result is dereferenced at once, so name has to be one that FindIs89Part knows.
  explicit Is89Bench(const char* name) : chip(*FindIs89Part(name), Mcs51Dip40()), bench(chip) {
    for (int bit = 0; bit < 8; ++bit) p0[bit] = Pin(Mcs51Port(0, bit));
  }

  static int Pin(Mcs51Signal s) { return Mcs51Dip40().pin[s]; }
  void Set(Mcs51Signal s, int level) { bench.Set(Pin(s), level); }
  // Puts the control pins at their programming levels and starts the clock while Vcc is still off,
  // then raises the supply last. The latch idles high because Command works with a low pulse.
  void PowerUp(int mv) {
    bench.Ground(Pin(kMcs51Gnd));
    bench.pins.clockHz[Pin(kMcs51Xtal1)] = 8'000'000;
    Set(kMcs51Rst, 1);
    Set(kMcs51Psen, 0);
    Set(kMcs51Ale, 1);
    Set(kMcs51Ea, 1);
    Set(kLatch, 1);
    Set(kCommandMode, 0);
    bench.Supply(Pin(kMcs51Vcc), mv);
  }
  void Data(uint8_t v) { bench.Bus(p0, 8, v); }
  // A0..A12: P2.6 and P2.7 are the latch and the command mode.
  void Address(uint32_t a) {
    // Address 0x1234 puts 0x34 on P1 and 0x12 on P2.0 to P2.4, so P2.1 and P2.4 go high.
    for (int line = 0; line < 13; ++line) Set(line < 8 ? Mcs51Port(1, line) : Mcs51Port(2, line - 8), (a >> line) & 1);
  }
  // Returns with P2.7 still high and the command still on P0. Prog replaces that byte with its
  // own; Read has to lower P2.7 itself.
  void Command(uint8_t c) {
    Set(kCommandMode, 1);
    Data(c);
    Set(kLatch, 0);
    bench.Wait(100 * kUs);
    Set(kLatch, 1);
  }
  void Prog(uint8_t data, uint64_t ns) {
    Data(data);
    Set(kMcs51Ale, 0);
    bench.Wait(ns);
    Set(kMcs51Ale, 1);
  }
  void Program(uint32_t a, uint8_t v, uint64_t pulse = 500 * kUs) {
    Address(a);
    Command(0x40);
    Prog(v, pulse);
  }
  // The 0xD0 held on P0 during the pulse confirms the erase; the table of broken rules shows that
  // 0xFF there leaves the code as it was.
  void Erase(uint64_t pulse = 200 * kMs) {
    Command(0x20);
    Prog(0xD0, pulse);
  }
  // For n from 1 to 3 the commands are 0x60, 0x70 and 0x80.
  void Security(int n) {
    Command(uint8_t(0x50 + 0x10 * n));
    Prog(0xD0, kMs);
  }
  // Gives -1 when the part does not drive P0, which keeps a silent part apart from an erased byte,
  // 0xFF.
  int Read(uint32_t a) {
    Command(0xC0);
    Set(kCommandMode, 0);
    Address(a);
    return bench.Driven(p0);
  }

  Is89c5x chip;
  ChipBench bench;
  int p0[8];
};

TEST(Is89c5x, ProgramsReadsAndErasesEachAddressOfItsLines) {
  const struct {
    const char* name;
    int mv;
  } kCases[] = {{"IS89C52A", 5000}, {"IS89LV52A", 3300}, {"IS89C51A", 5000}, {"IS89LV51A", 3300}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Is89Bench b(c.name);
    const uint32_t size = b.chip.part().size;
    EXPECT_EQ(b.chip.SupplyWindow().minMv, c.mv == 5000 ? 4500 : 3000);
    b.PowerUp(c.mv);
    b.Program(0x0000, 0x12);
    b.Program(size - 1, 0x34);
    if (size > 0x1000) b.Program(0x1000, 0x56);
    b.Program(0x0000, 0x0F);  // bits only clear
    // 0x12 & 0x0F = 0x02: the second program could clear bit 4 but not set bits 0, 2 and 3.
    EXPECT_EQ(b.Read(0x0000), 0x02);
    EXPECT_EQ(b.Read(size - 1), 0x34);
    // A12 on P2.4 reaches the upper half of an 8 KB part; a 4 KB part does not decode it.
    EXPECT_EQ(b.Read(0x1000), size > 0x1000 ? 0x56 : 0x02);
    EXPECT_EQ(b.chip.code[0x0000], 0x02);
    b.Erase();
    EXPECT_EQ(b.Read(0x0000), 0xFF);
    EXPECT_EQ(b.Read(size - 1), 0xFF);
    EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
  }
}

TEST(Is89c5x, ReadsOnlyWithCommandModeLeftAndAReadCommandLast) {
  Is89Bench b("IS89C52A");
  b.PowerUp(5000);
  b.Program(0x0100, 0xA5);
  b.Address(0x0100);
  EXPECT_EQ(b.bench.Driven(b.p0), -1);  // the last command was a program
  EXPECT_EQ(b.Read(0x0100), 0xA5);
  b.Set(kCommandMode, 1);
  EXPECT_EQ(b.bench.Driven(b.p0), -1);
  b.Set(kCommandMode, 0);
  b.bench.pins.clockHz[Is89Bench::Pin(kMcs51Xtal1)] = 0;  // no clock: no programming mode
  // ALE is already high, so no level changes; the call gives the bench an update after the clock
  // field was written directly.
  b.Set(kMcs51Ale, 1);
  EXPECT_EQ(b.bench.Driven(b.p0), -1);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

// Each case starts from a fresh part holding 0x5A at 0x0010, breaks one rule, and must both report
// it and leave that byte alone.
TEST(Is89c5x, BrokenRulesChangeNothing) {
  struct Case {
    const char* what;
    void (*run)(Is89Bench&);
    const char* violation;
  };
  const Case kCases[] = {
      {"PROG without a command", [](Is89Bench& b) { b.Prog(0x00, kMs); }, "without a program"},
      {"unknown command", [](Is89Bench& b) { b.Command(0x55); }, "no such command"},
      {"short program pulse", [](Is89Bench& b) { b.Program(0x0010, 0x00, 50 * kUs); }, "shorter than"},
      {"erase not confirmed",
       [](Is89Bench& b) {
         b.Command(0x20);
         b.Prog(0xFF, 200 * kMs);
       },
       "confirms"},
      {"short erase pulse", [](Is89Bench& b) { b.Erase(50 * kMs); }, "shorter than"},
      {"power lost in the erase pulse",
       [](Is89Bench& b) {
         b.Command(0x20);
         b.Data(0xD0);
         b.Set(kMcs51Ale, 0);
         b.bench.Supply(Is89Bench::Pin(kMcs51Vcc), 0);
       },
       "power lost"},
      {"data moves under the program pulse",
       [](Is89Bench& b) {
         b.Address(0x0010);
         b.Command(0x40);
         b.Data(0x00);
         b.Set(kMcs51Ale, 0);
         b.Data(0x01);
         // Twice the default program pulse, so the moving data is the only rule broken here.
         b.bench.Wait(kMs);
         b.Set(kMcs51Ale, 1);
       },
       "changed during a PROG pulse"},
      {"12 V on EA", [](Is89Bench& b) { b.bench.Supply(Is89Bench::Pin(kMcs51Ea), 12000); }, "no programming voltage"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Is89Bench b("IS89C52A");
    b.PowerUp(5000);
    b.Program(0x0010, 0x5A);
    b.bench.violations.clear();
    c.run(b);
    // The check can fail with an empty list, where front() would be undefined, hence the choice of
    // message.
    EXPECT_TRUE(Mentions(b.bench.violations, c.violation)) << (b.bench.violations.empty() ? "" : b.bench.violations.front());
    EXPECT_EQ(b.chip.code[0x0010], 0x5A);
  }
  Is89Bench lv("IS89LV51A");
  lv.PowerUp(5000);
  EXPECT_TRUE(Mentions(lv.bench.violations, "absolute maximum"));
}

TEST(Is89c5x, SecurityBitsLockProgrammingThenVerifyUntilErased) {
  Is89Bench b("IS89C52A");
  b.PowerUp(5000);
  b.Program(0x0020, 0x11);
  b.Security(1);
  EXPECT_TRUE(b.chip.SecurityBit(1));
  // A locked part ignores the program without a violation, since the list is still expected to be
  // empty at the end.
  b.Program(0x0021, 0x00);
  EXPECT_EQ(b.chip.code[0x0021], 0xFF);
  EXPECT_EQ(b.Read(0x0020), 0x11);
  b.Security(2);
  b.Security(3);
  EXPECT_EQ(b.chip.securityBits, 0x07);
  // The code is hidden, not lost, at this point: reads give 0xFF until the erase, which then
  // clears the code and the security bits together.
  EXPECT_EQ(b.Read(0x0020), 0xFF);
  b.Erase();
  EXPECT_EQ(b.chip.securityBits, 0);
  EXPECT_EQ(b.chip.code[0x0020], 0xFF);
  // A planted stuck bit survives erase and program alike.
  b.chip.faults.stuck.push_back({0x0030, 0x01, 0x01});
  b.Program(0x0030, 0x00);
  EXPECT_EQ(b.Read(0x0030), 0x01);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

}  // namespace
