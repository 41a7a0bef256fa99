// The SyncMOS configurations: each name loads its decoder (from our stand-in
// file and, firmware 5 on, from its built-in map), the byte engine reaches the
// placement's pins, the sample reads the data line through its own pull-up,
// and the start configurations drive port 0 and their five lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/pin_map.h"
#include "sim/config_syncmos_icp.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"
#include "syncmos_host.h"
#include "two_wire_host.h"

namespace {

bool Has(const std::vector<std::string>& errors, const std::string& text) {
  for (const std::string& e : errors) {
    if (e.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(SyncmosConfigurations, EveryNameLoadsItsDecoder) {
  for (const SyncmosIcpWiring& w : SyncmosIcpWirings()) {
    SCOPED_TRACE(w.name);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    LoadTwoWireConfiguration(w.name);
    EXPECT_EQ(scope.sim.ConfigurationName(), w.name);
    // Line 1 and 2 reach the data and clock pins, set pulling them low.
    SetControlLine(1);
    ClearControlLine(2);
    FlushCommands();
    EXPECT_EQ(scope.sim.PinLevel(w.data), 0);
    EXPECT_EQ(scope.sim.PinLevel(w.clock), 1);
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
  for (const std::string& name : Sm59StartConfigurationNames()) {
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    LoadTwoWireConfiguration(name);
    EXPECT_EQ(scope.sim.ConfigurationName(), name);
  }
}

// The maps our program sends under these names: each is known, and where two
// placements share their pins either name decodes them alike.
TEST(SyncmosConfigurations, BuiltInMapsAreRecognised) {
  const struct {
    const char* text;
    const char* name;
    const char* twin;
  } cases[] = {
      {"f=11,y0=18,y1=19,sck=19,sdi=18,sdo=18,gnd=26,14,", "sm39r24pin", ""},
      {"f=11,y0=14,y1=15,sck=15,sdi=14,sdo=14,gnd=30,10,", "sm39r28pin", ""},
      {"f=11,y0=31,y1=29,sck=29,sdi=31,sdo=31,gnd=40,20,", "sm39r40pin", "sm59r09a5icp_40pin"},
      {"f=11,y0=23,y1=24,sck=24,sdi=23,sdo=23,gnd=21,", "sm39r_59r_icp", ""},
      {"f=11,y0=22,y1=23,sck=23,sdi=22,sdo=22,gnd=30,20,", "SM39R4051(DIP20)", ""},
      {"f=11,y0=33,y1=30,sck=30,sdi=33,sdo=33,gnd=42,20,", "sm59r09a5icp_44pin", ""},
      {"f=11,y0=34,y1=31,sck=31,sdi=34,sdo=34,gnd=43,19,", "sm59r09a5icp_48pin", ""},
      {"f=0,y0=39,38,37,36,35,34,33,32,y1=31,16,0,30,29,9,gnd=40,20,", "sm59r16a2isp", "sm59d04isp40"},
  };
  for (const auto& c : cases) {
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap(c.text, map)) << c.text;
    const auto blocks = PinMapBlocks(map);
    const std::string name = PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end()));
    EXPECT_TRUE(name == c.name || name == c.twin) << c.text << " gave " << name;
  }
}

// With the socket's pull-ups off, the pin option letting go of the data line
// leaves it high: an absent chip answers 1, a chip pulling it answers 0.
TEST(SyncmosConfigurations, TheDataLineHasItsOwnPullUp) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  LoadTwoWireConfiguration("sm59r09a5icp_40pin");
  SetPullUps(0);
  SetControlLine(1);
  SetPinOption(31, 1);
  PutCmd1(0x03);
  PutCmd2(0x17, 31);
  uint8_t reply[64];
  ReadReply64(reply);
  EXPECT_EQ(reply[0], 1);
  EXPECT_EQ(reply[1], 1);
  SetPinOption(31, 0);
  SetControlLine(1);
  PutCmd1(0x03);
  ReadReply64(reply);
  EXPECT_EQ(reply[0], 0);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

TEST(SyncmosConfigurations, WhatReachesNothingIsAnError) {
  const struct {
    const char* configuration;
    void (*wire)();
    const char* error;
  } cases[] = {
      {"sm39r40pin", [] { ClearControlLine(3); }, ""},
      {"sm39r40pin", [] { SetControlLine(4); }, "control line 4 reaches nothing in sm39r40pin"},
      {"sm39r40pin", [] { PutCmd1(0x60); }, "0x60"},
      {"sm59r16a2isp", [] { SetControlLine(3); }, "control line 3 reaches nothing in sm59r16a2isp"},
      {"sm59r16a2isp", [] { WritePort(1, 0); }, "port 1 reaches nothing in sm59r16a2isp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.configuration) + " " + c.error);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    LoadTwoWireConfiguration(c.configuration);
    c.wire();
    FlushCommands();
    if (*c.error) {
      EXPECT_TRUE(Has(scope.sim.errors, c.error)) << (scope.sim.errors.empty() ? "" : scope.sim.errors.front());
      scope.sim.errors.clear();
    } else {
      EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
    }
  }
}

TEST(SyncmosConfigurations, StartLinesAndPortReachTheirPins) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  LoadTwoWireConfiguration("sm59d04isp40");
  WritePort(0, 0xA5);
  const struct {
    int line, pin;
  } lines[] = {{1, kSm59StartEa}, {2, kSm59StartStrobe}, {4, kSm59StartAle}, {5, kSm59StartPsen}, {6, kSm59StartRst}};
  for (const auto& l : lines) SetControlLine(uint8_t(l.line));
  FlushCommands();
  for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(scope.sim.PinLevel(kSm59StartPort0Pins[bit]), (0xA5 >> bit) & 1) << bit;
  for (const auto& l : lines) {
    EXPECT_EQ(scope.sim.PinLevel(l.pin), 1) << l.line;
    ClearControlLine(uint8_t(l.line));
    FlushCommands();
    EXPECT_EQ(scope.sim.PinLevel(l.pin), 0) << l.line;
  }
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

}  // namespace
