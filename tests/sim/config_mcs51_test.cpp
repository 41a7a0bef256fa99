// The 40-pin 8051 configurations and the 44-pin adapter: the address and data
// ports on their pins, the 256-byte block read, "vtm2003" serving both wirings,
// and an AT89S8252 programmed over the wire in the socket and on the adapter.
#include "sim/config_mcs51.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "sim/adapter_mcs51.h"
#include "sim/chips/at89_flash.h"
#include "sim/config_vtm2003.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

constexpr int kDip40Data[8] = {39, 38, 37, 36, 35, 34, 33, 32};
constexpr int kAdapterData[8] = {39, 38, 37, 36, 35, 34, 40, 32};

// A DIP40 that drives P0 with a byte made from the address on P1 and P2.0..P2.5.
class AddressEcho : public SimChip {
 public:
  static uint8_t ByteAt(uint32_t a) { return uint8_t(a * 13 + (a >> 8) * 7); }
  std::string Name() const override { return "echo"; }
  int PinCount() const override { return 40; }
  void Inputs(const SimChipPins& pins) override {
    address = 0;
    for (int bit = 0; bit < 8; ++bit) address |= uint32_t(pins.Level(1 + bit)) << bit;
    for (int bit = 8; bit < 14; ++bit) address |= uint32_t(pins.Level(13 + bit)) << bit;
  }
  int Output(int pin) const override { return pin >= 32 && pin <= 39 ? (ByteAt(address) >> (39 - pin)) & 1 : -1; }
  uint32_t address = 0;
};

class Mcs51Test : public testing::Test {
 protected:
  Mcs51Test() : scope(3000, "6.00"), sim(scope.sim) { scope.Assume(3000, "6.00"); }
  void Address(uint32_t a) {
    WritePort(0, uint8_t(a));
    for (int bit = 8; bit < 14; ++bit) SetPin((a >> bit) & 1, 13 + bit);
  }
  SimLinkScope scope;
  SimProgrammer& sim;
};

TEST_F(Mcs51Test, PortZeroDrivesTheAddressPinsAndTheDataPortFollowsThePortMode) {
  for (bool adapter : {false, true}) {
    sim.SetConfiguration(MakeSimConfiguration(adapter ? "vtm2003at51plcc44" : "p51dip40"));
    const int* data = adapter ? kAdapterData : kDip40Data;
    WritePort(0, 0xA5);
    SetPortMode(15);
    PutCmd2(0x21, 0x3C);
    FlushCommands();
    for (int bit = 0; bit < 8; ++bit) {
      EXPECT_EQ(sim.pins[1 + bit].driven, (0xA5 >> bit) & 1) << adapter << bit;
      EXPECT_EQ(sim.pins[data[bit]].driven, (0x3C >> bit) & 1) << adapter << bit;
    }
    PutCmd1(0x22);
    SetPortMode(7);
    PutCmd1(0x22);  // released: the pull-ups
    ReadReply64(ReplyBuffer);
    EXPECT_EQ(ReplyBuffer[0], 0x3C) << adapter;
    EXPECT_EQ(ReplyBuffer[1], 0xFF) << adapter;
    for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(sim.pins[data[bit]].driven, -1) << adapter << bit;
    SetPortMode(15);
    SetPinHigh(9);  // the data port takes up the mode at the next change
    FlushCommands();
    EXPECT_EQ(sim.pins[data[2]].driven, 1) << adapter;
    // Ports 1 and 2 reach nothing; commands of other configurations are errors.
    WritePort(1, 0x00);
    WritePort(2, 0x00);
    FlushCommands();
    EXPECT_EQ(sim.pins[16].driven, -1) << adapter;
    EXPECT_TRUE(sim.errors.empty()) << adapter;
    PutCmd1(0x27);
    FlushCommands();
    ASSERT_EQ(sim.errors.size(), 1u) << adapter;
    EXPECT_NE(sim.errors[0].find("0x27"), std::string::npos) << sim.errors[0];
    sim.errors.clear();
  }
}

TEST_F(Mcs51Test, TheBlockReadStepsOnlyTheAddressPortFromTheAddressOnThePins) {
  sim.SetConfiguration(MakeSimConfiguration("vtm2003"));
  auto echo = std::make_shared<AddressEcho>();
  sim.InsertChip(echo, 1);
  SetPortMode(7);
  Address(0x12F0);
  std::vector<uint8_t> block(256);
  ReadReply256(block.data());
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t expected = 0x1200 | ((0xF0 + i) & 0xFF);  // port 0 wraps; P2 stays
    ASSERT_EQ(block[i], AddressEcho::ByteAt(expected)) << i;
  }
  EXPECT_EQ(echo->address, 0x12F0u);
  EXPECT_EQ(sim.ports[0], 0xF0);
  // The address on the pins counts, also when pin commands set it.
  for (int pin = 1; pin <= 8; ++pin) SetPin(pin == 2, pin);
  ReadReply256(block.data());
  EXPECT_EQ(block[0], AddressEcho::ByteAt(0x1202));
  EXPECT_EQ(block[254], AddressEcho::ByteAt(0x1200));
  EXPECT_EQ(echo->address, 0x1202u);
  EXPECT_TRUE(sim.errors.empty());

  // With nothing in the socket every byte is the pull-ups'.
  sim.RemoveChip();
  ReadReply256(block.data());
  EXPECT_EQ(block, std::vector<uint8_t>(256, 0xFF));
}

