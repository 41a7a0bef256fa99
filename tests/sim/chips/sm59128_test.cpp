// The SM59128 and SM59064 models on the bench: cycles framed by their cycle
// enable and started by the strobe, A16 on ALE, the ISP area and its size,
// the fuse byte, the lock and the broken rules.
#include "sim/chips/sm59128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

// Drives the flash model pin by pin from the programmer's side, then checks the stored bytes, the
// lock and the violations the bench recorded. A test powers up, puts mode levels on P3, then runs
// cycles: address and data settle first, the enable goes low, the strobe pulses, and raising the
// enable ends the cycle after its hold time. The mode levels stay on P3 until set again, so a
// cycle does whatever the last Pattern, Mode, Program or Read call selected.
constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

class Sm59Bench {
 public:
  explicit Sm59Bench(const Sm59Part& part) : chip(part), bench(chip) {
    for (int bit = 0; bit < 8; ++bit) p0[bit] = Pin(Mcs51Port(0, bit));
  }
  explicit Sm59Bench(const char* name) : Sm59Bench(*FindSm59Part(name)) {}

  // Picks the wiring: a kEnableEa part takes its cycle enable on EA, which leaves ALE free for
  // A16, while the other kind takes the enable on ALE itself.
  bool OnEa() const { return chip.part().kind == Sm59Kind::kEnableEa; }
  int Pin(Mcs51Signal s) const { return chip.package().pin[s]; }
  void Set(Mcs51Signal s, int level) { bench.Set(Pin(s), level); }
  void Enable(int level) { Set(OnEa() ? kMcs51Ea : kMcs51Ale, level); }
  void Data(uint8_t v) { bench.Bus(p0, 8, v); }
  // A0..A7 go to P1 and A8..A15 to P2, so 0x1ABCD puts 0xCD on P1, 0xAB on P2 and a high on ALE. A
  // part of 64 KB or less never gets A16, and there 0x1FFFF reaches the pins as 0xFFFF.
  void Address(uint32_t a) {
    for (int bit = 0; bit < 16; ++bit) Set(bit < 8 ? Mcs51Port(1, bit) : Mcs51Port(2, bit - 8), (a >> bit) & 1);
    if (OnEa() && chip.code.size() > 0x10000) Set(kMcs51Ale, (a >> 16) & 1);
  }
  // kEnableEa: P3.0..P3.5 as "HHLLLL"; kEnableAle: the mode value.
  void Pattern(const char* levels) {
    for (int i = 0; i < 6; ++i) Set(Mcs51Port(3, i), levels[i] == 'H');
  }
  // The value runs backwards over the pins, bit 0 on P3.5 and bit 5 on P3.0: mode 0x37 gives the
  // levels HHLHHH in the notation of Pattern.
  void Mode(int m) {
    for (int bit = 0; bit < 6; ++bit) Set(Mcs51Port(3, 5 - bit), (m >> bit) & 1);
  }
  // PSEN, the strobe and the enable are already high when the supply rises, so power-up itself
  // frames no cycle.
  void PowerUp(int mv = 5000) {
    bench.Ground(Pin(kMcs51Gnd));
    Set(kMcs51Psen, 1);
    Set(Mcs51Port(3, 7), 1);
    Enable(1);
    bench.Supply(Pin(kMcs51Vcc), mv);
    Set(kMcs51Rst, 1);
  }
  // One cycle: levels set, enable low, strobe pulse, held `hold`, enable high.
  void Cycle(uint32_t a, uint8_t v, uint64_t hold) {
    // A read leaves PSEN low, so each cycle has to raise it again.
    Set(kMcs51Psen, 1);
    Address(a);
    Data(v);
    Enable(0);
    Set(Mcs51Port(3, 7), 0);
    Set(Mcs51Port(3, 7), 1);
    bench.Wait(hold);
    Enable(1);
  }
  // The 10 us hold is long enough for a byte on both kinds; the 2 us of the "enable raised early"
  // case is not.
  void Program(uint32_t a, uint8_t v) {
    OnEa() ? Pattern("LLLLLL") : Mode(0);
    Cycle(a, v, 10 * kUs);
  }
  // Reading needs no strobe: with PSEN low, the chip drives P0 while the enable is low, so the bus
  // is sampled before the enable rises.
  int Read(uint32_t a, bool config = false) {
    if (OnEa()) {
      Pattern(config ? "HLLLLL" : "LLLLLL");
    } else {
      Mode(config ? 2 : 0);
    }
    Set(kMcs51Psen, 0);
    Address(a);
    Enable(0);
    const int out = bench.Driven(p0);
    Enable(1);
    return out;
  }

