// The two-wire configurations: known by stand-in and by built-in pin map, the
// lines they drive and release, what the ninth clock and the captures return,
// and what their bitstreams lack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/pin_map.h"
#include "sim/config_at89s52isp.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"
#include "two_wire_host.h"

namespace {

const struct {
  const char* name;
  const char* map;
} kMaps[] = {
    {"stk6000_isp", "f=11,sck=24,sdi=17,sdo=17,gnd=22,type=1,"},
    {"stk6000dip40", "f=11,sck=11,sdi=10,sdo=10,gnd=40,20,"},
    {"stk6000_44pin", "f=11,sck=11,sdi=9,sdo=9,gnd=42,20,"},
    {"stk6000_48pin", "f=11,sck=9,sdi=7,sdo=7,gnd=43,19,"},
    {"stk6000_20pin", "f=11,sck=30,sdi=29,sdo=29,gnd=23,16,"},
    {"Megawin_icp_x", "f=11,sck=17,sdi=24,sdo=24,gnd=21,"},
    {"Megawin_icp_40pin", "f=11,sck=30,sdi=29,sdo=29,gnd=40,20,"},
    {"Megawin_icp_44pin", "f=11,sck=31,sdi=30,sdo=30,gnd=42,20,"},
    {"Megawin_icp_48pin", "f=11,sck=32,sdi=31,sdo=31,gnd=43,19,"},
    {"Megawin_icp_28pin", "f=11,sck=27,sdi=26,sdo=26,gnd=34,20,"},
};

TEST(TwoWireConfigurations, KnownByStandInAndByMap) {
  for (const auto& m : kMaps) {
    SCOPED_TRACE(m.name);
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap(m.map, map));
    const auto blocks = PinMapBlocks(map);
    EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), m.name);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    LoadTwoWireConfiguration(m.name);
    EXPECT_EQ(scope.sim.ConfigurationName(), m.name);
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

TEST(TwoWireConfigurations, DriveReleaseAndSampleTheLines) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  LoadTwoWireConfiguration("stk6000dip40");
  SimProgrammer& sim = scope.sim;
  PutCmd1(0x64);  // latched only: the drivers are off
  FlushCommands();
  EXPECT_EQ(sim.pins[10].driven, -1);
  EXPECT_EQ(sim.pins[9].driven, -1);

  WritePort(0, 2);  // drivers on, RST and EA held low
  FlushCommands();
  EXPECT_EQ(sim.pins[10].driven, 0);
  EXPECT_EQ(sim.pins[11].driven, 1);
  EXPECT_EQ(sim.pins[9].driven, 0);
  EXPECT_EQ(sim.pins[31].driven, 0);
  PutCmd1(0x65);
  PutCmd1(0x62);
  FlushCommands();
  EXPECT_EQ(sim.pins[10].driven, 1);
  EXPECT_EQ(sim.pins[11].driven, 0);

  // Nothing else on the line: the byte reads what we sent, and no acknowledge.
  TwoWireHost::Send(0x5A);
  PutCmd1(0x01);
  PutCmd1(0x02);
  TwoWireHost::Send(0x00, true);  // we hold the ninth clock low
  PutCmd1(0x02);
  uint8_t reply[64];
  ReadReply64(reply);
  EXPECT_EQ(reply[0], 0x5A);  // the line carried what we sent
  EXPECT_EQ(reply[1], 0x01);
  EXPECT_EQ(reply[2], 0x00);

  // A line held low by something else: the byte and the status read it.
  SetGndPin(10);
  TwoWireHost::Send(0xFF);
  PutCmd1(0x01);
  PutCmd1(0x02);
  ReadReply64(reply);
  EXPECT_EQ(reply[0], 0x00);
  EXPECT_EQ(reply[1], 0x00);
  SetGndPin(0);

  WritePort(0, 1);  // released, byte and status at rest
  PutCmd1(0x01);
  PutCmd1(0x02);
  ReadReply64(reply);
  EXPECT_EQ(sim.pins[10].driven, -1);
  EXPECT_EQ(sim.pins[9].driven, -1);
  EXPECT_EQ(reply[0], 0xFF);
  EXPECT_EQ(reply[1], 0x01);
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST(TwoWireConfigurations, RefuseWhatTheirBitstreamsLack) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  LoadTwoWireConfiguration("Megawin_icp_x");
  WritePort(1, 0);
  WritePort(0, 4);
  PutCmd1(0x18);
  FlushCommands();
  ASSERT_EQ(scope.sim.errors.size(), 3u);
  EXPECT_NE(scope.sim.errors[0].find("port 1 value 0x00 reaches nothing"), std::string::npos);
  EXPECT_NE(scope.sim.errors[1].find("port 0 value 0x04 reaches nothing"), std::string::npos);
  EXPECT_NE(scope.sim.errors[2].find("unknown command 0x18"), std::string::npos);
}

}  // namespace
