// The 40-pin 8051 configurations with the command-driven flash parts: port
// modes 0 and 1 turning the ports round (port 0 the data bus on P1, 0x01
// capturing it, 0x21 the low address), and the IS89C52A, MSU2958 and MSU2964
// written, read and erased over the wire as their writers drive them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "sim/adapter_mcs51.h"
#include "sim/chips/is89c5x.h"
#include "sim/chips/msu29.h"
#include "sim/config_mcs51.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

// Plays the host side of three command-driven flash families against simulated chips, and checks
// both the chip models and the bytes that come back. The fixture's Insert selects the
// configuration, places the chip and records its VCC pin, so a host object has to be built after
// it. Each host brings the chip up from a power-off state in its own way, then writes, reads or
// erases, and leaves the supplies on; the test calls Off between operations. A separate test
// checks the port directions that the MSU2964 host relies on, with no chip inserted by the test.
constexpr uint8_t kDataPort = 0x21, kCaptureP1 = 0x01, kWait19 = 0x19, kShortWait = 0x1A, kLongWait = 0x1B,
                  kWait1C = 0x1C;

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = uint8_t(seed >> 16);
  }
  return bytes;
}

class CommandWireTest : public testing::Test {
 protected:
  CommandWireTest() : scope(3000, "4.00"), sim(scope.sim) { scope.Assume(3000, "4.00"); }

  // The part name must be a known one, as the lookup result is dereferenced unchecked. `if
  // constexpr` drops the other branch for each chip type, so a chip class need only accept its own
  // family's part record.
  template <class Chip>
  std::shared_ptr<Chip> Insert(const char* configuration, const char* part, bool adapter) {
    sim.recording = false;
    sim.SetConfiguration(MakeSimConfiguration(configuration));
    std::shared_ptr<Chip> chip;
    if constexpr (std::is_same_v<Chip, Is89c5x>) {
      chip = std::make_shared<Chip>(*FindIs89Part(part), adapter ? Mcs51Plcc44() : Mcs51Dip40());
    } else {
      chip = std::make_shared<Chip>(*FindMsu29Part(part), adapter ? Mcs51Plcc44() : Mcs51Dip40());
    }
    if (adapter) {
      InsertOnMcs51Adapter(sim, chip);
    } else {
      sim.InsertChip(chip, 1);
    }
    // The adapter brings VCC in on pin 42. Tests hand this value to the host's constructor, so it
    // has to be set before the host exists.
    vcc_ = adapter ? 42 : 40;
    return chip;
  }
  // Takes VPP away before VCC, then flushes so that both are off when the test looks at the pins.
  void Off() {
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }
  void ExpectCleanEnd() {
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
    for (int pin = 1; pin <= kSocketPins; ++pin) EXPECT_FALSE(sim.pins[pin].vcc || sim.pins[pin].vpp) << pin;
  }
  // A8..A15 on P2.0..P2.7.
  static void HighAddress(uint32_t a) {
    for (int bit = 8; bit < 16; ++bit) SetPin((a >> bit) & 1, 13 + bit);
  }

  // Declared before `sim`, which binds to a member of it; members are initialised in declaration
  // order.
  SimLinkScope scope;
  SimProgrammer& sim;
  int vcc_ = 40;
};

TEST_F(CommandWireTest, PortModesZeroAndOneTurnThePortsRound) {
  for (bool adapter : {false, true}) {
    SCOPED_TRACE(adapter);
    sim.SetConfiguration(MakeSimConfiguration(adapter ? "vtm2003at51plcc44" : "vtm2003"));
    const int p06 = adapter ? 40 : 33;
    SetPortMode(0);
    WritePort(0, 0x96);
    PutCmd2(kDataPort, 0x40);
    FlushCommands();
    // 0x96 is 1001 0110, so pins 2, 3, 5 and 8 are driven high and the other four low.
    for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(sim.pins[1 + bit].driven, (0x96 >> bit) & 1) << bit;
    // 0x40 sets bit 6 alone, which shows that command 0x21 reaches P0 in this mode.
    EXPECT_EQ(sim.pins[p06].driven, 1);
    SetPortMode(1);
    PutCmd2(kDataPort, 0x00);
    PutCmd1(kCaptureP1);  // released: the pull-ups
    // P1 is released in mode 1, so this changes only the remembered value, from 0x96 to 0x00. That
    // is what P1 shows once mode 0 drives it again.
    WritePort(0, 0x00);
    FlushCommands();
    for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(sim.pins[1 + bit].driven, -1) << bit;
    EXPECT_EQ(sim.pins[p06].driven, 0);
    SetPortMode(0);
    PutCmd1(kCaptureP1);
    // One reply carries both captures in the order they were made: the released port first, then
    // the port driven with 0x00.
    ReadReply64(ReplyBuffer);
    EXPECT_EQ(ReplyBuffer[0], 0xFF);
    EXPECT_EQ(ReplyBuffer[1], 0x00);  // port 0 drives again what it was last given
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
  }
}

