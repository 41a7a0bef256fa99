// The serial programming engine as an AVR in the socket or on the in-circuit
// cable sees it: RESET, MOSI and SCK from ports or engine commands, MISO taken
// at the rising edges, speed by delay units.
#include "sim/config_at89s52isp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/pin_map.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/avr_serial.h"
#include "sim/sim_configurations.h"
#include "support/isp_wire.h"
#include "support/sim_link.h"

namespace {

struct Placement {
  const char* configuration;
  const char* chip;
  int vccPin, gndPin;
};

class SerialIspTest : public testing::Test {
 protected:
  void SetUp() override { ResetSimProgrammer(); }
  void TearDown() override { ResetSimProgrammer(); }

  // The chip in its place, its supply level and ground set as a module does.
  void Place(const Placement& p, int mv = 5000) {
    sim.SetConfiguration(MakeSimConfiguration(p.configuration));
    std::shared_ptr<SimChip> chip = MakeSimChipByName(p.chip);
    ASSERT_NE(chip, nullptr) << p.chip;
    sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    wire.Param(0x13, uint8_t(mv / 100));
    wire.Param(0x16, uint8_t(p.gndPin));
    vccPin = p.vccPin;
  }
  // Programming Enable (its echo) and the signature, in one exchange.
  std::vector<uint8_t> EnableAndSignature() {
    wire.Entry(vccPin);
    wire.Byte(0xAC);
    wire.Byte(0x53);
    wire.Byte(0xFF);
    wire.Command({0x01});
    wire.Byte(0xFF);
    for (uint8_t n = 0; n < 3; ++n) wire.Instruction(0x30, 0x00, n, 0xFF, true);
    std::vector<uint8_t> reply = wire.Reply(4);
    wire.Param(0x15, 0);
    wire.Reply(0);
    return reply;
  }

  SimProgrammer& sim = TheSimProgrammer();
  IspWire wire{sim};
  int vccPin = 0;
};

TEST_F(SerialIspTest, EveryPlacementReachesTheChipsOwnPins) {
  const struct {
    Placement place;
    std::vector<uint8_t> answer;
  } cases[] = {
      {{"at89s52isp", "ATMEGA8-ISP", kIspCableVccPin, 0}, {0x53, 0x1E, 0x93, 0x07}},
      {{"at89s52isp", "ATMEGA128", kIspCableVccPin, 0}, {0x53, 0x1E, 0x97, 0x02}},
      {{"at89s52isp", "ATTINY85-ISP", kIspCableVccPin, 0}, {0x53, 0x1E, 0x93, 0x0B}},
      {{"AtIspdip8", "ATTINY13", 24, 20}, {0x53, 0x1E, 0x90, 0x07}},
      {{"AtIspdip28", "ATMEGA8", 13, 14}, {0x53, 0x1E, 0x93, 0x07}},
      {{"AtIspdip28", "ATMEGA168", 13, 14}, {0x53, 0x1E, 0x94, 0x06}},
      {{"AtIspdip41", "ATMEGA16", 10, 11}, {0x53, 0x1E, 0x94, 0x03}},
      {{"AtIspdip41", "ATMEGA8535", 10, 11}, {0x53, 0x1E, 0x93, 0x08}},
      // The 8051 wiring of the socket serves any chip with its lines there.
      {{"at89s52dip40", "ATMEGA8515", 40, 20}, {0x53, 0x1E, 0x93, 0x06}},
      {{"at89s52dip40", "ATMEGA162", 40, 20}, {0x53, 0x1E, 0x94, 0x04}},
      // The 40-pin placement of either supply corner.
      {{"AtIspdip40", "ATMEGA163", 10, 11}, {0x53, 0x1E, 0x94, 0x02}},
      {{"AtIspdip40", "ATMEGA16", 10, 11}, {0x53, 0x1E, 0x94, 0x03}},
      {{"AtIspdip40", "ATMEGA162", 40, 20}, {0x53, 0x1E, 0x94, 0x04}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.place.configuration) + " " + c.place.chip);
    ResetSimProgrammer();
    Place(c.place);
    EXPECT_EQ(EnableAndSignature(), c.answer);
    EXPECT_EQ(sim.errors, std::vector<std::string>{});
  }
  // The ATmega8515 has its supply on pin 40: the 40-pin placement powers pin 10.
  ResetSimProgrammer();
  Place({"AtIspdip41", "ATMEGA8515", 10, 11});
  EXPECT_EQ(EnableAndSignature(), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

// The half-periods the engine gives each step (1 µs a command, 2 µs a delay
// unit, 2.5 µs in a 0x66 byte) against the chip's clock: the first step at
// which Programming Enable echoes.
TEST_F(SerialIspTest, EachSpeedStepSlowerServesASlowerClock) {
  const struct {
    int32_t model;
    const char* chip;
    int lowFuse;  // -1: as delivered
    int firstStep;
  } cases[] = {
      {3000, "ATMEGA8", -1, 0},     // RC 1 MHz: the 0x66 byte
      {3000, "ATTINY13", -1, 0},    // RC 9.6 MHz divided by 8
      {2049, "ATMEGA8", -1, 2},     // the ports at full speed are too fast for 1 MHz
      {3000, "ATMEGA8", 0xE4, 0},   // RC 8 MHz
      {3000, "ATTINY13", 0x69, 3},  // RC 4.8 MHz divided by 8
      {3000, "ATMEGA48", 0xE3, 9},  // 128 kHz
      {3000, "ATMEGA48", 0x63, -1}, // 128 kHz divided by 8: too slow for every step
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.chip) + " on " + std::to_string(c.model) + " fuse " + std::to_string(c.lowFuse));
    int first = -1;
    for (int step = 0; step < 10 && first < 0; ++step) {
      ResetSimProgrammer();
      sim.SetIdentity(c.model, "4.00");
      const bool dip8 = std::string(c.chip) == "ATTINY13";
      Place(dip8 ? Placement{"AtIspdip8", c.chip, 24, 20} : Placement{"AtIspdip28", c.chip, 13, 14});
      auto* chip = dynamic_cast<AvrSerial*>(sim.chip());
      ASSERT_NE(chip, nullptr);
      if (c.lowFuse >= 0) chip->core.fuses[0] = uint8_t(c.lowFuse);
      wire.step = step;
      wire.ports = c.model <= 2049;
      if (EnableAndSignature()[0] == 0x53) first = step;
      EXPECT_EQ(sim.errors, std::vector<std::string>{});
    }
    EXPECT_EQ(first, c.firstStep);
  }
}

