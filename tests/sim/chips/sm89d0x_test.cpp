// The SM89D0x model on the bench: the serial key that opens the writer mode,
// the gap without cells, C0 and C1, the lock, the erase and the broken rules.
#include "sim/chips/sm89d0x.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

// Clocks a serial key into an Sm89d0xFlash model to open its writer mode, then programs, erases
// and reads it with levels on P3. Open() runs Enter(), the preamble and the key bytes, and has to
// come before the other operations, which a shut chip refuses. PSEN selects the code array when
// low and the bytes C0 and C1 when high. Pulses here are active high on P3 lines, and the supply
// stays at 5 V, with no 12 V on EA.
constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

class Sm89d0xBench {
 public:
  explicit Sm89d0xBench(const char* name) : chip(*FindSm89d0xPart(name)), bench(chip) {
    for (int bit = 0; bit < 8; ++bit) p0[bit] = Pin(Mcs51Port(0, bit));
  }

  int Pin(Mcs51Signal s) const { return chip.package().pin[s]; }
  void Set(Mcs51Signal s, int level) { bench.Set(Pin(s), level); }
  void Data(uint8_t v) { bench.Bus(p0, 8, v); }
  void Address(uint32_t a) {
    for (int bit = 0; bit < 16; ++bit) Set(bit < 8 ? Mcs51Port(1, bit) : Mcs51Port(2, bit - 8), (a >> bit) & 1);
  }
  // P3.0..P3.7 as "HHHHLLLL": the lines that fall first, so that no pulse
  // begins on the way.
  void P3(const char* levels) {
    // Falling lines go first. Going from the program levels HLLLHLLH to the read levels HHHHLLLL
    // in plain pin order would raise P3.1 while P3.4 and P3.7 are still high, which is just how
    // Program() starts a pulse. `levels` must hold eight characters.
    for (char level : {'L', 'H'}) {
      for (int i = 0; i < 8; ++i) {
        if (levels[i] == level) Set(Mcs51Port(3, i), level == 'H');
      }
    }
  }
  // P1.2 carries the bit and P1.0 the clock. The data is set before the clock falls and stays
  // until after it has risen.
  void KeyBit(int bit) {
    Set(Mcs51Port(1, 2), bit);
    Set(Mcs51Port(1, 0), 0);
    Set(Mcs51Port(1, 0), 1);
  }
  // The highest bit goes first and a ninth clock carries the stop bit: 0x55 is sent as 0 1 0 1 0 1
  // 0 1, then 1. With the preamble, the whole key takes 11 + 8 x 9 = 83 clocks.
  void KeyByte(uint8_t b, int stop = 1) {
    for (int bit = 7; bit >= 0; --bit) KeyBit((b >> bit) & 1);
    KeyBit(stop);
  }
  // VCC on under reset, then the entry levels and RST low.
  void Enter() {
    // P1.0 to P1.2 and EA have their levels before power arrives, and RST falls last, once VCC is
    // up. Calling this again raises RST first, which discards an earlier failed key.
    bench.Ground(Pin(kMcs51Gnd));
    Set(kMcs51Ea, 0);
    Set(Mcs51Port(1, 0), 1);
    Set(Mcs51Port(1, 1), 0);
    Set(Mcs51Port(1, 2), 1);
    Set(kMcs51Rst, 1);
    bench.Supply(Pin(kMcs51Vcc), 5000);
    Set(kMcs51Ale, 0);
    Set(kMcs51Ea, 1);
    Set(kMcs51Rst, 0);
  }
  void Open(std::initializer_list<uint8_t> key = {0x55, 0xAA, 0x66, 0x99, 0x5A, 0xA5, 0xB4, 0xFF}, int preamble = 11) {
    Enter();
    for (int i = 0; i < preamble; ++i) KeyBit(1);
    for (uint8_t b : key) KeyByte(b);
  }
  // psen high: C0/C1.
  void Program(uint32_t a, uint8_t v, bool psen = false, uint64_t width = 10 * kUs) {
    // P3.1 is low in these levels and rises only when address and data are in place; its high time
    // is the pulse, during which they must not change.
    Set(kMcs51Psen, psen);
    P3("HLLLHLLH");
    Address(a);
    Data(v);
    Set(Mcs51Port(3, 1), 1);
    bench.Wait(width);
    Set(Mcs51Port(3, 1), 0);
  }
  // The lines settle at HLLLLLHL, then P3.5 and P3.7 rise to give HLLLLHHH for `width` and fall
  // again. PSEN is high, and the pulse clears C0 and C1 along with the array.
  void Erase(uint64_t width = 200 * kMs) {
    Set(kMcs51Psen, 1);
    P3("HLLLLLHL");
    Set(Mcs51Port(3, 5), 1);
    Set(Mcs51Port(3, 7), 1);
    bench.Wait(width);
    Set(Mcs51Port(3, 5), 0);
    Set(Mcs51Port(3, 7), 0);
  }
  // No pulse is needed, and the result is -1 when the chip drives nothing, as while the writer
  // mode is shut.
  int Read(uint32_t a, bool psen = false) {
    P3("HHHHLLLL");
    Set(kMcs51Psen, psen);
    Address(a);
    return bench.Driven(p0);
  }

