// The Winbond configurations: each recognised from its firmware-5 map as well
// as from its stand-in file, and what their decoders refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/config_w79e.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"
#include "w79e_wire.h"

namespace {

// The maps the program carries for these names, written from the same wiring.
const struct {
  // The name that both routes must end at: the one PinMapName finds from the map, and the one the
  // simulator reports after loading.
  const char* name;
  // A key such as y0= holds for the numbers after it until the next key. Where y0 and i0 appear
  // they list the same pins, and the f=11 maps give sdi and sdo one shared pin.
  const char* map;
} kMaps[] = {
    {"W78e366dip40", "f=0,y0=1,2,3,4,i0=1,2,3,4,bx=5,9,6,10,11,12,15,19,gnd=20,40,"},
    {"W78e366_44pin", "f=0,y0=1,2,3,4,i0=1,2,3,4,bx=5,9,8,10,11,15,48,gnd=20,42,"},
    {"W78e366_48pin", "f=0,y0=1,3,6,7,i0=1,3,6,7,bx=9,10,13,45,46,47,48,gnd=19,43,"},
    {"w79e2051dip20", "f=0,y0=22,23,24,25,i0=22,23,24,25,bx=0,12,13,16,17,18,19,21,15,gnd=20,30,11,"},
    {"w79e2051dip16", "f=0,y0=23,24,25,26,i0=23,24,25,26,bx=0,12,13,14,15,16,17,27,28,gnd=18,30,11,"},
    {"w79e2051dip14", "f=0,y0=24,25,26,27,i0=24,25,26,27,bx=0,12,13,14,15,16,0,28,29,gnd=17,30,11,"},
    {"w79e82xp20",
     "f=0,y0=21,22,23,24,26,27,28,29,i0=21,22,23,24,26,27,28,29,bx=0,11,18,19,20,13,16,30,12,gnd=15,25,14,"},
    {"w79e82x", "f=0,y0=26,27,28,29,31,32,33,34,i0=26,27,28,29,31,32,33,34,bx=0,6,13,14,15,8,11,35,7,gnd=10,30,9,"},
    {"w79e225p44", "f=0,y0=7,8,9,10,11,12,13,14,i0=7,8,9,10,11,12,13,14,bx=0,17,18,19,28,29,30,31,32,33,34,gnd=15,27,"},
    {"w79e82iw", "f=11,sck=23,sdi=19,sdo=19,gnd=21,22,"},
    {"w79e82iw20", "f=11,sck=26,sdi=27,sdo=27,gnd=25,15,14,"},
    {"w79e82iw40", "f=11,sck=8,sdi=7,sdo=7,gnd=40,20,9,"},
    {"w79e82iw44", "f=11,sck=7,sdi=6,sdo=6,gnd=42,20,8,"},
    {"w79e875iw48", "f=11,sck=25,sdi=26,sdo=26,gnd=38,22,17,"},
};

TEST(W79eConfigurations, KnownByStandInAndByMap) {
  for (const auto& m : kMaps) {
    SCOPED_TRACE(m.name);
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap(m.map, map));
    const auto blocks = PinMapBlocks(map);
    // The text goes through the parser and its packed blocks before the lookup, so a wrong pin in
    // either place shows as a wrong name.
    EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), m.name);
    // A new scope for each entry, so that neither the configuration nor an error carries over from
    // the one before.
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    LoadW79eConfiguration(m.name);
    EXPECT_EQ(scope.sim.ConfigurationName(), m.name);
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

// Each half queues three commands its configuration cannot carry out, then flushes. There must be
// exactly three errors, in the order of the commands, so a refused command does not stop those
// after it. The inner block ends the first link before the second is set up.
TEST(W79eConfigurations, RefuseWhatTheirBitstreamsLack) {
  {
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    LoadW79eConfiguration("W78e366dip40");
    WritePort(1, 0x0F);    // the nibble is on port 0
    SetControlLine(11);   // lines end at 10
    PutCmd1(0x02);        // its sample is 0x01
    FlushCommands();
    ASSERT_EQ(scope.sim.errors.size(), 3u);
    EXPECT_NE(scope.sim.errors[0].find("port 1 reaches nothing"), std::string::npos);
    EXPECT_NE(scope.sim.errors[1].find("control line 11"), std::string::npos);
    EXPECT_NE(scope.sim.errors[2].find("unknown command 0x02"), std::string::npos);
  }
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  LoadW79eConfiguration("w79e82iw");
  // The second configuration has a serial engine, so its refusals differ: a frame that is not a
  // whole byte, a port write and a command it does not know.
  PutCmd2(0x4A, 4);  // whole bytes only
  WritePort(0, 1);   // no reset line, no ports
  PutCmd1(0x18);     // the other engine's pause
  FlushCommands();
  ASSERT_EQ(scope.sim.errors.size(), 3u);
  EXPECT_NE(scope.sim.errors[0].find("frame of 4 bits"), std::string::npos);
  EXPECT_NE(scope.sim.errors[1].find("port 0 reaches nothing"), std::string::npos);
  EXPECT_NE(scope.sim.errors[2].find("unknown command 0x18"), std::string::npos);
}

}  // namespace
