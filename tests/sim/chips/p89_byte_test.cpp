// The byte-programmed 89C51 flash model on the bench: each generation's code,
// signature and programming voltage, the lock bits and their effect, the
// status byte, boot vector and clock bit, the address-selected table, and the
// rules on supplies and PROG pulses.
#include "sim/chips/p89_byte.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sim/chips/chip_bench.h"

namespace {

constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

// Mode pins P2.6, P3.7, P3.1, P3.0.
constexpr const char* kRead = "LLLL";
constexpr const char* kSignature = "HHHH";
constexpr const char* kConfig = "HLHH";
constexpr const char* kProgram = "LLHH";
constexpr const char* kErase = "LLLH";
constexpr const char* kLock = "LHHL";
constexpr const char* kStatusErase = "HLLL";
constexpr const char* kStatusProgram = "HLHL";
constexpr const char* kClock = "HHLH";
// The address-selected table.
constexpr const char* kAddrConfig = "HHHH";
constexpr const char* kAddrProgram = "LLLH";
constexpr const char* kAddrErase = "LHHH";
constexpr const char* kAddrStatusErase = "HLLH";
constexpr const char* kAddrSpecial = "LLHL";

class ByteBench {
 public:
  explicit ByteBench(const char* name = "P89C51RD2", const Mcs51Package& package = Mcs51Dip40())
      : chip(*FindP89BytePart(name), package), bench(chip) {
    for (int bit = 0; bit < 8; ++bit) p0[bit] = Pin(Mcs51Port(0, bit));
  }

  int Pin(Mcs51Signal s) const { return chip.package().pin[s]; }
  void Set(Mcs51Signal s, int level) { bench.Set(Pin(s), level); }
  void Vcc(int mv) { bench.Supply(Pin(kMcs51Vcc), mv); }
  void Vpp(int mv) { bench.Supply(Pin(kMcs51Ea), mv); }

  // Programming mode, P3.3 low, the programming voltage on EA/VPP.
  void PowerUp(int vppMv = 12000) {
    bench.Ground(Pin(kMcs51Gnd));
    Vcc(5000);
    Set(kMcs51Ale, 1);
    Set(kMcs51Ea, 1);
    Set(kMcs51Psen, 0);
    Set(kMcs51Rst, 1);
    Set(Mcs51Port(3, 3), 0);
    Vpp(vppMv);
  }
  void PowerDown() {
    Vpp(0);
    Vcc(0);
  }
  void Mode(const char* levels, bool read) {
    const Mcs51Signal pins[4] = {Mcs51Port(2, 6), Mcs51Port(3, 7), Mcs51Port(3, 1), Mcs51Port(3, 0)};
    for (int i = 0; i < 4; ++i) Set(pins[i], levels[i] == 'H');
    Set(Mcs51Port(2, 7), read ? 0 : 1);
  }
  void Address(uint32_t a) {
    for (int bit = 0; bit < 8; ++bit) Set(Mcs51Port(1, bit), (a >> bit) & 1);
    for (int bit = 8; bit < 14; ++bit) Set(Mcs51Port(2, bit - 8), (a >> bit) & 1);
    Set(Mcs51Port(3, 4), (a >> 14) & 1);
    Set(Mcs51Port(3, 5), (a >> 15) & 1);
  }
  // One PROG pulse with `data` on P0 in `mode` at `a`.
  void Pulse(const char* mode, uint32_t a, uint8_t data = 0xFF, uint64_t low = 100 * kUs) {
    Mode(mode, false);
    Address(a);
    bench.Bus(p0, 8, data);
    Set(kMcs51Ale, 0);
    bench.Wait(low);
    Set(kMcs51Ale, 1);
  }
  void Erase(const char* mode = kErase) { Pulse(mode, 0, 0xFF, 200 * kMs); }
  // P0 as the chip drives it; -1 while it floats.
  int Read(const char* mode, uint32_t a) {
    bench.Bus(p0, 8, 0xFF);
    Mode(mode, true);
    Address(a);
    return bench.Driven(p0);
  }
  bool Clean() const { return bench.violations.empty(); }
  std::string First() const { return bench.violations.empty() ? "" : bench.violations.front(); }
  // One violation that says `text`, then none.
  void ExpectOne(const std::string& text) {
    ASSERT_EQ(bench.violations.size(), 1u) << First();
    EXPECT_NE(First().find(text), std::string::npos) << First();
    bench.violations.clear();
  }

