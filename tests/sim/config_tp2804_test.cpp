// "tp2804" and "tp2804p44" over the wire: ports 0, 1 and 2 on P1, P2 and P3,
// the data port on P0 following the port mode, the 256-byte block read
// stepping port 0, the names known by stand-in and firmware-5 map; and PT280x
// parts written page by page, read and erased through the control sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/adapter_mcs51.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/pt280x.h"
#include "sim/config_mcs51.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

constexpr uint8_t kDataPort = 0x21, kStrobeWait = 0x1D, kWait1C = 0x1C, kLongWait = 0x1B;

// The two maps differ in two places: bit 6 of y0 is on pin 40 instead of 33, and the gnd list ends
// in 42 instead of 40.
const char* const kMaps[][2] = {
    {"tp2804",
     "f=0,y0=39,38,37,36,35,34,33,32,y1=1,2,3,4,5,6,7,8,y2=21,22,23,24,25,26,27,28,y3=10,11,12,13,14,15,16,17,"
     "gnd=20,40,"},
    {"tp2804p44",
     "f=0,y0=39,38,37,36,35,34,40,32,y1=1,2,3,4,5,6,7,8,y2=21,22,23,24,25,26,27,28,y3=10,11,12,13,14,15,16,17,"
     "gnd=20,42,"},
};

// A linear congruential generator, so the same seed gives the same bytes on each run. The byte is
// taken from bits 16 to 23, since the lowest bits of such a generator repeat after very few steps.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = uint8_t(seed >> 16);
  }
  return bytes;
}

class Tp2804WireTest : public testing::Test {
 protected:
  Tp2804WireTest() : scope(3000, "4.00"), sim(scope.sim) { scope.Assume(3000, "4.00"); }

  // Socket pins count from 1. The front() in the message is evaluated only when the check fails,
  // so an empty list does no harm.
  void ExpectCleanEnd() {
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
    for (int pin = 1; pin <= kSocketPins; ++pin) EXPECT_FALSE(sim.pins[pin].vcc || sim.pins[pin].vpp) << pin;
  }

  SimLinkScope scope;
  SimProgrammer& sim;
};

TEST_F(Tp2804WireTest, ThePortsReachTheirPinsAndTheBlockReadStepsPortZero) {
  for (bool adapter : {false, true}) {
    SCOPED_TRACE(adapter);
    sim.SetConfiguration(MakeSimConfiguration(adapter ? "tp2804p44" : "tp2804"));
    // Bit 6 of the data port is the one line the two placements route differently; the byte 0x40
    // sent below sets just that bit.
    const int p06 = adapter ? 40 : 33;
    WritePort(0, 0x5A);
    WritePort(1, 0xC3);
    WritePort(2, 0x81);
    SetPortMode(15);
    PutCmd2(kDataPort, 0x40);
    FlushCommands();
    for (int bit = 0; bit < 8; ++bit) {
      EXPECT_EQ(sim.pins[1 + bit].driven, (0x5A >> bit) & 1) << bit;
      EXPECT_EQ(sim.pins[21 + bit].driven, (0xC3 >> bit) & 1) << bit;
      EXPECT_EQ(sim.pins[10 + bit].driven, (0x81 >> bit) & 1) << bit;
    }
    EXPECT_EQ(sim.pins[p06].driven, 1);
    // Mode 15 had the programmer driving the data port; mode 7 lets go of it, which shows as
    // driven being -1.
    SetPortMode(7);
    WritePort(0, 0xFE);
    FlushCommands();
    EXPECT_EQ(sim.pins[p06].driven, -1);
    uint8_t block[256];
    // The read steps port 0 once per byte, and 256 steps of an 8-bit port starting at 0xFE wrap
    // round to 0xFE again.
    ReadReply256(block);
    EXPECT_EQ(block[0], 0xFF);      // the pull-ups
    EXPECT_EQ(sim.ports[0], 0xFE);  // it ends where it began
    EXPECT_EQ(sim.pins[1].driven, 0);
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
  }
}