// ---- IS89C52A: commands latched by P2.6 with P2.7 high.

class Is89Host {
 public:
  // On the adapter the socket's VPP pin is 33, EA's second wire.
  Is89Host(int vcc, int vpp, int mv) : vcc_(vcc), vpp_(vpp), mv_(mv) {}
  // Sets the levels and control pins with VCC off and connects VCC last. P2.7 is left low here;
  // Write, Read and Erase raise it before their first command. Only VCC follows the part's
  // voltage, VPP being 5 V for both.
  void Entry() {
    SetGndPin(20);
    SetVccLevel(mv_);
    SetVppLevel(5000);
    SetVccPin(0);
    SetPinLow(40);
    SetClockPin(19);
    SetPortMode(15);
    SetVppPin(0);
    for (int pin : {9, 30, 31, 16, 17}) SetPinHigh(pin);
    SetPinLow(29);
    PutCmd1(kLongWait);
    SetPinHigh(27);
    SetPinLow(28);
    SetVccPin(vcc_);
    FlushCommands();
  }
  // The byte must be on the bus before P2.6 falls. With `wait` the low level is held for one 0x19
  // pause, as Erase does for both of its commands. The port mode must be 15.
  static void Command(uint8_t c, bool wait = false) {
    PutCmd2(kDataPort, c);
    SetPinLow(27);
    if (wait) PutCmd1(kWait19);
    SetPinHigh(27);
  }
  static void Address(uint32_t a) {
    WritePort(0, uint8_t(a));
    // Stops at A12 on pin 25, because pins 27 and 28 carry the command strobe and P2.7. This
    // reaches 0x0000-0x1FFF, the 8 KB the test uses.
    for (int bit = 8; bit < 13; ++bit) SetPin((a >> bit) & 1, 13 + bit);
  }
  void Write(const std::vector<uint8_t>& image, uint32_t end) {
    Entry();
    Address(0);
    // Drives the pin high as a logic level first and puts the VPP supply on it afterwards.
    SetPinHigh(vpp_);
    SetPinHigh(28);
    SetVppPin(vpp_);
    // A fatal assertion needs a void function and returns from this one only; the test itself goes
    // on. Functions that return bytes use EXPECT_EQ instead.
    ASSERT_EQ(CheckPower(), 1);
    for (uint32_t a = 0; a < end; a += 256) {
      Address(a);
      for (uint32_t j = 0; j < 256; ++j) {
        // The program command is repeated for every byte. The data byte then follows, with PROG
        // held low for five 0x19 pauses.
        Command(0x40);
        PutCmd2(kDataPort, image[a + j]);
        SetPinLow(30);
        for (int k = 0; k < 5; ++k) PutCmd1(kWait19);
        SetPinHigh(30);
        WritePort(0, uint8_t(a + j + 1));
      }
      FlushCommands();
    }
  }
  std::vector<uint8_t> Read(uint32_t end) {
    Entry();
    SetPinHigh(28);
    Command(0xC0);
    SetPinLow(28);
    // The read command had to be sent while the programmer drove the bus. Mode 7 then hands the
    // bus to the chip before the block reads.
    SetPortMode(7);
    std::vector<uint8_t> bytes(end);
    for (uint32_t a = 0; a < end; a += 256) {
      Address(a);
      ReadReply256(bytes.data() + a);
    }
    return bytes;
  }
  void Erase() {
    SetAllPins(0);
    Entry();
    Address(0);
    SetPinHigh(vpp_);
    SetPinHigh(28);
    SetPortMode(15);
    Command(0x20, true);
    PutCmd2(kDataPort, 0xD0);
    // VPP is applied only around the erase pulse: after 0xD0 is on the bus, and off again before
    // the 0xA0 command. The pulse lasts two 0x1C waits.
    SetVppPin(vpp_);
    SetPinLow(30);
    PutCmd1(kWait1C);
    PutCmd1(kWait1C);
    SetPinHigh(30);
    PutCmd1(kShortWait);
    SetVppPin(0);
    Command(0xA0, true);
    SetPinLow(28);
    SetPortMode(7);
    FlushCommands();
  }

