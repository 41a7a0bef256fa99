// The SM89 flash 8051 models on the bench: both mode tables, pulses at 12 V,
// erase pulses adding up to the array's need, the lock, and the broken rules.
#include "sim/chips/sm89.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

// Drives an Sm89Flash model through a ChipBench the way a parallel programmer would and checks its
// cells, its lock and the bench's list of violations. The helper class turns signals into package
// pins, and SixPins() picks the mode table and strobe lines for the part's kind. The order is
// PowerUp(), 12 V on EA, then program, erase or lock pulses; Read() needs no 12 V. Results are
// checked both through the pins and in chip.code, because a locked or undisturbed cell can look
// the same from outside.
constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

class Sm89Bench {
 public:
  explicit Sm89Bench(const Sm89Part& part, const Mcs51Package& package = Mcs51Dip40())
      : chip(part, package), bench(chip) {
    for (int bit = 0; bit < 8; ++bit) p0[bit] = Pin(Mcs51Port(0, bit));
  }
  explicit Sm89Bench(const char* name) : Sm89Bench(*FindSm89Part(name)) {}

  bool SixPins() const { return chip.part().kind == Sm89Kind::kModeP30to35; }
  int Pin(Mcs51Signal s) const { return chip.package().pin[s]; }
  void Set(Mcs51Signal s, int level) { bench.Set(Pin(s), level); }
  void Ea(int mv) { bench.Supply(Pin(kMcs51Ea), mv); }
  void Data(uint8_t v) { bench.Bus(p0, 8, v); }
  // A0..A7 go to P1 and A8..A15 to P2, so 0xBEEF puts 0xEF on P1 and 0xBE on P2. Bits above 15 are
  // dropped.
  void Address(uint32_t a) {
    for (int bit = 0; bit < 16; ++bit) Set(bit < 8 ? Mcs51Port(1, bit) : Mcs51Port(2, bit - 8), (a >> bit) & 1);
  }
  // P3.0 upward from the first character.
  void P3(const char* levels) {
    // Stops at the end of the string, so lines beyond it keep their level. The five-character
    // modes leave P3.5 alone, which lets Strobe() drive it; the six-character ones set it as part
    // of the mode.
    for (int i = 0; levels[i]; ++i) Set(Mcs51Port(3, i), levels[i] == 'H');
  }
  void Strobe(int level) {
    Set(kMcs51Ale, level);
    if (!SixPins()) Set(Mcs51Port(3, 5), level);
  }

  // Both strobe lines are high before VCC comes up, so power-up does not look like a pulse. EA is
  // left to the caller, who raises it to 12 V afterwards: that voltage without VCC is a violation.
  void PowerUp(int mv = 5000) {
    bench.Ground(Pin(kMcs51Gnd));
    Set(kMcs51Psen, 1);
    Set(kMcs51Ale, 1);
    Set(Mcs51Port(3, 5), 1);
    bench.Supply(Pin(kMcs51Vcc), mv);
    Set(kMcs51Rst, 1);
  }
  // The operation's levels, then one pulse of `width` at 12 V (EA as it is).
  void Pulse(const char* program, uint32_t a, uint8_t v, uint64_t width) {
    // The strobe is released before the levels change and falls again after address and data are
    // in place, because a change while it is low is reported and programs nothing. In the six-pin
    // kind, P3() may then set P3.5 as a mode level without starting anything.
    Strobe(1);
    Set(kMcs51Psen, 1);
    P3(program);
    Address(a);
    Data(v);
    Strobe(0);
    bench.Wait(width);
    Strobe(1);
  }
  const char* ProgramMode() const { return SixPins() ? "HHHLHL" : "LHLHH"; }
  const char* EraseMode() const { return SixPins() ? "LHHHHL" : "HLLLH"; }
  const char* LockMode() const { return SixPins() ? "HHHHLL" : "HHLHH"; }
  void Program(uint32_t a, uint8_t v, uint64_t width = 30 * kUs) { Pulse(ProgramMode(), a, v, width); }
  void Erase(uint64_t width) { Pulse(EraseMode(), 0xFFFF, 0xFF, width); }
  void Lock() { Pulse(LockMode(), 0, 0xFF, 300 * kUs); }
  int Read(uint32_t a) {
    // Reading takes no pulse: PSEN low and the read levels make the chip drive P0. PSEN stays low
    // afterwards, and Pulse() raises it again.
    Strobe(1);
    P3(SixPins() ? "HHHHHH" : "LLLH");
    Set(kMcs51Psen, 0);
    Address(a);
    return bench.Driven(p0);
  }