TEST(Tp2804Configurations, EachNameIsKnownByItsStandInAndItsMap) {
  for (const auto& m : kMaps) {
    SCOPED_TRACE(m[0]);
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap(m[1], map));
    const auto blocks = PinMapBlocks(map);
    EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), m[0]);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    // ProgramFolder is a global shared with other tests, so it is pointed at the test data just
    // for the load and then put back.
    const std::string saved = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    LoadFpgaBitstream(std::string(m[0]) + ".bit");
    ProgramFolder = saved;
    EXPECT_EQ(scope.sim.ConfigurationName(), m[0]);
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
  for (const char* name : {"PT2804", "PT2808"}) EXPECT_NE(MakeSimChipByName(name), nullptr) << name;
}

// The control sequences of the PT280x writers, on the wire: control byte on
// port 2, address on ports 0 and 1, data by 0x21; C6 is the PT2808's A16.
class Pt280xHost {
 public:
  Pt280xHost(bool a16, int vcc) : a16_(a16), vcc_(vcc) {}

  // The pages of `image` whose first byte lies in one of `ranges`, in order.
  void Write(const std::vector<uint8_t>& image, const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
    Start(15);
    Address(0);
    PutCmd2(kDataPort, 0xFF);
    Control(0xEF);
    // Power comes on only after the address, data and control ports have been given their starting
    // levels.
    SetVccPin(vcc_);
    PutCmd1(kLongWait);
    for (uint8_t v : {0xAF, 0xAE}) Control(v);
    PutCmd1(0x00);
    for (uint8_t v : {0xE1, 0xF1, 0xF5, 0x75, 0x55}) Control(Low(v));
    FlushCommands();
    // A failed ASSERT returns from Write alone, not from the test that called it, and it compiles
    // only because Write returns void.
    ASSERT_EQ(CheckPower(), 1);
    // The entry sequence above already ends in F5, 75, 55, so the first page goes straight to its
    // data; later pages send those three themselves. The flag carries over from one range to the
    // next.
    bool first = true;
    for (const auto& [from, to] : ranges) {
      for (uint32_t page = from; page < to; page += 64, first = false) {
        FlushCommands();
        // Crossing 64 KB happens once per Write, so the ranges must be in ascending order. From
        // here Low passes control bytes unchanged, and 0xF1 raises C6 before the page's address is
        // set.
        if (page >= 0x10000 && !high_) {
          high_ = true;
          Control(0xF1);
        }
        Address(page);
        if (!first) {
          for (uint8_t v : {0xF5, 0x75, 0x55}) Control(Low(v));
        }
        // Each byte is put on the data port and strobed by raising bit 1 of the control byte, 0x55
        // to 0x57 and back, before the address steps on. Only port 0 is stepped: pages start on
        // multiples of 64, so the high address byte stays the same. After the last byte of page
        // 0xC0 port 0 wraps to 0x00, and the next Address call sets both ports afresh.
        for (uint32_t i = 0; i < 64; ++i) {
          PutCmd2(kDataPort, image[page + i]);
          Control(Low(0x57));
          PutCmd1(0x00);
          Control(Low(0x55));
          WritePort(0, uint8_t(page + i + 1));
        }
        for (uint8_t v : {0xD5, 0xD1, 0xF1}) Control(Low(v));
      }
    }
    FlushCommands();
    SetVccPin(0);
    // Reset so that another Write on the same host starts below 0x10000 with C6 clear.
    high_ = false;
  }
  // Reads whole 256-byte blocks from address 0, so end must be a multiple of 256 or the last block
  // would run past the vector.
  std::vector<uint8_t> Read(uint32_t end) {
    Start(7);
    Control(0xAE);
    SetVccPin(vcc_);
    Control(0xAE);
    PutCmd1(kStrobeWait);
    for (uint8_t v : {0xAF, 0xBF, 0xFF, 0xEF, 0xAF}) Control(v);
    FlushCommands();
    std::vector<uint8_t> bytes(end);
    for (uint32_t a = 0; a < end; a += 256) {
      Address(a);
      // 0xEF is the 0xAF that ended the entry sequence with C6 set, so it selects the upper 64 KB.
      // It is sent once, as the loop climbs through exactly 0x10000, and holds for the blocks
      // after it.
      if (a == 0x10000) Control(0xEF);
      ReadReply256(bytes.data() + a);
    }
    SetVccPin(0);
    return bytes;
  }
  // Uses mode 15 like Write, because the data port must drive 0xFF while the address ports hold
  // 0xFFFF. The two long waits come while the control port rests at 0x45.
  void Erase() {
    Start(15);
    Control(0x64);
    SetVccPin(vcc_);
    Control(0x64);
    PutCmd1(kStrobeWait);
    Control(0x65);
    Address(0xFFFF);
    PutCmd2(kDataPort, 0xFF);
    for (uint8_t v : {0x61, 0xE1, 0xE5, 0x65, 0x45}) Control(v);
    PutCmd1(kWait1C);
    PutCmd1(kWait1C);
    for (uint8_t v : {0xC5, 0xE1, 0xC5}) Control(v);
    FlushCommands();
    SetVccPin(0);
  }

