// The SN8P2 serial engine in every wiring, from its stand-in bitstream (shifts
// of 0x38) and from its firmware-5 map (line by line): identification, words
// written and read back through each part's placement and the cable, the
// placements themselves, and what the engine refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sim/cable_board.h"
#include "sim/sim_configurations.h"
#include "sonix_wire.h"

namespace {

// The map of the loaded configuration: names that share their pins share a
// map, and the simulator takes the first of them.
std::string LoadedMap(const SimLinkScope& scope) {
  const Sn8p2Wiring* w = FindSn8p2Wiring(scope.sim.ConfigurationName());
  return w ? Sn8p2MapText(*w) : "none: " + scope.sim.ConfigurationName();
}

TEST(Sn8p2Engine, RoundTripsInEveryPlacement) {
  for (const char* firmware : {"4.00", "6.00"}) {
    for (const Sn8p2Part& part : Sn8p2Parts()) {
      for (bool cable : {false, true}) {
        if (cable && part.name != "SN8P2602" && part.name != "SN8P2708") continue;
        SCOPED_TRACE(part.name + " " + firmware + (cable ? " on the cable" : ""));
        SimLinkScope scope(3000, firmware);
        scope.Assume(3000, firmware);
        std::shared_ptr<Sn8p2Flash> chip = SeatSn8p2(scope, part, cable);
        ASSERT_EQ(LoadedMap(scope), Sn8p2MapText(*FindSn8p2Wiring(cable ? "sn8p2000isp" : part.configuration)));
        Sn8p2Wire wire(Sn8p2Supplies(part, cable), firmware[0] >= '5', cable);
        wire.Select();
        const uint32_t last = part.words - 1;

        EXPECT_EQ(wire.Id(), (std::vector<uint8_t>{part.id[0], part.id[1]}));
        wire.Write(0, {0x0123, 0xA5C3});
        wire.Write(last, {0x5AFF});
        EXPECT_EQ(wire.Read(0, 3), (std::vector<uint16_t>{0x0123, 0xA5C3, 0xFFFF}));
        EXPECT_EQ(chip->words[last], 0x5AFF);
        EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
        EXPECT_TRUE(scope.sim.PinsCarryingSupply().empty());
      }
    }
  }
}

// Each part, where its configuration takes it, has its programming pins on
// the pins the configuration drives and its supplies where the map lists them;
// the catalogue gives the same place.
TEST(Sn8p2Engine, EveryPartSitsUnderItsWiring) {
  for (const Sn8p2Part& part : Sn8p2Parts()) {
    SCOPED_TRACE(part.name);
    const Sn8p2Wiring* w = FindSn8p2Wiring(part.configuration);
    ASSERT_TRUE(w);
    const std::vector<int> socket = Sn8p2SocketPins(part);
    auto at = [&](int pin) { return socket[size_t(pin - 1)]; };
    EXPECT_EQ(at(part.pins.sdi), w->sdi);
    EXPECT_EQ(at(part.pins.clk), w->clk);
    EXPECT_EQ(at(part.pins.sdo), w->sdo);
    EXPECT_NE(std::find(w->supplyPins.begin(), w->supplyPins.end(), at(part.pins.vdd)), w->supplyPins.end());
    EXPECT_NE(std::find(w->supplyPins.begin(), w->supplyPins.end(), at(part.pins.rst)), w->supplyPins.end());
    EXPECT_NE(std::find(w->groundPins.begin(), w->groundPins.end(), at(part.pins.vss)), w->groundPins.end());
    std::shared_ptr<SimChip> named = MakeSimChipByName(part.name);
    if (part.pins.count > 40) {
      EXPECT_FALSE(named);
    } else {
      ASSERT_TRUE(named);
      const SimSocketPlace place = SimChipPlace(*named, 3000);
      for (int pin = 1; pin <= part.pins.count; ++pin) {
        EXPECT_EQ(DipSocketPin(pin, part.pins.count, place.row, 40, place.turned), at(pin)) << pin;
      }
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<CableBoard>(MakeSimChipByName(part.name + "-isp")));
  }
}

TEST(Sn8p2Engine, FirmwareFiveMapsNameTheirConfiguration) {
  SimLinkScope scope(3000, "6.00");
  scope.Assume(3000, "6.00");
  for (const Sn8p2Wiring& w : Sn8p2Wirings()) {
    LoadPinMap(Sn8p2MapText(w));
    EXPECT_EQ(LoadedMap(scope), Sn8p2MapText(w)) << w.name;
  }
  // The same pins give the same map: the first name of it is what loads.
  LoadPinMap(Sn8p2MapText(*FindSn8p2Wiring("sn8p2613psxPin20")));
  EXPECT_EQ(scope.sim.ConfigurationName(), "sn8p2602_12_ps");
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

// SDO is sampled at each rising clock edge, before the chip sees it; 0x01
// returns the last eight samples, the first highest.
TEST(Sn8p2Engine, CaptureHoldsTheLastEightSamples) {
  SimLinkScope scope(3000, "6.00");
  scope.Assume(3000, "6.00");
  const Sn8p2Wiring& w = *FindSn8p2Wiring("sn8p2602_12_ps");
  LoadPinMap(Sn8p2MapText(w));
  SetControlLine(2);
  SetControlLine(4);
  for (int bit : {0, 0, 1, 0, 1, 1, 0, 0, 1, 0}) {
    bit ? ClearControlLine(5) : SetControlLine(5);
    ClearControlLine(2);
    SetControlLine(2);
  }
  FlushCommands();
  EXPECT_EQ(scope.sim.pins[w.sdo].driven, 0);
  EXPECT_EQ(scope.sim.pins[w.clk].driven, 0);
  ClearControlLine(4);
  PutCmd1(0x01);
  ReadReply64(ReplyBuffer);
  EXPECT_EQ(ReplyBuffer[0], 0xB2);
  EXPECT_EQ(scope.sim.pins[w.sdo].driven, -1);
  // 0x38 puts each bit on SDI, highest first, and leaves the last one there.
  PutCmd2(0x38, 0x81);
  FlushCommands();
  EXPECT_EQ(scope.sim.pins[w.sdi].driven, 1);
  EXPECT_EQ(scope.sim.TraceWith("sn8p2 shift").size(), 1u);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

TEST(Sn8p2Engine, WhatItDoesNotHaveIsAnError) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  SeatSn8p2(scope, *FindSn8p2Part("SN8P2711"));
  SetControlLine(4);
  PutCmd1(0x01);
  ClearControlLine(3);
  SetControlLine(6);
  ClearControlLine(2);
  PutCmd2(0x38, 0x00);
  PutCmd1(0x02);
  FlushCommands();
  ASSERT_EQ(scope.sim.errors.size(), 5u);
  EXPECT_NE(scope.sim.errors[0].find("line 4 at 0"), std::string::npos);
  EXPECT_NE(scope.sim.errors[1].find("line 3 at 1"), std::string::npos);
  EXPECT_NE(scope.sim.errors[2].find("control line 6"), std::string::npos);
  EXPECT_NE(scope.sim.errors[3].find("0x38 with line 2 at 1"), std::string::npos);
  EXPECT_NE(scope.sim.errors[4].find("unknown command 0x02"), std::string::npos);
}

}  // namespace
