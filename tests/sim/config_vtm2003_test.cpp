// The byte-wide memory configuration as a 32-pin part at the socket's lower end
// sees it: address lines, data, strobes, the counter and the block read.
#include "sim/config_vtm2003.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/power_pins.h"
#include "support/sim_link.h"

namespace {

// A 32-pin probe at row 5: it answers each address with a byte made from it
// while CE and OE are low, and notes every falling edge of CE and of the strobe
// pins with the address and data it saw then.
class BusProbe : public SimChip {
 public:
  struct Edge {
    int chipPin;
    uint32_t address;
    uint8_t data;
    bool operator==(const Edge&) const = default;
  };
  static uint8_t ByteAt(uint32_t a) { return uint8_t(a * 7 + (a >> 8) + (a >> 16)); }

  std::string Name() const override { return "probe"; }
  int PinCount() const override { return 32; }
  void Inputs(const SimChipPins& pins) override {
    static constexpr int kAddress[20] = {12, 11, 10, 9, 8, 7, 6, 5, 27, 26, 23, 25, 4, 28, 29, 3, 2, 30, 31, 1};
    address = 0;
    for (int bit = 0; bit < 20; ++bit) address |= uint32_t(pins.Level(kAddress[bit])) << bit;
    data = 0;
    for (int bit = 0; bit < 8; ++bit) data = uint8_t(data | pins.Level(kData[bit]) << bit);
    for (int pin : {22, 31, 29, 1, 3}) {
      int level = pins.Level(pin);
      if (was_[pin] == 1 && level == 0) edges.push_back({pin, address, data});
      was_[pin] = level;
    }
    reading_ = !pins.Level(22) && !pins.Level(24);
  }
  int Output(int pin) const override {
    for (int bit = 0; bit < 8; ++bit)
      if (pin == kData[bit]) return reading_ ? (ByteAt(address) >> bit) & 1 : -1;
    return -1;
  }

  uint32_t address = 0;
  uint8_t data = 0;
  std::vector<Edge> edges;

 private:
  static constexpr int kData[8] = {13, 14, 15, 17, 18, 19, 20, 21};
  int was_[33] = {};
  bool reading_ = false;
};

class Vtm2003Test : public testing::Test {
 protected:
  Vtm2003Test() : scope(2009, "6.00") {
    scope.Assume(2009, "6.00");
    scope.sim.SetConfiguration(MakeVtm2003Configuration());
    probe = std::make_shared<BusProbe>();
    scope.sim.InsertChip(probe, 5);
  }
  // The address as the modules drive it: low byte reversed on port 1, A8.. on their pins.
  void Drive(uint32_t a) {
    uint8_t reversed = 0;
    for (int b = 0; b < 8; ++b) reversed = uint8_t(reversed | ((a >> b) & 1) << (7 - b));
    WritePort(1, reversed);
    for (int bit = 8; bit < 20; ++bit) SetPin((a >> bit) & 1, kVtmHighAddressPins[bit - 8]);
  }
  SimLinkScope scope;
  std::shared_ptr<BusProbe> probe;
};

TEST_F(Vtm2003Test, TheCounterCarriesAcrossAllLinesStopsAtTheTopAndTheBlockReadIsConsecutive) {
  SetPortMode(12);
  SetPinLow(26);
  SetPinLow(28);
  Drive(0x3FFFF);
  PutCmd1(0x28);
  FlushCommands();
  EXPECT_EQ(probe->address, 0x40000u);

  Drive(0x7FE00);  // a block from an odd start crosses into the next 1024
  PutCmd1(0x27);
  FlushCommands();
  std::vector<uint8_t> block(1024);
  ASSERT_EQ(ReceiveBulk(block.data(), 1024), 1024u);
  for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(block[i], BusProbe::ByteAt(0x7FE00 + i)) << i;

  Drive(0xFFFFF);  // at the top it stops: a wrap would drive the write-enable pins low
  PutCmd1(0x28);
  PutCmd1(0x03);
  ReadReply64(ReplyBuffer);
  EXPECT_EQ(probe->address, 0xFFFFFu);
  EXPECT_EQ(ReplyBuffer[0], BusProbe::ByteAt(0xFFFFF));
  EXPECT_TRUE(scope.sim.errors.empty());
}

TEST_F(Vtm2003Test, TheDataPortDrivesInWriteModeOnlyAndTheStrobesPulseTheirPins) {
  SetPinHigh(26);
  SetPinHigh(28);
  SetPortMode(15);
  Drive(0xCC345);  // the strobe pins double as A14, A15, A18 and A19: all high here
  WritePort(2, 0xA5);
  FlushCommands();
  probe->edges.clear();
  for (uint8_t strobe : {0x2B, 0x2C, 0x2D, 0x2E}) PutCmd1(strobe);
  PutCmd2(0x53, 0x3C);  // page load: CE strobed with the byte, then the next address
  FlushCommands();
  // While a strobe pin is low, its address line reads low too.
  const std::vector<BusProbe::Edge> expected = {
      {31, 0x8C345, 0xA5}, {29, 0xC8345, 0xA5}, {1, 0x4C345, 0xA5}, {3, 0xC4345, 0xA5}, {22, 0xCC345, 0x3C}};
  EXPECT_EQ(probe->edges, expected);
  EXPECT_EQ(probe->address, 0xCC346u);

  // In read mode the chip's byte reaches the latch, whatever port 2 held.
  SetPortMode(12);
  SetPinLow(26);
  SetPinLow(28);
  PutCmd1(0x03);
  ReadReply64(ReplyBuffer);
  EXPECT_EQ(ReplyBuffer[0], BusProbe::ByteAt(0xCC346));
  EXPECT_TRUE(scope.sim.errors.empty());
}

// 0x29 and 0x2A are one WE cycle each at the unlock addresses on A0..A14 with
// their byte on the data lines; the module's address and data come back after.
// A run of 0x00 is program time, 10 us each.
TEST_F(Vtm2003Test, TheUnlockCyclesWriteAtTheirAddressesAndNoOpsTakeTime) {
  for (int mode : {15, 12}) {
    SetPinHigh(28);
    SetPinLow(26);
    SetPortMode(uint8_t(mode));
    Drive(0xCC345);
    WritePort(2, 0xA5);
    FlushCommands();
    probe->edges.clear();
    PutCmd2(0x29, 0xAA);
    PutCmd2(0x2A, 0x55);
    FlushCommands();
    // A18 shares the WE pin: it reads low while WE is. (A14 falls between the
    // two addresses; only WE's edges are write cycles.)
    std::vector<BusProbe::Edge> strobes;
    for (const auto& edge : probe->edges)
      if (edge.chipPin == 31) strobes.push_back(edge);
    const std::vector<BusProbe::Edge> expected = {{31, 0x8D555, 0xAA}, {31, 0x8AAAA, 0x55}};
    EXPECT_EQ(strobes, expected) << mode;
    EXPECT_EQ(probe->address, 0xCC345u) << mode;
    EXPECT_EQ(probe->data, mode == 15 ? 0xA5 : 0xFF) << mode;  // released lines are pulled up
  }

  const uint64_t before = scope.sim.now;
  for (int i = 0; i < 8; ++i) PutCmd1(0x00);
  FlushCommands();
  EXPECT_EQ(scope.sim.now - before, kUsbTransferTime + 8 * 10'000u);
  EXPECT_TRUE(scope.sim.errors.empty());
}

}  // namespace