TEST_F(Mcs51Test, OtherConfigurationsAnswerTheBlockCommandWithThePendingReply) {
  for (const char* name : {"i2c24c", "ictest", ""}) {
    sim.SetConfiguration(*name ? MakeSimConfiguration(name) : nullptr);
    SetPinHigh(5);
    PutCmd2(0x17, 5);
    std::vector<uint8_t> block(256, 0xEE);
    ReadReply256(block.data());
    std::vector<uint8_t> expected(256, 0);
    expected[0] = 1;
    EXPECT_EQ(block, expected) << name;
  }
}

// Memory modules drive their data lines (socket pins 17 to 25) through port 2
// in port mode 15; 8051 modules drive P3.7, XTAL and P2.0..P2.4 on the same pins
// one by one. Neither may disturb the other.
TEST_F(Mcs51Test, Vtm2003KeepsTheMemoryDataPortOffTheEightyFiftyOnesPins) {
  sim.SetConfiguration(MakeSimConfiguration("vtm2003"));
  EXPECT_EQ(sim.ConfigurationName(), "vtm2003");
  SetPortMode(7);
  for (int pin : {17, 21, 22, 23, 24, 25}) SetPinHigh(pin);
  WritePort(0, 0x00);
  SetPortMode(15);
  PutCmd2(0x21, 0x81);
  SetPinLow(28);
  SetPortMode(7);
  SetPinLow(27);
  FlushCommands();
  for (int pin : {17, 21, 22, 23, 24, 25}) EXPECT_EQ(sim.pins[pin].driven, 1) << pin;

  // A memory module's command hands the port mode back to the memory wiring.
  WritePort(2, 0x5A);
  SetPortMode(15);
  SetPinHigh(26);
  FlushCommands();
  for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(sim.pins[kVtmDataPins[bit]].driven, (0x5A >> bit) & 1) << bit;
  EXPECT_TRUE(sim.errors.empty());
}

TEST(Mcs51Adapter, TheMapCarriesEverySignalAndTheModulesPlacements) {
  EXPECT_EQ(Mcs51AdapterPins(kMcs51Vcc), std::vector<int>{42});
  EXPECT_EQ(Mcs51AdapterPins(kMcs51Ea), (std::vector<int>{31, 33}));
  EXPECT_EQ(Mcs51AdapterPins(kMcs51Gnd), std::vector<int>{20});
  EXPECT_EQ(Mcs51AdapterPins(Mcs51Port(0, 6)), std::vector<int>{40});
  // Every signal reaches the socket, and no socket pin carries two.
  int signalsAt[kSocketPins + 1] = {};
  for (int s = 0; s < kMcs51Signals; ++s) {
    std::vector<int> pins = Mcs51AdapterPins(Mcs51Signal(s));
    EXPECT_FALSE(pins.empty()) << s;
    for (int pin : pins) ++signalsAt[pin];
  }
  for (int pin = 1; pin <= kSocketPins; ++pin) EXPECT_EQ(signalsAt[pin], pin <= 40 || pin == 42 ? 1 : 0) << pin;
  // The configurations drive the adapter's pins of the address and data ports.
  for (int bit = 0; bit < 8; ++bit) {
    EXPECT_EQ(Mcs51AdapterWiring().addressPins[bit], 1 + bit);
    EXPECT_EQ(Mcs51AdapterWiring().dataPins[bit], kAdapterData[bit]);
  }

  SimProgrammer sim;
  InsertOnMcs51Adapter(sim, std::make_shared<At89Flash>(*FindAt89Part("AT89S8252"), Mcs51Plcc44()),
                       uint64_t(1) << 32);
  EXPECT_EQ(sim.chipPins, 0xFFFFFFFFFFull | uint64_t(1) << 41);
  EXPECT_EQ(sim.badPins, uint64_t(1) << 32);
  EXPECT_NE(sim.chip()->Name().find("AT89S8252"), std::string::npos);
}

// The sheet's parallel programming algorithm sent as programmer commands:
// power-up, mode pins, address on port 0 and P2.0..P2.5, data by 0x21, 12 V on
// EA/VPP, ALE/PROG pulses, 256-byte reads.
class SheetProgrammer {
 public:
  SheetProgrammer(int vccPin, int vppPin) : vcc_(vccPin), vpp_(vppPin) {}

