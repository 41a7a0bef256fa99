// The page-method 89C51RA2..RD2 model on the bench: the prefix, the page
// buffer and its program strobe, chip erase, the HSB and the status page, the
// lock bits' effect on reads and programming, and the cycle's rules.
#include "sim/chips/p89_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

// Mode pins P2.6, P2.7, P3.6, P3.7, P3.3.
constexpr const char* kReadCode = "LLHHH";
constexpr const char* kSignature = "LLLLH";
constexpr const char* kStatus = "LLLLL";
constexpr const char* kPrefix = "HLHLL";
constexpr const char* kLoad = "LHLHL";
constexpr const char* kProgram = "LHHHL";
constexpr const char* kErase = "HLLLL";
constexpr const char* kHsb = "HHLLL";
constexpr const char* kStatusLoad = "HHLHH";
constexpr const char* kStatusProgram = "HHLHL";

class PageBench {
 public:
  explicit PageBench(const char* name = "P89C51RD2", const Mcs51Package& package = Mcs51Dip40())
      : chip(*FindP89PagePart(name), package), bench(chip) {
    for (int bit = 0; bit < 8; ++bit) p0[bit] = Pin(Mcs51Port(0, bit));
  }

  int Pin(Mcs51Signal s) const { return chip.package().pin[s]; }
  void Set(Mcs51Signal s, int level) { bench.Set(Pin(s), level); }
  void Vcc(int mv) { bench.Supply(Pin(kMcs51Vcc), mv); }

  void PowerUp() {
    bench.Ground(Pin(kMcs51Gnd));
    Vcc(5000);
    Set(kMcs51Ale, 1);
    Set(kMcs51Ea, 1);
    Set(kMcs51Psen, 0);
    Set(kMcs51Rst, 1);
  }
  void Mode(const char* levels) {
    const Mcs51Signal pins[5] = {Mcs51Port(2, 6), Mcs51Port(2, 7), Mcs51Port(3, 6), Mcs51Port(3, 7), Mcs51Port(3, 3)};
    for (int i = 0; i < 5; ++i) Set(pins[i], levels[i] == 'H');
  }
  void Address(uint32_t a) {
    for (int bit = 0; bit < 8; ++bit) Set(Mcs51Port(1, bit), (a >> bit) & 1);
    for (int bit = 8; bit < 14; ++bit) Set(Mcs51Port(2, bit - 8), (a >> bit) & 1);
    Set(Mcs51Port(3, 4), (a >> 14) & 1);
    Set(Mcs51Port(3, 5), (a >> 15) & 1);
  }
  // One PROG pulse with `data` on P0 in `mode` at `a`.
  void Strobe(const char* mode, uint32_t a, uint8_t data, uint64_t low = 1 * kUs) {
    Mode(mode);
    Address(a);
    bench.Bus(p0, 8, data);
    Set(kMcs51Ale, 0);
    bench.Wait(low);
    Set(kMcs51Ale, 1);
  }
  void Unlock() {
    Strobe(kPrefix, 0, 0x55);
    Strobe(kPrefix, 0, 0xAA);
  }
  // Loads `bytes` from `a` on, then the program strobe in `program` and the worst cycle.
  void Page(uint32_t a, const std::vector<uint8_t>& bytes, const char* load = kLoad, const char* program = kProgram) {
    for (size_t i = 0; i < bytes.size(); ++i) Strobe(load, a + uint32_t(i), bytes[i]);
    Strobe(program, a, 0xFF, 10 * kMs);
  }
  void Erase() {
    Strobe(kErase, 0, 0xFF, 10 * kMs);
    bench.Wait(10 * kMs);
  }
  void WriteHsb(uint8_t hsb) { Strobe(kHsb, 0, hsb, 10 * kMs); }
  // P0 as the chip drives it; -1 while it floats.
  int Read(const char* mode, uint32_t a) {
    bench.Bus(p0, 8, 0xFF);
    Mode(mode);
    Address(a);
    return bench.Driven(p0);
  }
  bool Clean() const { return bench.violations.empty(); }
  std::string First() const { return bench.violations.empty() ? "" : bench.violations.front(); }

  P89PageFlash chip;
  ChipBench bench;
  int p0[8];
};

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(seed + i * 37);
  return bytes;
}

