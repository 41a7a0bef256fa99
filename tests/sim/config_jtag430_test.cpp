// The MSP430 JTAG configurations: control-line writes reach the part's JTAG
// pins, TDO comes back as a 16-bit word through 0x01 and 0x02, on the cable
// and in the socket, from a stand-in file and from a built-in pin map.
#include "sim/config_jtag430.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

// The host's side in control-line writes: line 1 TCK, 2 TDI, 3 TMS; set = 0.
void Line(uint8_t line, int level) { level ? ClearControlLine(line) : SetControlLine(line); }
// Ends with TCK high. The TAP takes TMS and TDI on the rising edge, so callers set both lines
// before they call this.
void Pulse() {
  Line(1, 0);
  Line(1, 1);
}
// 0x01 queues the low byte and 0x02 the high one; both come back in a single reply.
uint16_t TdoWord() {
  PutCmd1(0x01);
  PutCmd1(0x02);
  uint8_t reply[64] = {};
  ReadReply64(reply);
  return uint16_t(reply[1] << 8 | reply[0]);
}
// Sends the most significant bit first, starting in a shift state. TMS rises with the last bit, so
// that bit is still shifted while the TAP moves to Exit1. The next two pulses go through Update to
// Run-Test/Idle, where Ir and Dr expect to start.
uint16_t Shift(int bits, uint16_t data) {
  for (int i = bits - 1; i >= 0; --i) {
    Line(2, data >> i & 1);
    if (i == 0) Line(3, 1);
    Pulse();
  }
  Line(2, 0);
  Pulse();
  Line(3, 0);
  Pulse();
  return TdoWord();
}
// From Run-Test/Idle, TMS 1, 1, 0, 0 leads through Select-DR, Select-IR and Capture-IR to
// Shift-IR. The result is what the part shifted out while the instruction went in, cut to eight
// bits.
uint8_t Ir(uint8_t instruction) {
  Line(3, 1);
  Pulse();
  Pulse();
  Line(3, 0);
  Pulse();
  Pulse();
  return uint8_t(Shift(8, instruction));
}
// One pulse fewer with TMS high than in Ir, so the path turns off at Select-DR and ends in
// Shift-DR.
uint16_t Dr(uint16_t value) {
  Line(3, 1);
  Pulse();
  Line(3, 0);
  Pulse();
  Pulse();
  return Shift(16, value);
}
// RST pulsed low, TEST high; the TAP reset and the fuse check.
void Enter() {
  SetPullUps(1);
  Line(4, 0);
  PutCmd1(0x1B);
  Line(4, 1);
  Line(5, 1);
  Line(2, 1);
  Line(3, 1);
  Line(1, 1);
  // Five clocks with TMS high reach Test-Logic-Reset from any TAP state; this gives six.
  for (int i = 0; i < 6; ++i) Pulse();
  // One rising edge with TMS low moves the TAP from reset to Run-Test/Idle.
  Line(1, 0);
  Line(3, 0);
  Line(1, 1);
  // TCK stays high throughout, so these TMS changes do not move the TAP.
  for (int level : {0, 1, 0, 1}) Line(3, level);
  FlushCommands();
}

const char* const kPinMapTexts[][2] = {
    {"Jtag430isp", "f=15,y0=23,y1=19,y2=17,y3=22,y4=20,rst=22,sck=23,sdi=19,sdo=18,gnd=21,"},
    {"JtagMsp430Dip20", "f=15,y0=25,y1=27,y2=26,y3=17,y4=11,rst=17,sck=25,sdi=27,sdo=28,gnd=12,14,"},
};

// A test calls Load first, since that sets wiring, then places a part, powers the socket and calls
// Enter. PowerSocket reads wiring and would fail on the null it starts with.
class Jtag430ConfigurationTest : public testing::Test {
 protected:
  // Firmware 4 loads our stand-in file; firmware 6 the built-in map of the name.
  void Load(const std::string& name, const std::string& firmware = "4.00") {
    // The simulated programmer and the host side have to be given the same model and firmware.
    scope.sim.SetIdentity(3100, firmware);
    scope.Assume(3100, firmware);
    if (firmware[0] >= '5') {
      for (const auto& entry : kPinMapTexts) {
        if (name == entry[0]) LoadPinMap(entry[1]);
      }
    } else {
      // ProgramFolder is shared state outside the fixture, so it is put back after the load.
      const std::string saved = ProgramFolder;
      ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
      LoadFpgaBitstream(name + ".bit");
      ProgramFolder = saved;
    }
    ASSERT_EQ(scope.sim.ConfigurationName(), name);
    wiring = FindJtag430Wiring(name);
    ASSERT_NE(wiring, nullptr);
  }
  void PowerSocket() {
    // A ground pin of 0 marks a wiring whose board is not supplied by the programmer, so there is
    // nothing to switch on.
    if (wiring->gnd == 0) return;
    SetGndPin(wiring->gnd);
    SetVccLevel(3000);
    SetVccPin(wiring->vcc);
    FlushCommands();
  }
  void PowerOff() {
    SetVccPin(0);
    FlushCommands();
  }

