// An ATtiny26 with its pin 1 in socket row 9 on the byte engine: the reset
// pulse on line 3, whole bytes out with 0x38, captures with 0x39.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/pin_map.h"
#include "sim/chips/avr_serial.h"
#include "sim/config_at25spi.h"
#include "sim/sim_configurations.h"
#include "support/isp_wire.h"
#include "support/sim_link.h"

namespace {

class AtDip20SpiTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSimProgrammer();
    sim.SetConfiguration(MakeSimConfiguration("ATdip20spi"));
    chip = std::make_shared<AvrSerial>(*FindAvrPart("ATtiny26"));
    sim.InsertChip(chip, 9);
    wire.Command({0x4A, 8});
    wire.Command({0x4B, 8});
    wire.Param(0x13, 50);
    wire.Param(0x16, 14);
  }
  void TearDown() override { ResetSimProgrammer(); }

  void Line(uint8_t n, bool set) { wire.Command({0x0A, 0x12, uint8_t(set ? n : n | 0x80)}); }
  void Send(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) wire.Command({0x38, b});
  }
  // Line 2 set, supply on, a reset pulse on line 3, the chip's 20 ms, the
  // enable with its echo captured.
  uint8_t Enter() {
    Line(2, true);
    wire.Param(0x15, 13);
    Line(3, false);
    Line(3, true);
    wire.Command({0x1B});
    wire.Command({0x1B});
    Send({0xAC, 0x53});
    wire.Command({0x39});
    wire.Command({0x39});
    return wire.Reply(1)[0];
  }
  void Read(uint8_t a, uint8_t b, uint8_t c) {
    Send({a, b, c});
    wire.Command({0x39});
  }
  void Waits(int n) {
    for (int k = 0; k < n; ++k) wire.Command({0x1A});
  }

  SimProgrammer& sim = TheSimProgrammer();
  IspWire wire{sim};
  std::shared_ptr<AvrSerial> chip;
};

TEST_F(AtDip20SpiTest, ATiny26RoundTrip) {
  ASSERT_EQ(Enter(), 0x53);
  chip->core.flashFaults.stuck.push_back({0x0025, 0x04, 0x00});
  Send({0xAC, 0x80, 0x00, 0x00});
  wire.Command({0x1C});
  // Two 32-byte pages.
  for (uint8_t page = 0; page < 2; ++page) {
    for (uint8_t i = 0; i < 16; ++i) {
      Send({0x40, 0x00, i, uint8_t(page * 32 + i * 2)});
      Send({0x48, 0x00, i, uint8_t(page * 32 + i * 2 + 1)});
    }
    Send({0x4C, 0x00, uint8_t(page * 16), 0x00});
    Waits(6);
  }
  for (uint8_t e = 0; e < 4; ++e) {
    Send({0xC0, 0x00, e, uint8_t(0xA0 + e)});
    Waits(12);
  }
  for (uint8_t w = 0x10; w < 0x14; ++w) {
    Read(0x20, 0x00, w);
    Read(0x28, 0x00, w);
  }
  for (uint8_t e = 0; e < 4; ++e) Read(0xA0, 0x00, e);
  for (uint8_t n = 0; n < 4; ++n) Read(0x38, 0x00, n);
  for (uint8_t n = 0; n < 3; ++n) Read(0x30, 0x00, n);
  EXPECT_EQ(wire.Reply(19), (std::vector<uint8_t>{0x20, 0x21, 0x22, 0x23, 0x24, 0x21, 0x26, 0x27,  // stuck bit at 0x25
                                                   0xA0, 0xA1, 0xA2, 0xA3, 0xA2, 0xA7, 0xAB, 0xB0,
                                                   0x1E, 0x91, 0x09}));
  EXPECT_EQ(chip->core.flash[0x3F], 0x3F);
  EXPECT_EQ(sim.errors, std::vector<std::string>{});
}

// Fuses in their fourth bytes; the lock bits in the second byte (1111 11ii).
TEST_F(AtDip20SpiTest, FusesTakeTheirFourthByteTheLockBitsTheSecond) {
  ASSERT_EQ(Enter(), 0x53);
  Send({0xAC, 0xA0, 0x00, 0xE4});
  Waits(12);
  Send({0xAC, 0xA8, 0x00, 0xF5});
  Waits(12);
  // LB1 only; the fourth byte is not looked at.
  Send({0xAC, 0xFE, 0x00, 0xFC});
  Waits(9);
  Read(0x50, 0x00, 0x00);
  Read(0x58, 0x08, 0x00);
  Read(0x58, 0x00, 0x00);
  EXPECT_EQ(wire.Reply(3), (std::vector<uint8_t>{0xE4, 0xF5, 0xFE}));
  EXPECT_EQ(sim.errors, std::vector<std::string>{});
}

// A programmed RSTDISBL keeps the chip out of serial programming: no echo
// however often the reset is pulsed.
TEST_F(AtDip20SpiTest, RstdisblOrNoSupplyNeverEchoes) {
  chip->core.fuses[1] = 0xE7;
  EXPECT_NE(Enter(), 0x53);
  EXPECT_NE(Enter(), 0x53);
  chip->core.fuses[1] = 0xF7;
  wire.Param(0x13, 20);  // 2 V: below the ATtiny26's window
  EXPECT_NE(Enter(), 0x53);
}

TEST(AtDip20SpiPinMap, TheMapIsRecognised) {
  PinMapRecord map;
  ASSERT_TRUE(ParsePinMap("f=15,y2=18,rst=18,sck=11,sdi=9,sdo=10,gnd=14,13,", map));
  const auto blocks = PinMapBlocks(map);
  EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), "ATdip20spi");
}

}  // namespace