TEST(P89PageFlash, EachSizeTakesPagesUpToItsLastAndAnswersItsStatusBlock) {
  struct Row {
    const char* name;
    uint32_t size;
  };
  for (const Row& row : {Row{"P89C51RA2", 0x2000}, Row{"P89C51RB2", 0x4000}, Row{"P89C51RC2", 0x8000},
                         Row{"P89C51RD2", 0x10000}}) {
    SCOPED_TRACE(row.name);
    PageBench b(row.name);
    EXPECT_EQ(b.chip.code.size(), row.size);
    b.PowerUp();
    EXPECT_EQ(b.Read(kSignature, 0x30), 0x58);
    EXPECT_EQ(b.Read(kStatus, 0x31), 0xD7);
    EXPECT_EQ(b.Read(kStatus, 0x60), b.chip.part().signature[2]);
    EXPECT_EQ(b.Read(kStatus, 0x01), 0xFC);  // shipped BSV
    EXPECT_EQ(b.Read(kStatus, 0x04), 0xFF);  // no lock bit
    EXPECT_EQ(b.Read(kSignature, 0x80), 0xFF);
    b.Unlock();
    const uint32_t last = row.size - kP89PageBytes;
    b.Page(last, Bytes(kP89PageBytes, 0x11));
    b.Page(0, Bytes(kP89PageBytes, 0x22));
    EXPECT_EQ(b.Read(kReadCode, last), 0x11);
    EXPECT_EQ(b.Read(kReadCode, row.size - 1), Bytes(kP89PageBytes, 0x11).back());
    EXPECT_EQ(b.Read(kReadCode, 0x7F), Bytes(kP89PageBytes, 0x22).back());
    EXPECT_EQ(b.Read(kReadCode, 0x80), 0xFF);
    // The lines above the size are not looked at: the first page again.
    if (row.size < 0x10000) {
      EXPECT_EQ(b.Read(kReadCode, row.size | 0x05), b.chip.code[5]);
    }
    EXPECT_TRUE(b.Clean()) << b.First();
  }
}

TEST(P89PageFlash, NothingIsLoadedOrProgrammedWithoutThePrefixAndItHoldsUntilProgrammingModeEnds) {
  PageBench b;
  b.PowerUp();
  b.Strobe(kLoad, 0, 0x00);
  b.Strobe(kProgram, 0, 0xFF, 10 * kMs);
  b.Strobe(kErase, 0, 0xFF);
  b.WriteHsb(0x00);
  ASSERT_EQ(b.bench.violations.size(), 4u);
  EXPECT_NE(b.bench.violations[0].find("without the 0x55, 0xAA prefix"), std::string::npos) << b.First();
  EXPECT_EQ(b.chip.code[0], 0xFF);
  EXPECT_EQ(b.chip.Hsb(), 0xFF);
  b.bench.violations.clear();

  // A wrong second byte, or the bytes in another pattern, arm nothing.
  for (auto [mode, second] : {std::pair{kPrefix, uint8_t(0xAB)}, std::pair{kLoad, uint8_t(0xAA)}}) {
    b.Strobe(kPrefix, 0, 0x55);
    b.Strobe(mode, 0, second);
    b.Strobe(kErase, 0, 0xFF);
    EXPECT_FALSE(b.Clean());
    b.bench.violations.clear();
  }

  // One prefix serves many pages, until RST falls.
  b.Unlock();
  b.Page(0x100, {0x12});
  b.Page(0x200, {0x34});
  EXPECT_EQ(b.chip.code[0x100], 0x12);
  EXPECT_EQ(b.chip.code[0x200], 0x34);
  b.Set(kMcs51Rst, 0);
  b.Set(kMcs51Rst, 1);
  b.Page(0x300, {0x56});
  EXPECT_EQ(b.chip.code[0x300], 0xFF);
  EXPECT_FALSE(b.Clean());
}

