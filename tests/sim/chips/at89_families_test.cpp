// The other AT89 sheets on the bench: AT89S51/52 (one mode per lock bit, a
// self-timed erase, signature at 000H/100H/200H), the 12 V AT89C5x, AT80F and
// one-time AT87F parts, and the AT89S8253 with its pages and data EEPROM.
#include <gtest/gtest.h>

#include <string>

#include "sim/chips/at89_bench.h"

namespace {

constexpr uint64_t kUs = kAt89Us, kMs = kAt89Ms;

// Mode levels of each table, in its column order.
struct Modes {
  const char* read;
  const char* write;
  const char* signature;
  const char* erase;  // nullptr: none
  const char* lock[3];
};
// P2.6, P2.7, P3.3, P3.6, P3.7
constexpr Modes kS51 = {"LLLHH", "LHHHH", "LLLLL", "HLHLL", {"HHHHH", "HHHLL", "HLHHL"}};
constexpr const char* kS51LockRead = "HHLHL";
// P2.6, P2.7, P3.6, P3.7
constexpr Modes kC51 = {"LLHH", "LHHH", "LLLL", "HLLL", {"HHHH", "HHLL", "HLHL"}};
constexpr Modes kF87 = {"LLHH", "LHHH", "LLLL", nullptr, {"HHHH", "HHLL", "HLHL"}};
// P3.3, P3.4, P3.5, P3.6, P3.7
constexpr const char* kS8253ReadCode = "LLHHH";
constexpr const char* kS8253ReadData = "LLLHH";
constexpr const char* kS8253WriteCode = "LHHHH";
constexpr const char* kS8253WriteData = "LHLHH";
constexpr const char* kS8253Signature = "LLHLL";
constexpr const char* kS8253Erase = "HLHLL";
constexpr const char* kS8253Lock = "HLHHL";
constexpr const char* kS8253FuseWrite = "LHHLH";
constexpr const char* kS8253FuseRead = "HHHLH";

TEST(At89Families, EachPartAnswersItsSignatureSizeAndWriteCycle) {
  struct Row {
    const char* name;
    const Modes* modes;
    uint32_t signatureAt[3];
    uint8_t signature[3];
    uint32_t lastAddress;
    uint64_t writeNs;
  };
  const Row rows[] = {
      {"AT89S51", &kS51, {0x000, 0x100, 0x200}, {0x1E, 0x51, 0x06}, 0x0FFF, 50 * kUs},
      {"AT89S52", &kS51, {0x000, 0x100, 0x200}, {0x1E, 0x52, 0x06}, 0x1FFF, 50 * kUs},
      {"AT89C51", &kC51, {0x30, 0x31, 0x32}, {0x1E, 0x51, 0xFF}, 0x0FFF, 2 * kMs},
      {"AT89LV51", &kC51, {0x30, 0x31, 0x32}, {0x1E, 0x61, 0xFF}, 0x0FFF, 2 * kMs},
      {"AT89C52", &kC51, {0x30, 0x31, 0x32}, {0x1E, 0x52, 0xFF}, 0x1FFF, 2 * kMs},
      {"AT89LV52", &kC51, {0x30, 0x31, 0x32}, {0x1E, 0x62, 0xFF}, 0x1FFF, 2 * kMs},
      {"AT89C55", &kC51, {0x30, 0x31, 0x32}, {0x1E, 0x55, 0xFF}, 0x4FFF, 2 * kMs},
      {"AT80F51", &kC51, {0x30, 0x31, 0x32}, {0x1E, 0x51, 0xFF}, 0x0FFF, 2 * kMs},
      {"AT80F52", &kC51, {0x30, 0x31, 0x32}, {0x1E, 0x52, 0xFF}, 0x1FFF, 2 * kMs},
      {"AT87F51", &kF87, {0x30, 0x31, 0x32}, {0x1E, 0x51, 0xFF}, 0x0FFF, 2 * kMs},
      {"AT87F52", &kF87, {0x30, 0x31, 0x32}, {0x1E, 0x52, 0xFF}, 0x1FFF, 2 * kMs},
  };
  for (const Row& row : rows) {
    At89ChipBench b(row.name);
    b.PowerUp();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b.Read(row.modes->signature, row.signatureAt[i]), row.signature[i]) << row.name;
    EXPECT_EQ(b.Read(row.modes->signature, 0x33), 0xFF) << row.name;
    // The cycle runs its worst case: busy and polling until its end.
    b.Program(row.modes->write, row.lastAddress, 0x5A, 1 * kUs, row.writeNs - 1 * kUs);
    EXPECT_EQ(b.Busy(), 0) << row.name;
    EXPECT_EQ(b.Read(row.modes->read, row.lastAddress), 0xDA) << row.name;
    b.bench.Wait(1 * kUs);
    EXPECT_EQ(b.Busy(), 1) << row.name;
    EXPECT_EQ(b.Read(row.modes->read, row.lastAddress), 0x5A) << row.name;
    EXPECT_EQ(b.chip.code.size(), row.lastAddress + 1) << row.name;
    EXPECT_EQ(b.Read(row.modes->read, 0), 0xFF) << row.name;
    EXPECT_TRUE(b.bench.violations.empty()) << row.name << ": " << b.bench.violations.front();
  }
}

