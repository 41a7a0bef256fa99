// SST's two-block flash 8051s on the bench, by their external host mode:
// identification, both blocks at their addresses (the 564RD's second block
// behind the block select), self-timed byte program and chip erase, the
// security bits' lock levels, SC0, SC1 and the clock bit, the V parts' supply.
#include "sim/chips/sst89.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chip_catalogue.h"
#include "sim/chips/chip_bench.h"

namespace {

constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

class SstBench {
 public:
  explicit SstBench(const char* name, const Mcs51Package& package = Mcs51Dip40())
      : chip(*FindSst89Part(name), package), bench(chip) {
    for (int bit = 0; bit < 8; ++bit) p0[bit] = Pin(Mcs51Port(0, bit));
  }

  int Pin(Mcs51Signal s) const { return chip.package().pin[s]; }
  void Set(Mcs51Signal s, int level) { bench.Set(Pin(s), level); }
  void Vcc(int mv) { bench.Supply(Pin(kMcs51Vcc), mv); }

  // Power, then RST high and PSEN low with EA and ALE/PROG high.
  void Enter(int mv = 5000) {
    bench.Ground(Pin(kMcs51Gnd));
    Vcc(mv);
    Set(kMcs51Ea, 1);
    Set(kMcs51Ale, 1);
    Set(kMcs51Psen, 1);
    Set(kMcs51Rst, 1);
    Set(kMcs51Psen, 0);
  }
  void Leave() {
    Set(kMcs51Psen, 1);
    Set(kMcs51Rst, 0);
  }
  // P3.7, P3.6, P2.7, P2.6 as "HHLL".
  void Mode(const char* levels) {
    const Mcs51Signal pins[4] = {Mcs51Port(3, 7), Mcs51Port(3, 6), Mcs51Port(2, 7), Mcs51Port(2, 6)};
    for (int i = 0; i < 4; ++i) Set(pins[i], levels[i] == 'H');
  }
  void Address(uint16_t a) {
    for (int bit = 0; bit < 8; ++bit) bench.pins.level[Pin(Mcs51Port(1, bit))] = (a >> bit) & 1;
    for (int bit = 0; bit < 6; ++bit) bench.pins.level[Pin(Mcs51Port(2, bit))] = (a >> (8 + bit)) & 1;
    bench.pins.level[Pin(Mcs51Port(3, 4))] = (a >> 14) & 1;
    bench.Set(Pin(Mcs51Port(3, 5)), (a >> 15) & 1);
  }
  int Out() const { return bench.Driven(p0); }
  int Read(uint16_t a, const char* mode = "HHLL") {
    Mode(mode);
    Address(a);
    return Out();
  }
  // One PROG pulse in `mode` at `a` with `data` on P0, then `wait`.
  void Strobe(const char* mode, uint16_t a, uint8_t data, uint64_t wait) {
    Mode(mode);
    Address(a);
    bench.Bus(p0, 8, data);
    Set(kMcs51Ale, 0);
    Set(kMcs51Ale, 1);
    bench.Wait(wait);
  }
  void Program(uint16_t a, uint8_t data) { Strobe("HHHL", a, data, 100 * kUs); }
  void Erase() { Strobe("LLLH", 0, 0xFF, 210 * kMs); }
  void Select(bool block1) { Strobe("HLLH", block1 ? 0xA500 : 0x5500, 0xFF, 100 * kUs); }
  std::string Broken() const { return bench.violations.empty() ? "" : bench.violations.front(); }