TEST(P89PageFlash, AProgramStrobeWritesOnlyTheLoadedBytesAndOnlyClearsBits) {
  PageBench b;
  b.PowerUp();
  b.Unlock();
  b.chip.code[0x1281] = 0x0F;
  b.Strobe(kLoad, 0x1280, 0xF0);
  b.Strobe(kLoad, 0x1281, 0xF3);
  b.Strobe(kLoad, 0x12FF, 0x00);
  b.Strobe(kProgram, 0x1280, 0xFF, 10 * kMs);
  EXPECT_EQ(b.chip.code[0x1280], 0xF0);
  EXPECT_EQ(b.chip.code[0x1281], 0x03);  // 0x0F & 0xF3
  EXPECT_EQ(b.chip.code[0x1282], 0xFF);
  EXPECT_EQ(b.chip.code[0x12FF], 0x00);
  // The buffer is empty afterwards: another strobe writes nothing.
  b.chip.code[0x1280] = 0xFF;
  b.Strobe(kProgram, 0x1280, 0xFF, 10 * kMs);
  EXPECT_EQ(b.chip.code[0x1280], 0xFF);
  EXPECT_TRUE(b.Clean()) << b.First();

  // A program strobe at another page than the one loaded writes nothing.
  b.Strobe(kLoad, 0x1300, 0x00);
  b.Strobe(kProgram, 0x1380, 0xFF, 10 * kMs);
  EXPECT_EQ(b.chip.code[0x1300], 0xFF);
  EXPECT_EQ(b.chip.code[0x1380], 0xFF);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.First().find("0x1380"), std::string::npos) << b.First();
}

TEST(P89PageFlash, TheCycleRunsItsTimeAndRefusesStrobesWhileLoadsStillLatch) {
  for (BusyTime busy : {BusyTime::Typical, BusyTime::Worst}) {
    PageBench b;
    b.chip.busy = busy;
    const uint64_t cycle = b.chip.part().pageWrite.Of(busy);
    b.PowerUp();
    b.Unlock();
    b.Strobe(kLoad, 0, 0x5A);
    b.Strobe(kProgram, 0, 0xFF, cycle / 2);
    EXPECT_TRUE(b.chip.Busy());
    EXPECT_EQ(b.Read(kReadCode, 0), -1);  // nothing driven during the cycle
    b.Strobe(kLoad, 0x80, 0x66);  // the next page loads meanwhile
    b.Strobe(kProgram, 0x80, 0xFF);
    EXPECT_EQ(b.bench.violations.size(), 1u) << b.First();
    b.bench.violations.clear();
    b.bench.Wait(cycle / 2 - 3 * kUs);
    EXPECT_TRUE(b.chip.Busy());
    b.bench.Wait(1 * kUs);
    EXPECT_FALSE(b.chip.Busy());
    EXPECT_EQ(b.Read(kReadCode, 0), 0x5A);
    b.Strobe(kProgram, 0x80, 0xFF, cycle);
    EXPECT_EQ(b.chip.code[0x80], 0x66);
    EXPECT_TRUE(b.Clean()) << b.First();
  }

  // Power lost during a cycle loses its page, and says so.
  PageBench b;
  b.PowerUp();
  b.Unlock();
  b.Strobe(kLoad, 0, 0x00);
  b.Strobe(kProgram, 0, 0xFF, 1 * kMs);
  b.Vcc(0);
  EXPECT_EQ(b.chip.code[0], 0xFF);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.First().find("power lost"), std::string::npos);

  // A cycle that never ends.
  PageBench stuck;
  stuck.chip.faults.neverReady = true;
  stuck.PowerUp();
  stuck.Unlock();
  stuck.Page(0, {0x00});
  stuck.bench.Wait(1000 * kMs);
  EXPECT_TRUE(stuck.chip.Busy());
  EXPECT_EQ(stuck.chip.code[0], 0xFF);
}