  Sm89d0xFlash chip;
  ChipBench bench;
  int p0[8];
};

TEST(Sm89d0xFlash, TheKeyOpensTheWriterModeForProgramAndReadAroundTheGap) {
  Sm89d0xBench b("SM89D02G2");
  // Bit 4 of cell 0x3F00 is held at 0, so programming 0xFF there reads back 0xEF.
  b.chip.faults.stuck.push_back({0x3F00, 0x10, 0x00});
  b.Open();
  ASSERT_TRUE(b.chip.WriterOpen());
  b.Program(0x0000, 0x12);
  b.Program(0x1FFF, 0x34);
  b.Program(0x3F00, 0xFF);
  b.Program(0x3FFF, 0x0F);
  // The second byte only clears more bits: 0x0F & 0xF5 = 0x05.
  b.Program(0x3FFF, 0xF5);
  b.bench.Supply(b.Pin(kMcs51Vcc), 4400);
  EXPECT_EQ(b.Read(0x0000), 0x12);
  EXPECT_EQ(b.Read(0x1FFF), 0x34);
  EXPECT_EQ(b.Read(0x3F00), 0xEF);
  EXPECT_EQ(b.Read(0x3FFF), 0x05);
  EXPECT_EQ(b.Read(0x2800), 0xFF);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();

  // Back to 5 V, since programming at 4.4 V breaks a rule of its own and would hide the one about
  // the gap. Reading the gap was allowed and gave 0xFF; programming it is not.
  b.bench.Supply(b.Pin(kMcs51Vcc), 5000);
  b.Program(0x2800, 0x00);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("in the gap"), std::string::npos) << b.bench.violations[0];
  EXPECT_EQ(b.chip.code[0x2800], 0xFF);
}