  // The chip must stay declared before the bench, which is constructed from it.
  Sm89Flash chip;
  ChipBench bench;
  int p0[8];
};

TEST(Sm89Flash, EachKindProgramsAtTwelveVoltsReadsBackAndOnlyClearsBits) {
  for (const char* name : {"SM8951A", "SM8958C", "SM89516", "SM8908", "SM89516A"}) {
    SCOPED_TRACE(name);
    Sm89Bench b(name);
    const uint32_t last = uint32_t(b.chip.code.size() - 1);
    b.PowerUp();
    b.Ea(12000);
    b.Program(0, 0x5A);
    b.Program(last, 0x3C);
    // Programming only turns ones into zeros: 0x5A & 0xF0 leaves 0x50.
    b.Program(0, 0xF0);
    b.Program(0x10, 0x00, 500);  // too short to program
    b.Ea(0);
    b.Set(kMcs51Ea, 1);
    b.Program(0x20, 0x00);  // no programming voltage: nothing
    b.bench.Supply(b.Pin(kMcs51Vcc), 4400);  // reads from 4 V
    EXPECT_EQ(b.Read(0), 0x50);
    EXPECT_EQ(b.Read(last), 0x3C);
    EXPECT_EQ(b.Read(0x10), 0xFF);
    EXPECT_EQ(b.Read(0x20), 0xFF);
    // The address past the end lands on cell 0 and so reads its 0x50. For an array of 64 KB,
    // Address() itself already drops bit 16.
    EXPECT_EQ(b.Read(last + 1), 0x50);  // lines above the size are not looked at
    EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
  }
}

TEST(Sm89Flash, ErasePulsesAddUpToTheArraysNeedAndOpenTheLock) {
  for (const char* name : {"SM8954C", "SM8954A"}) {
    SCOPED_TRACE(name);
    Sm89Bench b(name);
    EXPECT_EQ(b.chip.EraseNeedNs(), 16 * 10 * kMs);  // worst case by default
    // Address, mask and value: bit 0 of cell 0x1234 is held at 0, so even an erased cell reads
    // 0xFF & ~0x01 = 0xFE.
    b.chip.faults.stuck.push_back({0x1234, 0x01, 0x00});
    b.PowerUp();
    b.Ea(12000);
    b.Program(0x100, 0x00);
    b.Lock();
    EXPECT_TRUE(b.chip.locked);
    b.Program(0x200, 0x00);  // locked: nothing
    b.Set(kMcs51Ea, 1);
    // Cell 0x100 holds 0x00, so the 0xFF is the lock hiding it. For 0x200 the cell itself is
    // looked at, because a read could not tell a blank cell from a hidden one.
    EXPECT_EQ(b.Read(0x100), 0xFF);
    EXPECT_EQ(b.chip.code[0x200], 0xFF);

    // Nothing is erased in part: at 15 x 10 = 150 ms the cell still holds its 0x00, and the
    // sixteenth pulse reaches 160 ms and clears cells and lock together.
    for (int i = 0; i < 15; ++i) b.Erase(10 * kMs);
    EXPECT_EQ(b.chip.code[0x100], 0x00);  // 150 ms of 160
    b.Erase(10 * kMs);
    EXPECT_FALSE(b.chip.locked);
    EXPECT_EQ(b.chip.code[0x100], 0xFF);
    EXPECT_EQ(b.Read(0x1234), 0xFE);  // the planted bit stays
    EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
  }
  // Erase time counts from power-up: a new operation starts again.
  Sm89Bench b("SM8951A");
  // The pulses are 30 ms, a power cycle, 30 ms and 10 ms. Had the first 30 ms been kept, the
  // second pulse would have reached 60 ms and erased the cell; instead it goes at 30 + 10 = 40 ms
  // after the new power-up.
  b.PowerUp();
  b.Ea(12000);
  b.Program(0, 0x00);
  b.Erase(30 * kMs);
  // EA leaves 12 V before VCC goes off, since the other order breaks a rule.
  b.Ea(0);
  b.bench.Supply(b.Pin(kMcs51Vcc), 0);
  b.PowerUp();
  b.Ea(12000);
  b.Erase(30 * kMs);
  EXPECT_EQ(b.chip.code[0], 0x00);
  b.Erase(10 * kMs);
  EXPECT_EQ(b.chip.code[0], 0xFF);
}