  void Erase() { LongPulseOp("HLLL", 0xFF); }
  void Fuse(uint8_t p0) { LongPulseOp("LHLH", p0); }
  void Lock(uint8_t pattern) {
    Enter(15, "HLHL");
    PutCmd2(0x21, pattern);
    Pulse();
    Leave();
  }
  void Write(const std::vector<uint8_t>& image) {
    Enter(15, "LHHH");
    for (uint32_t a = 0; a < image.size(); ++a) {
      if (a % 256 == 0) Address(a);
      if (a % 16 == 0) FlushCommands();
      PutCmd2(0x21, image[a]);
      Pulse();
      WritePort(0, uint8_t(a + 1));
    }
    Leave();
  }
  std::vector<uint8_t> Read(uint32_t size, const char* mode = "LLHH") {
    Enter(7, mode);
    std::vector<uint8_t> bytes(size);
    for (uint32_t a = 0; a < size; a += 256) {
      Address(a);
      ReadReply256(ReplyBuffer);
      std::copy(ReplyBuffer, ReplyBuffer + std::min<uint32_t>(256, size - a), bytes.begin() + a);
    }
    Leave();
    return bytes;
  }

 private:
  void Enter(uint8_t portMode, const char* mode) {
    SetGndPin(20);
    SetVccLevel(5000);
    SetVppLevel(12000);
    SetPortMode(portMode);
    SetVccPin(vcc_);
    SetPinHigh(31);
    SetPinHigh(30);
    SetPinLow(29);
    SetPinHigh(9);
    PutCmd1(0x1B);  // the power-up wait
    const int modePins[4] = {27, 28, 16, 17};
    for (int i = 0; i < 4; ++i) SetPin(mode[i] == 'H', modePins[i]);
    Address(0);
    SetVppPin(vpp_);
    PutCmd1(0x1A);
    FlushCommands();
  }
  void Leave() {
    FlushCommands();
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }
  void Address(uint32_t a) {
    WritePort(0, uint8_t(a));
    for (int bit = 8; bit < 14; ++bit) SetPin((a >> bit) & 1, 13 + bit);
  }
  // One byte: PROG low for 100 us, then the 2 ms write cycle.
  void Pulse() {
    SetPinLow(30);
    PutCmd1(0x19);
    SetPinHigh(30);
    PutCmd1(0x1A);
    PutCmd1(0x1A);
  }
  void LongPulseOp(const char* mode, uint8_t p0) {
    Enter(15, mode);
    PutCmd2(0x21, p0);
    SetPinLow(30);
    PutCmd1(0x1B);
    SetPinHigh(30);
    Leave();
  }
  int vcc_;
  int vpp_;
};

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 7;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = (x >> 24) % 5 == 0 ? 0xFF : uint8_t(x >> 16);
  }
  return bytes;
}

TEST_F(Mcs51Test, AnAt89S8252RoundTripsInTheSocketAndOnTheAdapter) {
  struct Placement {
    const char* configuration;
    bool adapter;
    int vccPin;
    int vppPin;
  };
  for (const Placement& at : {Placement{"vtm2003", false, 40, 31}, Placement{"vtm2003at51plcc44", true, 42, 33},
                              Placement{"p51plcc44", true, 42, 31}}) {
    SCOPED_TRACE(at.configuration + std::string(" VPP on ") + std::to_string(at.vppPin));
    sim.recording = false;
    sim.SetConfiguration(MakeSimConfiguration(at.configuration));
    auto chip = std::make_shared<At89Flash>(*FindAt89Part("AT89S8252"), at.adapter ? Mcs51Plcc44() : Mcs51Dip40());
    if (at.adapter) {
      InsertOnMcs51Adapter(sim, chip);
    } else {
      sim.InsertChip(chip, 1);
    }
    SheetProgrammer programmer(at.vccPin, at.vppPin);
    const std::vector<uint8_t> image = Pattern(0x2800);
    EXPECT_EQ(programmer.Read(0x40, "LLLL")[0x31], 0x72);
    programmer.Write(image);
    EXPECT_EQ(programmer.Read(0x2800), image);
    EXPECT_EQ(chip->code, std::vector<uint8_t>(image.begin(), image.begin() + 0x2000));

    programmer.Fuse(0x01);
    EXPECT_EQ(programmer.Read(1, "HHLH")[0], 0xFF);
    programmer.Lock(0x3F);  // lock bits 1 and 2
    EXPECT_EQ(chip->lockBits, 0b011);
    EXPECT_EQ(programmer.Read(0x100), std::vector<uint8_t>(0x100, 0xFF));
    programmer.Erase();
    EXPECT_EQ(chip->lockBits, 0);
    EXPECT_EQ(programmer.Read(0x2800), std::vector<uint8_t>(0x2800, 0xFF));

    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
    for (int pin = 1; pin <= kSocketPins; ++pin) EXPECT_FALSE(sim.pins[pin].vcc || sim.pins[pin].vpp) << pin;
  }
}

}  // namespace