TEST(Sm89d0xFlash, AnythingButTheKeyKeepsTheWriterModeShut) {
  struct Case {
    const char* what;
    // The list refers to an array that lives as long as `cases` only because the cases are
    // brace-initialized in place; copying a Case out would not keep it alive.
    std::initializer_list<uint8_t> key;
    int preamble;
    const char* says;
  };
  const Case cases[] = {
      {"a wrong byte", {0x55, 0xAA, 0x66, 0x99, 0x5A, 0xA5, 0xB5, 0xFF}, 11, "key frame 7 carried 0xB5"},
      {"ten preamble clocks", {0x55, 0xAA, 0x66, 0x99, 0x5A, 0xA5, 0xB4, 0xFF}, 10, "preamble clock 11"},
      {"no closing 0xFF", {0x55, 0xAA, 0x66, 0x99, 0x5A, 0xA5, 0xB4}, 11, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sm89d0xBench b("SM89D04G2");
    b.Open(c.key, c.preamble);
    EXPECT_FALSE(b.chip.WriterOpen());
    // A key that merely stops short has broken no rule yet, so that case has no text to look for.
    // With ten preamble clocks, the leading 0 of 0x55 arrives as clock 11, where a 1 is due.
    if (c.says) {
      ASSERT_FALSE(b.bench.violations.empty());
      EXPECT_NE(b.bench.violations[0].find(c.says), std::string::npos) << b.bench.violations[0];
    }
    // Cleared so that the count below covers just the program and the read tried on the shut chip.
    b.bench.violations.clear();
    b.Program(0x100, 0x00);
    EXPECT_EQ(b.chip.code[0x100], 0xFF);
    EXPECT_EQ(b.Read(0x100), -1);
    ASSERT_EQ(b.bench.violations.size(), 1u);
    EXPECT_NE(b.bench.violations[0].find("shut"), std::string::npos) << b.bench.violations[0];
  }
  // A stop bit of 0.
  Sm89d0xBench b("SM89D04G2");
  b.Enter();
  for (int i = 0; i < 11; ++i) b.KeyBit(1);
  b.KeyByte(0x55, 0);
  EXPECT_FALSE(b.chip.WriterOpen());
  ASSERT_FALSE(b.bench.violations.empty());
  EXPECT_NE(b.bench.violations[0].find("stop bit"), std::string::npos) << b.bench.violations[0];
  // RST rising again starts over.
  b.Open();
  EXPECT_TRUE(b.chip.WriterOpen());
}

TEST(Sm89d0xFlash, C0AndC1TakeTheLockAndOnlyTheEraseClearsThem) {
  Sm89d0xBench b("SM89D04G2");
  b.Open();
  b.Program(0x0040, 0x00);
  b.Program(0, 0x5F, true);  // C0: lock (bit 7) and Ext_isp_unlock (bit 5) low
  b.Program(1, 0xE3, true);  // C1: ISP size 3
  EXPECT_EQ(b.Read(0, true), 0x5F);
  EXPECT_EQ(b.Read(1, true), 0xE3);
  EXPECT_EQ(b.Read(2, true), 0xFF);
  EXPECT_TRUE(b.chip.Locked());
  // The cell holds 0x00 and the lock shows 0xFF, while C0 and C1 above stay readable. Programming
  // under the lock is ignored without a violation.
  EXPECT_EQ(b.Read(0x0040), 0xFF);
  b.Program(0x0080, 0x00);
  EXPECT_EQ(b.chip.code[0x0080], 0xFF);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();

  // A short erase is reported and leaves the lock in place.
  b.Erase(50 * kMs);  // shorter than the worst case
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("shorter than"), std::string::npos);
  EXPECT_TRUE(b.chip.Locked());
  b.bench.violations.clear();
  b.Erase();
  EXPECT_EQ(b.chip.config[0], 0xFF);
  EXPECT_EQ(b.chip.config[1], 0xFF);
  EXPECT_EQ(b.Read(0x0040), 0xFF);
  EXPECT_EQ(b.chip.code, std::vector<uint8_t>(0x4000, 0xFF));

  // Bit 0 of C1 is held at 1, so 0xFA reads back as 0xFB.
  b.chip.configFaults.stuck.push_back({1, 0x01, 0x01});
  b.Program(1, 0xFA, true);
  EXPECT_EQ(b.Read(1, true), 0xFB);
  // Reading configuration address 2 gave 0xFF without complaint, but a program pulse there is
  // refused.
  b.Program(2, 0x00, true);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("only C0"), std::string::npos);
}

TEST(Sm89d0xFlash, BrokenRulesInTheWriterModeAreReported) {
  struct Case {
    const char* what;
    void (*run)(Sm89d0xBench&);
    const char* says;
  };
  const Case cases[] = {
      {"short pulse", [](Sm89d0xBench& b) { b.Program(0x10, 0x00, false, 2 * kUs); }, "shorter than"},
      {"program at 4.4 V",
       [](Sm89d0xBench& b) {
         b.bench.Supply(b.Pin(kMcs51Vcc), 4400);
         b.Program(0x10, 0x00);
       },
       "below 4.5 V"},
      {"data moves",
       [](Sm89d0xBench& b) {
         b.P3("HLLLHLLH");
         b.Address(0x10);
         b.Data(0xFF);
         b.Set(Mcs51Port(3, 1), 1);
         // The data changes while P3.1 is high. The cell must stay blank even though the new byte
         // would have cleared every bit.
         b.Data(0x00);
         b.Set(Mcs51Port(3, 1), 0);
       },
       "changed during"},
      {"RST in a pulse",
       [](Sm89d0xBench& b) {
         b.P3("HLLLHLLH");
         b.Address(0x10);
         b.Data(0x00);
         b.Set(Mcs51Port(3, 1), 1);
         b.Set(kMcs51Rst, 1);
       },
       "lost during"},
      {"12 V on EA", [](Sm89d0xBench& b) { b.bench.Supply(b.Pin(kMcs51Ea), 12000); }, "no programming voltage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sm89d0xBench b("SM89D04G2");
    b.Open();
    c.run(b);
    ASSERT_FALSE(b.bench.violations.empty());
    EXPECT_NE(b.bench.violations[0].find(c.says), std::string::npos) << b.bench.violations[0];
    EXPECT_EQ(b.chip.code[0x10], 0xFF);
  }
}

}  // namespace