TEST(P89PageFlash, EraseClearsCodeAndLockBitsButKeepsTheOtherStatusBytes) {
  PageBench b;
  b.PowerUp();
  b.Unlock();
  b.Page(0x4000, Bytes(kP89PageBytes, 0));
  b.WriteHsb(0x38);  // LB0-LB2 programmed, X2 and BLJB cleared as well
  b.Page(0, {0x00, 0xFC, 0xFF, 0xFF, 0x38, 0x5A}, kStatusLoad, kStatusProgram);
  EXPECT_EQ(b.chip.Hsb(), 0x38);
  b.Erase();
  EXPECT_EQ(b.chip.code, std::vector<uint8_t>(0x10000, 0xFF));
  EXPECT_EQ(b.chip.Hsb(), 0x3F);
  EXPECT_EQ(b.chip.statusPage[kP89Ssb], 0x5A);
  EXPECT_EQ(b.chip.statusPage[kP89Bsb], 0x00);
  // The erase needs its whole time: a strobe before it ends is refused.
  b.Strobe(kErase, 0, 0xFF, 1 * kMs);
  b.WriteHsb(0x7F);
  EXPECT_EQ(b.bench.violations.size(), 1u) << b.First();
  b.bench.violations.clear();
  b.bench.Wait(b.chip.part().chipErase.worstNs);
  b.WriteHsb(0x7F);
  b.bench.Wait(10 * kMs);
  EXPECT_EQ(b.chip.Hsb(), 0x7F);  // the lock bits stay 1, the others take the value
  EXPECT_TRUE(b.Clean()) << b.First();
}

TEST(P89PageFlash, TheHsbTakesItsValueButLockBitsOnlyEverProgram) {
  struct Row {
    uint8_t before;
    uint8_t written;
    uint8_t after;
  };
  for (const Row& row : {Row{0xFF, 0xBF, 0xBF},  // BLJB cleared
                         Row{0xBF, 0xFF, 0xFF},  // and set again
                         Row{0xFE, 0xFF, 0xFE},  // LB0 stays programmed
                         Row{0xFF, 0x00, 0x00}, Row{0x78, 0xFF, 0xF8}}) {
    SCOPED_TRACE(testing::Message() << std::hex << int(row.before) << " " << int(row.written));
    PageBench b;
    b.chip.statusPage[kP89Hsb] = row.before;
    b.PowerUp();
    b.Unlock();
    b.WriteHsb(row.written);
    EXPECT_EQ(b.Read(kStatus, kP89Hsb), row.after);
    // The status page's HSB follows the same rule.
    PageBench s;
    s.chip.statusPage[kP89Hsb] = row.before;
    s.PowerUp();
    s.Unlock();
    s.Page(kP89Hsb, {row.written}, kStatusLoad, kStatusProgram);
    EXPECT_EQ(s.chip.Hsb(), row.after);
    EXPECT_TRUE(b.Clean() && s.Clean()) << b.First() << s.First();
  }
}

TEST(P89PageFlash, TheStatusPageKeepsItsOwnBytesAndTheSignatureStaysReadOnly) {
  PageBench b;
  for (size_t i = 6; i < kP89StatusPageBytes; ++i) b.chip.statusPage[i] = uint8_t(i * 3);
  b.PowerUp();
  std::vector<uint8_t> block(256);
  for (uint32_t i = 0; i < 256; ++i) block[i] = uint8_t(b.Read(kSignature, i));
  // Written back with new first six bytes, from either load pattern.
  for (const char* load : {kStatusLoad, kLoad}) {
    std::vector<uint8_t> page(block.begin(), block.begin() + 128);
    page[0] = 0x00, page[1] = 0xFC, page[2] = 0xFF, page[3] = 0xFF, page[4] = 0x7F, page[5] = 0xFE;
    page[0x30] = 0x00;  // over the signature: not taken
    b.Unlock();
    b.Page(0, page, load, kStatusProgram);
    for (uint32_t i = 0; i < 128; ++i) {
      uint8_t expected = i == 0x30 ? 0x58 : page[i];
      ASSERT_EQ(b.Read(kStatus, i), expected) << i;
    }
    EXPECT_EQ(b.chip.code[0], 0xFF);  // the code is untouched
  }
  // Six bytes alone leave the rest as it was.
  b.chip.statusPage[5] = 0xFF;
  b.Unlock();
  b.Page(0, {0x01, 0x02, 0xFF, 0xFF, 0x7F, 0x03}, kLoad, kStatusProgram);
  EXPECT_EQ(b.chip.statusPage[0], 0x01);
  EXPECT_EQ(b.chip.statusPage[5], 0x03);
  EXPECT_EQ(b.chip.statusPage[6], 18);
  // A lost status write leaves it all.
  b.chip.statusWritesLost = 1;
  b.WriteHsb(0x00);
  EXPECT_EQ(b.chip.Hsb(), 0x7F);
  EXPECT_TRUE(b.Clean()) << b.First();
}

