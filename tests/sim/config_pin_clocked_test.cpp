// Serial EEPROMs clocked pin by pin through the simulated programmer: the
// Microwire configuration "p93cxxx", model 853 without a configuration, and
// two-wire chips under "vtm2003". The chip's data line is released with the
// per-pin option and read back with the configuration's sample command.
#include "sim/config_p93cxxx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/chips/eeprom_24c.h"
#include "sim/chips/eeprom_93c.h"
#include "sim/config_vtm2003.h"
#include "sim/fixed_logic.h"
#include "support/sim_link.h"

namespace {

// Socket pins of a DIP8 Microwire chip and how its DO is sampled.
struct MicrowireSocket {
  int cs, sk, di, dout, gnd, org, pin7, vcc;
  uint8_t sample;   // the sample command
  int sampleBit;    // its bit in each reply byte
};
constexpr MicrowireSocket kFoot{17, 18, 19, 20, 21, 22, 23, 24, 0x01, 0};
constexpr MicrowireSocket k853{15, 16, 17, 18, 23, 24, 25, 26, 0x03, 1};

// Pin-level Microwire through the link, as a module would clock it.
struct MicrowireWire {
  MicrowireSocket s;
  int addressBits;
  int width;

  void Bits(uint32_t value, int n) const {
    for (int k = n - 1; k >= 0; --k) {
      (value >> k & 1) ? SetPinHigh(s.di) : SetPinLow(s.di);
      SetPinHigh(s.sk);
      SetPinLow(s.sk);
    }
  }
  void Instruction(uint32_t startAndOpcode, uint32_t address, int dataBits = 0, uint32_t data = 0) const {
    SetPinHigh(s.cs);
    Bits(startAndOpcode, 3);
    Bits(address, addressBits);
    Bits(data, dataBits);
    SetPinLow(s.cs);
  }
  void Ewen() const { Instruction(0b100, 0b11u << (addressBits - 2)); }
  void Write(uint32_t address, uint32_t value) const {
    Instruction(0b101, address, width, value);
    for (int i = 0; i < 10; ++i) PutCmd1(0x1A);  // 10 ms: past the longest write
    FlushCommands();
  }
  uint32_t Read(uint32_t address) const {
    SetPinHigh(s.cs);
    Bits(0b110, 3);
    Bits(address, addressBits);
    for (int k = 0; k < width; ++k) {
      SetPinHigh(s.sk);
      SetPinLow(s.sk);
      PutCmd1(s.sample);
    }
    SetPinLow(s.cs);
    ReadReply64(ReplyBuffer);
    uint32_t value = 0;
    for (int k = 0; k < width; ++k) value = value << 1 | uint32_t(ReplyBuffer[k] >> s.sampleBit & 1);
    return value;
  }
};

class PinClockedTest : public testing::Test {
 protected:
  PinClockedTest() : scope(3000, "4.00"), sim(scope.sim) {
    scope.Assume(3000, "4.00");
    saved_ = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  }
  ~PinClockedTest() override { ProgramFolder = saved_; }

  // Every pin high, DI driven, DO released, the rest as the chip needs.
  void PowerUp(const MicrowireSocket& s, bool wide, bool throughVpp) {
    SetVppPin(0);
    SetAllPins(1);
    SetPinOption(s.di, 0);
    SetPinOption(s.dout, 1);
    SetPinHigh(s.pin7);
    SetPinLow(s.sk);
    SetPinLow(s.cs);
    if (!throughVpp) SetGndPin(s.gnd);
    SetPinLow(s.gnd);
    throughVpp ? SetVppPin(s.vcc) : SetVccPin(s.vcc);
    wide ? SetPinHigh(s.org) : SetPinLow(s.org);
    FlushCommands();
  }