TEST_F(SerialIspTest, TheEngineCommandsBelongToModelsAbove2049) {
  sim.SetIdentity(2049, "4.00");
  Place({"AtIspdip28", "ATMEGA8", 13, 14});
  wire.Command({0x66, 0xAC});
  wire.Command({0x64});
  wire.Reply(0);
  EXPECT_EQ(sim.errors, (std::vector<std::string>{"0x66 is not a command of model 2049's AtIspdip28",
                                                  "0x64 is not a command of model 2049's AtIspdip28"}));
}

TEST_F(SerialIspTest, WhatTheEngineDoesNotWireIsAnError) {
  Place({"at89s52isp", "ATMEGA8-ISP", kIspCableVccPin, 0});
  wire.Port(1, 0x00);
  wire.Port(4, 0x01);
  wire.Port(5, 0x81);
  wire.Command({0x67});
  wire.Reply(0);
  ASSERT_EQ(sim.errors.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(sim.errors.begin(), sim.errors.begin() + 3),
            (std::vector<std::string>{"port 1 reaches nothing in at89s52isp", "port 4 reaches nothing in at89s52isp",
                                      "port 5 bits 0x01 reach nothing in at89s52isp"}));
  EXPECT_NE(sim.errors[3].find("0x67"), std::string::npos) << sim.errors[3];
}

TEST_F(SerialIspTest, TheChipsBrokenRulesAreSimulatorErrors) {
  Place({"AtIspdip28", "ATMEGA8", 13, 14});
  wire.Entry(13);
  wire.Instruction(0xAC, 0x53, 0xFF, 0xFF);
  wire.Instruction(0x4C, 0x00, 0x00, 0xFF);  // a page write, 4.5 ms
  wire.Instruction(0x40, 0x00, 0x00, 0x00);  // no wait: ignored
  wire.Param(0x15, 0);                       // supply off before the cycle ends
  wire.Reply(0);
  EXPECT_EQ(sim.errors, (std::vector<std::string>{"ATmega8: load flash page during a write cycle, ignored",
                                                  "ATmega8: power removed during a write cycle"}));
}