TEST(Sm89Flash, OnlyTheKindsOwnLevelsStrobe) {
  // The P3.0..P3.2 kind needs P3.5 low with ALE; the six-pin kind ALE alone,
  // and its modes differ.
  Sm89Bench older("SM8952A");
  older.PowerUp();
  older.Ea(12000);
  // Six characters are given on purpose to hold P3.5 high, and ALE is then moved directly, because
  // Strobe() would pull P3.5 low with it.
  older.P3("LHLHHH");  // program, P3.5 high
  older.Data(0x00);
  older.Set(kMcs51Ale, 0);
  older.bench.Wait(100 * kUs);
  older.Set(kMcs51Ale, 1);
  EXPECT_EQ(older.chip.code[0], 0xFF);
  older.Pulse("HLLHH", 0, 0xFF, 200 * kMs);  // erase wants P3.3 low
  older.Pulse("HHHLHL", 1, 0x00, 100 * kUs);  // the other kind's program mode
  EXPECT_EQ(older.chip.code[1], 0xFF);

  Sm89Bench newer("SM8958A");
  newer.PowerUp();
  newer.Ea(12000);
  newer.Pulse("LHLHHH", 2, 0x00, 100 * kUs);  // the older kind's program mode
  EXPECT_EQ(newer.chip.code[2], 0xFF);
  // The same cell takes the byte with its own mode, so the refusal before came from the levels and
  // not from supply or address. Wrong levels are ignored without a violation.
  newer.Program(2, 0x00);
  EXPECT_EQ(newer.chip.code[2], 0x00);
  EXPECT_TRUE(older.bench.violations.empty() && newer.bench.violations.empty());
}

TEST(Sm89Flash, BrokenRulesAreReportedAndProgramNothing) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*run)(Sm89Bench&);
    const char* says;
  };
  const Case cases[] = {
      {"address moves",
       [](Sm89Bench& b) {
         b.P3(b.ProgramMode());
         b.Address(0x10);
         b.Data(0x00);
         b.Strobe(0);
         b.Address(0x11);
         b.bench.Wait(100 * kUs);
         b.Strobe(1);
       },
       "changed during"},
      {"VPP drops",
       [](Sm89Bench& b) {
         b.P3(b.ProgramMode());
         b.Address(0x10);
         b.Data(0x00);
         b.Strobe(0);
         b.Ea(0);
         b.bench.Wait(100 * kUs);
         b.Strobe(1);
       },
       "voltage lost"},
      {"program at 4.4 V",
       [](Sm89Bench& b) {
         b.bench.Supply(b.Pin(kMcs51Vcc), 4400);
         b.Program(0x10, 0x00);
       },
       "below 4.5 V"},
      {"RST falls in a pulse",
       [](Sm89Bench& b) {
         b.P3(b.ProgramMode());
         b.Address(0x10);
         b.Data(0x00);
         b.Strobe(0);
         // The strobe is left low: losing RST must end the pulse by itself.
         b.Set(kMcs51Rst, 0);
       },
       "lost during"},
      {"VCC leaves under VPP",
       [](Sm89Bench& b) { b.bench.Supply(b.Pin(kMcs51Vcc), 0); },
       "while VCC is not up"},
      {"13.8 V", [](Sm89Bench& b) { b.Ea(13800); }, "absolute maximum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new bench for each case keeps violations[0] the first rule that this case broke.
    Sm89Bench b("SM8952A");
    b.PowerUp();
    b.Ea(12000);
    c.run(b);
    ASSERT_FALSE(b.bench.violations.empty());
    EXPECT_NE(b.bench.violations[0].find(c.says), std::string::npos) << b.bench.violations[0];
    EXPECT_EQ(b.chip.code[0x10], 0xFF);
    EXPECT_EQ(b.chip.code[0x11], 0xFF);
  }
}

TEST(Sm89Flash, ThePlcc44PackageTakesTheSameLevelsOnItsOwnPins) {
  Sm89Bench b(*FindSm89Part("SM89516A"), Mcs51Plcc44());
  // VCC sits on pin 44 here, so the test fails if the helper or the model falls back on the DIP
  // numbering.
  EXPECT_EQ(b.chip.SupplyWindow().pin, 44);
  b.PowerUp();
  b.Ea(12000);
  b.Program(0xBEEF, 0x12);
  EXPECT_EQ(b.Read(0xBEEF), 0x12);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

}  // namespace
