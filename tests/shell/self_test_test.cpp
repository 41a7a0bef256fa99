/*
 * Runs the programmer self-test against a simulated programmer and compares what it leaves behind:
 * the error code and pin, the log, the beeps, the message boxes and the recorded traffic. A test
 * sets model and firmware through the scope, may plant a fault in the simulator, then calls the
 * whole run or a single step. Results come back in the globals SelfTestError and SelfTestPin, so
 * the fixture resets them around each test. The table-driven tests reuse one fixture for many
 * cases and must clear the records themselves between cases.
 */
#include "shell/self_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/link_state.h"
#include "support/sim_link.h"

namespace {

class SelfTestTest : public testing::Test {
 protected:
  void SetUp() override {
    savedFolder_ = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    ResetSelfTest();
  }
  void TearDown() override {
    ProgramFolder = savedFolder_;
    ResetSelfTest();
  }
  // Matches a whole log line exactly, wherever it stands; it says nothing about order.
  bool Logged(const std::string& line) const {
    const auto texts = scope.ui.LogTexts();
    return std::find(texts.begin(), texts.end(), line) != texts.end();
  }
  SimLinkScope scope;
  // Refers into scope, so it must stay declared after it: members are initialised in declaration
  // order.
  SimProgrammer& sim = scope.sim;