  Sst89Flash chip;
  ChipBench bench;
  int p0[8];
};

TEST(Sst89Flash, EachPartIdentifiesAndKeepsBothBlocksAtTheirAddresses) {
  struct Case {
    const char* name;
    uint16_t block0End;
    uint16_t block1First, block1Last;  // host addresses (the 564RD's after the select)
    uint32_t block1Cell;               // its first cell index
    int mv;
  };
  const Case cases[] = {
      {"SST89C54", 0x3FFF, 0xF000, 0xFFFF, 0xF000, 5000},     {"SST89C58", 0x7FFF, 0xF000, 0xFFFF, 0xF000, 5000},
      {"SST89E51RD", 0x0FFF, 0xE000, 0xFFFF, 0xE000, 5000},   {"SST89E54RD", 0x3FFF, 0xE000, 0xFFFF, 0xE000, 5000},
      {"SST89E554RC", 0x7FFF, 0xE000, 0xFFFF, 0xE000, 5000},  {"SST89V554RC", 0x7FFF, 0xE000, 0xFFFF, 0xE000, 3300},
      {"SST89E564RD", 0xFFFF, 0x0000, 0x1FFF, 0x10000, 5000}, {"SST89V564RD", 0xFFFF, 0x0000, 0x1FFF, 0x10000, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SstBench b(c.name);
    const bool behind = c.block1Cell == kSst89Block1Behind;
    b.Enter(c.mv);
    EXPECT_EQ(b.Read(0x0030, "LLLL"), 0xBF);
    EXPECT_EQ(b.Read(0x0031, "LLLL"), b.chip.part().device);
    EXPECT_EQ(b.Read(0x0032, "LLLL"), 0xFF);

    b.Program(0x0000, 0x12);
    b.Program(c.block0End, 0x34);
    b.Program(c.block0End, 0xF0);  // only clears bits
    if (behind) b.Select(true);
    b.Program(c.block1First, 0x56);
    b.Program(c.block1Last, 0x78);
    EXPECT_EQ(b.Read(c.block1First), 0x56);
    EXPECT_EQ(b.Read(c.block1Last), 0x78);
    if (behind) {
      EXPECT_EQ(b.Read(0x2000), 0xFF);  // block 0 above the second block's window
      b.Select(false);
    }
    EXPECT_EQ(b.Read(0x0000), 0x12);
    EXPECT_EQ(b.Read(c.block0End), 0x30);

    EXPECT_EQ(b.chip.code[0], 0x12);
    EXPECT_EQ(b.chip.code[c.block0End], 0x30);
    EXPECT_EQ(b.chip.code[c.block1Cell], 0x56);
    EXPECT_EQ(b.chip.code[c.block1Cell + c.block1Last - c.block1First], 0x78);
    EXPECT_TRUE(b.chip.HasFlash(c.block1Cell + c.block1Last - c.block1First));
    EXPECT_FALSE(b.chip.HasFlash(c.block1Cell + c.block1Last - c.block1First + 1));
    if (!behind) {
      EXPECT_FALSE(b.chip.HasFlash(c.block0End + 1u));
      EXPECT_EQ(b.Read(uint16_t(c.block0End + 1)), 0xFF);
    }
    EXPECT_TRUE(b.bench.violations.empty()) << b.Broken();
  }
}

TEST(Sst89Flash, TheBlockSelectLastsUntilHostModeIsLeft) {
  SstBench b("SST89E564RD");
  b.Enter();
  b.Select(true);
  b.Program(0x0100, 0xA5);
  b.Leave();
  b.Enter();
  EXPECT_FALSE(b.chip.Block1Selected());
  EXPECT_EQ(b.Read(0x0100), 0xFF);
  b.Select(true);
  EXPECT_EQ(b.Read(0x0100), 0xA5);

  // On a part whose second block has its own addresses the select changes nothing.
  SstBench rc("SST89E554RC");
  rc.Enter();
  rc.Select(true);
  rc.Program(0x0100, 0x11);
  EXPECT_EQ(rc.chip.code[0x0100], 0x11);
  EXPECT_TRUE(b.bench.violations.empty()) << b.Broken();
  EXPECT_TRUE(rc.bench.violations.empty()) << rc.Broken();
}

TEST(Sst89Flash, CyclesAreSelfTimedAndACutOrCrowdedOneBreaksTheRules) {
  // A byte takes up to 50 us: the chip does not answer before, nor takes a pulse.
  SstBench b("SST89E554RC");
  b.Enter();
  b.Strobe("HHHL", 0x0010, 0x00, 30 * kUs);
  EXPECT_TRUE(b.chip.Busy());
  EXPECT_EQ(b.Read(0x0010), -1);
  b.Strobe("HHHL", 0x0011, 0x00, 0);
  EXPECT_EQ(b.bench.violations, std::vector<std::string>{"PROG pulse during a program cycle"});
  b.bench.violations.clear();
  b.bench.Wait(20 * kUs);
  EXPECT_EQ(b.Read(0x0010), 0x00);
  EXPECT_EQ(b.chip.code[0x0011], 0xFF);

  // Chip erase runs to its worst case; power lost before then keeps the cells.
  b.Erase();
  EXPECT_EQ(b.chip.code[0x0010], 0xFF);
  b.Program(0x0020, 0x00);
  b.Strobe("LLLH", 0, 0xFF, 140 * kMs);
  b.Vcc(0);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_EQ(b.bench.violations[0], "power lost during a chip erase cycle, which takes up to 150 ms");
  EXPECT_EQ(b.chip.code[0x0020], 0x00);

  // With the typical time it ends within 100 ms.
  SstBench t("SST89E554RC");
  t.chip.busy = BusyTime::Typical;
  t.Enter();
  t.Program(0x0020, 0x00);
  t.Strobe("LLLH", 0, 0xFF, 100 * kMs);
  t.Vcc(0);
  EXPECT_EQ(t.chip.code[0x0020], 0xFF);
  EXPECT_TRUE(t.bench.violations.empty()) << t.Broken();

  // A part that never gets ready keeps its cells without a broken rule.
  SstBench n("SST89C54");
  n.chip.faults.neverReady = true;
  n.Enter();
  n.Program(0x0001, 0x00);
  n.Vcc(0);
  EXPECT_EQ(n.chip.code[0x0001], 0xFF);
  EXPECT_TRUE(n.bench.violations.empty()) << n.Broken();
}

TEST(Sst89Flash, PulsesThatCannotCountAreViolationsAndChangeNothing) {
  struct Case {
    const char* what;
    void (*act)(SstBench&);
    const char* broken;
  };
  const Case cases[] = {
      {"data changed while PROG is low",
       [](SstBench& b) {
         b.Mode("HHHL");
         b.Address(0x0040);
         b.bench.Bus(b.p0, 8, 0x00);
         b.Set(kMcs51Ale, 0);
         b.bench.Bus(b.p0, 8, 0x0F);
         b.Set(kMcs51Ale, 1);
       },
       "mode, address or data changed during a PROG pulse"},
      {"a byte in the gap between the blocks", [](SstBench& b) { b.Program(0x9000, 0x00); },
       "byte program at 0x9000, where the part has no flash"},
      {"a pulse in the verify mode", [](SstBench& b) { b.Strobe("HHLL", 0x0040, 0x00, 100 * kUs); },
       "PROG pulse with the mode pins at HHLL, which take none"},
      {"a pulse in a mode the table lacks", [](SstBench& b) { b.Strobe("HLHL", 0x0040, 0x00, 100 * kUs); },
       "PROG pulse with the mode pins at HLHL, which take none"},
      {"a configuration pulse at an address the part does not take",
       [](SstBench& b) { b.Strobe("HLLH", 0x1200, 0xFF, 100 * kUs); },
       "HLLH pulse at 0x1200: the part takes A15-A8 0x5A, 0xAA, 0x55 or 0xA5 there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SstBench b("SST89E554RC");
    b.Enter();
    c.act(b);
    b.bench.Wait(100 * kUs);
    EXPECT_EQ(b.bench.violations, std::vector<std::string>{c.broken});
    EXPECT_EQ(b.chip.code[0x0040], 0xFF);
    EXPECT_FALSE(b.chip.sc0 || b.chip.sc1 || b.chip.clockBit);
  }
}

TEST(Sst89Flash, SecurityBitsDisableProgrammingThenVerifyAndOnlyChipEraseClearsThem) {
  SstBench b("SST89C58");
  b.Enter();
  b.Program(0x0005, 0x5A);
  b.Strobe("HHHH", 0x0030, 0xFF, 100 * kUs);  // SB1
  EXPECT_EQ(b.chip.LockLevel(), 2);
  b.Program(0x0006, 0x00);  // taken, and nothing changes
  EXPECT_EQ(b.chip.code[0x0006], 0xFF);
  EXPECT_EQ(b.Read(0x0005), 0x5A);
  b.Strobe("HLLL", 0x0030, 0xFF, 100 * kUs);  // RB0: programming too
  EXPECT_EQ(b.chip.reservedBits, 0);

  b.Strobe("LLHH", 0x0030, 0xFF, 100 * kUs);  // SB2
  EXPECT_EQ(b.chip.LockLevel(), 3);
  EXPECT_EQ(b.Read(0x0005), -1);  // verify disabled: P0 floats
  EXPECT_EQ(b.Read(0x0030, "LLLL"), 0xBF);
  b.Strobe("LHLH", 0x0030, 0xFF, 100 * kUs);  // SB3
  EXPECT_EQ(b.chip.securityBits, 7);

  b.Erase();
  EXPECT_EQ(b.chip.securityBits, 0);
  EXPECT_EQ(b.Read(0x0005), 0xFF);
  b.Program(0x0006, 0x00);
  EXPECT_EQ(b.chip.code[0x0006], 0x00);

  // SB2 or SB3 alone reaches the higher levels.
  SstBench two("SST89E564RD");
  two.Enter();
  two.Strobe("LHLH", 0x0030, 0xFF, 100 * kUs);
  EXPECT_EQ(two.chip.LockLevel(), 4);
  EXPECT_EQ(two.Read(0x0000), -1);
  EXPECT_TRUE(b.bench.violations.empty()) << b.Broken();
  EXPECT_TRUE(two.bench.violations.empty()) << two.Broken();
}

TEST(Sst89Flash, ConfigurationBitsByTheirAddressesShowInTheIdentificationBlock) {
  SstBench b("SST89E564RD");
  b.Enter();
  EXPECT_EQ(b.Read(0x0060, "LLLL"), 0x00);
  EXPECT_EQ(b.Read(0x0061, "LLLL"), 0x00);
  b.Strobe("HLLH", 0x5A00, 0xFF, 100 * kUs);
  EXPECT_TRUE(b.chip.sc0);
  EXPECT_FALSE(b.chip.sc1 || b.chip.clockBit);
  EXPECT_EQ(b.Read(0x0060, "LLLL"), 0x08);
  EXPECT_EQ(b.Read(0x0061, "LLLL"), 0x00);
  b.Strobe("HLLH", 0xAA00, 0xFF, 100 * kUs);
  b.Strobe("HLLL", 0x5500, 0xFF, 100 * kUs);
  EXPECT_TRUE(b.chip.sc1 && b.chip.clockBit);
  EXPECT_EQ(b.Read(0x0061, "LLLL"), 0x02);
  b.Strobe("HLLL", 0x3000, 0xFF, 100 * kUs);
  EXPECT_EQ(b.bench.violations, std::vector<std::string>{"HLLL pulse at 0x3000: the part takes A15-A8 0x55 there"});
  b.bench.violations.clear();
  b.Erase();
  EXPECT_FALSE(b.chip.sc0 || b.chip.sc1 || b.chip.clockBit);

  // Under SB1 they are not programmed either.
  b.Strobe("HHHH", 0x0030, 0xFF, 100 * kUs);
  b.Strobe("HLLH", 0x5A00, 0xFF, 100 * kUs);
  EXPECT_FALSE(b.chip.sc0);
  EXPECT_TRUE(b.bench.violations.empty()) << b.Broken();
}

TEST(Sst89Flash, HostModeNeedsTheSupplyOfItsVersionAndEaHighAsItIsEntered) {
  // A V part at 5 V: a recorded fault, and no host mode.
  SstBench v("SST89V564RD");
  v.Enter(5000);
  EXPECT_EQ(v.chip.vccOverVoltages, 1);
  EXPECT_EQ(v.bench.violations, std::vector<std::string>{"VCC at 5000 mV, above the 3600 mV the part takes"});
  EXPECT_FALSE(v.chip.InHostMode());
  EXPECT_EQ(v.Read(0x0030, "LLLL"), -1);
  EXPECT_EQ(v.chip.SupplyWindow().maxMv, 3600);

  // An E part above its rating; below 4.5 V it does not enter.
  SstBench e("SST89E554RC");
  e.Enter(7500);
  EXPECT_EQ(e.bench.violations, std::vector<std::string>{"VCC at 7500 mV, above its absolute maximum rating"});
  SstBench low("SST89E554RC");
  low.Enter(3300);
  EXPECT_FALSE(low.chip.InHostMode());

  // EA is sampled on entry: low then keeps the chip out, low later does not matter.
  SstBench ea("SST89C54");
  ea.bench.Ground(ea.Pin(kMcs51Gnd));
  ea.Vcc(5000);
  ea.Set(kMcs51Ale, 1);
  ea.Set(kMcs51Rst, 1);
  EXPECT_FALSE(ea.chip.InHostMode());
  ea.Set(kMcs51Ea, 1);
  EXPECT_TRUE(ea.chip.InHostMode());
  ea.Set(kMcs51Ea, 0);
  EXPECT_EQ(ea.Read(0x0030, "LLLL"), 0xBF);
  EXPECT_TRUE(ea.bench.violations.empty()) << ea.Broken();
}

TEST(Sst89Flash, APlantedStuckBitInTheSecondBlockReadsBackAtItsAddress) {
  SstBench b("SST89E564RD", Mcs51Plcc44());
  b.chip.faults.stuck.push_back({kSst89Block1Behind + 0x0123, 0x10, 0x00});
  b.Enter();
  b.Select(true);
  b.Program(0x0123, 0xFF);
  EXPECT_EQ(b.Read(0x0123), 0xEF);
  b.Select(false);
  EXPECT_EQ(b.Read(0x0123), 0xFF);
  EXPECT_TRUE(b.bench.violations.empty()) << b.Broken();
}

TEST(Sst89Flash, EveryPartGoesByItsNameInTheCatalogue) {
  for (const Sst89Part& part : Sst89Parts()) {
    auto chip = MakeSimChipByName(part.name);
    ASSERT_NE(dynamic_cast<Sst89Flash*>(chip.get()), nullptr) << part.name;
    EXPECT_EQ(chip->PinCount(), 40);
  }
  EXPECT_NE(dynamic_cast<Sst89Flash*>(MakeSimChipByName("sst89e554rc").get()), nullptr);
  EXPECT_EQ(Sst89Parts().size(), 9u);
}

}  // namespace