  P89ByteFlash chip;
  ChipBench bench;
  int p0[8];
};

TEST(P89ByteFlash, EachPartProgramsItsCodeAtItsVoltagesAndAnswersItsSignature) {
  struct Row {
    const char* name;
    uint32_t size;
    uint8_t device;
    bool fiveVolt;
  };
  for (const Row& row : {Row{"P89C51U", 0x1000, 0xA1, false}, Row{"P89C58U", 0x8000, 0xA8, false},
                         Row{"P89C51RA+", 0x2000, 0xB2, false}, Row{"P89C51RD+", 0x10000, 0xBF, false},
                         Row{"P89C51RB2", 0x4000, 0xD4, true}, Row{"P89C51RD2", 0x10000, 0xDF, true},
                         Row{"P89C58BP", 0x8000, 0xF8, true}, Row{"P89C52X2", 0x2000, 0xE2, true}}) {
    SCOPED_TRACE(row.name);
    ByteBench b(row.name);
    EXPECT_EQ(b.chip.code.size(), row.size);
    b.PowerUp();
    EXPECT_EQ(b.Read(kSignature, 0), 0x15);
    EXPECT_EQ(b.Read(kSignature, 1), 0xC2);
    EXPECT_EQ(b.Read(kSignature, 2), row.device);
    EXPECT_EQ(b.Read(kSignature, 3), 0xFF);
    EXPECT_EQ(b.Read(kSignature, 0x30), 0xFF);
    b.chip.signatureAt[5] = 0x15;  // a planted row
    EXPECT_EQ(b.Read(kSignature, 5), 0x15);

    b.Pulse(kProgram, row.size - 1, 0x3C);
    b.Pulse(kProgram, 0, 0xA5);
    EXPECT_EQ(b.Read(kRead, row.size - 1), 0x3C);
    EXPECT_EQ(b.Read(kRead, 0), 0xA5);
    EXPECT_EQ(b.Read(kRead, 1), 0xFF);
    // The lines above the size are not looked at.
    if (row.size < 0x10000) {
      EXPECT_EQ(b.Read(kRead, row.size), 0xA5);
    }
    EXPECT_TRUE(b.Clean()) << b.First();

    // 5 V on EA/VPP programs only the parts made for it.
    b.Vpp(5000);
    b.Pulse(kProgram, 2, 0x00);
    if (row.fiveVolt) {
      EXPECT_EQ(b.chip.code[2], 0x00);
      EXPECT_TRUE(b.Clean()) << b.First();
    } else {
      EXPECT_EQ(b.chip.code[2], 0xFF);
      b.ExpectOne("not the programming voltage");
    }
    // A logic high alone programs nothing.
    b.Vpp(0);
    b.Pulse(kProgram, 3, 0x00);
    EXPECT_EQ(b.chip.code[3], 0xFF);
    b.ExpectOne("not the programming voltage");
  }
}

TEST(P89ByteFlash, ProgrammingOnlyClearsBitsAndChipEraseTakesALongPulse) {
  ByteBench b("P89C54U");
  b.chip.faults.stuck.push_back({0x0123, 0x01, 0x00});
  b.PowerUp();
  b.Pulse(kProgram, 0x0100, 0xF0);
  b.Pulse(kProgram, 0x0100, 0x3F);
  b.Pulse(kProgram, 0x0123, 0xFF);
  EXPECT_EQ(b.chip.code[0x0100], 0x30);
  EXPECT_EQ(b.chip.code[0x0123], 0xFE);  // the stuck bit
  EXPECT_TRUE(b.Clean()) << b.First();

  // Too short an erase pulse erases nothing.
  b.Pulse(kErase, 0, 0xFF, 20 * kMs);
  EXPECT_EQ(b.chip.code[0x0100], 0x30);
  b.ExpectOne("shorter than 100 ms");
  b.Erase();
  EXPECT_EQ(b.chip.code[0x0100], 0xFF);
  EXPECT_EQ(b.chip.code[0x0123], 0xFE);
  EXPECT_TRUE(b.Clean()) << b.First();

  // A byte pulse must last; mode, address and data must stand while PROG is low.
  b.Pulse(kProgram, 0x0200, 0x00, 2 * kUs);
  EXPECT_EQ(b.chip.code[0x0200], 0xFF);
  b.ExpectOne("shorter than 10 us");
  b.Mode(kProgram, false);
  b.Address(0x0201);
  b.bench.Bus(b.p0, 8, 0x00);
  b.Set(kMcs51Ale, 0);
  b.Address(0x0202);
  b.bench.Wait(100 * kUs);
  b.Set(kMcs51Ale, 1);
  EXPECT_EQ(b.chip.code[0x0201], 0xFF);
  EXPECT_EQ(b.chip.code[0x0202], 0xFF);
  b.ExpectOne("changed while PROG was low");
  // With P3.3 high the chip stands by: no mode, no pulse, nothing driven.
  b.Set(Mcs51Port(3, 3), 1);
  b.Pulse(kProgram, 0x0300, 0x00);
  EXPECT_EQ(b.chip.code[0x0300], 0xFF);
  EXPECT_EQ(b.Read(kRead, 0x0300), -1);
  EXPECT_TRUE(b.Clean()) << b.First();
}

TEST(P89ByteFlash, LockBitsStopProgrammingAndVerifyUntilChipErase) {
  ByteBench b("P89C51RD+");
  b.PowerUp();
  b.Pulse(kProgram, 0x10, 0x5A);
  EXPECT_EQ(b.Read(kConfig, 0), 0xFF);
  b.Pulse(kLock, 0);
  b.Pulse(kLock, 2, 0x00);  // the data does not matter
  EXPECT_EQ(b.chip.lock, (std::array<bool, 3>{true, false, true}));
  EXPECT_EQ(b.Read(kConfig, 0), 0xFA);
  // Lock bit 1: code pulses do nothing; reads still answer.
  b.Pulse(kProgram, 0x11, 0x00);
  EXPECT_EQ(b.chip.code[0x11], 0xFF);
  EXPECT_EQ(b.Read(kRead, 0x10), 0x5A);
  // Lock bit 2: reads answer 0xFF.
  b.Pulse(kLock, 1);
  EXPECT_EQ(b.Read(kRead, 0x10), 0xFF);
  EXPECT_EQ(b.Read(kConfig, 0), 0xF8);
  b.Pulse(kLock, 3);
  b.ExpectOne("the lock bits lie at 0 to 2");

  b.Erase();
  EXPECT_EQ(b.Read(kConfig, 0), 0xFF);
  EXPECT_EQ(b.Read(kRead, 0x10), 0xFF);
  b.Pulse(kProgram, 0x11, 0x00);
  EXPECT_EQ(b.Read(kRead, 0x11), 0x00);

  // A planted fault: the next lock pulse does not take.
  b.chip.specialWritesLost = 1;
  b.Pulse(kLock, 0);
  EXPECT_EQ(b.Read(kConfig, 0), 0xFF);
  EXPECT_TRUE(b.Clean()) << b.First();
}

TEST(P89ByteFlash, StatusByteVectorAndClockBitFollowTheGeneration) {
  {
    SCOPED_TRACE("RA2..RD2: status, vector and the clock bit in its own mode");
    ByteBench b("P89C51RC2");
    b.PowerUp(5000);
    EXPECT_EQ(b.Read(kConfig, 1), 0xFF);
    EXPECT_EQ(b.Read(kConfig, 2), 0xFC);
    EXPECT_EQ(b.Read(kConfig, 3), 0xFF);
    b.Pulse(kStatusProgram, 0, 0x00);
    b.Pulse(kStatusProgram, 1, 0xF0);  // 0xFC & 0xF0
    b.Pulse(kClock, 1, 0x80);
    EXPECT_EQ(b.Read(kConfig, 1), 0x00);
    EXPECT_EQ(b.Read(kConfig, 2), 0xF0);
    EXPECT_EQ(b.Read(kConfig, 3), 0x7F);
    // Their own erase returns status and vector; chip erase the clock bit.
    b.Erase(kStatusErase);
    EXPECT_EQ(b.chip.status, 0xFF);
    EXPECT_EQ(b.chip.vector, 0xFF);
    EXPECT_TRUE(b.chip.clock6);
    b.Pulse(kStatusProgram, 0, 0x12);
    b.Erase();
    EXPECT_EQ(b.chip.status, 0x12);
    EXPECT_FALSE(b.chip.clock6);
    b.Pulse(kStatusProgram, 2, 0x00);
    b.ExpectOne("lie at 0 and 1");
  }
  {
    SCOPED_TRACE("RA+..RD+: status and vector, no clock bit");
    ByteBench b("P89C51RB+");
    b.PowerUp();
    b.Pulse(kStatusProgram, 1, 0x00);
    EXPECT_EQ(b.chip.vector, 0x00);
    EXPECT_EQ(b.Read(kConfig, 3), 0xFF);
    b.Pulse(kClock, 0);
    b.ExpectOne("no mode for it");
  }
  {
    SCOPED_TRACE("BP and X2: the clock bit takes the status mode");
    for (const char* name : {"P89C52BP", "P89C58X2"}) {
      ByteBench b(name);
      b.PowerUp(4500);
      b.Pulse(kStatusProgram, 0);
      EXPECT_TRUE(b.chip.clock6) << name;
      EXPECT_EQ(b.Read(kConfig, 3), 0x7F);
      EXPECT_EQ(b.Read(kConfig, 1), 0xFF);
      b.Erase(kStatusErase);
      b.ExpectOne("no status byte");
    }
  }
  {
    SCOPED_TRACE("Uxx: none of them");
    ByteBench b("P89C58U");
    b.PowerUp();
    b.Pulse(kStatusProgram, 0, 0x00);
    b.ExpectOne("no status byte, boot vector or clock bit");
    EXPECT_EQ(b.Read(kConfig, 1), 0xFF);
    EXPECT_EQ(b.Read(kConfig, 3), 0xFF);
  }
}

TEST(P89ByteFlash, TheAddressSelectedTableReachesEachCellAtItsAddress) {
  ByteBench b("p89c51rb2-addr");
  EXPECT_EQ(b.chip.Name(), "P89C51RB2-ADDR");
  b.PowerUp(4500);
  b.Pulse(kAddrProgram, 0x3FFF, 0x42);
  EXPECT_EQ(b.Read(kRead, 0x3FFF), 0x42);
  // The other table's modes mean other things here: L L H H is none.
  b.Pulse(kProgram, 0x0010, 0x00);
  EXPECT_EQ(b.chip.code[0x0010], 0xFF);
  b.ExpectOne("LLHH (P2.6 P3.7 P3.1 P3.0), no mode of the part");

  b.Pulse(kAddrSpecial, 0x0000, 0x0F);
  b.Pulse(kAddrSpecial, 0x1000, 0x33);
  b.Pulse(kAddrSpecial, 0x3000);
  b.Pulse(kAddrSpecial, 0x5000);
  EXPECT_EQ(b.chip.lock, (std::array<bool, 3>{true, false, true}));
  EXPECT_FALSE(b.chip.clock6);
  b.Pulse(kAddrSpecial, 0x2000);
  EXPECT_TRUE(b.chip.clock6);
  EXPECT_EQ(b.Read(kAddrConfig, 0x0000), 0x0F);
  EXPECT_EQ(b.Read(kAddrConfig, 0x1000), 0x30);
  EXPECT_EQ(b.Read(kAddrConfig, 0x2000), 0x7F);
  EXPECT_EQ(b.Read(kAddrConfig, 0x3000), 0xFA);
  // No signature among the cells.
  for (uint32_t a : {0x4000u, 0x5000u, 0x6000u, 0x0001u}) EXPECT_EQ(b.Read(kAddrConfig, a), 0xFF) << a;
  EXPECT_TRUE(b.Clean()) << b.First();

  b.Erase(kAddrStatusErase);
  EXPECT_EQ(b.chip.status, 0xFF);
  EXPECT_EQ(b.chip.vector, 0xFF);
  b.Erase(kAddrErase);
  EXPECT_EQ(b.chip.code[0x3FFF], 0xFF);
  EXPECT_EQ(b.chip.lock, (std::array<bool, 3>{}));
  b.Pulse(kAddrSpecial, 0x6000);
  b.ExpectOne("no cell");
}

TEST(P89ByteFlash, TheProgrammingVoltageComesAfterVccAndGoesBeforeIt) {
  for (bool plcc : {false, true}) {
    SCOPED_TRACE(plcc ? "PLCC44" : "DIP40");
    ByteBench b("P89C51RD2", plcc ? Mcs51Plcc44() : Mcs51Dip40());
    b.bench.Ground(b.Pin(kMcs51Gnd));
    b.Vpp(5000);
    b.ExpectOne("comes after VCC");
    b.Vpp(0);
    b.PowerUp(12000);
    EXPECT_TRUE(b.Clean()) << b.First();
    b.Vcc(0);  // VCC first, VPP still on
    b.ExpectOne("goes before it");
    b.Vcc(5000);
    b.Vpp(14000);
    b.ExpectOne("absolute maximum");
    b.Vpp(12000);
    // Power lost in the middle of a pulse.
    b.Mode(kProgram, false);
    b.Address(0x40);
    b.bench.Bus(b.p0, 8, 0x00);
    b.Set(kMcs51Ale, 0);
    b.Set(kMcs51Rst, 0);
    b.Set(kMcs51Ale, 1);
    EXPECT_EQ(b.chip.code[0x40], 0xFF);
    b.ExpectOne("programming mode left");
    b.PowerDown();
    EXPECT_TRUE(b.Clean()) << b.First();
  }
}

}  // namespace