  SimLinkScope scope;
  SimProgrammer& sim;
  std::string saved_;
};

TEST_F(PinClockedTest, P93cxxxSamplesDoIntoBitZeroAndAChipRoundTrips) {
  auto chip = std::make_shared<Eeprom93>(*FindEeprom93Part("93C56"));
  sim.InsertChip(chip, 17);
  LoadFpgaBitstream("p93cxxx.bit");
  ASSERT_EQ(sim.ConfigurationName(), "p93cxxx");
  SetVccLevel(5000);
  PowerUp(kFoot, false, false);
  EXPECT_TRUE(sim.pins[kFoot.dout].released);
  EXPECT_EQ(sim.PinLevel(kFoot.dout), 1) << "released: the pull-up, while the chip floats DO";

  const MicrowireWire wire{kFoot, 9, 8};
  wire.Ewen();
  wire.Write(0x1FF, 0x5A);  // 9 address bits, the top one not decoded
  wire.Write(0x000, 0xC3);
  EXPECT_EQ(chip->memory[0xFF], 0x5A);
  EXPECT_EQ(wire.Read(0x0FF), 0x5Au);
  EXPECT_EQ(wire.Read(0x000), 0xC3u);
  EXPECT_EQ(ReplyBuffer[8], 0) << "nothing sampled past the eighth bit";
  EXPECT_EQ(sim.errors, std::vector<std::string>{});
}

TEST_F(PinClockedTest, Model853PowersTheChipFromVppAndALowPinAndLatchesItsDataPort) {
  scope.Assume(kModel853, "4.00");
  EXPECT_EQ(sim.ConfigurationName(), "vtm853");
  auto chip = std::make_shared<Eeprom93>(*FindEeprom93Part("93C46"));
  sim.InsertChip(chip, 15);
  EXPECT_EQ(sim.SocketPinOf(4), k853.dout);
  EXPECT_EQ(sim.SocketPinOf(8), k853.vcc);
  LoadFpgaBitstream("p93cxxx.bit");  // model 853 loads nothing
  EXPECT_EQ(sim.ConfigurationName(), "vtm853");
  SetPortMode(15);
  SetVppLevel(0);
  SetVccLevel(5000);
  PowerUp(k853, true, true);
  EXPECT_EQ(sim.Millivolts(k853.vcc), 5000) << "VPP at 0 V carries VCC";
  EXPECT_EQ(sim.Millivolts(k853.pin7), 0);
  EXPECT_TRUE(sim.GroundsChip(k853.gnd));
  EXPECT_EQ(CheckPower(), 1);

  const MicrowireWire wire{k853, 6, 16};
  wire.Ewen();
  wire.Write(63, 0xBEEF);
  wire.Write(1, 0x0123);
  EXPECT_EQ(wire.Read(63), 0xBEEFu);
  EXPECT_EQ(wire.Read(1), 0x0123u);
  EXPECT_EQ(sim.errors, std::vector<std::string>{});

  // Other models keep VPP at its level, and a low logic pin is no ground.
  scope.Assume(3000, "4.00");
  EXPECT_EQ(sim.Millivolts(k853.vcc), 0);
  EXPECT_FALSE(sim.GroundsChip(k853.gnd));
}

TEST_F(PinClockedTest, ReleasedPinsStayReleasedWhateverTheDataPortDoes) {
  sim.SetConfiguration(MakeVtm2003Configuration());
  SetPortMode(15);
  SetPinLow(21);
  SetPinHigh(17);
  SetPinOption(21, 1);
  WritePort(2, 0x00);  // write mode: the data port drives pins 17-19 and 21-25
  FlushCommands();
  EXPECT_EQ(sim.PinLevel(21), 1) << "released: the pull-up";
  EXPECT_EQ(sim.PinLevel(17), 0) << "a port write drives a pin that is not released";
  SetPinHigh(17);
  SetPortMode(12);
  SetPortMode(15);
  SetPinOption(21, 0);
  FlushCommands();
  EXPECT_EQ(sim.PinLevel(21), 0) << "driven again, at the port's level";
  // A configuration loaded afresh starts with every option off, and takes the
  // pins as the pin commands left them.
  SetPinOption(22, 1);
  SetPinLow(23);
  FlushCommands();
  LoadFpgaBitstream("vtm2003.bit");
  SetPinLow(19);
  SetPinHigh(18);
  FlushCommands();
  EXPECT_FALSE(sim.pins[22].released);
  EXPECT_EQ(sim.PinLevel(23), 0);
  EXPECT_EQ(sim.PinLevel(19), 0);
  EXPECT_EQ(sim.PinLevel(18), 1);
  EXPECT_EQ(sim.errors, std::vector<std::string>{});
}

// Two-wire chips at the socket's foot under "vtm2003": SDA socket pin 21
// (latched into bit 3 by 0x03), SCL 22, VCC 24, ground 20.
struct TwoWire {
  static constexpr int kSda = 21, kScl = 22;
  void Bits(uint32_t value, int n) const {
    for (int k = n - 1; k >= 0; --k) {
      (value >> k & 1) ? SetPinHigh(kSda) : SetPinLow(kSda);
      SetPinHigh(kScl);
      SetPinLow(kScl);
    }
  }
  void Start() const {
    SetPinHigh(kSda);
    SetPinHigh(kScl);
    SetPinLow(kSda);
    SetPinLow(kScl);
  }
  void Stop() const {
    SetPinLow(kSda);
    SetPinHigh(kScl);
    SetPinHigh(kSda);
  }
  // The acknowledge clock with SDA released; the chip's answer sampled into the reply.
  void Acknowledge() const {
    SetPinOption(kSda, 1);
    SetPinHigh(kScl);
    PutCmd1(0x03);
    SetPinLow(kScl);
    SetPinOption(kSda, 0);
  }
  void Receive() const {
    SetPinOption(kSda, 1);
    for (int k = 0; k < 8; ++k) {
      SetPinHigh(kScl);
      PutCmd1(0x03);
      SetPinLow(kScl);
    }
    SetPinOption(kSda, 0);
  }
  static uint8_t Byte(const uint8_t* samples) {
    uint8_t value = 0;
    for (int k = 0; k < 8; ++k) value = uint8_t(value << 1 | (samples[k] >> 3 & 1));
    return value;
  }
};

TEST_F(PinClockedTest, Vtm2003GivesSdaInBitThreeForX24C00And24C02) {
  LoadFpgaBitstream("vtm2003.bit");
  ASSERT_EQ(sim.ConfigurationName(), "vtm2003");
  SetVccLevel(5000);
  const TwoWire bus;
  for (bool x24c00 : {true, false}) {
    SCOPED_TRACE(x24c00 ? "X24C00" : "24C02");
    auto chip = std::make_shared<Eeprom24C>(*FindEeprom24Part(x24c00 ? "X24C00" : "24C02"));
    sim.InsertChip(chip, 17);
    SetVccPin(0);
    SetAllPins(0);
    SetAllPins(1);
    SetGndPin(20);
    SetVccPin(24);
    for (int pin : {17, 18, 19, 23}) SetPinLow(pin);  // A0-A2 and WP
    FlushCommands();
    // Write 0x96 at address 15, wait, read it back.
    bus.Start();
    bus.Bits(x24c00 ? 0x7C : 0xA0, 8);
    bus.Acknowledge();
    if (!x24c00) {
      bus.Bits(15, 8);
      bus.Acknowledge();
    }
    bus.Bits(0x96, 8);
    bus.Acknowledge();
    bus.Stop();
    for (int i = 0; i < 10; ++i) PutCmd1(0x1A);
    bus.Start();
    if (!x24c00) {
      bus.Bits(0xA0, 8);
      bus.Acknowledge();
      bus.Bits(15, 8);
      bus.Acknowledge();
      bus.Start();
    }
    bus.Bits(x24c00 ? 0xBC : 0xA1, 8);
    bus.Acknowledge();
    bus.Receive();
    SetPinHigh(TwoWire::kSda);  // no acknowledge from the master
    SetPinHigh(TwoWire::kScl);
    SetPinLow(TwoWire::kScl);
    bus.Stop();
    ReadReply64(ReplyBuffer);
    const int acks = x24c00 ? 3 : 6;
    for (int k = 0; k < acks; ++k) EXPECT_EQ(ReplyBuffer[k] >> 3 & 1, 0) << "acknowledge " << k;
    EXPECT_EQ(TwoWire::Byte(ReplyBuffer + acks), 0x96);
    EXPECT_EQ(sim.errors, std::vector<std::string>{});
  }
}

}  // namespace
