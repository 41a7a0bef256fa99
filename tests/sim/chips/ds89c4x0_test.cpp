// The DS89C4x0 flash model on the bench: sizes and signature with the
// watchdog byte, erase before write, the erase pulse, lock levels, and EA as a
// logic high only.
#include "sim/chips/ds89c4x0.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sim/chips/chip_bench.h"

namespace {

// Times are in nanoseconds, as ChipBench::Wait takes them.
constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

// Mode pins P2.6, P2.7, P3.6, P3.7.
constexpr const char* kRead = "LLHH";
constexpr const char* kSignature = "LLLL";
constexpr const char* kProgram = "LHHH";
constexpr const char* kWatchdog = "LHLL";
constexpr const char* kErase = "HLLL";
constexpr const char* kWatchdogErase = "HLLH";
// Indexed by lock level less one: kLocks[0] sets level 1.
constexpr const char* kLocks[3] = {"HHHH", "HHLL", "HLHL"};

// Puts the flash through its parallel programming signals. Pulse makes a cycle by taking ALE low
// for a set time, Read only sets pins and looks at port 0, and broken rules gather in
// bench.violations until ExpectOne clears them.
class FlashBench {
 public:
  explicit FlashBench(const char* name) : chip(*FindDs89c4x0Part(name)), bench(chip) {
    // Least significant bit first, the order in which Bus and Driven pair pins with bits.
    for (int bit = 0; bit < 8; ++bit) p0[bit] = Pin(Mcs51Port(0, bit));
  }

  int Pin(Mcs51Signal s) const { return chip.package().pin[s]; }
  void Set(Mcs51Signal s, int level) { bench.Set(Pin(s), level); }

  // EA goes high as a logic level, not as a voltage in millivolts. ALE must be left high, since
  // Pulse starts its cycle by pulling it low.
  void PowerUp() {
    bench.Ground(Pin(kMcs51Gnd));
    bench.Supply(Pin(kMcs51Vcc), 5000);
    Set(kMcs51Ale, 1);
    Set(kMcs51Ea, 1);
    Set(kMcs51Psen, 0);
    Set(kMcs51Rst, 1);
  }
  void Mode(const char* levels) {
    const Mcs51Signal pins[4] = {Mcs51Port(2, 6), Mcs51Port(2, 7), Mcs51Port(3, 6), Mcs51Port(3, 7)};
    for (int i = 0; i < 4; ++i) Set(pins[i], levels[i] == 'H');
  }
  // A0-A7 go to port 1, A8-A13 to P2.0-P2.5, A14 to P3.4 and A15 to P3.5, clear of the four mode
  // pins. Address 0x8001 raises just P1.0 and P3.5.
  void Address(uint32_t a) {
    for (int bit = 0; bit < 8; ++bit) Set(Mcs51Port(1, bit), (a >> bit) & 1);
    for (int bit = 8; bit < 14; ++bit) Set(Mcs51Port(2, bit - 8), (a >> bit) & 1);
    Set(Mcs51Port(3, 4), (a >> 14) & 1);
    Set(Mcs51Port(3, 5), (a >> 15) & 1);
  }
  // Mode, address and data stand before ALE falls, so the chip sees them settled at the edge. The
  // time low is the pulse width; the default of 100 µs is above the 50 µs minimum.
  void Pulse(const char* mode, uint32_t a, uint8_t data = 0xFF, uint64_t low = 100 * kUs) {
    Mode(mode);
    Address(a);
    bench.Bus(p0, 8, data);
    Set(kMcs51Ale, 0);
    bench.Wait(low);
    Set(kMcs51Ale, 1);
  }
  void Erase(const char* mode = kErase) { Pulse(mode, 0, 0xFF, 1000 * kMs); }
  // ALE stays high, so no cycle starts. The result is -1 when the chip leaves a port 0 pin
  // floating.
  int Read(const char* mode, uint32_t a) {
    bench.Bus(p0, 8, 0xFF);
    Mode(mode);
    Address(a);
    return bench.Driven(p0);
  }
  bool Clean() const { return bench.violations.empty(); }
  std::string First() const { return bench.violations.empty() ? "" : bench.violations.front(); }
  // A wrong count returns before the clear, so the violations stay for later checks; a wrong text
  // is reported and the list cleared all the same.
  void ExpectOne(const std::string& text) {
    ASSERT_EQ(bench.violations.size(), 1u) << First();
    EXPECT_NE(First().find(text), std::string::npos) << First();
    bench.violations.clear();
  }