 private:
  int vcc_;
  int vpp_;
  int mv_;
};

TEST_F(CommandWireTest, AnIs89c52aKeepsItsUpperHalfApartAndErases) {
  for (bool adapter : {false, true}) {
    SCOPED_TRACE(adapter);
    auto chip = Insert<Is89c5x>(adapter ? "p51plcc44" : "p51dip40", adapter ? "IS89LV52A" : "IS89C52A", adapter);
    Is89Host host(vcc_, adapter ? 33 : 31, adapter ? 3300 : 5000);
    const std::vector<uint8_t> image = Pattern(0x2000, 3);
    host.Write(image, 0x2000);
    Off();
    // Checks the model's array directly before reading over the wire, so that a write error and a
    // matching read error cannot hide each other.
    EXPECT_TRUE(std::equal(chip->code.begin(), chip->code.end(), image.begin()));
    EXPECT_TRUE(host.Read(0x2000) == image);
    Off();
    host.Erase();
    Off();
    EXPECT_TRUE(std::all_of(chip->code.begin(), chip->code.end(), [](uint8_t b) { return b == 0xFF; }));
    ExpectCleanEnd();
  }
}

// ---- MSU2958: ALE/P3.7 strobes, the clock toggled by hand.

class Msu2958Host {
 public:
  explicit Msu2958Host(int vcc) : vcc_(vcc) {}
  // Drops VCC itself, so Erase can call it twice in a row for a fresh start. It leaves port mode
  // 7, and callers that send data must switch to 15.
  void PowerUp() {
    SetGndPin(20);
    SetVppLevel(0);
    SetVccLevel(5000);
    LeavePinTestMode();
    SetVccPin(0);
    SetClockPin(0);
    SetPinOption(18, 1);
    SetPinOption(19, 0);
    SetPinLow(19);
    SetPortMode(7);
    SetVccPin(vcc_);
    SetPinHigh(17);
    SetPinHigh(30);
    SetPinLow(29);
    for (int pin = 10; pin <= 15; ++pin) SetPinLow(pin);
    SetPinHigh(31);
    SetPinLow(9);
    PutCmd1(0x00);
    SetPinHigh(9);
    // The chip has no running clock here: with the clock pin turned off, these 48 hand-made pulses
    // on pin 19 clock it while RST is high.
    for (int i = 0; i < 48; ++i) {
      SetPinHigh(19);
      SetPinLow(19);
    }
    FlushCommands();
  }
  static void Address(uint32_t a) {
    WritePort(0, uint8_t(a));
    HighAddress(a);
  }
  // Returns with ALE still low. The caller decides how long to hold it and must raise pin 30
  // itself: Write does so after one short command, Erase after its waits.
  static void Strobe() {
    SetPinLow(30);
    SetPinLow(17);
    SetPinHigh(17);
  }
  void Write(const std::vector<uint8_t>& image, uint32_t end) {
    PowerUp();
    SetPinHigh(14);
    SetPinHigh(15);
    SetPortMode(15);
    WritePort(0, 0);
    SetPinHigh(29);
    SetVppPin(31);
    ASSERT_EQ(CheckPower(), 1);
    for (uint32_t a = 0; a < end; a += 256) {
      Address(a);
      for (uint32_t j = 0; j < 256; ++j) {
        PutCmd2(kDataPort, image[a + j]);
        Strobe();
        PutCmd1(0x00);
        SetPinHigh(30);
        PutCmd1(kWait19);
        WritePort(0, uint8_t(a + j + 1));
      }
      FlushCommands();
    }
  }
  std::vector<uint8_t> Read(uint32_t end) {
    PowerUp();
    WritePort(0, 0);
    SetPinLow(29);
    SetPinHigh(30);
    SetPinLow(30);
    SetPinHigh(17);
    EXPECT_EQ(CheckPower(), 1);
    std::vector<uint8_t> bytes(end);
    for (uint32_t a = 0; a < end; a += 256) {
      Address(a);
      ReadReply256(bytes.data() + a);
    }
    return bytes;
  }
  // Two strobes with a power-up between them: the first with 0x00 on the bus and a short hold, the
  // second with 0xFF held for the chosen time. Five steps make 0.5 s, so each 0x1C wait is 0.1 s.
  void Erase(int steps) {
    PowerUp();
    Address(0);
    SetPortMode(15);
    PutCmd2(kDataPort, 0x00);
    SetPinHigh(29);
    Strobe();
    PutCmd1(kShortWait);
    SetPinHigh(30);
    SetPinLow(29);
    FlushCommands();
    PowerUp();
    ASSERT_EQ(CheckPower(), 1);
    Address(0);
    SetPortMode(15);
    PutCmd2(kDataPort, 0xFF);
    SetPinHigh(29);
    Strobe();
    for (int i = 0; i < steps; ++i) {
      PutCmd1(kWait1C);
      FlushCommands();
    }
    SetPinHigh(30);
    SetPinLow(29);
    FlushCommands();
  }
  // All eight lines of P2 are address here, A14 and A15 included. It is public because Msu2964Host
  // uses it as well.
  static void HighAddress(uint32_t a) {
    for (int bit = 8; bit < 16; ++bit) SetPin((a >> bit) & 1, 13 + bit);
  }

