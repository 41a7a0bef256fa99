// SST's two-block flash 8051s over the wire through "vtm2003" and
// "vtm2003at51plcc44": external host mode sent as programmer commands (RST,
// PSEN, the four mode pins, the address on port 0, P2.0..P2.5, P3.4 and P3.5,
// data by 0x21, one ALE/PROG pulse per byte and the programmer's waits),
// 256-byte block reads of code and identification.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "sim/adapter_mcs51.h"
#include "sim/chips/sst89.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

// Drives simulated two-block parts through whole programming sessions and checks the result over
// the wire and in the chip object. The fixture supplies the linked programmer, a test inserts a
// part, and the host class turns each operation into queued commands between a power-up and a
// power-down. The round trip runs in a fixed order: identify, write, read back, lock, erase,
// because the lock check needs known contents and the erase check needs lock bits to clear. A
// second test covers the supply limit of a 3.3 V part.
constexpr uint8_t kDataPort = 0x21, kByteWait = 0x19, kLongWait = 0x1B, kLongerWait = 0x1C;

// Each public operation is a complete session from Enter to Leave, so nothing set on the pins by
// one operation may be relied on by the next.
class HostProgrammer {
 public:
  // On the adapter EA is reached from socket pin 33 as well, which the
  // all-pins-low step leaves driven low.
  HostProgrammer(bool adapter, int vccMv) : vcc_(adapter ? 42 : 40), adapter_(adapter), mv_(vccMv) {}

  // Both blocks from `image`: block 0 at 0, block 1 at `block1` (behind the
  // block-1 select when `behind`).
  void Write(const std::vector<uint8_t>& image, uint32_t size, uint32_t block1, uint32_t block1Size, bool behind) {
    Enter(15);
    Pages(image, 0, size, "HHHL", false);
    Pages(image, block1, block1Size, "HHHL", behind);
    Leave();
  }
  std::vector<uint8_t> Read(uint32_t first, uint32_t size, const char* mode = "HHLL", bool behind = false) {
    Enter(7);
    // The select goes out after Enter and before the read mode, since Strobe leaves its own levels
    // on the mode pins.
    if (behind) Strobe("HLLH", 0xA500);
    Mode(mode);
    std::vector<uint8_t> bytes(size);
    for (uint32_t a = 0; a < size; a += 256) {
      Address(uint16_t(first + a));
      ReadReply256(bytes.data() + a);
    }
    Leave();
    return bytes;
  }
  void Erase() {
    // Port mode 7 leaves the data port undriven; the erase needs only the mode levels and one
    // pulse. The waits must precede Leave, which removes VCC.
    Enter(7);
    Mode("LLLH");
    SetPinLow(30);
    SetPinHigh(30);
    PutCmd1(kLongWait);
    PutCmd1(kLongerWait);
    PutCmd1(kLongerWait);
    Leave();
  }
  // One command pulse (security or configuration bit) at `a`.
  void Bit(const char* mode, uint16_t a) {
    Enter(7);
    Strobe(mode, a);
    Leave();
  }

 private:
  void Enter(uint8_t portMode) {
    SetGndPin(20);
    SetVppLevel(0);
    SetVccLevel(mv_);
    // Clearing the pins first is what holds PSEN (pin 29) low, as nothing later raises it. Pins
    // that must be high are therefore set after this step.
    SetAllPins(0);
    SetPortMode(portMode);
    SetClockPin(19);
    SetVccPin(vcc_);
    SetPinHigh(31);
    if (adapter_) SetPinHigh(33);
    SetPinHigh(30);
    SetPinHigh(9);  // RST, with PSEN low
    FlushCommands();
  }
  void Leave() {
    FlushCommands();
    SetVccPin(0);
    FlushCommands();
  }
  // Levels are given in the order P3.7, P3.6, P2.7, P2.6, so "HHHL" leaves only pin 27 low.
  void Mode(const char* levels) {
    const int pins[4] = {17, 16, 28, 27};
    for (int i = 0; i < 4; ++i) SetPin(levels[i] == 'H', pins[i]);
  }
  void Address(uint16_t a) {
    WritePort(0, uint8_t(a));
    // Bits 8 to 13 land on pins 21 to 26, clear of the mode pins 27 and 28. For 0xA500, bits 8,
    // 10, 13 and 15 are set, raising pins 21, 23, 26 and 15.
    for (int bit = 8; bit < 14; ++bit) SetPin((a >> bit) & 1, 13 + bit);
    SetPin((a >> 14) & 1, 14);
    SetPin((a >> 15) & 1, 15);
  }
  void Strobe(const char* mode, uint16_t a) {
    Mode(mode);
    Address(a);
    SetPinLow(30);
    SetPinHigh(30);
    PutCmd1(kByteWait);
  }
  void Pages(const std::vector<uint8_t>& image, uint32_t first, uint32_t size, const char* mode, bool behind) {
    if (behind) Strobe("HLLH", 0xA500);
    Mode(mode);
    for (uint32_t a = 0; a < size; ++a) {
      // A block behind the select is addressed from 0, while its data still comes from `first` in
      // the image: with `first` 0x10000, byte 5 goes to address 5 from image[0x10005].
      Address(uint16_t(behind ? a : first + a));
      PutCmd2(kDataPort, image[first + a]);
      SetPinLow(30);
      SetPinHigh(30);
      PutCmd1(kByteWait);
      if (a % 64 == 63) FlushCommands();
    }
  }
  int vcc_;
  bool adapter_;
  int mv_;
};