  Ds89c4x0Flash chip;
  ChipBench bench;
  int p0[8];
};

TEST(Ds89c4x0Flash, EachPartHasItsSizeSignatureAndWatchdogByte) {
  struct Row {
    const char* name;
    uint32_t size;
    uint8_t device;
  };
  for (const Row& row : {Row{"DS89C420", 0x4000, 0x20}, Row{"DS89C430", 0x4000, 0x30}, Row{"DS89C440", 0x8000, 0x40},
                         Row{"DS89C450", 0x10000, 0x50}}) {
    SCOPED_TRACE(row.name);
    FlashBench b(row.name);
    EXPECT_EQ(b.chip.code.size(), row.size);
    b.PowerUp();
    EXPECT_EQ(b.Read(kSignature, 0x30), 0xDA);
    EXPECT_EQ(b.Read(kSignature, 0x31), 0x89);
    EXPECT_EQ(b.Read(kSignature, 0x60), row.device);
    EXPECT_EQ(b.Read(kSignature, kDs89c4x0WatchdogAddress), 0xFF);
    // The last address of the part: 0x3FFF for the 16K parts, 0xFFFF for the DS89C450.
    b.Pulse(kProgram, row.size - 1, 0x3C);
    EXPECT_EQ(b.Read(kRead, row.size - 1), 0x3C);
    b.Pulse(kWatchdog, kDs89c4x0WatchdogAddress, 0xF7);
    EXPECT_EQ(b.Read(kSignature, kDs89c4x0WatchdogAddress), 0xF7);
    EXPECT_TRUE(b.Clean()) << b.First();
  }
}

TEST(Ds89c4x0Flash, BitsComeBackOnlyThroughTheirErase) {
  FlashBench b("DS89C450");
  // Bit 7 of address 0x8001 is held at 0, so 0xFF reads back as 0x7F, before and after an erase.
  b.chip.faults.stuck.push_back({0x8001, 0x80, 0x00});
  b.PowerUp();
  b.Pulse(kProgram, 0x8000, 0xF0);
  b.Pulse(kProgram, 0x8000, 0x0F);
  b.Pulse(kProgram, 0x8001, 0xFF);
  b.Pulse(kWatchdog, kDs89c4x0WatchdogAddress, 0xF7);
  EXPECT_EQ(b.chip.code[0x8000], 0x00);
  EXPECT_EQ(b.chip.code[0x8001], 0x7F);
  EXPECT_TRUE(b.Clean()) << b.First();

  // A pulse of 10 ms is reported and erases nothing.
  b.Pulse(kErase, 0, 0xFF, 10 * kMs);
  EXPECT_EQ(b.chip.code[0x8000], 0x00);
  b.ExpectOne("shorter than 100 ms");
  b.Erase();
  EXPECT_EQ(b.chip.code[0x8000], 0xFF);
  EXPECT_EQ(b.chip.code[0x8001], 0x7F);       // still stuck
  EXPECT_EQ(b.chip.watchdog, 0xF7);           // its own erase
  b.Erase(kWatchdogErase);
  EXPECT_EQ(b.chip.watchdog, 0xFF);

  // A part that never gets ready never finishes an erase.
  b.Pulse(kProgram, 0x10, 0x00);
  b.chip.faults.neverReady = true;
  b.Erase();
  EXPECT_EQ(b.chip.code[0x10], 0x00);
  b.chip.faults.neverReady = false;

  b.Pulse(kProgram, 0x20, 0x00, 10 * kUs);
  b.ExpectOne("shorter than 50 us");
  b.Pulse("LHHL", 0x20, 0x00);
  b.ExpectOne("no mode");
  EXPECT_TRUE(b.Clean()) << b.First();
}

TEST(Ds89c4x0Flash, LockLevelsFollowTheBitProgrammedAndEraseClearsThem) {
  for (int level = 0; level <= 3; ++level) {
    SCOPED_TRACE(level);
    FlashBench b("DS89C440");
    b.PowerUp();
    b.Pulse(kProgram, 0x100, 0x42);
    // Level 0 is a pulse with the mode pins low: a signature read, nothing programmed.
    b.Pulse(level == 0 ? kSignature : kLocks[level - 1], 0, 0xFF);
    EXPECT_EQ(b.chip.LockLevel(), level);
    // Level 1 stops programming but still lets code be read; from level 2 on reads give 0xFF too.
    EXPECT_EQ(b.Read(kRead, 0x100), level >= 2 ? 0xFF : 0x42);
    b.Pulse(kProgram, 0x101, 0x00);
    EXPECT_EQ(b.chip.code[0x101], level == 0 ? 0x00 : 0xFF);
    b.Erase();
    EXPECT_EQ(b.chip.LockLevel(), 0);
    EXPECT_EQ(b.Read(kRead, 0x100), 0xFF);
    EXPECT_TRUE(b.Clean()) << b.First();
  }
  FlashBench lost("DS89C420");
  lost.chip.specialWritesLost = 1;
  lost.PowerUp();
  // The pulse is a proper lock pulse, yet the level stays 0 because one such write is set to be
  // lost.
  lost.Pulse(kLocks[0], 0, 0xFF);
  EXPECT_EQ(lost.chip.LockLevel(), 0);
}

TEST(Ds89c4x0Flash, EaTakesALogicHighButNoProgrammingVoltage) {
  FlashBench b("DS89C430");
  b.PowerUp();
  b.bench.Supply(b.Pin(kMcs51Ea), 12500);
  b.ExpectOne("absolute maximum");
  // EA goes down before VCC, since 5 V on EA with VCC at 0 is itself a violation, as the last step
  // shows.
  b.bench.Supply(b.Pin(kMcs51Ea), 0);
  b.bench.Supply(b.Pin(kMcs51Vcc), 0);
  b.bench.Supply(b.Pin(kMcs51Ea), 5000);
  b.ExpectOne("absolute maximum");
}

}  // namespace