 private:
  int vcc_;
};

TEST_F(CommandWireTest, AnMsu2958WritesReadsAndErasesInTheTimeTheOperatorChooses) {
  for (bool adapter : {false, true}) {
    SCOPED_TRACE(adapter);
    auto chip = Insert<Msu2958>(adapter ? "vtm2003at51plcc44" : "vtm2003", "MSU2952", adapter);
    Msu2958Host host(vcc_);
    const std::vector<uint8_t> image = Pattern(0x2000, 9);
    host.Write(image, 0x2000);
    Off();
    EXPECT_TRUE(host.Read(0x2000) == image);
    Off();
    host.Erase(5);  // the shortest choice, 0.5 s
    Off();
    EXPECT_TRUE(std::all_of(chip->code.begin(), chip->code.end(), [](uint8_t b) { return b == 0xFF; }));
    ExpectCleanEnd();
  }
}

// ---- MSU2964: JEDEC cycles with data on P1 (port 0), A0-A7 on P0 (0x21).

class Msu2964Host {
 public:
  explicit Msu2964Host(int vcc) : vcc_(vcc) {}
  void PowerUp() {
    SetGndPin(20);
    SetVppLevel(5000);
    SetVccLevel(5000);
    LeavePinTestMode();
    SetVccPin(0);
    SetClockPin(19);
    // Mode 1 leaves P1 released so the chip can put data on it. Write and Erase change to mode 0
    // before their first bus cycle; Read stays in this mode.
    SetPortMode(1);
    SetVccPin(vcc_);
    SetPinHigh(17);
    SetPinHigh(30);
    SetPinLow(29);
    for (int pin = 10; pin <= 13; ++pin) SetPinLow(pin);
    for (int pin = 14; pin <= 17; ++pin) SetPinHigh(pin);
    SetPinHigh(31);
    SetPinLow(9);
    SetPinHigh(9);
    FlushCommands();
  }
  static void Address(uint32_t a) {
    Msu2958Host::HighAddress(a);
    PutCmd2(kDataPort, uint8_t(a));
  }
  // Needs port mode 0, or the data would not reach P1. Address and data are set before P3.7 falls
  // and stay until it has risen again.
  static void BusWrite(uint32_t a, uint8_t d) {
    Address(a);
    WritePort(0, d);
    SetPinLow(30);
    SetPinLow(17);
    SetPinHigh(17);
    SetPinHigh(30);
  }
  void Write(const std::vector<uint8_t>& image, uint32_t end) {
    PowerUp();
    ASSERT_EQ(CheckPower(), 1);
    SetPortMode(0);
    PutCmd2(kDataPort, 0);
    SetPinLow(29);
    for (uint32_t a = 0; a < end; a += 256) {
      for (uint32_t j = 0; j < 256; ++j) {
        SetPinHigh(29);
        // Three command cycles come before each data byte, so every programmed byte costs four bus
        // writes. PSEN is high during them and low between bytes.
        BusWrite(0x5555, 0xAA);
        BusWrite(0x2AAA, 0x55);
        BusWrite(0x5555, 0xA0);
        BusWrite(a + j, image[a + j]);
        SetPinLow(29);
      }
      FlushCommands();
    }
  }
  std::vector<uint8_t> Read(uint32_t end) {
    PowerUp();
    PutCmd1(kLongWait);
    SetPinLow(29);
    SetPinHigh(17);
    SetPinHigh(30);
    SetPinLow(30);
    SetPinHigh(31);
    PutCmd1(kLongWait);
    FlushCommands();
    EXPECT_EQ(CheckPower(), 1);
    std::vector<uint8_t> bytes(end);
    for (uint32_t a = 0; a < end; a += 64) {
      Address(a);
      for (uint32_t j = 0; j < 64; ++j) {
        // Captures the current byte before stepping the address. In the block at 0xC0 the last
        // step gives 0x100, cut to 0x00, and Address sets all sixteen lines for the next block.
        PutCmd1(kCaptureP1);
        PutCmd2(kDataPort, uint8_t(a + j + 1));
      }
      PutCmd2(0x00, 0x00);
      FlushCommands();
      ReadReply64(bytes.data() + a);
    }
    return bytes;
  }
  // A pre-erase or lock pulse: P3.0..P3.3 as `p3Low`, P3.7 low for `waits`.
  void Pulse(uint8_t p3Low, int waits, uint8_t wait) {
    PowerUp();
    SetVppPin(31);
    // A set bit drives its pin high, despite the parameter's name: 0x09 raises P3.0 and P3.3, 0x0A
    // raises P3.1 and P3.3.
    for (int bit = 0; bit < 4; ++bit) SetPin((p3Low >> bit) & 1, 10 + bit);
    SetPinHigh(30);
    SetPinHigh(29);
    SetPinLow(30);
    SetPinLow(17);
    for (int i = 0; i < waits; ++i) PutCmd1(wait);
    SetPinHigh(17);
    SetPinHigh(30);
    SetPinLow(29);
    PutCmd1(kShortWait);
    FlushCommands();
  }
  // The pre-erase pulse comes first and is followed by a full power cycle. Then the six-cycle chip
  // erase is sent with VPP on, and a fixed run of waits stands in for polling the chip.
  void Erase() {
    Pulse(0x09, 1, kShortWait);
    SetVppPin(0);
    SetVccPin(0);
    PowerUp();
    SetPortMode(0);
    SetVppPin(31);
    ASSERT_EQ(CheckPower(), 1);
    SetPinHigh(29);
    for (auto [a, d] : {std::pair{0x5555u, 0xAA}, {0x2AAAu, 0x55}, {0x5555u, 0x80}, {0x5555u, 0xAA},
                        {0x2AAAu, 0x55}, {0x5555u, 0x10}}) {
      BusWrite(a, uint8_t(d));
    }
    for (int i = 0; i < 100; ++i) {
      PutCmd1(kLongWait);
      FlushCommands();
    }
    SetPinLow(29);
    FlushCommands();
  }

