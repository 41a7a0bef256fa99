// The PT2804/PT2808 control-line sequences on the bench: 64-byte pages opened
// and closed by C2, C7 and C5, loaded on C1, the erase held in its state, reads
// in 0xAF, and C6 as the PT2808's A16.
#include "sim/chips/pt280x.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

// Drives a simulated part pin by pin and checks both the cells it ends with and the violations the
// bench collects. PtBench remembers the last control value and the last A16, and rebuilds port 3
// from the two whenever either changes. A test powers up, enters the write state, then loads pages
// or erases. A closed page still needs simulated time to program, so the tests wait before they
// open the next one or check its cells.
constexpr uint64_t kMs = 1'000'000;
constexpr uint8_t kC6 = 0x40;

bool Mentions(const std::vector<std::string>& list, const std::string& text) {
  for (const std::string& line : list) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

class PtBench {
 public:
  explicit PtBench(const char* name) : chip(*FindPt280xPart(name), Mcs51Dip40()), bench(chip) {
    for (int bit = 0; bit < 8; ++bit) p0[bit] = Pin(Mcs51Port(0, bit));
    bench.Ground(Pin(kMcs51Gnd));
  }
  static int Pin(Mcs51Signal s) { return Mcs51Dip40().pin[s]; }
  void Port(int port, uint8_t v) {
    int pins[8];
    for (int bit = 0; bit < 8; ++bit) pins[bit] = Pin(Mcs51Port(port, bit));
    bench.Bus(pins, 8, v);
  }
  // The control lines, with C6 carrying A16 of the last address.
  void Ctl(uint8_t v) {
    control_ = v;
    // Bit 6 of the caller's value is dropped: 0x75 goes out as 0x35 below 0x10000 and as 0x75 from
    // there up.
    Port(3, uint8_t((v & ~kC6) | a16_));
  }
  void Address(uint32_t a) {
    a16_ = a & 0x10000 ? kC6 : 0;
    Port(1, uint8_t(a));
    Port(2, uint8_t(a >> 8));
    // Replays the last control value so that a changed A16 reaches C6.
    Ctl(control_);
  }
  void PowerUp() {
    Port(3, 0xAE);
    bench.Supply(Pin(kMcs51Vcc), 5000);
    Ctl(0xAF);  // C0 rises with VCC up
  }
  // From read to the program state, then the first page opened.
  void EnterWrite() {
    Ctl(0xAE);
    Ctl(0xE1);
    Ctl(0xF1);
  }
  void Page(uint32_t first, const std::vector<uint8_t>& bytes, bool close = true) {
    Address(first);
    // The address must be set by now. From 0xF1 these steps raise C2, then drop C7, then C5.
    for (uint8_t v : {0xF5, 0x75, 0x55}) Ctl(v);
    for (size_t i = 0; i < bytes.size(); ++i) {
      Address(first + uint32_t(i));
      bench.Bus(p0, 8, bytes[i]);
      // Address and data are already in place when C1 pulses high and low.
      Ctl(0x57);
      Ctl(0x55);
    }
    if (!close) return;
    // Ends at 0xF1, where the next Page starts, so EnterWrite is needed only once.
    for (uint8_t v : {0xD5, 0xD1, 0xF1}) Ctl(v);
  }
  void Erase(uint64_t hold) {
    // The same edges as opening a page, but with C4 low. The last value holds the erase until C7
    // rises in 0xC5.
    for (uint8_t v : {0xE1, 0xE5, 0x65, 0x45}) Ctl(v);
    bench.Wait(hold);
    Ctl(0xC5);
  }
  int Read(uint32_t a) {
    Ctl(0xAF);
    Address(a);
    return bench.Driven(p0);
  }

  // Declared before bench, whose constructor takes it: members are built in declaration order.
  Pt280x chip;
  ChipBench bench;
  int p0[8];

 private:
  uint8_t a16_ = 0;
  uint8_t control_ = 0;
};

TEST(Pt280x, PagesProgramAndReadBackWithA16OnC6OfThePt2808) {
  PtBench b("PT2808");
  b.PowerUp();
  EXPECT_EQ(b.Read(0x00000), 0xFF);
  b.EnterWrite();
  b.Page(0x00040, {0x11, 0x22, 0x33});
  b.bench.Wait(kMs);
  b.Page(0x10040, {0x44, 0x55});
  b.bench.Wait(kMs);
  b.Page(0x1FFC0, {0x0F});
  b.bench.Wait(kMs);
  b.Page(0x00040, {0xF0});  // bits only clear
  b.bench.Wait(kMs);
  // 0x11 programmed over with 0xF0 leaves 0x11 & 0xF0 = 0x10.
  EXPECT_EQ(b.Read(0x00040), 0x10);
  EXPECT_EQ(b.Read(0x00042), 0x33);
  EXPECT_EQ(b.Read(0x10040), 0x44);
  EXPECT_EQ(b.Read(0x10041), 0x55);
  EXPECT_EQ(b.Read(0x1FFC0), 0x0F);
  EXPECT_EQ(b.chip.code[0x00041], 0x22);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();

  PtBench small("PT2804");  // C6 reaches nothing
  small.PowerUp();
  small.EnterWrite();
  small.Page(0x10080, {0x66});
  small.bench.Wait(kMs);
  EXPECT_EQ(small.Read(0x00080), 0x66);
  EXPECT_TRUE(small.bench.violations.empty()) << small.bench.violations.front();
}

TEST(Pt280x, TheEraseHeldLongEnoughClearsTheArray) {
  PtBench b("PT2804");
  b.PowerUp();
  b.EnterWrite();
  b.Page(0x0000, {0x00, 0x01});
  b.bench.Wait(kMs);
  b.chip.faults.stuck.push_back({0x0002, 0x04, 0x00});
  b.Erase(50 * kMs);
  EXPECT_TRUE(Mentions(b.bench.violations, "shorter than"));
  EXPECT_EQ(b.chip.code[0x0000], 0x00);
  // Drops the expected complaint about the 50 ms erase, so the final check covers only the 200 ms
  // one.
  b.bench.violations.clear();
  b.Erase(200 * kMs);
  EXPECT_EQ(b.Read(0x0000), 0xFF);
  EXPECT_EQ(b.Read(0xFFFF), 0xFF);
  // Bit 0x04 is stuck at 0, so the erased cell reads 0xFF & ~0x04 = 0xFB.
  EXPECT_EQ(b.Read(0x0002), 0xFB);
  EXPECT_TRUE(b.bench.violations.empty()) << b.bench.violations.front();
}

TEST(Pt280x, BrokenSequencesLoseTheirPage) {
  struct Case {
    const char* what;
    void (*run)(PtBench&);
    const char* violation;
    uint8_t at100;  // what the page's first byte ends as
  };
  const Case kCases[] = {
      {"a byte of another page",
       [](PtBench& b) {
         b.Page(0x0100, {0x01}, false);
         // 0x0140 is the first address past the 64-byte page at 0x0100. The page still programs
         // its own byte.
         b.Address(0x0140);
         b.bench.Bus(b.p0, 8, 0x02);
         b.Ctl(0x57);
         b.Ctl(0x55);
         for (uint8_t v : {0xD5, 0xD1, 0xF1}) b.Ctl(v);
       },
       "loaded into the page at", 0x01},
      {"the page left by C0",
       [](PtBench& b) {
         b.Page(0x0100, {0x01}, false);
         b.Ctl(0x54);
       },
       "lost: C0 fell", 0xFF},
      {"the page left another way",
       [](PtBench& b) {
         b.Page(0x0100, {0x01}, false);
         // From 0x55 this raises C7 and C5 together, without the 0xD5 and 0xD1 steps.
         b.Ctl(0xF5);
       },
       "closing sequence", 0xFF},
      {"a page opened while the last programs",
       [](PtBench& b) {
         b.Page(0x0100, {0x01});
         b.Page(0x0200, {0x02});
       },
       "while the last one", 0xFF},
      {"power lost while a page programs",
       [](PtBench& b) {
         b.Page(0x0100, {0x01});
         b.bench.Supply(PtBench::Pin(kMcs51Vcc), 0);
       },
       "power lost", 0xFF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    PtBench b("PT2804");
    b.PowerUp();
    b.EnterWrite();
    c.run(b);
    b.bench.Wait(kMs);
    // Guarded because a failure here can come with an empty list, where front() is undefined.
    EXPECT_TRUE(Mentions(b.bench.violations, c.violation)) << (b.bench.violations.empty() ? "" : b.bench.violations.front());
    // Looks at the array directly, since one case has left the chip without power.
    EXPECT_EQ(b.chip.code[0x0100], c.at100);
    EXPECT_EQ(b.chip.code[0x0140], 0xFF);
  }
  PtBench never("PT2804");
  never.chip.faults.neverReady = true;
  never.PowerUp();
  never.EnterWrite();
  never.Page(0x0000, {0x00});
  // Ten times the wait that lets a page finish in the other tests.
  never.bench.Wait(10 * kMs);
  EXPECT_TRUE(never.chip.Busy());
  EXPECT_EQ(never.chip.code[0], 0xFF);
}

}  // namespace
