// The 20-pin register-protocol parts on the bench: registers latched by XTAL1,
// reads and commands run by P3.3, the protect bit, and what the engine refuses.
#include "sim/chips/sm894051.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/chips/x051_bench.h"

namespace {

// Runs the register-driven chip models on a bench and checks their code, protect bit and recorded
// violations. Address, data and command bytes are first latched into registers by XTAL1, then a
// low level on P3.3 carries out a read or a command, with P3.2 choosing between reading code and
// the rest. Power-up must come first and supply enough clocks, since commands are refused before
// that.
const Mcs51Signal kSelect0 = Mcs51Port(3, 0), kSelect1 = Mcs51Port(3, 1);
const Mcs51Signal kOperation = Mcs51Port(3, 2), kExecute = Mcs51Port(3, 3);
// The order matters: Load puts these values straight on the two select pins.
enum Register { kAddressHigh, kAddressLow, kData, kCommand };

struct SmBench {
  explicit SmBench(const char* name) : chip(*FindSm89x051Part(name)), bench(chip) {}

  void Clock() {
    bench.Set(kMcs51Xtal1, 1);
    bench.Set(kMcs51Xtal1, 0);
  }
  // RST is held low while the supply settles; the start-up clocks follow only once it is high.
  void PowerUp(int startClocks = 100) {
    bench.Set(kMcs51Rst, 0);
    bench.Set(kExecute, 1);
    bench.Vcc(4400);
    bench.Wait(10 * kX051Ms);
    bench.Set(kMcs51Rst, 1);
    for (int i = 0; i < startClocks; ++i) Clock();
  }
  // The high bit of the register number goes to P3.1 and the low bit to P3.0, so kAddressLow, 1,
  // means P3.1 low and P3.0 high. The clock comes last because it latches what is on the pins.
  void Load(Register r, uint8_t value) {
    bench.Set(kSelect1, r >> 1);
    bench.Set(kSelect0, r & 1);
    bench.Data(value);
    Clock();
  }
  int ReadAt(uint32_t a) {
    bench.Set(kOperation, 0);
    Load(kAddressHigh, uint8_t(a >> 8));
    Load(kAddressLow, uint8_t(a));
    Load(kData, 0);
    bench.Set(kExecute, 0);
    // Sampled while P3.3 is still low, before raising it ends the read.
    const int value = bench.P1();
    bench.Set(kExecute, 1);
    return value;
  }
  // RST doubles as the programming voltage input and stays at vppMv afterwards. The time P3.3 is
  // low is the run time, and ending it early makes the command fail.
  void Command(uint8_t command, uint64_t run, int vppMv = 10500) {
    bench.Set(kOperation, 1);
    bench.Rst(vppMv);
    Load(kCommand, command);
    bench.Set(kExecute, 0);
    bench.Wait(run);
    bench.Set(kExecute, 1);
  }
  void ProgramAt(uint32_t a, uint8_t v) {
    Load(kAddressHigh, uint8_t(a >> 8));
    Load(kAddressLow, uint8_t(a));
    Load(kData, v);
    Command(Sm89x051::kProgram, 200 * kX051Us);
  }
  // Bit 0 of the result is the protect bit: 0xFE when clear, 0xFF when set. P3.2 is high as for a
  // command, but no command is loaded.
  int ProtectBit() {
    bench.Set(kOperation, 1);
    Load(kData, 0);
    bench.Set(kExecute, 0);
    const int value = bench.P1();
    bench.Set(kExecute, 1);
    return value;
  }

  Sm89x051 chip;
  X051Bench bench;
};

TEST(Sm89x051Test, ProgramsReadsErasesAndProtectsByItsRegisters) {
  SmBench b("SM892051");
  ASSERT_EQ(b.chip.code.size(), 2048u);
  b.PowerUp();
  b.ProgramAt(0x000, 0x5A);
  b.ProgramAt(0x7FF, 0x3C);
  // 0x5A & 0xF0 leaves 0x50.
  b.ProgramAt(0x000, 0xF0);  // only clears bits
  EXPECT_EQ(b.ReadAt(0x000), 0x50);
  EXPECT_EQ(b.ReadAt(0x7FF), 0x3C);
  EXPECT_EQ(b.ReadAt(0x001), 0xFF);
  EXPECT_EQ(b.ProtectBit(), 0xFE);

  b.Command(Sm89x051::kProtect, 200 * kX051Us);
  EXPECT_EQ(b.ProtectBit(), 0xFF);
  EXPECT_EQ(b.ReadAt(0x7FF), 0xFF);  // a protected chip reads blank
  b.ProgramAt(0x001, 0x00);
  EXPECT_EQ(b.chip.code[1], 0xFF);

  b.Command(Sm89x051::kErase, 400 * kX051Ms);
  EXPECT_FALSE(b.chip.protect);
  EXPECT_EQ(b.chip.code, std::vector<uint8_t>(2048, 0xFF));
  EXPECT_TRUE(b.bench.violations.empty());
}

TEST(Sm89x051Test, APlantedFaultKeepsTheProtectBitClearOrABitStuck) {
  SmBench b("SM894051");
  // The protect command below runs without a violation yet has no effect.
  b.chip.protectWritesLost = 1;
  b.chip.faults.stuck.push_back({0xABC, 0x80, 0x80});
  b.PowerUp();
  b.Command(Sm89x051::kProtect, 200 * kX051Us);
  EXPECT_EQ(b.ProtectBit(), 0xFE);
  b.ProgramAt(0xABC, 0x00);
  EXPECT_EQ(b.ReadAt(0xABC), 0x80);
  EXPECT_TRUE(b.bench.violations.empty());
}

TEST(Sm89x051Test, CommandsThatCannotRunDoNothing) {
  const struct {
    const char* what;
    int startClocks;
    uint8_t command;
    uint64_t run;
    int vppMv;
    const char* violation;
  } cases[] = {
      {"before the start-up clocks", 60, Sm89x051::kProgram, 200 * kX051Us, 10500, "after 62 of the 100 start-up"},
      {"without the programming voltage", 100, Sm89x051::kProgram, 200 * kX051Us, 0, "0 mV on RST/VPP"},
      {"at 12 V", 100, Sm89x051::kErase, 400 * kX051Ms, 12000, "12000 mV on RST/VPP"},
      {"cut short", 100, Sm89x051::kProgram, 50 * kX051Us, 10500, "ran 50 us of its 100 us"},
      {"an erase cut short", 100, Sm89x051::kErase, 100 * kX051Ms, 10500, "ran 100 ms of its 200 ms"},
      {"unknown", 100, 0x55, 200 * kX051Us, 10500, "unknown command 0x55"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SmBench b("SM891051");
    // A value with both ones and zeros, so a program of 0x00 or an erase that wrongly ran would
    // change it.
    b.chip.code[0] = 0xA5;
    b.PowerUp(c.startClocks);
    // This load and the command load each add one clock, which is why 60 start-up clocks are
    // reported as 62.
    b.Load(kData, 0x00);
    b.Command(c.command, c.run, c.vppMv);
    EXPECT_EQ(b.chip.code[0], 0xA5);
    ASSERT_FALSE(b.bench.violations.empty());
    EXPECT_NE(b.bench.violations[0].find(c.violation), std::string::npos) << b.bench.violations[0];
  }
}

}  // namespace
