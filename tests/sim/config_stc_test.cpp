// The STC configurations over the wire: the later STC89C52RC through the whole
// ports of "stc2009dip40" and "stc2009p44" (address stepped by port 5, P0
// captured by 0x01), the STC89C5xRC and STC89LE models on the 40-pin wiring,
// and the port and control lines of "stc12c5x*"; each name known by its
// stand-in and its firmware-5 map.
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
#include "sim/chips/stc89.h"
#include "sim/config_stc.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

// kDataPort goes out through PutCmd2 with a byte to put on the port; the others go alone through
// PutCmd1. Captured bytes queue up until ReadReply64 fetches them.
constexpr uint8_t kDataPort = 0x21, kLatchDataPort = 0x22, kPause = 0x18, kShortWait = 0x1A, kWait1C = 0x1C,
                  kStrobeWait = 0x1D, kCaptureP0 = 0x01, kCaptureP1 = 0x02;

// A linear congruential generator whose 32-bit arithmetic wraps by design. The byte comes from
// bits 16 to 23, as the lowest bits of such a generator repeat quickly. The same seed gives the
// same bytes: seed 3 steps to 1018897798, so its first byte is 0xBB.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = uint8_t(seed >> 16);
  }
  return bytes;
}

// The loader works from the global ProgramFolder, so it points at the test data for this one load
// and is then put back for the tests that follow.
void LoadStandIn(const std::string& name) {
  const std::string saved = ProgramFolder;
  ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  LoadFpgaBitstream(name + ".bit");
  ProgramFolder = saved;
}

class StcWireTest : public testing::Test {
 protected:
  StcWireTest() : scope(3000, "4.00"), sim(scope.sim) { scope.Assume(3000, "4.00"); }

  // Sets the configuration straight from its name; the way through a bitstream or a map is tested
  // under StcConfigurations.
  void Load(const char* configuration) {
    sim.recording = false;
    sim.SetConfiguration(MakeSimConfiguration(configuration));
  }
  // Besides errors, this looks for VCC or VPP left on a socket pin, so a wire class has to take
  // its supply off at the end of every operation.
  void ExpectCleanEnd() {
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
    for (int pin = 1; pin <= kSocketPins; ++pin) EXPECT_FALSE(sim.pins[pin].vcc || sim.pins[pin].vpp) << pin;
  }

  // scope must stay declared before sim: members are initialised in declaration order, and sim is
  // a reference into scope.
  SimLinkScope scope;
  SimProgrammer& sim;
};

// ---- the ports of "stc2009*": port 1 P3 (control), port 2 RST/ALE/PSEN/EA.

class PortWire {
 public:
  // The VCC pin is the one supply difference between the two wirings: 40 in the socket, 42 on the
  // adapter, with ground on 20 for both.
  explicit PortWire(int vccPin) : vcc_(vccPin) {}

