// 16-bit 3-wire EEPROMs on the bench. Each test says what it rests on:
// "documented" (the maker's data sheet), "sibling" (the maker's AK9844, same
// instruction style, not confirmed for these parts) or "our reading".
#include "sim/chips/eeprom_3wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

constexpr uint64_t kMs = 1'000'000;

// A master on the chip's pins, the pins taken from the part. CS rests high
// (inactive) and SK high; each bit is SK falling, DI set, SK rising.
struct Bench3w {
  explicit Bench3w(const char* name) : chip(*FindThreeWirePart(name)), bench(chip), p(chip.part().pins) {
    bench.Ground(p.gnd);
    bench.Set(p.protect, 1);
    bench.Set(p.cs, 1);
    bench.Set(p.sk, 1);
    bench.Supply(p.vcc, 5000);
  }
  void Select() { bench.Set(p.cs, 0); }
  void Release() { bench.Set(p.cs, 1); }
  void Bits(uint32_t value, int n) {
    for (int k = n - 1; k >= 0; --k) {
      bench.Set(p.sk, 0);
      bench.Set(p.di, value >> k & 1);
      bench.Set(p.sk, 1);
    }
  }
  // n bits shifted out, each taken after SK falls.
  uint32_t Take(int n) {
    uint32_t value = 0;
    for (int k = 0; k < n; ++k) {
      bench.Set(p.sk, 0);
      value = value << 1 | uint32_t(chip.Output(p.dout) == 1);
      bench.Set(p.sk, 1);
    }
    return value;
  }
  void Instruction(uint32_t wire, int bits) {
    Select();
    Bits(wire, bits);
    Release();
  }
  int Pin(int pin) const { return chip.Output(pin); }

  ThreeWireEeprom chip;
  ChipBench bench;
  ThreeWirePins p;
};

uint32_t Reversed16(uint32_t v) {
  uint32_t out = 0;
  for (int k = 0; k < 16; ++k) out = out << 1 | (v >> k & 1);
  return out;
}

// Documented: an instruction starts when CS falls while SK is high; a fall with
// SK low starts none (reported). Sibling: READ 1010100 A8..A0, WRITE 1010010,
// WREN 1010001 1, the write at the 32nd rising edge.
TEST(ThreeWireAk, AnInstructionStartsOnlyWhenCsFallsWithSkHigh) {
  Bench3w b("AK6480");
  b.Instruction(0xA300, 16);
  b.Instruction(0xA505u << 16 | 0xBEEF, 32);  // word 0x105
  b.bench.Wait(10 * kMs);
  EXPECT_EQ(b.chip.memory[0x20A], 0xEF);
  EXPECT_EQ(b.chip.memory[0x20B], 0xBE);
  b.Select();
  b.Bits(0xA905, 16);
  EXPECT_EQ(b.Take(16), 0xBEEFu);
  EXPECT_EQ(b.Take(16), 0xFFFFu) << "the next word follows";
  b.Release();
  EXPECT_EQ(b.bench.violations, std::vector<std::string>{});

  b.bench.Set(b.p.sk, 0);
  b.Select();
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("CS fell with SK low"), std::string::npos) << b.bench.violations[0];
  b.bench.violations.clear();
  b.Bits(0xA905, 16);
  EXPECT_EQ(b.Pin(b.p.dout), -1) << "no instruction: DO stays off";
  b.Release();
  EXPECT_EQ(b.bench.violations, std::vector<std::string>{});
}

// Sibling: WRDS (1010000 0) takes the enable back; after the write's last bit
// DO shows busy (0), then ready (1), while CS stays low. The write keeps the
// chip busy for the model's worst case and takes no instruction meanwhile.
TEST(ThreeWireAk, DoShowsTheWriteCycleAndWrdsTakesTheEnableBack) {
  Bench3w b("AK6440");
  b.Instruction(0xA300, 16);
  b.Select();
  b.Bits(0xA410u << 16 | 0x1234, 32);
  EXPECT_EQ(b.Pin(b.p.dout), 0) << "busy";
  b.bench.Wait(10 * kMs - 1);
  EXPECT_EQ(b.Pin(b.p.dout), 0) << "still busy at the worst case's end";
  b.bench.Wait(1);
  EXPECT_EQ(b.Pin(b.p.dout), 1) << "ready";
  b.Release();
  EXPECT_EQ(b.chip.memory[0x20], 0x34);
  b.Instruction(0xA000, 16);
  EXPECT_FALSE(b.chip.WriteEnabled());
  b.Instruction(0xA411u << 16 | 0x5678, 32);
  b.bench.Wait(10 * kMs);
  EXPECT_EQ(b.chip.memory[0x22], 0xFF) << "disabled: nothing written";
  EXPECT_EQ(b.bench.violations, std::vector<std::string>{});
}

// Documented: a write-protect pin (AK: which pin and its level are our
// reading, pin 6 low) and BR90's WC (pin 6, or 8 turned by two pins) refuse
// writes while low; BR90's R/B (pin 7, or 1) shows the write cycle (0 while
// busy: our reading). BR90 takes CS active low as the AK parts do (our
// reading).
TEST(ThreeWireProtect, ALowProtectPinRefusesWritesAndRbShowsTheCycle) {
  const struct {
    const char* name;
    int protect, ready;
    uint32_t write;  // WRITE word 3 of 0x1234, in wire order
  } cases[] = {
      {"AK6480", 6, 0, 0xA403u << 16 | 0x1234},
      {"BR9040", 6, 7, 0xA4C0u << 16 | Reversed16(0x1234)},
      {"BR9040AF", 8, 1, 0xA4C0u << 16 | Reversed16(0x1234)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench3w b(c.name);
    ASSERT_EQ(b.p.protect, c.protect);
    ASSERT_EQ(b.p.ready, c.ready);
    b.Instruction(0xA300, 16);
    b.bench.Set(c.protect, 0);
    b.Instruction(c.write, 32);
    EXPECT_FALSE(b.chip.Busy());
    if (c.ready) {
      EXPECT_EQ(b.Pin(c.ready), 1);
    }
    b.bench.Wait(10 * kMs);
    EXPECT_EQ(b.chip.memory[6], 0xFF) << "protected";
    b.bench.Set(c.protect, 1);
    b.Instruction(c.write, 32);
    if (c.ready) {
      EXPECT_EQ(b.Pin(c.ready), 0) << "busy";
      b.bench.Wait(10 * kMs);
      EXPECT_EQ(b.Pin(c.ready), 1) << "ready";
    }
    b.bench.Wait(10 * kMs);
    EXPECT_EQ(b.chip.memory[6], 0x34);
    EXPECT_EQ(b.chip.memory[7], 0x12);
    EXPECT_EQ(b.bench.violations, std::vector<std::string>{});
  }
}

}  // namespace
