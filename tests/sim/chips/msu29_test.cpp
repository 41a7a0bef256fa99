// The MSU29 parts on the bench: the MSU2951..2958 strobe modes picked by
// P3.4/P3.5 and PSEN, and the MSU2964's JEDEC flash array behind turned-round
// ports with its pre-erase and lock pulses; both leave reset after 24 clocks.
#include "sim/chips/msu29.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

constexpr uint64_t kUs = 1'000, kMs = 1'000'000;
constexpr Mcs51Signal kStrobe = Mcs51Port(3, 7);

bool Mentions(const std::vector<std::string>& list, const std::string& text) {
  for (const std::string& line : list) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

int Pin(Mcs51Signal s) { return Mcs51Dip40().pin[s]; }

template <class Chip>
class MsuBench {
 public:
  explicit MsuBench(const char* name) : chip(*FindMsu29Part(name), Mcs51Dip40()), bench(chip) {
    for (int bit = 0; bit < 8; ++bit) {
      p0[bit] = Pin(Mcs51Port(0, bit));
      p1[bit] = Pin(Mcs51Port(1, bit));
    }
    bench.Ground(Pin(kMcs51Gnd));
  }
  void Set(Mcs51Signal s, int level) { bench.Set(Pin(s), level); }
  void Port(int port, uint8_t v) {
    int pins[8];
    for (int bit = 0; bit < 8; ++bit) pins[bit] = Pin(Mcs51Port(port, bit));
    bench.Bus(pins, 8, v);
  }
  // VCC, the pins of the programming mode, then RST low and high.
  void PowerUp(uint8_t p3) {
    bench.Supply(Pin(kMcs51Vcc), 5000);
    Port(3, p3);
    Set(kMcs51Ale, 1);
    Set(kMcs51Psen, 0);
    Set(kMcs51Ea, 1);
    Set(kMcs51Rst, 0);
    Set(kMcs51Rst, 1);
  }
  void Clocks(int n) {
    for (int i = 0; i < n; ++i) {
      Set(kMcs51Xtal1, 1);
      Set(kMcs51Xtal1, 0);
    }
  }

  Chip chip;
  ChipBench bench;
  int p0[8];
  int p1[8];
};

// ---- MSU2951 .. MSU2958: P3.5/P3.4 pick the mode with PSEN.

class StrobeBench : public MsuBench<Msu2958> {
 public:
  using MsuBench::MsuBench;
  void Enter() {
    PowerUp(0x80);  // P3.7 high, P3.0..P3.6 low
    Clocks(48);
  }
  void Address(uint32_t a) {
    Port(1, uint8_t(a));
    Port(2, uint8_t(a >> 8));
  }
  void Mode(bool psen, bool p35, bool p34) {
    Set(kMcs51Psen, psen);
    Set(Mcs51Port(3, 5), p35);
    Set(Mcs51Port(3, 4), p34);
  }
  void Strobe(uint8_t data) {
    bench.Bus(p0, 8, data);
    Set(kMcs51Ale, 0);
    Set(kStrobe, 0);
    Set(kStrobe, 1);
  }
  void Program(uint32_t a, uint8_t v) {
    Mode(true, true, true);
    Address(a);
    Strobe(v);
    Set(kMcs51Ale, 1);
    bench.Wait(100 * kUs);
  }
  void Erase(uint8_t data, uint64_t hold) {
    Mode(true, false, false);
    Strobe(data);
    bench.Wait(hold);
    Set(kMcs51Ale, 1);
  }
  void Lock() {
    Mode(true, true, false);
    Strobe(0xFF);
    bench.Wait(300 * kUs);
    Set(kMcs51Ale, 1);
  }
  int Read(uint32_t a) {
    Mode(false, false, false);
    Address(a);
    Set(kMcs51Ale, 0);
    return bench.Driven(p0);
  }
};

TEST(Msu2958, TakesNothingUntilTwentyFourClocksAfterReset) {
  StrobeBench b("MSU2958");
  b.PowerUp(0x80);
  b.Clocks(20);
  b.Program(0x0000, 0x00);
  EXPECT_TRUE(Mentions(b.bench.violations, "before the chip left reset"));
  EXPECT_EQ(b.chip.code[0], 0xFF);
  b.bench.violations.clear();
  b.Clocks(4);
  b.Program(0x0000, 0x00);
  EXPECT_EQ(b.chip.code[0], 0x00);
  b.Set(kMcs51Rst, 0);  // reset again: no mode until the clocks have run
  b.Set(kMcs51Rst, 1);
  EXPECT_EQ(b.Read(0x0000), -1);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

TEST(Msu2958, ProgramsReadsAndErasesEverySizeOfTheFamily) {
  for (const Msu29Part& part : Msu29Parts()) {
    if (part.jedec) continue;
    SCOPED_TRACE(part.name);
    StrobeBench b(part.name.c_str());
    b.Enter();
    const uint32_t top = part.size - 1;
    b.Program(0x0000, 0x3C);
    b.Program(top, 0x81);
    b.Program(0x0000, 0xF0);  // bits only clear
    EXPECT_EQ(b.Read(0x0000), 0x30);
    EXPECT_EQ(b.Read(top), 0x81);
    b.Erase(0x00, kMs);  // the pre-erase step shows nothing
    EXPECT_EQ(b.Read(top), 0x81);
    b.Erase(0xFF, 500 * kMs);
    EXPECT_EQ(b.Read(0x0000), 0xFF);
    EXPECT_EQ(b.Read(top), 0xFF);
    EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
  }
}

TEST(Msu2958, BrokenRulesLoseTheirEffect) {
  struct Case {
    const char* what;
    void (*run)(StrobeBench&);
    const char* violation;
  };
  const Case kCases[] = {
      {"erase cut short", [](StrobeBench& b) { b.Erase(0xFF, 400 * kMs); }, "erase cut short"},
      {"erase with a stray byte", [](StrobeBench& b) { b.Erase(0x5A, 500 * kMs); }, "no such command"},
      {"strobe within a program cycle",
       [](StrobeBench& b) {
         b.Mode(true, true, true);
         b.Address(0x0011);
         b.Strobe(0xFF);
         b.Strobe(0x00);
       },
       "while a program"},
      {"power lost in a program cycle",
       [](StrobeBench& b) {
         b.Mode(true, true, true);
         b.Address(0x0011);
         b.Strobe(0x00);
         b.bench.Supply(Pin(kMcs51Vcc), 0);
       },
       "power lost"},
      {"program past the array", [](StrobeBench& b) { b.Program(0x7011, 0x00); }, "past the array"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    StrobeBench b("MSU2956");  // 24 KB: its lines reach past the array
    b.Enter();
    b.Program(0x0010, 0x5A);
    b.bench.violations.clear();
    c.run(b);
    b.bench.Wait(kMs);
    EXPECT_TRUE(Mentions(b.bench.violations, c.violation)) << (b.bench.violations.empty() ? "" : b.bench.violations.front());
    EXPECT_EQ(b.chip.code[0x0010], 0x5A);
    EXPECT_EQ(b.chip.code[0x0011], 0xFF);
  }
}

TEST(Msu2958, TheLockHidesTheArrayAndRefusesProgrammingUntilErased) {
  StrobeBench b("MSU2952");
  b.Enter();
  b.Program(0x0005, 0x55);
  b.Lock();
  EXPECT_TRUE(b.chip.Locked());
  EXPECT_EQ(b.Read(0x0005), -1);
  b.Program(0x0006, 0x00);
  EXPECT_EQ(b.chip.code[0x0006], 0xFF);
  b.chip.faults.stuck.push_back({0x0007, 0x80, 0x00});
  b.Erase(0xFF, 500 * kMs);
  EXPECT_FALSE(b.chip.Locked());
  EXPECT_EQ(b.Read(0x0005), 0xFF);
  EXPECT_EQ(b.Read(0x0007), 0x7F);
  b.chip.faults.neverReady = true;  // no cycle ends
  b.Program(0x0008, 0x00);
  b.bench.Wait(kMs);
  EXPECT_EQ(b.chip.code[0x0008], 0xFF);
  EXPECT_TRUE(b.chip.Busy());
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

// ---- MSU2964: data on P1, A0-A7 on P0, ALE chip enable, PSEN output enable,
// P3.7 write enable; P3.0..P3.3 pick the function.

class JedecBench : public MsuBench<Msu2964> {
 public:
  using MsuBench::MsuBench;
  void Enter() {
    bench.pins.clockHz[Pin(kMcs51Xtal1)] = 8'000'000;
    PowerUp(0xF0);
    bench.Wait(10 * kUs);
  }
  void Address(uint32_t a) {
    Port(0, uint8_t(a));
    Port(2, uint8_t(a >> 8));
  }
  void Write(uint32_t a, uint8_t d) {
    Set(kMcs51Psen, 1);
    Address(a);
    bench.Bus(p1, 8, d);
    Set(kMcs51Ale, 0);
    Set(kStrobe, 0);
    Set(kStrobe, 1);
    Set(kMcs51Ale, 1);
  }
  void Program(uint32_t a, uint8_t d) {
    Write(0x5555, 0xAA);
    Write(0x2AAA, 0x55);
    Write(0x5555, 0xA0);
    Write(a, d);
    bench.Wait(20 * kUs);
  }
  void ChipErase() {
    for (auto [a, d] : {std::pair{0x5555u, 0xAA}, {0x2AAAu, 0x55}, {0x5555u, 0x80}, {0x5555u, 0xAA},
                        {0x2AAAu, 0x55}, {0x5555u, 0x10}}) {
      Write(a, uint8_t(d));
    }
    bench.Wait(100 * kMs);
  }
  int Read(uint32_t a) {
    Set(kMcs51Psen, 0);
    Address(a);
    Set(kMcs51Ale, 0);
    const int value = bench.Driven(p1);
    Set(kMcs51Ale, 1);
    return value;
  }
  // A pre-erase (P3.0, P3.3 high) or lock (P3.1, P3.3 high) pulse of P3.7.
  void Pulse(uint8_t p3Low, uint64_t ns) {
    Port(3, uint8_t(0xF0 | p3Low));
    Set(kMcs51Psen, 1);
    Set(kMcs51Ale, 0);
    Set(kStrobe, 0);
    bench.Wait(ns);
    Set(kStrobe, 1);
    Set(kMcs51Ale, 1);
    Port(3, 0xF0);
  }
};

TEST(Msu2964, TheJedecArrayProgramsReadsAndErasesBehindTheTurnedPorts) {
  JedecBench b("MSU2964");
  b.Enter();
  b.Program(0x0000, 0x11);
  b.Program(0xFFFF, 0x22);
  b.Program(0x8001, 0x33);
  EXPECT_EQ(b.Read(0x0000), 0x11);
  EXPECT_EQ(b.Read(0xFFFF), 0x22);
  EXPECT_EQ(b.Read(0x8001), 0x33);
  EXPECT_EQ(b.chip.code()[0x8001], 0x33);
  // Writes that come faster than a byte programs are not taken.
  b.Write(0x5555, 0xAA);
  b.Write(0x2AAA, 0x55);
  b.Write(0x5555, 0xA0);
  b.Write(0x0100, 0x00);
  b.Program(0x0101, 0x00);
  EXPECT_EQ(b.chip.code()[0x0100], 0x00);
  EXPECT_EQ(b.chip.code()[0x0101], 0xFF);
  b.ChipErase();
  EXPECT_EQ(b.Read(0x0000), 0xFF);
  EXPECT_EQ(b.Read(0xFFFF), 0xFF);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

TEST(Msu2964, NoClockNoResetEndAndNoArray) {
  JedecBench b("MSU2964");
  b.PowerUp(0xF0);  // no clock on XTAL1
  b.bench.Wait(kMs);
  b.Program(0x0000, 0x00);
  EXPECT_EQ(b.chip.code()[0], 0xFF);
  EXPECT_EQ(b.Read(0x0000), -1);
  b.Clocks(24);  // edges driven by the programmer count as well
  b.Program(0x0000, 0x00);
  EXPECT_EQ(b.chip.code()[0], 0x00);

  // Once out of reset the chip needs no clock: the lock runs with it stopped.
  JedecBench c("MSU2964");
  c.Enter();
  c.bench.pins.clockHz[Pin(kMcs51Xtal1)] = 0;
  c.Set(kMcs51Xtal1, 1);
  c.Pulse(0x0A, 300 * kUs);
  EXPECT_TRUE(c.chip.Locked());
  EXPECT_TRUE(c.bench.violations.empty()) << c.bench.violations.front();
}

TEST(Msu2964, TheLockHidesTheArrayUntilThePreEraseClearsBoth) {
  JedecBench b("MSU2964");
  b.Enter();
  b.Program(0x1234, 0x5A);
  b.Pulse(0x0A, 300 * kUs);
  EXPECT_TRUE(b.chip.Locked());
  EXPECT_EQ(b.Read(0x1234), -1);
  b.Program(0x1235, 0x00);
  b.ChipErase();
  EXPECT_EQ(b.chip.code()[0x1234], 0x5A);
  EXPECT_EQ(b.chip.code()[0x1235], 0xFF);
  b.Pulse(0x09, 200 * kUs);  // too short
  EXPECT_TRUE(Mentions(b.bench.violations, "pre-erase pulse"));
  EXPECT_TRUE(b.chip.Locked());
  b.bench.violations.clear();
  b.Pulse(0x09, kMs);
  EXPECT_FALSE(b.chip.Locked());
  EXPECT_EQ(b.Read(0x1234), 0xFF);
  // A stuck bit in the array keeps a programmed byte from taking: the array's
  // status says so and the byte reads back wrong.
  b.chip.Flash().faults.StickBits(0x0040, 0x01);
  b.Program(0x0040, 0x00);
  b.bench.Wait(kMs);
  b.Write(0x0000, 0xF0);  // reset after the failed program
  EXPECT_EQ(b.Read(0x0040), 0x01);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

}  // namespace