  void Erase() {
    Address(0xFFFF);
    WritePort(0, 0xFF);
    WritePort(2, 0x0B);  // standby
    WritePort(1, 0x73);
    Power(5000);
    WritePort(2, 0x0D);  // code area
    // Port 1 is P3, so 0x85 holds P3.1 low and P3.2 high. 0x81 then drops P3.2 and 0x83 raises
    // P3.1, which ends the erase select before the chip enable is released.
    WritePort(1, 0x85);  // chip enable and erase select
    for (int i = 0; i < 250; ++i) PutCmd1(kShortWait);
    WritePort(1, 0x81);
    WritePort(1, 0x83);
    WritePort(2, 0x0B);
    Off();
  }
  // Code bytes from `at`, the address set once and stepped by port 5.
  void Write(const std::vector<uint8_t>& bytes, uint32_t at, bool option = false) {
    // Bit 7 of port 1 tells code from option bytes, and bit 3 of port 2, which is EA, goes with
    // it: 0x0D for code, 0x05 for options.
    const uint8_t area = option ? 0x00 : 0x80;
    WritePort(2, option ? 0x05 : 0x0D);
    WritePort(1, uint8_t(area | 0x43));
    Power(5000);
    Address(at);
    for (size_t i = 0; i < bytes.size(); ++i) {
      WritePort(0, bytes[i]);
      // P3 changes one bit at a time here. For code the port runs 0xC3, 0xCB, 0xC9, 0xD9, waits,
      // then goes to 0xC1 and 0xC3, so P3.1 is low from before P3.4 rises until after it has
      // fallen.
      for (uint8_t p : {0x4B, 0x49, 0x59}) WritePort(1, uint8_t(area | p));
      PutCmd1(kStrobeWait);
      for (uint8_t p : {0x41, 0x43}) WritePort(1, uint8_t(area | p));
      // A write to port 5 moves the address on by one. It comes after P3.1 is high again, so the
      // address does not move during the strobe.
      WritePort(5, 0);
      // Flushing after every 64 bytes keeps the command queue short during an image of 0x2000
      // bytes.
      if (i % 64 == 63) FlushCommands();
    }
    WritePort(2, 0x0B);
    Off();
  }
  std::vector<uint8_t> Read(uint32_t at, uint32_t size, bool option = false) {
    const uint8_t select = option ? 0x73 : 0xF3;
    // 0xFF releases the data port, so the chip can drive it and an empty socket reads as 0xFF.
    WritePort(0, 0xFF);
    WritePort(1, select);
    WritePort(2, 0x0D);
    Power(3300);
    Address(at);
    std::vector<uint8_t> bytes(size);
    for (uint32_t offset = 0; offset < size; offset += 64) {
      for (uint32_t i = 0; i < 64 && offset + i < size; ++i) {
        // Clearing bit 0 takes P3.0 low for the capture. The port 5 step waits until P3.0 is high
        // again.
        WritePort(1, uint8_t(select & ~1));
        PutCmd1(kCaptureP0);
        WritePort(1, select);
        WritePort(5, 0);
      }
      uint8_t reply[64];
      ReadReply64(reply);
      // ReadReply64 fills 64 bytes whatever was asked for, so it reads into a local buffer and
      // just the wanted part is copied. With size 3 there are three captures and three bytes
      // copied, and the vector is not overrun.
      std::copy(reply, reply + std::min<uint32_t>(64, size - offset), bytes.begin() + offset);
    }
    Off();
    return bytes;
  }

 private:
  // Sets the start of a run; port 5 steps it from there. 0xF800 puts 0x00 on port 3 and 0xF8 on
  // port 4.
  void Address(uint32_t a) {
    WritePort(3, uint8_t(a));
    WritePort(4, uint8_t(a >> 8));
  }
  void Power(int mv) {
    SetGndPin(20);
    SetVccLevel(mv);
    SetVccPin(vcc_);
    FlushCommands();
  }
  void Off() {
    // The first flush lets the queued strobes finish while the chip still has power. The control
    // ports go to rest after VCC is gone.
    FlushCommands();
    SetVccPin(0);
    WritePort(2, 0x01);
    WritePort(1, 0x00);
    FlushCommands();
  }
  int vcc_;
};

TEST_F(StcWireTest, TheLaterStc89c52rcRoundTripsThroughThePortsInTheSocketAndOnTheAdapter) {
  for (bool adapter : {false, true}) {
    SCOPED_TRACE(adapter ? "stc2009p44" : "stc2009dip40");
    Load(adapter ? "stc2009p44" : "stc2009dip40");
    auto chip = std::make_shared<Stc89Rc2009Flash>(*FindStc89Part("STC89C52RC-09"), adapter ? Mcs51Plcc44() : Mcs51Dip40());
    if (adapter) {
      InsertOnMcs51Adapter(sim, chip);
    } else {
      sim.InsertChip(chip, 1);
    }
    // Bit 7 of the byte at 0x0123 is stuck at 0. The written byte therefore comes back ANDed with
    // 0x7F, and after an erase that byte reads 0x7F, not 0xFF. This proves that the data read
    // really come from the chip.
    chip->faults.stuck.push_back({0x0123, 0x80, 0x00});
    PortWire wire(adapter ? 42 : 40);

    EXPECT_EQ(wire.Read(0, 64), std::vector<uint8_t>(64, 0xFF));
    const std::vector<uint8_t> image = Pattern(0x2000, adapter ? 5 : 9);
    wire.Write(image, 0);
    wire.Write({0x75, 0xE7, 0x20}, 0xF800);
    // The option bytes share address 0 with the code, so this write must leave image[0] and
    // image[1] alone; the comparison with chip memory below checks that.
    wire.Write({0xDF, 0xE3}, 0, true);
    std::vector<uint8_t> expected = image;
    expected[0x0123] &= 0x7F;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), chip->memory.begin()));
    EXPECT_EQ(wire.Read(0, 0x2000), expected);
    EXPECT_EQ(wire.Read(0xF800, 3), (std::vector<uint8_t>{0x75, 0xE7, 0x20}));
    EXPECT_EQ(wire.Read(0, 2, true), (std::vector<uint8_t>{0xDF, 0xE3}));

    wire.Erase();
    EXPECT_EQ(chip->options[0], 0xFF);
    std::vector<uint8_t> erased(0x2000, 0xFF);
    erased[0x0123] = 0x7F;
    EXPECT_EQ(wire.Read(0, 0x2000), erased);
    ExpectCleanEnd();
    // The second pass inserts its own chip through the adapter, so the socket has to be empty by
    // then.
    sim.RemoveChip();
  }
}