  // Declared ahead of the bench, which is constructed from it; swapping the two would hand the
  // bench an unbuilt chip.
  Sm59Flash chip;
  ChipBench bench;
  int p0[8];
};

TEST(Sm59Flash, TheSm59128WriterProgramsAllOf128KWithA16OnAleAndOnlyClearsBits) {
  Sm59Bench b("SM59128");
  ASSERT_EQ(b.chip.code.size(), 0x20000u);
  // Bit 7 of this cell is stuck at 0, which turns the 0xF2 programmed below into 0x72.
  b.chip.faults.stuck.push_back({0x1ABCD, 0x80, 0x00});
  b.PowerUp();
  // The two addresses differ in A16 alone. If ALE were ignored, both bytes would land in one cell
  // and leave 0x11 & 0xF2 = 0x10.
  b.Program(0x0ABCD, 0x11);
  b.Program(0x1ABCD, 0xF2);
  b.Program(0x1FFFF, 0x7F);
  // Programming over 0x7F without an erase leaves 0x7F & 0xFE = 0x7E.
  b.Program(0x1FFFF, 0xFE);
  // Reads still work at 4.4 V, a supply at which programming is refused.
  b.bench.Supply(b.Pin(kMcs51Vcc), 4400);
  EXPECT_EQ(b.Read(0x0ABCD), 0x11);
  EXPECT_EQ(b.Read(0x1ABCD), 0x72);
  EXPECT_EQ(b.Read(0x1FFFF), 0x7E);
  // With the cycle enable high the chip leaves P0 alone.
  EXPECT_EQ(b.bench.Driven(b.p0), -1);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

TEST(Sm59Flash, TheIspAreaKeepsItsSizeAndOutlivesTheChipErase) {
  // A 64 KB part on the SM59128 writer, as its 64 KB row drives it.
  Sm59Bench b(Sm59Part{"SM59128 64K", Sm59Kind::kEnableEa, 0x10000});
  b.PowerUp();
  EXPECT_EQ(b.Read(0x1FFFF, true), 0xFF);  // erased: no ISP area
  b.Program(0x0100, 0x00);
  b.Program(0xFC00, 0x00);
  b.Pattern("HHHHLH");
  // The size travels in the address, not on P0: 0x100 + 2 * 2 = 0x104 stores 2, which reserves the
  // top 0x400 bytes.
  b.Cycle(0x100 + 2 * 2, 0xFF, 20 * kMs);  // ISP size 2: 0xFC00..0xFFFF
  EXPECT_EQ(b.Read(0xFFFF, true), 0x02);
  EXPECT_EQ(b.chip.IspStart(), 0xFC00u);

  b.Pattern("HHLLLL");
  b.Cycle(0, 0xFF, 600 * kMs);
  EXPECT_EQ(b.Read(0x0100), 0xFF);
  EXPECT_EQ(b.Read(0xFC00), 0x00);  // the ISP area stays

  // Unlike the chip erase above, this one clears both the ISP area and its size, so IspStart
  // returns to the end of the flash.
  b.Pattern("HHLLLH");
  b.Cycle(0x100, 0xFF, 20 * kMs);
  EXPECT_EQ(b.Read(0xFC00), 0xFF);
  EXPECT_EQ(b.Read(0, true), 0xFF);
  EXPECT_EQ(b.chip.IspStart(), 0x10000u);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();

  // The lock blanks code reads and stops programming until an erase.
  b.Program(0x10, 0x00);
  // Read uses the same levels to fetch the ISP size; PSEN high and a strobe turn them into the
  // lock command.
  b.Pattern("HLLLLL");
  b.Cycle(0, 0xFF, 10 * kMs);
  EXPECT_TRUE(b.chip.locked);
  b.Program(0x20, 0x00);
  EXPECT_EQ(b.Read(0x10), 0xFF);
  EXPECT_EQ(b.Read(0, true), 0xFF);  // the ISP size stays readable
  // Looks at the array directly, because a locked chip would read 0xFF here even if the byte had
  // been written.
  EXPECT_EQ(b.chip.code[0x20], 0xFF);
  b.Pattern("HHLLLL");
  b.Cycle(0, 0xFF, 600 * kMs);
  EXPECT_FALSE(b.chip.locked);
  EXPECT_EQ(b.Read(0x10), 0xFF);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

TEST(Sm59Flash, TheSm59064WriterKeepsAFuseValueWrittenByItsAddress) {
  Sm59Bench b("SM59064");
  b.PowerUp();
  b.Program(0x1234, 0xA5);
  EXPECT_EQ(b.Read(0x1234), 0xA5);
  b.Mode(0x37);
  b.Cycle(0x100 + 2 * 3, 0xFF, 1100 * kUs);
  EXPECT_EQ(b.Read(0xFFFF, true), 0x03);
  b.Mode(0x37);
  // No fuse erase comes between the two writes, so 3 & 5 leaves 1.
  b.Cycle(0x100 + 2 * 5, 0xFF, 1100 * kUs);
  EXPECT_EQ(b.chip.config, 0x01);  // bits only clear
  b.Mode(7);
  b.Cycle(0x100, 0xFF, 10 * kMs);
  EXPECT_EQ(b.Read(0xFFFF, true), 0xFF);
  EXPECT_EQ(b.Read(0x1234), 0xA5);  // the fuse erase leaves code alone

  b.Mode(2);
  b.Cycle(0, 0xFF, 300 * kUs);
  EXPECT_TRUE(b.chip.locked);
  b.Mode(3);
  b.Cycle(0xFFFF, 0xFF, 1000 * kMs);
  EXPECT_FALSE(b.chip.locked);
  EXPECT_EQ(b.Read(0x1234), 0xFF);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();

  // A fuse cell that keeps another value.
  b.chip.configFaults.stuck.push_back({0, 0x04, 0x04});
  b.Mode(0x37);
  b.Cycle(0x100 + 2 * 3, 0xFF, 1100 * kUs);
  EXPECT_EQ(b.Read(0xFFFF, true), 0x07);
}

TEST(Sm59Flash, BrokenRulesAreReportedAndChangeNothing) {
  struct Case {
    const char* what;
    const char* part;
    void (*run)(Sm59Bench&);
    const char* says;
  };
  const Case cases[] = {
      {"enable raised early", "SM59064",
       [](Sm59Bench& b) {
         b.Mode(0);
         b.Cycle(0x10, 0x00, 2 * kUs);
       },
       "before the"},
      {"erase cut short", "SM59128",
       [](Sm59Bench& b) {
         b.Pattern("HHLLLL");
         b.Cycle(0, 0xFF, 100 * kMs);
       },
       "before the"},
      {"address moves", "SM59128",
       [](Sm59Bench& b) {
         b.Pattern("LLLLLL");
         b.Address(0x10);
         b.Data(0x00);
         b.Enable(0);
         b.Set(Mcs51Port(3, 7), 0);
         // The strobe has already fallen and started the cycle, so moving the address now breaks
         // the rule; neither 0x10 nor 0x11 may change.
         b.Address(0x11);
         b.bench.Wait(10 * kUs);
         b.Enable(1);
       },
       "changed during"},
      {"second strobe", "SM59064",
       [](Sm59Bench& b) {
         b.Mode(0);
         b.Address(0x10);
         b.Data(0x00);
         b.Enable(0);
         b.Set(Mcs51Port(3, 7), 0);
         b.Set(Mcs51Port(3, 7), 1);
         b.Set(Mcs51Port(3, 7), 0);
         b.bench.Wait(10 * kUs);
         b.Enable(1);
       },
       "strobe during"},
      {"program at 4.4 V", "SM59128",
       [](Sm59Bench& b) {
         b.bench.Supply(b.Pin(kMcs51Vcc), 4400);
         b.Program(0x10, 0x00);
       },
       "below 4.5 V"},
      {"fuse value out of range", "SM59064",
       [](Sm59Bench& b) {
         b.Mode(0x37);
         // The hold is longer than the 1100 us that suffices for valid fuse writes, which leaves
         // the value 16 as the one broken rule.
         b.Cycle(0x100 + 2 * 16, 0xFF, 2 * kMs);
       },
       "encodes no value"},
      {"power lost in a cycle", "SM59064",
       [](Sm59Bench& b) {
         b.Mode(0);
         b.Address(0x10);
         b.Data(0x00);
         b.Enable(0);
         b.Set(Mcs51Port(3, 7), 0);
         b.bench.Supply(b.Pin(kMcs51Vcc), 0);
       },
       "lost during"},
      {"a high voltage on EA", "SM59128", [](Sm59Bench& b) { b.bench.Supply(b.Pin(kMcs51Ea), 12000); },
       "no programming voltage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sm59Bench b(c.part);
    b.PowerUp();
    c.run(b);
    ASSERT_FALSE(b.bench.violations.empty());
    // Only the first violation is compared, so a case must break its named rule before any other.
    EXPECT_NE(b.bench.violations[0].find(c.says), std::string::npos) << b.bench.violations[0];
    EXPECT_EQ(b.chip.code[0x10], 0xFF);
    EXPECT_EQ(b.chip.code[0x11], 0xFF);
    EXPECT_EQ(b.chip.config, 0xFF);
  }
}

}  // namespace
