/*
 * Drives the supply, ground and pin functions against a simulated programmer and checks both the
 * bytes written and the resulting pin state. A test usually fixes a model and firmware through the
 * scope, calls the functions, then compares the recorded writes, because the same request is
 * encoded differently from one model or firmware to another. Some commands wait in a buffer until
 * FlushCommands, so tests of those flush before they look, while others are written at once.
 * ErrorFlag and LastVpp are globals, which is why tests reset them between cases. A last test
 * covers elapsed-time formatting.
 */
#include "link/power_pins.h"

#include <gtest/gtest.h>

#include "link/commands.h"
#include "link/link_state.h"
#include "support/sim_link.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<Bytes>;

class PowerPinsTest : public testing::Test {
 protected:
  SimLinkScope scope;
  // Declared after scope because members are initialised in declaration order and this reference
  // binds into it.
  SimProgrammer& sim = scope.sim;
};

TEST_F(PowerPinsTest, VppLevelParameterFollowsTheFirmware) {
  scope.Assume(3000, "5.03");
  SetVppLevel(12500);
  FlushCommands();
  // The level is first dropped to zero, then set: 12500 mV goes out as 125 tenths, and a separate
  // 0x1B write follows each level.
  EXPECT_EQ(sim.writes, (Writes{{0x0E, 0x12, 0, 0}, {0x1B}, {0x0E, 0x12, 125, 0}, {0x1B}}));
  EXPECT_EQ(LastVpp, 12500);
  EXPECT_EQ(sim.vppMv, 12500);

  sim.ClearRecord();
  scope.Assume(3000, "6.00");
  SetVppLevel(12500);
  FlushCommands();
  // Index 2 is the wanted level; the zero level and its 0x1B come before it.
  EXPECT_EQ(sim.writes[2], (Bytes{0x0E, 0x0F, 125, 0}));
}

// A level is sent as tenths of a volt in one byte: one the byte cannot carry is
// refused whole, never wrapped (-100 mV would be 25.5 V, 33 V would be 7.4 V).
TEST_F(PowerPinsTest, ALevelTheByteCannotCarryIsRefusedNotWrapped) {
  scope.Assume(3000, "6.00");
  EXPECT_TRUE(SetVppLevel(kLevelTopMv));
  FlushCommands();
  EXPECT_EQ(sim.writes[2], (Bytes{0x0E, 0x0F, 255, 0}));
  EXPECT_TRUE(SetVccLevel(0));
  for (int32_t mv : {-100, -1, kLevelTopMv + 1, 33000}) {
    for (bool vpp : {false, true}) {
      SCOPED_TRACE(std::to_string(mv) + (vpp ? " VPP" : " VCC"));
      sim.ClearRecord();
      ErrorFlag = 0;
      // A value none of the refused levels equals, so a refusal that still updated LastVpp would
      // show.
      LastVpp = 5000;
      EXPECT_FALSE(vpp ? SetVppLevel(mv) : SetVccLevel(mv));
      FlushCommands();
      EXPECT_TRUE(sim.writes.empty());
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_EQ(LastVpp, 5000);
      EXPECT_EQ(scope.ui.LastLog(), "Недопустимое напряжение " + std::to_string(mv) + " мВ!");
    }
  }
}

// The firmware byte is compared unsigned by every caller: a byte above 0x7F
// counts as a high version for the VPP parameter and the pin-map road alike.
TEST_F(PowerPinsTest, EveryCallerReadsTheFirmwareByteAlike) {
  // The hex escape ends at the dot, so the first byte is 0xC8, or 200. Read as a signed char it
  // would be -56 and rank below '6', which is 54.
  scope.Assume(3000, "\xC8.00");
  EXPECT_EQ(FirmwareMajor(), 0xC8);
  EXPECT_GE(FirmwareMajor(), '6');
  SetVppLevel(12500);
  FlushCommands();
  EXPECT_EQ(sim.writes[0], (Bytes{0x0E, 0x0F, 0, 0}));
  EXPECT_EQ(Model(), 3000);
}

TEST_F(PowerPinsTest, SecondVppPinOnlyWhereTheFirmwareTakesIt) {
  const struct {
    int32_t model;
    const char* firmware;
    // 0x9E is pin 30 with bit 7 set. The bit survives only in the two 2.10 cases on models 3000
    // and 3100; otherwise plain 0x1E, still pin 30, is sent.
    uint8_t sent;
  } cases[] = {{3000, "6.00", 0x1E}, {3000, "2.10", 0x9E}, {3100, "2.10", 0x9E}, {2049, "2.10", 0x1E}};
  for (const auto& c : cases) {
    sim.ClearRecord();
    scope.Assume(c.model, c.firmware);
    SetVppPin(0x9E);
    EXPECT_EQ(sim.writes.back(), (Bytes{0x0E, 0x14, c.sent, 0})) << c.model << " " << c.firmware;
  }
}