TEST_F(StcWireTest, AnEmptySocketAnswersFfOnTheReleasedDataPort) {
  Load("stc2009dip40");
  PortWire wire(40);
  EXPECT_EQ(wire.Read(0x100, 64), std::vector<uint8_t>(64, 0xFF));
  ExpectCleanEnd();
}

// ---- the 40-pin wiring: STC89C5xRC by P3 states and 256-byte block reads,
// STC89LE by its patterns and one read strobe per byte.

constexpr int kRst = 9, kPsen = 29, kAle = 30, kEa = 31;

// Every operation is a closed frame: Enter powers the chip and puts the control pins at rest,
// State picks the operation, and Leave takes VCC off. Nothing carries over between calls except
// what the chip stores.
class RcFrameWire {
 public:
  void Erase() {
    Enter(5000, 15);
    State("10000");
    SetPinLow(12);
    Address(0xFFFF);
    // State left P3.3 low. It rises before the chip enable falls and drops before the chip enable
    // rises, so the erase state is complete whenever the chip is enabled.
    SetPinHigh(13);  // P3.3: erase state
    SetPinLow(11);   // P3.1 chip enable
    PutCmd1(kWait1C);
    PutCmd1(kWait1C);
    SetPinLow(13);
    SetPinHigh(11);
    Leave();
  }
  // The state string picks the area: the default programs code and data flash, and the test passes
  // "01010" for the option bytes.
  void Write(const std::vector<uint8_t>& bytes, uint32_t at, const char* state = "10110") {
    Enter(5000, 15);
    State(state);
    SetPinLow(12);
    for (uint32_t i = 0; i < bytes.size(); ++i) {
      const uint32_t a = at + i;
      // The full address goes out for the first byte, which need not lie on a boundary, and then
      // at every multiple of 32. In between, the low byte alone moves.
      if (i == 0 || (a & 0x1F) == 0) {
        FlushCommands();
        Address(a);
      }
      PutCmd2(kDataPort, bytes[i]);
      SetPinLow(11);
      SetPinHigh(12);
      PutCmd1(kStrobeWait);
      SetPinLow(12);
      SetPinHigh(11);
      // This sets up the next address but leaves the high pins as they are. After 0x2CFF it writes
      // 0x00 with 0x2C still on the pins; since 0x2D00 is a multiple of 32, the next pass sends
      // the full address before the strobe.
      WritePort(0, uint8_t(a + 1));
    }
    Leave();
  }
  std::vector<uint8_t> Read(uint32_t at, uint32_t size) {
    Enter(4400, 7);
    State("11100");
    SetPinLow(10);  // P3.0 output enable
    std::vector<uint8_t> bytes(size);
    for (uint32_t offset = 0; offset < size; offset += 256) {
      Address(at + offset);
      // Each call stores 256 bytes straight into the vector, so size must be a multiple of 256 or
      // the last block would run past its end.
      ReadReply256(bytes.data() + offset);
    }
    Leave();
    return bytes;
  }