TEST_F(SerialIspTest, CaptureTakesTheByteOfTheLastEightRisingEdges) {
  Place({"AtIspdip8", "ATTINY25", 24, 20});
  auto* chip = dynamic_cast<AvrSerial*>(sim.chip());
  chip->core.flash[0x101] = 0x5C;
  wire.Entry(24);
  wire.Instruction(0xAC, 0x53, 0xFF, 0xFF);
  wire.step = 2;  // bit by bit: the same byte
  wire.Byte(0x28);
  wire.Byte(0x00);
  wire.Command({0x01});  // during the second byte: the echo of the first
  wire.Byte(0x80);
  wire.Byte(0xFF);
  wire.Command({0x01});
  wire.Command({0x02});  // no edges since: the same byte again
  EXPECT_EQ(wire.Reply(3), (std::vector<uint8_t>{0x28, 0x5C, 0x5C}));
}

// Old models have the ports only, but their engine still captures and pauses.
TEST_F(SerialIspTest, CapturesAndPausesServeEveryModel) {
  sim.SetIdentity(2049, "4.00");
  Place({"at89s52dip40", "ATMEGA8515", 40, 20});
  wire.Reply(0);
  const uint64_t before = sim.now;
  wire.Command({0x18});
  wire.Command({0x02});
  wire.Command({0x01});
  EXPECT_EQ(wire.Reply(2), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_GE(sim.now - before, kIspPauseNs + 2 * kIspCommandNs);
  EXPECT_EQ(sim.errors, std::vector<std::string>{});
}

TEST(SerialIspPinMap, FirmwareFiveLoadsTheDip8EngineByItsPinMap) {
  SimLinkScope scope(3000, "5.00");
  scope.Assume(3000, "5.00");
  ASSERT_EQ(SelectPinMap("AtIspdip8"), 1);
  EXPECT_EQ(scope.sim.ConfigurationName(), "AtIspdip8");
  const uint8_t shift[] = {0x66, 0xAC};
  scope.sim.BulkOut(shift, sizeof shift);
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{});
}

// The AT90S parts have no clock of their own: in the socket they listen once
// the programmer's clock reaches their XTAL1. Flash and EEPROM go a byte at a
// time, each after the last one's wait delay; lock bits in the second byte.
TEST_F(SerialIspTest, TheAt90sPartsTakeBytesOnTheProgrammersClock) {
  const struct {
    Placement place;
    int xtal1;  // socket pin of the chip's XTAL1
    uint8_t sig1, sig2;
  } cases[] = {
      {{"AtIspdip40", "AT90S8515", 40, 20}, 19, 0x93, 0x01},
      {{"AtIspdip40", "AT90S8535", 10, 11}, 13, 0x93, 0x03},
      {{"AtIspdip28", "AT90S4433", 13, 14}, 15, 0x92, 0x03},  // XTAL1, chip pin 9
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place.chip);
    ResetSimProgrammer();
    Place(c.place);
    wire.step = 1;
    // No clock: silence.
    EXPECT_EQ(EnableAndSignature(), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    wire.Param(0x17, uint8_t(c.xtal1));
    EXPECT_EQ(EnableAndSignature(), (std::vector<uint8_t>{0x53, 0x1E, c.sig1, c.sig2}));
    auto* chip = dynamic_cast<AvrSerial*>(sim.chip());
    ASSERT_NE(chip, nullptr);
    chip->core.flashFaults.stuck.push_back({0x0303, 0x02, 0x02});  // word 0x181, high byte

    // The published delays: erase 20 ms, a byte 9 ms at most.
    wire.Entry(vccPin);
    wire.Instruction(0xAC, 0x53, 0x00, 0x00);
    wire.Instruction(0xAC, 0x80, 0x00, 0x00);
    wire.Command({0x1B});
    wire.Command({0x1B});
    for (uint8_t a = 0; a < 4; ++a) {
      wire.Instruction(0x40, 0x01, uint8_t(0x80 + a), uint8_t(0x10 + a));
      for (int k = 0; k < 9; ++k) wire.Command({0x1A});
      wire.Instruction(0x48, 0x01, uint8_t(0x80 + a), uint8_t(0x20 + a));
      for (int k = 0; k < 9; ++k) wire.Command({0x1A});
    }
    wire.Instruction(0xC0, 0x00, 0x21, 0x5A);
    for (int k = 0; k < 9; ++k) wire.Command({0x1A});
    // Page instructions are not the AT90S's: a broken rule, nothing written.
    wire.Instruction(0x4C, 0x00, 0x00, 0x00);
    wire.Instruction(0x20, 0x01, 0x80, 0x00, true);
    wire.Instruction(0x28, 0x01, 0x81, 0x00, true);
    wire.Instruction(0xA0, 0x00, 0x21, 0x00, true);
    // Mode 3 (LB1 and LB2 in bits 1 and 2 of the second byte), then the
    // flash reads nothing of its own.
    wire.Instruction(0xAC, 0xF9, 0xFF, 0xFF);
    wire.Command({0x1B});
    wire.Instruction(0x20, 0x01, 0x80, 0x00, true);
    EXPECT_EQ(wire.Reply(4), (std::vector<uint8_t>{0x10, 0x23, 0x5A, 0x80}));  // locked: the echo
    EXPECT_EQ(chip->core.flash[0x0300], 0x10);
    EXPECT_EQ(chip->core.flash[0x0303], 0x23);
    EXPECT_EQ(chip->core.flash[0x0307], 0x23);
    EXPECT_EQ(chip->core.ReadLock() & 0x03, 0x00);
    EXPECT_EQ(sim.errors,
              std::vector<std::string>{std::string(c.place.chip) + ": instruction 0x4C 0x00 is not in this chip's serial set"});
  }
}