TEST_F(PowerPinsTest, GroundCodesByModel) {
  scope.Assume(2049, "6.00");
  SetGndPin(kGndPins11And30);
  // Model 2049 needs two writes for the pair, pin 11 and then 30 with bit 7 set; model 2006 below
  // gets the single code 100 for the same result.
  EXPECT_EQ(sim.writes, (Writes{{0x0E, 0x16, 11, 0}, {0x0E, 0x16, 0x9E, 0}}));
  EXPECT_TRUE(sim.pins[11].gnd && sim.pins[30].gnd);

  sim.ClearRecord();
  scope.Assume(2006, "4.00");
  SetGndPin(kGndPins11And30);
  EXPECT_EQ(sim.writes, (Writes{{0x0E, 0x16, 100, 0}}));
  EXPECT_TRUE(sim.pins[11].gnd && sim.pins[30].gnd);

  sim.ClearRecord();
  SetGndPin(0);  // the ground release goes out right before the parameter
  EXPECT_EQ(sim.writes, (Writes{{0x0A, 0x1D, 0x86}, {0x0E, 0x16, 0, 0}}));
  EXPECT_FALSE(sim.pins[11].gnd);

  sim.ClearRecord();
  scope.Assume(2048, "6.00");
  SetGndPin(24);
  // On model 2048 the ground command is queued, unlike the cases above, so it has to be flushed
  // before the record is read.
  FlushCommands();
  EXPECT_EQ(sim.writes, (Writes{{0x0A, 0x1D, 0x06}}));
  EXPECT_TRUE(sim.pins[24].gnd);
}

TEST_F(PowerPinsTest, PinDrivingQueuesAndPinZero) {
  SetPinHigh(0);
  EXPECT_EQ(CommandLength, 0u);
  // The first argument picks the opcode, 1 giving 0x08 and 0 giving 0x09, and the second is the
  // pin. Pin 0 is passed through here, whereas SetPinHigh(0) queues nothing; both commands then
  // leave in one write.
  SetPin(1, 0);
  SetPin(0, 7);
  FlushCommands();
  EXPECT_EQ(sim.writes, (Writes{{0x08, 0x00, 0x09, 7}}));
}

TEST_F(PowerPinsTest, TestModeAndPullUpsByModelAndFirmware) {
  scope.Assume(2049, "4.00");
  SetPinTestMode(1);
  SetPullUps(0);
  EXPECT_EQ(sim.writes, (Writes{{0x0A, 0x1B, 0xFF}, {0x0E, 0x28, 0, 0}}));
  EXPECT_TRUE(sim.testMode);
  EXPECT_FALSE(sim.pullUps);

  sim.ClearRecord();
  scope.Assume(2005, "6.00");
  SetPinTestMode(0);
  SetPullUps(1);
  EXPECT_EQ(sim.writes, (Writes{{0x0E, 0x2C, 0, 0}, {0x0A, 0x04, 0x00}}));
  EXPECT_TRUE(sim.pullUps);
}

// The steps build on each other: with pull-ups off an unconnected pin 21 reads 0, with them on it
// reads 1, and grounding it wins over the pull-up.
TEST_F(PowerPinsTest, ReadPinSeesSuppliesGroundAndPullUps) {
  SetPinTestMode(1);
  SetPullUps(0);
  SetVccLevel(3300);
  SetVccPin(20);
  EXPECT_EQ(ReadPin(20), 1);
  EXPECT_EQ(ReadPin(21), 0);
  SetPullUps(1);
  EXPECT_EQ(ReadPin(21), 1);
  SetGndPin(21);
  EXPECT_EQ(ReadPin(21), 0);
}

TEST_F(PowerPinsTest, WeakSupplyIsReportedOnEveryModelGroup) {
  // One model from either side of 2006, where the power check changes from one reading to two.
  for (int32_t model : {2005, 3000}) {
    scope.Assume(model, "6.00");
    sim.weakSupply = false;
    ErrorFlag = 0;
    SetVccLevel(5000);
    SetVccPin(28);
    EXPECT_EQ(CheckPower(), 1) << model;
    EXPECT_EQ(ErrorFlag, 0);
    sim.weakSupply = true;
    EXPECT_EQ(CheckPower(), 0) << model;
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(scope.ui.LastLog(), "Питание слабое!");
  }
  // Without VCC the supply check fails as on a real programmer.
  sim.weakSupply = false;
  SetVccPin(0);
  EXPECT_EQ(CheckPower(), 0);
}