 private:
  void Enter(int mv, uint8_t portMode) {
    SetGndPin(20);
    SetVccLevel(mv);
    SetVccPin(40);
    SetPortMode(portMode);
    SetPinLow(kPsen);
    SetPinHigh(kAle);
    SetPinLow(kEa);
    for (int pin = 10; pin <= 12; ++pin) SetPinHigh(pin);
    // RST rises last, once PSEN, ALE, EA and P3.0 to P3.2 are at their resting levels.
    SetPinHigh(kRst);
  }
  void Leave() {
    FlushCommands();
    SetVccPin(0);
    FlushCommands();
  }
  // P3.7..P3.3 on pins 17..13.
  void State(const char* bits) {
    // The leftmost character is P3.7: "10110" sets pins 17, 15 and 14 high and pins 16 and 13 low.
    for (int i = 0; i < 5; ++i) SetPin(bits[i] == '1', 17 - i);
  }
  void Address(uint32_t a) {
    WritePort(0, uint8_t(a));
    // A8 to A15 sit on pins 21 to 28, so 0x2C00 raises pins 23, 24 and 26.
    for (int bit = 8; bit < 16; ++bit) SetPin((a >> bit) & 1, 13 + bit);
  }
};

TEST_F(StcWireTest, AnStc89c51rcRoundTripsItsCodeAndDataFlashThroughBlockReads) {
  Load("vtm2003");
  auto chip = std::make_shared<Stc89RcFlash>(*FindStc89Part("STC89C51RC"));
  sim.InsertChip(chip, 1);
  // This fault is in reading alone: the cell stores the right byte, but bit 2 comes back flipped.
  // The block read from 0x2C00 must show it at offset 0x10.
  chip->faults.misread.push_back({0x2C10, 0x04});
  RcFrameWire wire;
  const std::vector<uint8_t> code = Pattern(0x1000, 3), data = Pattern(0x1000, 4);
  wire.Write(code, 0);
  wire.Write(data, 0x2C00);
  wire.Write({0x5F, 0xF7}, 0, "01010");
  EXPECT_EQ(chip->options[0], 0x5F);
  EXPECT_EQ(wire.Read(0, 0x1000), code);
  std::vector<uint8_t> seen = data;
  seen[0x10] ^= 0x04;
  EXPECT_EQ(wire.Read(0x2C00, 0x1000), seen);
  EXPECT_EQ(wire.Read(0x1000, 256), std::vector<uint8_t>(256, 0xFF));  // the gap answers nothing
  wire.Erase();
  EXPECT_EQ(chip->options[1], 0xFF);
  EXPECT_EQ(wire.Read(0, 256), std::vector<uint8_t>(256, 0xFF));
  ExpectCleanEnd();
}

// Here the operation is chosen by a ten-character pattern on P2 and two P1 pins, and the address
// is sent again for every byte, as no step or block read is used.
class LeWire {
 public:
  void Write(const std::vector<uint8_t>& bytes, uint32_t at, const char* pattern = "1001100010") {
    Enter();
    SetPortMode(15);
    Pattern(pattern);
    for (uint32_t i = 0; i < bytes.size(); ++i) {
      Address(at + i);
      PutCmd2(kDataPort, bytes[i]);
      // The write patterns used here leave P2.6 at 0, so raising pin 27 starts the pulse; the
      // three pauses give it its width.
      SetPinHigh(27);  // P2.6
      for (int k = 0; k < 3; ++k) PutCmd1(kPause);
      SetPinLow(27);
    }
    Leave();
  }
  // One read strobe per byte into a 64-byte reply.
  std::vector<uint8_t> Read(uint32_t at, uint32_t size, const char* pattern = "1111000110") {
    Enter();
    Pattern(pattern);
    std::vector<uint8_t> bytes(size);
    for (uint32_t offset = 0; offset < size; offset += 64) {
      for (uint32_t i = 0; i < 64 && offset + i < size; ++i) {
        // Address uses the data port for the low byte, so mode 15 is set for it. Mode 7 follows
        // before P2.4 falls, so that the port can take the chip's byte.
        SetPortMode(15);
        SetPinHigh(25);  // P2.4
        Address(at + offset + i);
        SetPortMode(7);
        SetPinLow(25);
        PutCmd1(kLatchDataPort);
        SetPinHigh(25);
      }
      uint8_t reply[64];
      ReadReply64(reply);
      std::copy(reply, reply + std::min<uint32_t>(64, size - offset), bytes.begin() + offset);
    }
    Leave();
    return bytes;
  }
  void Erase() {
    Enter();
    SetPortMode(0xFF);
    Pattern("1001011111");
    SetPinLow(21);  // P2.0
    for (int i = 0; i < 30; ++i) PutCmd1(0x1B);
    // P2.2 falls before P2.0 rises, so the erase pattern is already broken when the pulse ends.
    SetPinLow(23);  // P2.2
    SetPinHigh(21);
    Leave();
  }