  SimLinkScope scope{3100, "4.00"};
  const Jtag430Wiring* wiring = nullptr;
};

TEST_F(Jtag430ConfigurationTest, BothWiringsReachThePartFromFileAndPinMap) {
  const struct {
    const char* configuration;
    const char* part;
    const char* firmware;
  } cases[] = {
      {kJtag430CableConfiguration, "MSP430F149", "4.00"},
      {kJtag430CableConfiguration, "MSP430F1121A", "6.00"},
      {kJtag430Dip20Configuration, "MSP430F1121A", "4.00"},
      {kJtag430Dip20Configuration, "MSP430F2131", "6.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.configuration) + " " + c.part + " " + c.firmware);
    scope.sim.RemoveChip();
    Load(c.configuration, c.firmware);
    ASSERT_TRUE(PlaceMsp430(scope.sim, MakeMsp430Jtag(c.part), c.configuration));
    PowerSocket();
    Enter();
    EXPECT_EQ(Ir(0x28), kMsp430JtagId);
    // 0x5555 is 0xAAAA one bit late, the answer of a one-bit bypass. A part with its fuse intact
    // must not give it.
    EXPECT_NE(Dr(0xAAAA), 0x5555);
    // A word of the part's own, both bytes, most significant bit first.
    Ir(0xC1);
    Dr(0x1234);
    // The second scan brings out what the first one put in. The two bytes differ, so swapped
    // halves would be noticed.
    EXPECT_EQ(Dr(0), 0x1234);
    Ir(0xC8);
    Dr(0x2401);
    Ir(0x28);
    // Both bits of the mask, 9 and 7, have to be set; the other bits are ignored.
    EXPECT_EQ(Dr(0) & 0x0280, 0x0280) << "synchronised, about to fetch";
    EXPECT_FALSE(scope.sim.TraceWith("jtag430 IR 0x28 -> 0x89").empty());
    PowerOff();
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

TEST_F(Jtag430ConfigurationTest, AnEmptySocketABlownFuseAndAnUnpoweredBoardShowOnTdo) {
  Load(kJtag430Dip20Configuration);
  PowerSocket();
  Enter();
  EXPECT_EQ(Ir(0x28), 0xFF) << "TDO rests on its pull-up";
  PowerOff();

  auto blown = MakeMsp430Jtag("MSP430F1121A");
  // The blown fuse is set before the part is placed and powered, so the entry sequence already
  // meets it.
  blown->fuseBlown = true;
  PlaceMsp430(scope.sim, blown, kJtag430Dip20Configuration);
  PowerSocket();
  Enter();
  // The identification still answers, but data scans only pass through the bypass bit. Repeating
  // shows that the part stays that way.
  for (int trial = 0; trial < 3; ++trial) {
    EXPECT_EQ(Ir(0x28), kMsp430JtagId);
    EXPECT_EQ(Dr(0xAAAA), 0x5555);
  }
  PowerOff();
  // Off again, the part answers nothing.
  Enter();
  EXPECT_EQ(Ir(0x28), 0xFF);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();

  Load(kJtag430CableConfiguration);
  // The final 0 leaves the board without supply; the other cable tests omit it and get a powered
  // board.
  PlaceMsp430(scope.sim, MakeMsp430Jtag("MSP430F149"), kJtag430CableConfiguration, 0);
  Enter();
  EXPECT_EQ(Ir(0x28), 0xFF) << "the board has no supply of its own";
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

TEST_F(Jtag430ConfigurationTest, SupplyOnASelfPoweredBoardAndUnknownCommandsAreErrors) {
  Load(kJtag430CableConfiguration);
  PlaceMsp430(scope.sim, MakeMsp430Jtag("MSP430F149"), kJtag430CableConfiguration);
  SetVccLevel(3300);
  SetVccPin(wiring->vcc);
  PowerOff();
  ASSERT_EQ(scope.sim.errors.size(), 1u);
  EXPECT_NE(scope.sim.errors[0].find("powers itself"), std::string::npos) << scope.sim.errors[0];
  // Emptied so that the next count covers just the two refusals below.
  scope.sim.errors.clear();

  // Flushed apart from the line write, which fixes the order of the two errors.
  PutCmd1(0x03);
  FlushCommands();
  Line(6, 1);
  FlushCommands();
  ASSERT_EQ(scope.sim.errors.size(), 2u);
  EXPECT_NE(scope.sim.errors[0].find("0x03"), std::string::npos) << scope.sim.errors[0];
  EXPECT_NE(scope.sim.errors[1].find("control line 6"), std::string::npos) << scope.sim.errors[1];
}

// Guards the table that Load relies on: each text must parse, and its blocks must lead back to the
// name beside it.
TEST(Jtag430PinMaps, OurTextsAreRecognised) {
  for (const auto& entry : kPinMapTexts) {
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap(entry[1], map)) << entry[1];
    const auto blocks = PinMapBlocks(map);
    EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), entry[0]) << entry[1];
  }
}

}  // namespace