 private:
  // ProgramFolder is a global that outlives the fixture; its old value is kept here so that
  // TearDown can put it back.
  std::string savedFolder_;
};

TEST_F(SelfTestTest, AHealthyProgrammerPassesEveryStepItsModelHas) {
  const struct {
    int32_t model;
    const char* firmware;
    bool vppLevels;  // step 3: models below 3000
    bool pullUps;    // step 5: firmware up to 4
  } cases[] = {
      {3000, "4.00", false, true}, {2049, "2.10", true, true},  {2006, "4.00", true, true},
      {853, "5.00", true, false},  {3100, "6.00", false, false}, {2048, "3.00", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " " + c.firmware);
    ResetSimProgrammer();
    scope.Assume(c.model, c.firmware);
    // Without this, the step 3 line logged for model 2049 would still be found when model 3100,
    // which must skip that step, is checked.
    scope.ui.log.clear();
    scope.ui.beeps.clear();

    RunSelfTest();

    EXPECT_EQ(SelfTestError, 0);
    EXPECT_EQ(scope.ui.LastLog(), "Программатор в порядке!");
    EXPECT_EQ(scope.ui.beeps, (std::vector<unsigned>{kBeepOk}));
    for (const char* step : {"1. Тест разъема.", "4. Тест GND.", "6. Тест Vcc.", "7. Тест ключа Vpp."}) {
      EXPECT_TRUE(Logged(step)) << step;
    }
    EXPECT_EQ(Logged("3. Тест значений Vpp."), c.vppLevels);
    EXPECT_EQ(Logged("5. Тест RP10k."), c.pullUps);
    EXPECT_EQ(sim.ConfigurationName(), "testpin");
    EXPECT_TRUE(sim.errors.empty());
    EXPECT_FALSE(scope.ui.waitBoxVisible);
    EXPECT_TRUE(sim.pullUps);
  }
}

TEST_F(SelfTestTest, RefusesWithoutATestableProgrammerAndSendsNothing) {
  // Model 853 is refused here with firmware 4.00, yet passes with 5.00 in the table of healthy
  // programmers. Model 0 gets a different message depending on whether the firmware string is
  // empty or "5.00".
  const struct {
    int32_t model;
    const char* firmware;
    const char* message;
  } cases[] = {
      {853, "4.00", "В этом режиме тест не возможен!"},
      {0, "", "В этом режиме тест не возможен!"},
      {0, "5.00", "Программатор не подключен!"},
      {-1, "6.00", "Программатор не подключен!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " " + c.firmware);
    scope.Assume(c.model, c.firmware);
    scope.ui.messages.clear();
    // Cleared after Assume, so the writes checked below can come only from RunSelfTest.
    sim.ClearRecord();
    RunSelfTest();
    EXPECT_EQ(scope.ui.messages, (std::vector<std::string>{c.message}));
    EXPECT_TRUE(sim.writes.empty());
  }
}

// A fault planted in the programmer is named by the step that meets it, and the
// steps after it do not run.
TEST_F(SelfTestTest, APlantedFaultIsNamedWithItsPin) {
  const struct {
    const char* name;
    int32_t model;
    const char* firmware;
    // In the driver and pull-up masks pin p is bit p-1, so 1ull << 29 is pin 30. Shorts are given
    // as pairs of pin numbers instead.
    std::function<void(SimProgrammer&)> plant;
    int32_t error;
    // 0 where the error is not tied to one pin in SelfTestPin, even if the log names one: the dead
    // VCC switch logs pin 30 but leaves 0 here.
    int32_t pin;
    std::vector<std::string> lines;  // in the log, in this order
  } cases[] = {
      {"pin 7 shorted to pin 20", 3000, "4.00", [](SimProgrammer& s) { s.shortedPins = {{7, 20}}; },
       kSelfTestSocketPin, 7, {"Bad pin: 7"}},
      {"pin 40 shorted to 20, firmware 4", 2049, "4.00", [](SimProgrammer& s) { s.shortedPins = {{40, 20}}; },
       kSelfTestSocketPin, 40, {"Bad pin: 40"}},
      {"dead VCC switch on 30", 3000, "4.00", [](SimProgrammer& s) { s.deadVccDrivers = 1ull << 29; },
       kSelfTestVccOn, 0, {"Bad pin: 30", "Vсс ошибка пина 4!"}},
      {"dead VPP switch on 12", 2006, "4.00", [](SimProgrammer& s) { s.deadVppDrivers = 1ull << 11; },
       kSelfTestVppSwitch, 12, {"Bad pin: 12", "Пин 12 без Vpp!"}},
      {"dead ground switch on 16", 2006, "4.00", [](SimProgrammer& s) { s.deadGndDrivers = 1ull << 15; },
       kSelfTestGndSwitch, 16, {"Bad pin: 16"}},
      {"open pull-up on ground pin 10", 3000, "4.00", [](SimProgrammer& s) { s.deadPullUps = 1ull << 9; },
       kSelfTestGndLevel, 10, {"Bad pin: 10"}},
      {"open pull-up on pin 3", 3000, "4.00", [](SimProgrammer& s) { s.deadPullUps = 1ull << 2; },
       kSelfTestVccOffOrPullUp, 3, {"5. Тест RP10k."}},
      {"dead 12 V supply", 2049, "4.00", [](SimProgrammer& s) { s.auxSupplyDead = true; }, kSelfTestVppLevel, 0,
       {"3. Тест значений Vpp."}},
      {"state reply after a bad reset", 2049, "3.00", [](SimProgrammer& s) { s.stateReply = "l"; },
       kSelfTestStateError, 0, {"1. Тест разъема."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before plant, or the fault of the previous case would still be present, or the new
    // one would be wiped.
    ResetSimProgrammer();
    scope.Assume(c.model, c.firmware);
    c.plant(sim);
    scope.ui.log.clear();
    scope.ui.beeps.clear();

    RunSelfTest();

    EXPECT_EQ(SelfTestError, c.error);
    EXPECT_EQ(SelfTestPin, c.pin);
    auto texts = scope.ui.LogTexts();
    auto at = texts.begin();
    for (const std::string& line : c.lines) {
      // Searching on from the last match enforces the order. Once a line is missing, at stays at
      // the end and the later lines of the case are reported too.
      at = std::find(at, texts.end(), line);
      EXPECT_NE(at, texts.end()) << line;
    }
    // Guards the index below: size() is unsigned, so with one entry size() - 2 would wrap round to
    // a huge number.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "Программатор не в порядке!");
    EXPECT_EQ(texts.back(), "Важно: извлеките устройства из программатора!");
    EXPECT_EQ(scope.ui.beeps, (std::vector<unsigned>{kBeepError}));
    // Step 7 may appear in the log only if it is the step that failed.
    EXPECT_FALSE(Logged("7. Тест ключа Vpp.") && c.error != kSelfTestVppSwitch) << "steps after the failure ran";
  }
}

TEST_F(SelfTestTest, PinFortyIsLeftOutOfTheSocketStepOnFirmwareFive) {
  scope.Assume(2049, "5.00");
  // The same short fails with pin 40 on firmware 4.00 in the table above.
  sim.shortedPins = {{40, 20}};
  RunSelfTest();
  EXPECT_EQ(SelfTestError, 0);
  EXPECT_EQ(scope.ui.LastLog(), "Программатор в порядке!");
}

// A switch that never opens cannot get past the socket step, which runs with
// VPP up; the VPP step names it when run by itself.
TEST_F(SelfTestTest, VppSwitchThatNeverOpensIsNamedAsSuch) {
  scope.Assume(2006, "4.00");
  sim.stuckVppDrivers = 1ull << 27;
  TestVppSwitch();
  EXPECT_EQ(SelfTestError, kSelfTestVppSwitch);
  EXPECT_EQ(SelfTestPin, 28);
  // The whole log is compared: a step run alone adds neither the verdict nor the closing reminder
  // that end a failed full run.
  EXPECT_EQ(scope.ui.LogTexts(),
            (std::vector<std::string>{"7. Тест ключа Vpp.", "Bad pin: 28", "Пин 28 не верное Vpp!"}));
}

TEST_F(SelfTestTest, ProgrammerStateByModelAndFirmware) {
  const struct {
    int32_t model;
    const char* firmware;
    const char* reply;
    int32_t result;
    // Whether the state is requested at all. Where it is not, as for 853 with 4.00, even the reply
    // "x" gives 0. The same reply can count differently: "l" passes on 2049 with 2.10 but gives 11
    // with 3.00.
    bool asks;
  } cases[] = {
      {853, "4.00", "x", 0, false},  {2006, "5.00", "x", 0, false}, {2009, "5.00", "4", 0, true},
      {2009, "5.00", "l", 11, true}, {2049, "3.00", "4", 0, true},  {2049, "3.00", "l", 11, true},
      {2049, "2.10", "lh", 0, true}, {2049, "2.10", "l", 0, true},  {3000, "2.10", "3", 0, true},
      {3100, "1.00", "3", 0, true},  {2049, "2.10", "3", 11, true}, {2006, "1.00", "x", 11, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " " + c.firmware + " " + c.reply);
    scope.Assume(c.model, c.firmware);
    sim.stateReply = c.reply;
    sim.ClearRecord();
    // Non-zero leftovers show that the call overwrites both globals, even when it sends no
    // request.
    SelfTestError = 5;
    SelfTestPin = 9;
    EXPECT_EQ(CheckProgrammerState(), c.result);
    EXPECT_EQ(SelfTestError, c.result);
    EXPECT_EQ(SelfTestPin, 0);
    EXPECT_EQ(sim.TraceWith("param 0x25").size(), c.asks ? 1u : 0u);
  }
}

}  // namespace