TEST(At89Families, TheAt89C55TakesAddressBitFourteenOnP30) {
  At89ChipBench b("AT89C55");
  b.PowerUp();
  b.Program(kC51.write, 0x4321, 0x12, 100 * kUs, 2 * kMs);
  EXPECT_EQ(b.chip.code[0x4321], 0x12);
  EXPECT_EQ(b.chip.code[0x0321], 0xFF);
  EXPECT_EQ(b.chip.part().address.back(), Mcs51Port(3, 0));
  EXPECT_EQ(b.chip.part().table->busyPin, Mcs51Port(3, 4));
}

// One mode per lock bit: LB1 stops programming, LB2 also verification (every
// read then answers 0xFF), erase clears them; on the AT89S51/52 a mode of its
// own reads them on P0.2..P0.4.
TEST(At89Families, LockBitsByTheirOwnModes) {
  for (const char* name : {"AT89S52", "AT89C51"}) {
    At89ChipBench b(name);
    const bool s51 = std::string(name) == "AT89S52";
    const Modes& m = s51 ? kS51 : kC51;
    const uint64_t cycle = s51 ? 50 * kUs : 2 * kMs;
    const uint32_t idAt = s51 ? 0 : 0x30;
    b.PowerUp();
    b.Program(m.write, 0x20, 0x42, 1 * kUs, cycle);
    b.Program(m.lock[0], 0, 0xFF, 1 * kUs, cycle);
    EXPECT_EQ(b.chip.lockBits, 0b001) << name;
    b.Program(m.write, 0x21, 0x00, 1 * kUs, cycle);
    EXPECT_EQ(b.chip.code[0x21], 0xFF) << name;
    EXPECT_EQ(b.Read(m.read, 0x20), 0x42) << name;
    b.Program(m.lock[1], 0, 0xFF, 1 * kUs, cycle);
    b.Program(m.lock[2], 0, 0xFF, 1 * kUs, cycle);
    EXPECT_EQ(b.chip.lockBits, 0b111) << name;
    EXPECT_EQ(b.Read(m.read, 0x20), 0xFF) << name;
    EXPECT_EQ(b.Read(m.signature, idAt), 0xFF) << name;
    if (s51) {
      EXPECT_EQ(b.Read(kS51LockRead, 0), 0x1C);
    }
    if (s51) {
      b.Program(m.erase, 0, 0xFF, 1 * kUs, 500 * kMs);
    } else {
      b.Program(m.erase, 0, 0xFF, 10 * kMs, 0);
    }
    EXPECT_EQ(b.chip.lockBits, 0) << name;
    EXPECT_EQ(b.chip.code[0x20], 0xFF) << name;
    EXPECT_EQ(b.Read(m.signature, idAt), 0x1E) << name;
    if (s51) {
      EXPECT_EQ(b.Read(kS51LockRead, 0), 0x00);
    }
    EXPECT_TRUE(b.bench.violations.empty()) << name << ": " << b.bench.violations.front();
  }
}

TEST(At89Families, EraseTimingOfEachSheet) {
  // AT89S51/52: a short pulse starts 500 ms of erase, busy throughout.
  At89ChipBench s("AT89S51");
  s.PowerUp();
  s.Program(kS51.write, 0x10, 0x00, 1 * kUs, 50 * kUs);
  s.Program(kS51.erase, 0, 0xFF, 1 * kUs, 499 * kMs);
  EXPECT_EQ(s.Busy(), 0);
  EXPECT_EQ(s.chip.code[0x10], 0x00);
  s.Program(kS51.write, 0x11, 0x00, 1 * kUs, 0);  // refused while erasing
  EXPECT_EQ(s.bench.violations.size(), 1u);
  s.bench.Wait(1 * kMs);
  EXPECT_EQ(s.chip.code[0x10], 0xFF);
  EXPECT_EQ(s.chip.code[0x11], 0xFF);
  // AT89C5x: the pulse itself lasts 10 ms; a shorter one erases nothing.
  At89ChipBench c("AT89C52");
  c.PowerUp();
  c.Program(kC51.write, 0x10, 0x00, 100 * kUs, 2 * kMs);
  c.Program(kC51.erase, 0, 0xFF, 9 * kMs, 0);
  EXPECT_EQ(c.chip.code[0x10], 0x00);
  EXPECT_EQ(c.bench.violations.size(), 1u);
  c.Program(kC51.erase, 0, 0xFF, 10 * kMs, 0);
  EXPECT_EQ(c.chip.code[0x10], 0xFF);
}