 private:
  // The pins reach the read pattern before VCC, so that no later pattern
  // passes through a program state on its way.
  void Enter() {
    SetGndPin(20);
    SetVccLevel(5000);
    Pattern("1111000110");
    SetPinLow(kEa);
    SetPinLow(kPsen);
    SetPinHigh(kAle);
    SetPinHigh(kRst);
    SetVccPin(40);
  }
  void Leave() {
    FlushCommands();
    SetVccPin(0);
    FlushCommands();
  }
  // P2.7..P2.0 on pins 28..21, P1.2 on pin 3, P1.6 on pin 7.
  void Pattern(const char* bits) {
    // The first eight characters run from P2.7 down to P2.0, then come P1.2 and P1.6.
    for (int i = 0; i < 8; ++i) SetPin(bits[i] == '1', 28 - i);
    SetPin(bits[8] == '1', 3);
    SetPin(bits[9] == '1', 7);
  }
  // A8-A15 on P3 (pins 10..17); the low byte latched from P0 by P1.7 (pin 8).
  void Address(uint32_t a) {
    for (int bit = 0; bit < 8; ++bit) SetPin((a >> (8 + bit)) & 1, 10 + bit);
    // Once P1.7 has pulsed, the low byte is held and the data port is free for the data byte. For
    // 0x7E80, pins 11 to 16 are high and 0x80 is latched.
    PutCmd2(kDataPort, uint8_t(a));
    SetPinHigh(8);
    SetPinLow(8);
  }
};

TEST_F(StcWireTest, AnStc89leAnswersItsIdentificationAndRoundTripsByteByByte) {
  Load("vtm2003");
  auto chip = std::make_shared<Stc89LeFlash>(*FindStc89Part("STC89LE58AD/X2"));
  sim.InsertChip(chip, 1);
  LeWire wire;
  EXPECT_EQ(wire.Read(0, 1, "0001000110")[0], chip->id[0]);
  EXPECT_EQ(wire.Read(1, 1, "0001000111")[0], chip->id[1]);
  const std::vector<uint8_t> bytes = Pattern(300, 8);
  // These 300 bytes run from 0x7E80 to 0x7FAB. They cross 0x7F00, where the high address changes,
  // and their last reply holds just 44 wanted bytes.
  wire.Write(bytes, 0x7E80);
  wire.Write({0xE7, 0x3C}, 0, "1001100011");
  EXPECT_EQ(wire.Read(0x7E80, 300), bytes);
  EXPECT_EQ(wire.Read(0, 2, "1111000111"), (std::vector<uint8_t>{0xE7, 0x3C}));
  wire.Erase();
  // 0x7F00 lies inside the block written above, so 0xFF here is the work of the erase.
  EXPECT_EQ(wire.Read(0x7F00, 64), std::vector<uint8_t>(64, 0xFF));
  EXPECT_EQ(chip->options[0], 0xFF);
  ExpectCleanEnd();
}

// ---- "stc12c5x*": port 1 and control lines.