TEST(P89PageFlash, LockBitsStopCodeProgrammingThenCodeReadsButNotTheStatusBlock) {
  struct Row {
    uint8_t hsb;
    bool programs;
    bool reads;
  };
  for (const Row& row : {Row{0xFF, true, true}, Row{0xFE, false, true}, Row{0xFC, false, false},
                         Row{0xFD, true, false}, Row{0xFB, true, false}, Row{0x00, false, false}}) {
    SCOPED_TRACE(testing::Message() << std::hex << int(row.hsb));
    PageBench b;
    b.chip.code[0x10] = 0x42;
    b.chip.statusPage[kP89Hsb] = row.hsb;
    b.PowerUp();
    b.Unlock();
    b.Page(0x20, {0x24});
    EXPECT_EQ(b.chip.code[0x20], row.programs ? 0x24 : 0xFF);
    EXPECT_EQ(b.Read(kReadCode, 0x10), row.reads ? 0x42 : 0xFF);
    EXPECT_EQ(b.Read(kStatus, kP89Hsb), row.hsb);
    EXPECT_EQ(b.Read(kSignature, 0x31), 0xD7);
    b.Erase();
    EXPECT_EQ(b.Read(kReadCode, 0x10), 0xFF);
    EXPECT_EQ(b.chip.Hsb() & kP89HsbLockBits, kP89HsbLockBits);
    b.Page(0x10, {0x99});
    EXPECT_EQ(b.Read(kReadCode, 0x10), 0x99);
    EXPECT_TRUE(b.Clean()) << b.First();
  }
}

TEST(P89PageFlash, ProgrammingModeNeedsSupplyResetPsenAndEaAndNoHighVoltage) {
  PageBench b;
  b.PowerUp();
  EXPECT_EQ(b.Read(kSignature, 0x30), 0x58);
  for (Mcs51Signal s : {kMcs51Rst, kMcs51Ea}) {
    b.Set(s, 0);
    EXPECT_EQ(b.Read(kSignature, 0x30), -1) << int(s);
    b.Set(s, 1);
  }
  b.Set(kMcs51Psen, 1);
  EXPECT_EQ(b.Read(kSignature, 0x30), -1);
  b.Set(kMcs51Psen, 0);
  b.Vcc(4400);
  EXPECT_EQ(b.Read(kSignature, 0x30), -1);
  b.Vcc(5000);
  b.Set(kMcs51Ale, 0);  // reads need PROG high
  EXPECT_EQ(b.Read(kSignature, 0x30), -1);
  b.Set(kMcs51Ale, 1);
  EXPECT_TRUE(b.Clean()) << b.First();
  // A programming voltage on EA, or too much on VCC.
  b.bench.Supply(b.Pin(kMcs51Ea), 12000);
  b.Vcc(6800);
  ASSERT_EQ(b.bench.violations.size(), 2u);
  EXPECT_NE(b.bench.violations[0].find("EA/VPP at 12000 mV"), std::string::npos) << b.bench.violations[0];
  EXPECT_NE(b.bench.violations[1].find("absolute maximum"), std::string::npos) << b.bench.violations[1];
}

TEST(P89PageFlash, PlantedFaultsShowAtTheirAddressAndThePlcc44PinOutWorks) {
  PageBench b("P89C51RD2", Mcs51Plcc44());
  b.chip.faults.stuck.push_back({0x1234, 0xFF, 0x5A});
  b.chip.faults.misread.push_back({0x0123, 0x01});
  b.PowerUp();
  b.Unlock();
  b.Page(0x1200, Bytes(kP89PageBytes, 0));
  EXPECT_EQ(b.Read(kReadCode, 0x1234), 0x5A);
  EXPECT_EQ(b.Read(kReadCode, 0x1233), Bytes(kP89PageBytes, 0)[0x33]);
  EXPECT_EQ(b.Read(kReadCode, 0x0123), 0xFE);
  EXPECT_EQ(b.chip.code[0x0123], 0xFF);
  b.Erase();
  EXPECT_EQ(b.chip.code[0x1234], 0x5A);
  EXPECT_TRUE(b.Clean()) << b.First();
}

}  // namespace
