// The AT89S8252-class model on the bench, by the data sheet's parallel
// programming section: the mode table, the programming algorithm, the program
// lock bits, the serial-programming fuse and the timing characteristics.
#include <gtest/gtest.h>

#include <string>

#include "sim/chips/at89_bench.h"

namespace {

constexpr uint64_t kUs = kAt89Us, kMs = kAt89Ms;

// Mode pins P2.6, P2.7, P3.6, P3.7 as the sheet's table gives them.
constexpr const char* kRead = "LLHH";
constexpr const char* kWrite = "LHHH";
constexpr const char* kErase = "HLLL";
constexpr const char* kLock = "HLHL";
constexpr const char* kSignature = "LLLL";
constexpr const char* kFuseWrite = "LHLH";
constexpr const char* kFuseRead = "HHLH";

class At89Bench : public At89ChipBench {
 public:
  using At89ChipBench::At89ChipBench;

  // The sheet's algorithm for one byte: one short PROG pulse, then the write cycle.
  void Write(uint32_t a, uint8_t v, uint64_t after = 2 * kMs) { Program(kWrite, a, v, 100 * kUs, after); }
  void LockWrite(uint8_t pattern) { Program(kLock, 0, pattern, 100 * kUs, 2 * kMs); }
  void LongPulse(const char* mode, uint64_t ns, uint8_t data = 0xFF) { Program(mode, 0, data, ns, 0); }
};

TEST(At89Flash, EachPartAnswersItsSignatureAndSizeAndShipsErased) {
  struct Row {
    const char* name;
    uint8_t device;
    uint32_t lastAddress;  // of code and data EEPROM together
  };
  for (const Row& row :
       {Row{"AT89S8252", 0x72, 0x27FF}, Row{"AT89LS8252", 0x72, 0x27FF}, Row{"AT89S53", 0x53, 0x2FFF},
        Row{"AT89LS53", 0x53, 0x2FFF}}) {
    At89Bench b(row.name);
    b.PowerUp();
    EXPECT_EQ(b.Read(kSignature, 0x30), 0x1E) << row.name;
    EXPECT_EQ(b.Read(kSignature, 0x31), row.device) << row.name;
    EXPECT_EQ(b.Read(kSignature, 0x32), 0xFF) << row.name;
    EXPECT_EQ(b.Read(kSignature, 0x00), 0xFF) << row.name;
    EXPECT_EQ(b.Read(kFuseRead, 0), 0xFE) << row.name;  // shipped with serial programming enabled
    b.Write(row.lastAddress, 0x5A);
    b.Write(row.lastAddress + 1, 0x5A);  // no cell there
    EXPECT_EQ(b.Read(kRead, row.lastAddress), 0x5A) << row.name;
    EXPECT_EQ(b.Read(kRead, row.lastAddress + 1), 0xFF) << row.name;
    EXPECT_EQ(b.Read(kRead, 0), 0xFF) << row.name;
    EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
  }
}

TEST(At89Flash, TheChipAnswersOnlyInProgrammingModeAfterThePowerUpWait) {
  At89Bench b("AT89S8252");
  b.PowerUp(9 * kMs);
  EXPECT_EQ(b.Read(kSignature, 0x30), -1);
  b.bench.Wait(1 * kMs);
  EXPECT_EQ(b.Read(kSignature, 0x30), 0x1E);
  b.Set(kMcs51Ale, 0);  // reads need ALE high
  EXPECT_EQ(b.Read(kSignature, 0x30), -1);
  b.Set(kMcs51Ale, 1);
  b.Set(kMcs51Psen, 1);
  EXPECT_EQ(b.Read(kSignature, 0x30), -1);
  b.Set(kMcs51Psen, 0);
  b.Set(kMcs51Rst, 0);
  EXPECT_EQ(b.Read(kSignature, 0x30), -1);
  b.Set(kMcs51Rst, 1);  // RST high again starts the wait again
  EXPECT_EQ(b.Read(kSignature, 0x30), -1);
  b.bench.Wait(10 * kMs);
  EXPECT_EQ(b.Read(kSignature, 0x30), 0x1E);
  b.Vcc(4400);  // below the programming supply
  EXPECT_EQ(b.Read(kSignature, 0x30), -1);
  b.Vcc(5000);
  b.bench.Wait(10 * kMs);
  EXPECT_EQ(b.Read(kSignature, 0x30), 0x1E);
  b.Set(kMcs51Ea, 0);
  EXPECT_EQ(b.Read(kSignature, 0x30), -1);
  EXPECT_TRUE(b.bench.violations.empty());
}

TEST(At89Flash, AByteWriteRunsItsCycleAndOnlyClearsBits) {
  At89Bench b("AT89S8252");
  b.PowerUp();
  b.Write(0x1234, 0xF3, 1 * kMs);
  // Inside the write cycle: RDY/BSY low, a read gives the byte with bit 7 inverted.
  EXPECT_EQ(b.Busy(), 0);
  EXPECT_EQ(b.Read(kRead, 0x1234), 0x73);
  b.Write(0x1235, 0x00);  // refused: the chip is still writing
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("while a byte is being written"), std::string::npos) << b.bench.violations[0];
  EXPECT_EQ(b.Busy(), 1);
  EXPECT_EQ(b.Read(kRead, 0x1234), 0xF3);
  EXPECT_EQ(b.Read(kRead, 0x1235), 0xFF);
  b.Write(0x1234, 0x3C);
  EXPECT_EQ(b.chip.code[0x1234], 0x30);
  // The data EEPROM after the code takes each byte as written.
  b.Write(0x2001, 0x0F);
  b.Write(0x2001, 0xF0);
  EXPECT_EQ(b.Read(kRead, 0x2001), 0xF0);
  EXPECT_EQ(b.chip.data[1], 0xF0);
}