// A byte write before the last one's delay is a broken rule.
TEST_F(SerialIspTest, TheAt90sWaitDelayIsKept) {
  Place({"AtIspdip40", "AT90S8515", 40, 20});
  wire.Param(0x17, 19);
  wire.step = 1;
  wire.Entry(vccPin);
  wire.Instruction(0xAC, 0x53, 0x00, 0x00);
  wire.Instruction(0x40, 0x00, 0x00, 0x12);
  wire.Instruction(0x48, 0x00, 0x00, 0x34);
  wire.Reply(0);
  ASSERT_EQ(sim.errors.size(), 1u);
  EXPECT_NE(sim.errors[0].find("during a write cycle"), std::string::npos) << sim.errors[0];
}

// Fuses and lock bits as each AT90S group reads and writes them.
TEST_F(SerialIspTest, TheAt90sFuseInstructionsDifferByPart) {
  const struct {
    Placement place;
    int xtal1;
    uint8_t write;             // second byte of the AC write
    uint8_t fuseRead, lockRead;  // after the write and AC F9 (LB2 bit 2 high, LB1 programmed)
    uint8_t fuses;
    std::vector<std::string> errors;
  } cases[] = {
      // BODLEVEL, BODEN, CKSEL2..0 = 0 1 0 1 1; SPIEN stays programmed.
      {{"AtIspdip28", "AT90S4433", 13, 14}, 15, 0xAB, 0xCB, 0xFD, 0xCB, {}},
      // FSTRT programmed; the read is LB1 LB2 SPIEN x x x x FSTRT.
      {{"AtIspdip40", "AT90S8535", 10, 11}, 13, 0xBE, 0x00, 0x5E, 0xDE, {}},
      // No fuse instructions: a broken rule, the echo, fuses untouched.
      {{"AtIspdip40", "AT90S8515", 40, 20}, 19, 0xBE, 0x00, 0x00, 0xDF,
       {"AT90S8515: instruction 0xAC 0xBE is not in this chip's serial set"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place.chip);
    ResetSimProgrammer();
    Place(c.place);
    wire.Param(0x17, uint8_t(c.xtal1));
    wire.step = 1;
    wire.Entry(vccPin);
    wire.Instruction(0xAC, 0x53, 0x00, 0x00);
    wire.Instruction(0xAC, c.write, 0x00, 0x00);
    wire.Command({0x1B});
    wire.Instruction(0xAC, 0xFD, 0x00, 0x00);
    wire.Command({0x1B});
    wire.Instruction(0x50, 0x00, 0x00, 0x00, true);
    wire.Instruction(0x58, 0x00, 0x00, 0x00, true);
    EXPECT_EQ(wire.Reply(2), (std::vector<uint8_t>{c.fuseRead, c.lockRead}));
    auto* chip = dynamic_cast<AvrSerial*>(sim.chip());
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->core.fuses[0], c.fuses);
    EXPECT_EQ(sim.errors, c.errors);
  }
}

// The 40-pin placements share their lines; the supply pins in the low list
// tell them apart.
TEST(SerialIspPinMap, TheFortyPinPlacementsAreToldApartByTheirLowList) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"f=15,rst=9,sck=8,sdi=6,sdo=7,gnd=10,40,", "AtIspdip40"},
      {"f=15,rst=9,sck=8,sdi=6,sdo=7,gnd=10,", "AtIspdip41"},
      {"f=15,rst=9,sck=8,sdi=6,sdo=7,gnd=40,", "at89s52dip40"},
  };
  for (const auto& c : cases) {
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap(c.text, map)) << c.text;
    const auto blocks = PinMapBlocks(map);
    EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), c.name) << c.text;
  }
}

}  // namespace