// A fixed seed makes the bytes the same on every run; they come from bits 16 to 23 because the low
// bits of such a generator repeat quickly.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 11;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = uint8_t(x >> 16);
  }
  return bytes;
}

class Sst89WireTest : public testing::Test {
 protected:
  Sst89WireTest() : scope(3000, "4.00"), sim(scope.sim) { scope.Assume(3000, "4.00"); }
  SimLinkScope scope;
  SimProgrammer& sim;
};

TEST_F(Sst89WireTest, BothBlocksRoundTripInTheSocketAndOnTheAdapter) {
  struct Case {
    const char* part;
    bool adapter;
    int mv;
    // `block1` is both the block's place in the image and, unless it is behind the select, its
    // address on the pins.
    uint32_t block0Size, block1;
  };
  for (const Case& c : {Case{"SST89E564RD", false, 5000, 0x10000, 0x10000},
                        Case{"SST89V554RC", true, 3300, 0x8000, 0xE000}, Case{"SST89C54", false, 5000, 0x4000, 0xF000}}) {
    SCOPED_TRACE(c.part);
    sim.recording = false;
    sim.SetConfiguration(MakeSimConfiguration(c.adapter ? "vtm2003at51plcc44" : "vtm2003"));
    auto chip = std::make_shared<Sst89Flash>(*FindSst89Part(c.part), c.adapter ? Mcs51Plcc44() : Mcs51Dip40());
    if (c.adapter) {
      InsertOnMcs51Adapter(sim, chip);
    } else {
      sim.InsertChip(chip, 1);
    }
    const bool behind = c.block1 == kSst89Block1Behind;
    const uint32_t block1Size = c.part == std::string("SST89C54") ? 0x1000 : 0x2000;
    // Large enough for the furthest block: 0x10000 + 0x2000.
    const std::vector<uint8_t> image = Pattern(0x12000);
    HostProgrammer host(c.adapter, c.mv);

    const std::vector<uint8_t> id = host.Read(0, 0x100, "LLLL");
    EXPECT_EQ(id[0x30], 0xBF);
    EXPECT_EQ(id[0x31], chip->part().device);
    host.Write(image, c.block0Size, c.block1, block1Size, behind);
    const std::vector<uint8_t> block0 = host.Read(0, c.block0Size);
    EXPECT_TRUE(std::equal(block0.begin(), block0.end(), image.begin()));
    const std::vector<uint8_t> block1 = host.Read(behind ? 0 : c.block1, block1Size, "HHLL", behind);
    EXPECT_TRUE(std::equal(block1.begin(), block1.end(), image.begin() + c.block1));

    host.Bit("HHHH", 0x0030);  // SB1, then SB2: verify disabled
    host.Bit("LLHH", 0x0030);
    EXPECT_EQ(chip->securityBits, 3);
    const std::vector<uint8_t> locked = host.Read(0, 0x100);  // the programmer's own levels
    // Asks only that the locked read differ from the image somewhere, not for a particular value.
    EXPECT_FALSE(std::equal(locked.begin(), locked.end(), image.begin()));
    host.Erase();
    EXPECT_EQ(chip->securityBits, 0);
    EXPECT_EQ(host.Read(0, 0x100), std::vector<uint8_t>(0x100, 0xFF));
    EXPECT_EQ(chip->code[0], 0xFF);

    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
    for (int pin = 1; pin <= kSocketPins; ++pin) EXPECT_FALSE(sim.pins[pin].vcc || sim.pins[pin].vpp) << pin;
  }
}

TEST_F(Sst89WireTest, AVPartAtFiveVoltsIsAFaultAndTheSupplyCheckFails) {
  sim.recording = false;
  sim.SetConfiguration(MakeSimConfiguration("vtm2003"));
  auto chip = std::make_shared<Sst89Flash>(*FindSst89Part("SST89V564RD"));
  sim.InsertChip(chip, 1);
  SetGndPin(20);
  SetVccLevel(5000);
  SetVccPin(40);
  EXPECT_EQ(CheckPower(), 0);
  // Power is removed and flushed before the assertions, so a failing ASSERT cannot leave VCC
  // applied.
  SetVccPin(0);
  FlushCommands();
  EXPECT_EQ(chip->vccOverVoltages, 1);
  ASSERT_EQ(sim.errors.size(), 1u);
  EXPECT_NE(sim.errors[0].find("VCC at 5000 mV, above the 3600 mV the part takes"), std::string::npos);
  sim.errors.clear();
}

}  // namespace