TEST(At89Flash, APulseProgramsOnlyWithTwelveVoltsAndItsLevelsStandingThroughout) {
  struct Case {
    const char* what;
    void (*during)(At89Bench&);  // while PROG is low
    int eaMv;
    uint64_t vppSetup;
  };
  const Case cases[] = {
      {"without VPP", nullptr, 5000, 10 * kUs},
      {"with VPP too fresh", nullptr, 12000, 5 * kUs},
      {"with VPP too low", nullptr, 11000, 10 * kUs},
      {"VPP lost", [](At89Bench& b) { b.Ea(5000); }, 12000, 10 * kUs},
      {"mode changed", [](At89Bench& b) { b.Set(Mcs51Port(3, 6), 0); }, 12000, 10 * kUs},
      {"address changed", [](At89Bench& b) { b.Address(0x101); }, 12000, 10 * kUs},
      {"data changed", [](At89Bench& b) { b.Data(0x55); }, 12000, 10 * kUs},
  };
  for (const Case& c : cases) {
    At89Bench b("AT89S8252");
    b.PowerUp();
    b.Mode(kWrite);
    b.Address(0x100);
    b.Data(0x00);
    b.Ea(c.eaMv);
    b.bench.Wait(c.vppSetup);
    b.Set(kMcs51Ale, 0);
    b.bench.Wait(50 * kUs);
    if (c.during) c.during(b);
    b.bench.Wait(50 * kUs);
    b.Set(kMcs51Ale, 1);
    b.bench.Wait(2 * kMs);
    EXPECT_EQ(b.chip.code[0x100], 0xFF) << c.what;
    EXPECT_EQ(b.chip.code[0x101], 0xFF) << c.what;
    EXPECT_EQ(b.bench.violations.size(), 1u) << c.what;
  }
  // A pulse in a read mode programs nothing and breaks no rule.
  At89Bench b("AT89S8252");
  b.PowerUp();
  b.Mode(kRead);
  b.Ea(12000);
  b.Prog(100 * kUs);
  EXPECT_TRUE(b.bench.violations.empty());
  // Nor does one within the power-up wait, which is a fault.
  At89Bench early("AT89S8252");
  early.PowerUp(5 * kMs);
  early.Write(0, 0x00);
  EXPECT_EQ(early.chip.code[0], 0xFF);
  EXPECT_EQ(early.bench.violations.size(), 1u);
}

TEST(At89Flash, ChipEraseTakesTenMillisecondsAndClearsMemoryAndLockBitsButNotTheFuse) {
  At89Bench b("AT89S8252");
  b.PowerUp();
  b.Write(0x10, 0x00);
  b.Write(0x2010, 0x00);
  b.LockWrite(0x7F);
  b.LongPulse(kFuseWrite, 10 * kMs, 0x01);
  b.LongPulse(kErase, 9 * kMs);  // too short: nothing happens
  EXPECT_EQ(b.chip.code[0x10], 0x00);
  EXPECT_EQ(b.bench.violations.size(), 1u);
  b.LongPulse(kErase, 10 * kMs);
  EXPECT_EQ(b.chip.code[0x10], 0xFF);
  EXPECT_EQ(b.chip.data[0x10], 0xFF);
  EXPECT_EQ(b.chip.lockBits, 0);
  EXPECT_EQ(b.Read(kFuseRead, 0), 0xFF);
  EXPECT_EQ(b.bench.violations.size(), 1u);
}