 private:
  void Start(uint8_t mode) {
    SetGndPin(20);
    SetVccLevel(5000);
    LeavePinTestMode();
    // The data port is released first, while the clock pin is being chosen, and takes the caller's
    // mode last. Start leaves the supply to its callers, which set the control port before
    // switching it on.
    SetPortMode(7);
    SetClockPin(19);
    SetPortMode(mode);
  }
  void Control(uint8_t v) { WritePort(2, v); }
  void Address(uint32_t a) {
    WritePort(0, uint8_t(a));
    WritePort(1, uint8_t(a >> 8));
  }
  // The PT2808's writes keep C6 (its A16) clear below 0x10000.
  uint8_t Low(uint8_t v) const { return a16_ && !high_ ? uint8_t(v & ~0x40) : v; }

  bool a16_;
  int vcc_;
  // Tells Low whether writing has passed 64 KB. Until then a host with a16_ set turns 0x57 into
  // 0x17 and 0x55 into 0x15; without a16_ the bytes go out as given.
  bool high_ = false;
};

TEST_F(Tp2804WireTest, PartsRoundTripThroughTheControlSequences) {
  struct Case {
    const char* part;
    bool adapter;
  };
  for (const Case& c : {Case{"PT2808", false}, Case{"PT2804", true}}) {
    SCOPED_TRACE(c.part);
    sim.recording = false;
    sim.SetConfiguration(MakeSimConfiguration(c.adapter ? "tp2804p44" : "tp2804"));
    auto chip = std::make_shared<Pt280x>(*FindPt280xPart(c.part), c.adapter ? Mcs51Plcc44() : Mcs51Dip40());
    if (c.adapter) {
      InsertOnMcs51Adapter(sim, chip);
    } else {
      sim.InsertChip(chip, 1);
    }
    const uint32_t size = uint32_t(chip->code.size());
    // The remainder keeps the address inside the part: a size of 0x20000 leaves 0x10203, while
    // 0x10000 gives 0x203.
    const uint32_t stuck = 0x10203 % size;
    std::vector<uint8_t> image = Pattern(size, 5);
    // Bit 4 is cleared in the image and stuck at 1 in the chip, so a write of this byte cannot
    // take fully and the read must show the bit set.
    image[stuck] &= 0xEF;
    chip->faults.stuck.push_back({stuck, 0x10, 0x10});
    // The first pages, those either side of 64 KB, the last one: the rest stays erased.
    const std::vector<std::pair<uint32_t, uint32_t>> ranges = {
        {0, 0x200}, {0xFE00, std::min(size, 0x10400u)}, {size - 0x40, size}};
    // The supply pin follows the placement, 42 on the adapter and 40 in the socket, and C6 is
    // handled as an address line only for parts above 64 KB.
    Pt280xHost host(size > 0x10000, c.adapter ? 42 : 40);
    host.Write(image, ranges);
    // Built from erased bytes with only the written ranges copied in, so the comparison also
    // catches a write that strays into a page that was left out.
    std::vector<uint8_t> expected(size, 0xFF);
    for (const auto& [from, to] : ranges) std::copy(image.begin() + from, image.begin() + to, expected.begin() + from);
    expected[stuck] |= 0x10;
    std::vector<uint8_t> read = host.Read(size);
    EXPECT_TRUE(read == expected);
    // The first difference from the image must be at 0x200, where the first range ends and the
    // erased gap begins.
    EXPECT_EQ(std::mismatch(read.begin(), read.end(), image.begin()).first - read.begin(), 0x200);
    host.Erase();
    read = host.Read(0x200);
    EXPECT_TRUE(std::all_of(read.begin(), read.end(), [](uint8_t b) { return b == 0xFF; }));
    ExpectCleanEnd();
  }
}

}  // namespace