 private:
  int vcc_;
};

TEST_F(CommandWireTest, AnMsu2964TakesJedecCyclesOnTheTurnedPorts) {
  for (bool adapter : {false, true}) {
    SCOPED_TRACE(adapter);
    auto chip = Insert<Msu2964>(adapter ? "vtm2003at51plcc44" : "vtm2003", "MSU2964", adapter);
    Msu2964Host host(vcc_);
    std::vector<uint8_t> image = Pattern(0x1000, 17);
    host.Write(image, 0x1000);
    Off();
    EXPECT_TRUE(host.Read(0x1000) == image);
    Off();
    // A bit that will not program: the array gives up on that byte, shows
    // DQ5 and takes nothing more until a reset or a power cycle.
    host.Erase();
    Off();
    // Planted after the erase and before the second write, so bit 1 of this cell stays set
    // whatever is programmed.
    chip->Flash().faults.StickBits(0x0ABC, 0x02);
    // Asks for 0 in the stuck bit, which makes the failure certain whatever the pattern holds at
    // this address.
    image[0x0ABC] &= 0xFD;
    host.Write(image, 0x1000);
    Off();
    const std::vector<uint8_t> read = host.Read(0x1000);
    const auto first = std::mismatch(read.begin(), read.end(), image.begin()).first;
    // Everything below 0x0ABC must be right. The bytes above it are not compared, since the array
    // stops taking writes there.
    EXPECT_EQ(first - read.begin(), 0x0ABC);
    EXPECT_EQ(read[0x0ABC], image[0x0ABC] | 0x02);
    Off();
    host.Pulse(0x0A, 3, kWait19);  // lock
    Off();
    EXPECT_TRUE(chip->Locked());
    EXPECT_EQ(host.Read(0x40), std::vector<uint8_t>(0x40, 0xFF));  // nothing answers: the pull-ups
    Off();
    host.Erase();
    Off();
    EXPECT_FALSE(chip->Locked());
    EXPECT_TRUE(std::all_of(chip->code().begin(), chip->code().end(), [](uint8_t b) { return b == 0xFF; }));
    ExpectCleanEnd();
  }
}

}  // namespace