TEST(At89Families, PlantedLockFaults) {
  At89ChipBench b("AT89S52");
  b.chip.lockWritesLost = 2;
  b.chip.eraseKeepsLockBits = true;
  b.PowerUp();
  for (int attempt = 0; attempt < 3; ++attempt) b.Program(kS51.lock[0], 0, 0xFF, 1 * kUs, 50 * kUs);
  EXPECT_EQ(b.chip.lockBits, 0b001);
  b.Program(kS51.erase, 0, 0xFF, 1 * kUs, 500 * kMs);
  EXPECT_EQ(b.Read(kS51LockRead, 0), 0x04);
}

// The one-time parts have no erase: bits once cleared stay cleared.
TEST(At89Families, TheAt87FPartsOnlyClearBits) {
  At89ChipBench b("AT87F51");
  b.PowerUp();
  b.Program(kF87.write, 0x100, 0x0F, 100 * kUs, 2 * kMs);
  b.Program(kF87.write, 0x100, 0xF5, 100 * kUs, 2 * kMs);
  EXPECT_EQ(b.Read(kF87.read, 0x100), 0x05);
  b.Program(kC51.erase, 0, 0xFF, 10 * kMs, 0);  // the AT89C51's erase levels
  EXPECT_EQ(b.Read(kF87.read, 0x100), 0x05);
  b.Program(kF87.lock[0], 0, 0xFF, 100 * kUs, 2 * kMs);
  b.Program(kC51.erase, 0, 0xFF, 10 * kMs, 0);
  EXPECT_EQ(b.chip.lockBits, 0b001);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

// The sheets set the mode up before PROG falls: write mode shown only inside
// the pulse programs nothing and is reported.
TEST(At89Families, AWriteModeSetInsideThePulseProgramsNothing) {
  At89ChipBench b("AT89C51");
  b.PowerUp();
  b.Mode(kC51.read);
  b.Address(0x40);
  b.Data(0x00);
  b.Ea(12000);
  b.bench.Wait(10 * kUs);
  b.Set(kMcs51Ale, 0);
  b.Set(Mcs51Port(2, 7), 1);  // P2.7: read mode -> write mode
  b.bench.Wait(50 * kUs);
  b.Set(Mcs51Port(2, 7), 0);
  b.Set(kMcs51Ale, 1);
  b.bench.Wait(2 * kMs);
  EXPECT_EQ(b.chip.code[0x40], 0xFF);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("while PROG was already low"), std::string::npos) << b.bench.violations[0];
}

TEST(At89Families, AProgrammingVoltageOnVccIsAFault) {
  At89ChipBench b("AT89C52");
  b.PowerUp();
  b.Vcc(12000);
  b.bench.Wait(1 * kMs);
  b.Vcc(5000);
  b.Vcc(6600);  // the absolute maximum itself is allowed
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("VCC at 12000 mV"), std::string::npos) << b.bench.violations[0];
  EXPECT_EQ(b.chip.vccOverVoltages, 1);
}

class S8253Bench : public At89ChipBench {
 public:
  S8253Bench() : At89ChipBench("AT89S8253") { PowerUp(); }
  // Latches bytes one PROG pulse each, 2 us apart, then leaves PROG high.
  void LoadPage(const char* mode, uint32_t first, int count, uint8_t (*value)(uint32_t)) {
    Mode(mode);
    Ea(12000);
    bench.Wait(10 * kUs);
    for (int i = 0; i < count; ++i) {
      Address(first + uint32_t(i));
      Data(value(first + uint32_t(i)));
      Prog(1 * kUs);
      bench.Wait(1 * kUs);
    }
  }
};