// Models 2006 on read the supply twice: either reading alone bad is a weak supply.
TEST_F(PowerPinsTest, EitherOfTheTwoPowerReadingsBadIsAWeakSupply) {
  scope.Assume(3000, "6.00");
  SetVccLevel(5000);
  SetVccPin(28);
  // 0 leaves both readings good, 1 spoils the first and 2 the second.
  for (int bad : {0, 1, 2}) {
    sim.badPowerReading = bad;
    ErrorFlag = 0;
    EXPECT_EQ(CheckPower(), bad == 0 ? 1 : 0) << bad;
    EXPECT_EQ(ErrorFlag, bad == 0 ? 0 : 1) << bad;
  }
  sim.badPowerReading = 0;
  SetVccPin(0);
}

// Everything off leaves the programming voltage first: VPP never stays on a
// pin once VCC has left the chip.
TEST_F(PowerPinsTest, PowerOffAllTakesVppOffBeforeVcc) {
  // The two versions use different VPP level parameters, 0x12 and 0x0F, so the order is checked
  // for both.
  for (const char* firmware : {"4.00", "6.00"}) {
    scope.Assume(3000, firmware);
    SetVccLevel(5000);
    SetVccPin(28);
    SetVppLevel(12000);
    SetVppPin(1);
    // Sends the power-on commands before the record is cleared, so that only what PowerOffAll
    // sends is examined.
    FlushCommands();
    sim.ClearRecord();
    sim.recording = true;
    PowerOffAll();
    FlushCommands();
    const std::vector<std::string> params = sim.TraceWith("param ");
    const std::string vppLevel = std::string("param ") + (firmware[0] == '6' ? "0x0F" : "0x12");
    // firstVcc starts one past the end to mean "not found", which the ASSERT_LT below rejects. For
    // a trace of VPP, VPP, VCC, VCC the loop gives lastVpp 1 and firstVcc 2.
    size_t lastVpp = 0, firstVcc = params.size();
    for (size_t i = 0; i < params.size(); ++i) {
      if (params[i].starts_with(vppLevel) || params[i].starts_with("param 0x14")) lastVpp = i;
      if ((params[i].starts_with("param 0x13") || params[i].starts_with("param 0x15")) && firstVcc == params.size())
        firstVcc = i;
    }
    ASSERT_LT(firstVcc, params.size()) << testing::PrintToString(params);
    EXPECT_LT(lastVpp, firstVcc) << testing::PrintToString(params);
    for (int pin = 1; pin <= kSocketPins; ++pin) EXPECT_FALSE(sim.pins[pin].vcc || sim.pins[pin].vpp) << pin;
  }
}

TEST_F(PowerPinsTest, OldModelsDisconnectSuppliesOnAWeakSupply) {
  scope.Assume(2005, "6.00");
  SetVccLevel(5000);
  SetVccPin(28);
  sim.weakSupply = true;
  // On this model the reading itself has a side effect: a bad result also takes VCC off pin 28.
  EXPECT_EQ(ReadPowerGood(), 0);
  EXPECT_FALSE(sim.pins[28].vcc);
}

TEST_F(PowerPinsTest, AuxVppPinSwitchesTwelveVoltsExceptOnModel3200) {
  SetAuxVppPin(40);
  EXPECT_EQ(LastVpp, 12000);
  EXPECT_TRUE(sim.pins[40].aux);
  sim.ClearRecord();
  scope.Assume(3200, "6.00");
  // Cleared so that a 12000 left by the first call cannot be mistaken for one set on model 3200.
  LastVpp = 0;
  SetAuxVppPin(0);
  EXPECT_EQ(LastVpp, 0);
  EXPECT_FALSE(sim.pins[40].aux);
  EXPECT_TRUE(sim.TraceWith("param 0x0F").empty());
}

// Tables are indexed from 0 and hold pin numbers counted from 1; an index before the start or past
// the end gives 0, which is no pin.
TEST_F(PowerPinsTest, PinTablesByModel) {
  scope.Assume(159, "4.00");
  EXPECT_EQ(VccPinAt(0), 1);
  EXPECT_EQ(VccPinAt(47), 48);
  EXPECT_EQ(VccPinAt(48), 0);
  scope.Assume(853, "4.00");
  EXPECT_EQ(GndPinAt(1), 20);
  EXPECT_EQ(GndPinAt(2), 0);
  scope.Assume(2049, "6.00");
  EXPECT_EQ(GndPinAt(15), 24);
  EXPECT_EQ(VppPinAt(-1), 0);
  scope.Assume(2006, "6.00");
  EXPECT_EQ(VccPinAt(2), 16);
}

TEST(OpTimer, ElapsedSecondsOrAQuestionMark) {
  // 13345 - 1000 is 12345 ms, shown as seconds with one decimal; an end earlier than the start
  // gives the question mark.
  EXPECT_EQ(FormatElapsed(1000, 13345), "12.3");
  EXPECT_EQ(FormatElapsed(5000, 4000), "?");
  EXPECT_EQ(FormatElapsed(0, 0), "0.0");
}

}  // namespace