TEST_F(StcWireTest, Stc12c5xDrivesPort1WhileLine0IsSetAndItsLinesOnTheirPins) {
  Load("stc12c5xdip20");
  SetControlLine(0);
  // 0xA5 is 1010 0101, so P1.0 and P1.7 are high and P1.1 is low.
  WritePort(1, 0xA5);
  // Line numbers index the bx list of this configuration's map below: entry 9 is socket pin 19 and
  // entry 4 is socket pin 14.
  SetControlLine(9);
  ClearControlLine(4);
  FlushCommands();
  EXPECT_EQ(sim.pins[22].driven, 1);  // P1.0, chip pin 12
  EXPECT_EQ(sim.pins[23].driven, 0);
  EXPECT_EQ(sim.pins[29].driven, 1);  // P1.7, chip pin 19
  EXPECT_EQ(sim.pins[19].driven, 1);  // line 9: chip pin 9
  EXPECT_EQ(sim.pins[14].driven, 0);  // line 4: chip pin 4
  ClearControlLine(0);
  PutCmd1(kCaptureP1);
  uint8_t reply[64];
  ReadReply64(reply);
  EXPECT_EQ(reply[0], 0xFF);  // released and pulled up
  EXPECT_EQ(sim.pins[22].driven, -1);
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();

  // The error list was empty just before this load, so the first error found below belongs to the
  // 28-pin configuration.
  Load("stc12c5xdip28");
  PutCmd1(kCaptureP1);
  ReadReply64(reply);
  ASSERT_FALSE(sim.errors.empty());
  EXPECT_NE(sim.errors.front().find("not modelled"), std::string::npos);
}

TEST(StcConfigurations, KnownByStandInAndByMap) {
  const struct {
    const char* name;
    const char* map;
  } kMaps[] = {
      {"stc2009dip40",
       "f=0,y0=39,38,37,36,35,34,33,32,i0=39,38,37,36,35,34,33,32,y1=10,11,12,13,14,15,16,17,y2=9,30,29,31,"
       "y3=1,2,3,4,5,6,7,8,y4=21,22,23,24,25,26,27,28,gnd=20,40,"},
      {"stc2009p44",
       "f=0,y0=39,38,37,36,35,34,40,32,i0=39,38,37,36,35,34,40,32,y1=10,11,12,13,14,15,16,17,y2=9,30,29,31,"
       "y3=1,2,3,4,5,6,7,8,y4=21,22,23,24,25,26,27,28,gnd=20,42,"},
      {"stc12c5xdip20",
       "f=0,y0=22,23,24,25,26,27,28,29,i0=22,23,24,25,26,27,28,29,bx=0,11,12,13,14,15,16,17,18,19,21,gnd=20,30,"},
      {"stc12c5xdip28", "f=0,gnd=20,34,"},
      {"stc12c5xPlcc32", "f=0,gnd=20,36,"},
  };
  for (const auto& m : kMaps) {
    SCOPED_TRACE(m.name);
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap(m.map, map));
    const auto blocks = PinMapBlocks(map);
    EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), m.name);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    LoadStandIn(m.name);
    EXPECT_EQ(scope.sim.ConfigurationName(), m.name);
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

TEST(StcConfigurations, TheCatalogueGivesEachPartItsKind) {
  for (const Stc89Part& part : Stc89Parts()) {
    std::shared_ptr<SimChip> chip = MakeSimChipByName(part.name);
    ASSERT_NE(chip, nullptr) << part.name;
    EXPECT_EQ(chip->PinCount(), 40);
    // A part that is neither kRc nor kLe is expected to be the 2009 model, so a new kind would
    // need its own branch here.
    const bool right = part.kind == Stc89Kind::kRc     ? dynamic_cast<Stc89RcFlash*>(chip.get()) != nullptr
                       : part.kind == Stc89Kind::kLe   ? dynamic_cast<Stc89LeFlash*>(chip.get()) != nullptr
                                                        : dynamic_cast<Stc89Rc2009Flash*>(chip.get()) != nullptr;
    EXPECT_TRUE(right) << part.name;
  }
  // The lower-case name must find the part as well, while a name the catalogue lacks gives a null
  // pointer.
  EXPECT_NE(dynamic_cast<Stc89Rc2009Flash*>(MakeSimChipByName("stc89c52rc-09").get()), nullptr);
  EXPECT_EQ(MakeSimChipByName("STC89C55RC"), nullptr);
}

}  // namespace