// Lock bits are written by data on P0.7 (LB1), P0.6 (LB2) and P0.5 (LB3), a 0
// programming the bit: LB1 stops programming, LB2 also verification.
TEST(At89Flash, LockBitsStopProgrammingThenVerificationUntilChipErase) {
  At89Bench b("AT89S8252");
  b.PowerUp();
  b.Write(0x20, 0x42);
  b.LockWrite(0x7F);
  EXPECT_EQ(b.chip.lockBits, 0b001);
  b.Write(0x21, 0x00);
  EXPECT_EQ(b.chip.code[0x21], 0xFF);
  EXPECT_EQ(b.Read(kRead, 0x20), 0x42);
  EXPECT_EQ(b.Read(kSignature, 0x30), 0x1E);
  b.LockWrite(0xBF);
  EXPECT_EQ(b.chip.lockBits, 0b011);
  EXPECT_EQ(b.Read(kRead, 0x20), 0xFF);
  EXPECT_EQ(b.Read(kSignature, 0x30), 0xFF);
  EXPECT_EQ(b.Read(kFuseRead, 0), 0xFE);
  b.LockWrite(0xDF);
  EXPECT_EQ(b.chip.lockBits, 0b111);
  b.LongPulse(kErase, 10 * kMs);
  EXPECT_EQ(b.Read(kSignature, 0x30), 0x1E);
  EXPECT_EQ(b.Read(kRead, 0x20), 0xFF);
  b.LockWrite(0x80);  // zeros on P0.6 and P0.5: lock bits 2 and 3 at once
  EXPECT_EQ(b.chip.lockBits, 0b110);
  EXPECT_TRUE(b.bench.violations.empty());
}

TEST(At89Flash, TheFuseTakesPZeroBitZeroFromATenMillisecondPulse) {
  At89Bench b("AT89LS8252");
  b.PowerUp();
  b.LongPulse(kFuseWrite, 10 * kMs, 0xF1);
  EXPECT_EQ(b.Read(kFuseRead, 0), 0xFF);
  b.LongPulse(kFuseWrite, 100 * kUs, 0xF0);
  EXPECT_EQ(b.Read(kFuseRead, 0), 0xFF);
  EXPECT_EQ(b.bench.violations.size(), 1u);
  b.LongPulse(kFuseWrite, 10 * kMs, 0x00);
  EXPECT_EQ(b.Read(kFuseRead, 0), 0xFE);
  EXPECT_EQ(b.chip.configuration, 0xFE);
}

TEST(At89Flash, PowerRules) {
  At89Bench b("AT89S8252");
  b.bench.Ground(b.Pin(kMcs51Gnd));
  b.Ea(12000);  // before VCC
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("VCC is off"), std::string::npos);
  b.Ea(0);
  b.PowerUp();
  b.Ea(13000);
  EXPECT_EQ(b.bench.violations.size(), 2u);
  b.Ea(0);
  // VCC lost within the write cycle: the byte is lost.
  b.Write(0x40, 0x00, 500 * kUs);
  b.Ea(0);
  b.Vcc(0);
  b.Vcc(5000);
  b.bench.Wait(20 * kMs);
  EXPECT_EQ(b.chip.code[0x40], 0xFF);
  EXPECT_EQ(b.bench.violations.size(), 2u);
}

TEST(At89Flash, PlantedFaultsShowInTheCellsAndTheWriteCycle) {
  At89Bench b("AT89S8252");
  b.chip.faults.stuck.push_back({0x300, 0x08, 0x08});
  b.chip.faults.misread.push_back({0x2005, 0x01});
  b.PowerUp();
  b.Write(0x300, 0x00);
  EXPECT_EQ(b.Read(kRead, 0x300), 0x08);
  b.Write(0x2005, 0x10);
  EXPECT_EQ(b.chip.data[5], 0x10);
  EXPECT_EQ(b.Read(kRead, 0x2005), 0x11);
  b.chip.faults.neverReady = true;
  b.Write(0x301, 0x00, 50 * kMs);
  EXPECT_EQ(b.Busy(), 0);
  EXPECT_EQ(b.Read(kRead, 0x301), 0x80);  // still polling: 0x00 with bit 7 inverted
}

TEST(At89Flash, ThePlcc44PackageHasTheSameBehaviourOnItsOwnPins) {
  At89Bench b("AT89S8252", Mcs51Plcc44());
  EXPECT_EQ(b.chip.PinCount(), 44);
  EXPECT_EQ(b.Pin(kMcs51Vcc), 44);
  EXPECT_EQ(b.Pin(kMcs51Ea), 35);
  b.PowerUp();
  b.Write(0x1FFF, 0x96);
  EXPECT_EQ(b.Read(kRead, 0x1FFF), 0x96);
  EXPECT_EQ(b.Read(kSignature, 0x31), 0x72);
  EXPECT_EQ(b.chip.Output(1), -1);  // not connected
  EXPECT_TRUE(b.bench.violations.empty());
}

}  // namespace