TEST(At89Families, TheAt89S8253ProgramsPagesInOneWriteCycle) {
  S8253Bench b;
  b.Vcc(3300);  // its whole operating range programs
  EXPECT_EQ(b.Read(kS8253Signature, 0x30), 0x1E);
  EXPECT_EQ(b.Read(kS8253Signature, 0x31), 0x73);
  auto code = [](uint32_t a) { return uint8_t(a * 7); };
  b.LoadPage(kS8253WriteCode, 0x2FC0, 64, code);
  EXPECT_EQ(b.Busy(), 1);  // still loading
  EXPECT_EQ(b.chip.code[0x2FC0], 0xFF);
  b.bench.Wait(150 * kUs);  // the load window closes: one write cycle for the page
  EXPECT_EQ(b.Busy(), 0);
  EXPECT_EQ(b.Read(kS8253ReadCode, 0x2FC0), uint8_t(code(0x2FFF) ^ 0x80));
  b.bench.Wait(4 * kMs);
  EXPECT_EQ(b.Busy(), 1);
  for (uint32_t a = 0x2FC0; a < 0x3000; ++a) ASSERT_EQ(b.Read(kS8253ReadCode, a), code(a)) << a;
  // The data EEPROM in its own modes, A0..A10: 0x3000 up reaches cell 0.
  auto data = [](uint32_t a) { return uint8_t(0xA0 + a); };
  b.LoadPage(kS8253WriteData, 0x3000, 32, data);
  b.bench.Wait(150 * kUs + 4 * kMs);
  EXPECT_EQ(b.chip.data[0x1F], data(0x301F));
  EXPECT_EQ(b.Read(kS8253ReadData, 0x301F), data(0x301F));
  EXPECT_EQ(b.Read(kS8253ReadData, 0x001F), data(0x301F));
  EXPECT_EQ(b.Read(kS8253ReadCode, 0x001F), 0xFF);  // code and data stay apart
  // The data EEPROM takes bytes as written; the code only clears bits.
  b.LoadPage(kS8253WriteData, 0x3000, 1, [](uint32_t) { return uint8_t(0xFF); });
  b.LoadPage(kS8253WriteCode, 0x2FC1, 1, [](uint32_t) { return uint8_t(0xFF); });
  EXPECT_EQ(b.bench.violations.size(), 1u);  // a code byte while a data page loads
  b.bench.Wait(150 * kUs + 4 * kMs);
  EXPECT_EQ(b.chip.data[0], 0xFF);
  b.LoadPage(kS8253WriteCode, 0x2FC1, 1, [](uint32_t) { return uint8_t(0xFF); });
  b.LoadPage(kS8253WriteCode, 0x2F80, 1, [](uint32_t) { return uint8_t(0x00); });  // another page
  EXPECT_EQ(b.bench.violations.size(), 2u);
  b.bench.Wait(150 * kUs + 4 * kMs);
  EXPECT_EQ(b.chip.code[0x2FC1], code(0x2FC1));
  EXPECT_EQ(b.chip.code[0x2F80], 0xFF);
}

TEST(At89Families, TheAt89S8253LockAndFuseBytes) {
  S8253Bench b;
  EXPECT_EQ(b.Read(kS8253FuseRead, 0), 0xFE);
  b.LoadPage(kS8253WriteCode, 0x10, 1, [](uint32_t) { return uint8_t(0x42); });
  b.bench.Wait(150 * kUs + 4 * kMs);
  b.Program(kS8253FuseWrite, 0, 0xF5, 1 * kUs, 4 * kMs);
  EXPECT_EQ(b.chip.configuration, 0xF5);
  b.Program(kS8253Lock, 0, 0xFC, 1 * kUs, 4 * kMs);  // LB1 and LB2
  EXPECT_EQ(b.chip.lockBits, 0b011);
  EXPECT_EQ(b.chip.LockByte(), 0xFC);
  EXPECT_EQ(b.Read(kS8253ReadCode, 0x10), 0xFF);
  b.Program(kS8253Erase, 0, 0xFF, 1 * kUs, 4 * kMs);
  EXPECT_EQ(b.chip.lockBits, 0);
  EXPECT_EQ(b.chip.code[0x10], 0xFF);
  EXPECT_EQ(b.Read(kS8253FuseRead, 0), 0xF5);  // erase keeps the fuses
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

TEST(At89Families, TheAt89S8253DataEepromFaultsSitAfterTheCode) {
  S8253Bench b;
  b.chip.faults.stuck.push_back({0x3005, 0x01, 0x01});
  b.LoadPage(kS8253WriteData, 0x3000, 8, [](uint32_t) { return uint8_t(0x00); });
  b.bench.Wait(150 * kUs + 4 * kMs);
  EXPECT_EQ(b.Read(kS8253ReadData, 0x3005), 0x01);
  EXPECT_EQ(b.Read(kS8253ReadData, 0x3004), 0x00);
}

}  // namespace
