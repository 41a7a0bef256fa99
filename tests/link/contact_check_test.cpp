// The pin-contact check against the simulated programmer: a chip in the socket
// answers through its pins, pins without contact and an empty socket do not.
#include "link/contact_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "platform/end_process.h"
#include "support/sim_link.h"

namespace {

constexpr uint64_t k20Pins = 0xFFFFF;
constexpr uint64_t k40Pins = 0xFFFFFFFFFFull;
// Bit p - 1 stands for socket pin p, counted from 1: Pin(3) is 0x4 and Pin(20) is 0x80000, the
// highest bit of k20Pins. The cast comes before the shift because the higher pins would shift a
// 32-bit integer past its width.
constexpr uint64_t Pin(int p) { return uint64_t(1) << (p - 1); }

// Each test starts from reset device-list and contact-check globals with a chip chosen, since the
// check refuses when ChipIndex is -1. Tests of the check itself call Start to set the programmer,
// seat or remove a chip in the simulator, run the check, then read the outcome from its result,
// the globals, the simulator and the recorded dialogs.
class ContactCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetDeviceListState();
    ResetContactCheck();
    ChipIndex = 0;
  }
  void TearDown() override {
    ResetContactCheck();
    ResetDeviceListState();
  }
  // The link as a module's selection leaves it: supplies set, configuration loaded.
  void Start(int32_t model, const std::string& firmware) {
    scope.Assume(model, firmware);
    // Must differ from kNoBitstream, with which the check refuses before it senses.
    LastBitstreamName = "BLib/stand-in.bit";
    SetVccLevel(5000);
    SetVppLevel(12500);
    // Flushed before the record is cleared, so the set-up commands neither count as writes of the
    // check nor wait in the queue to go out with its first ones. Tests that expect sim.writes to
    // stay empty depend on this.
    FlushCommands();
    sim.ClearRecord();
  }
  // A pass over the socket latches bank 0 once, so these trace lines count the sensing passes: 1
  // for a plain check, 2 after one retry.
  size_t Sensings() const { return sim.TraceWith("latch bank 0").size(); }
  // Copies one entry more than BadPinCount to take in the closing 0: bad pins 3 and 20 read as {3,
  // 20, 0}, a good check as {0}.
  std::vector<int32_t> BadPins() const { return {BadPinList, BadPinList + BadPinCount + 1}; }

  SimLinkScope scope;
  // Refers into scope, which has to be declared first because members are initialised in order of
  // declaration.
  SimProgrammer& sim = scope.sim;
  RecordingUi& ui = scope.ui;
};

TEST_F(ContactCheckTest, EachWayOfSensingTellsGoodFromBadContactAndLeavesTheProgrammerAsItWas) {
  const struct {
    int32_t model;
    const char* firmware;
  } programmers[] = {{3000, "6.00"}, {3100, "6.00"}, {2048, "4.00"}, {2006, "4.00"}, {853, "5.00"}};
  for (const auto& p : programmers) {
    SCOPED_TRACE(p.model);
    Start(p.model, p.firmware);
    sim.InsertChip(k20Pins);
    ErrorFlag = 1;  // an earlier failure
    EXPECT_EQ(CheckPinContact(10, 0, k20Pins), kContactGood);
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_EQ(BadPins(), std::vector<int32_t>{0});
    EXPECT_EQ(NoChipFlag, 0);
    EXPECT_EQ(Sensings(), 1u);
    EXPECT_TRUE(sim.pullUps);
    EXPECT_FALSE(sim.testMode);
    // The whole socket is looked at, not just the chip's 20 pins: no supply may stay on a pin, and
    // pin 10, passed as ground, must be the one pin grounded.
    for (int pin = 1; pin <= kSocketPins; ++pin) {
      EXPECT_FALSE(sim.pins[pin].vcc || sim.pins[pin].vpp) << pin;
      EXPECT_EQ(sim.pins[pin].gnd, pin == 10) << pin;
    }
    EXPECT_EQ(sim.vppMv, 12500);  // back at its level where the test changed it
    EXPECT_TRUE(sim.errors.empty());
    EXPECT_TRUE(ui.badPinDialogs.empty());
    EXPECT_TRUE(ui.messages.empty());

    // Pull-ups left on would make every pin answer.
    sim.InsertChip(k20Pins, Pin(3) | Pin(20));
    ui.badPinAnswers = {kBadPinCancel};
    EXPECT_EQ(CheckPinContact(10, 0, k20Pins), kContactStop);
    EXPECT_EQ(BadPins(), (std::vector<int32_t>{3, 20, 0}));
    EXPECT_EQ(ui.badPinDialogs, (std::vector<std::vector<int32_t>>{{3, 20}}));
    EXPECT_TRUE(sim.pullUps);
    EXPECT_FALSE(sim.testMode);
    // The next programmer's good check expects no dialog at all, so this record has to go.
    ui.badPinDialogs.clear();
  }
}

TEST_F(ContactCheckTest, BadPinsGoToTheDialogAndItsAnswerDecides) {
  const struct {
    std::vector<int> answers;
    int result;
    // A preset of 7 is neither 0 nor 1, so it tells an untouched flag from one the check wrote:
    // Ignore leaves 7, Cancel sets 1.
    uint8_t errorFlag;  // preset 7
    size_t sensings;
  } cases[] = {
      {{kBadPinCancel}, kContactStop, 1, 1},
      {{kBadPinIgnore}, kContactIgnored, 7, 1},
      {{kBadPinRetry, kBadPinCancel}, kContactStop, 1, 2},
      {{kBadPinRetry, kBadPinIgnore}, kContactIgnored, 7, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers.size() * 10 + size_t(c.result));
    Start(3000, "6.00");
    ui.badPinDialogs.clear();
    ui.beeps.clear();
    ui.badPinAnswers.assign(c.answers.begin(), c.answers.end());
    // The bad contacts stay as they are between passes, so a retry finds pins 3 and 17 again and
    // asks again.
    sim.InsertChip(k20Pins, Pin(3) | Pin(17));
    ErrorFlag = 7;
    EXPECT_EQ(CheckPinContact(10, 0, k20Pins), c.result);
    EXPECT_EQ(ErrorFlag, c.errorFlag);
    EXPECT_EQ(BadPins(), (std::vector<int32_t>{3, 17, 0}));
    EXPECT_EQ(NoChipFlag, 0);
    EXPECT_EQ(Sensings(), c.sensings);
    // Each pass brings its own dialog and beep: with Retry then Cancel, sensings is 2 and {3, 17}
    // is expected twice.
    EXPECT_EQ(ui.badPinDialogs, std::vector<std::vector<int32_t>>(c.sensings, {3, 17}));
    EXPECT_EQ(ui.beeps, std::vector<unsigned>(c.sensings, kBeepError));
  }
}

// The 48-pin socket's first and last pins are sensed like any other.
TEST_F(ContactCheckTest, TheSocketsEndPinsAreReported) {
  constexpr uint64_t k48Pins = 0xFFFFFFFFFFFFull;
  Start(3100, "6.00");
  sim.InsertChip(k48Pins, Pin(1) | Pin(48));
  ui.badPinAnswers = {kBadPinCancel};
  EXPECT_EQ(CheckPinContact(24, 0, k48Pins), kContactStop);
  EXPECT_EQ(BadPins(), (std::vector<int32_t>{1, 48, 0}));
  EXPECT_EQ(ui.badPinDialogs, (std::vector<std::vector<int32_t>>{{1, 48}}));
}

// Reseats the chip while the dialog is up, then asks for another try.
class ReseatingUi : public RecordingUi {
 public:
  explicit ReseatingUi(SimProgrammer& sim) : sim_(sim) {}
  int BadPinDialog(const std::vector<int32_t>& pins) override {
    // Called for its record, so the test can see which pins were shown; its answer is dropped in
    // favour of Retry.
    RecordingUi::BadPinDialog(pins);
    // Without the second argument no pin lacks contact, so the next pass succeeds and the retrying
    // ends.
    sim_.InsertChip(k20Pins);
    return kBadPinRetry;
  }

 private:
  SimProgrammer& sim_;
};

TEST_F(ContactCheckTest, RetryAfterReseatingTheChipPasses) {
  Start(3100, "6.00");
  ReseatingUi reseating(sim);
  InstallUiServices(&reseating);
  sim.InsertChip(k20Pins, Pin(3));
  ErrorFlag = 1;
  EXPECT_EQ(CheckPinContact(10, 0, k20Pins), kContactGood);
  // The fixture's ui goes back in before reseating, a local, is destroyed.
  InstallUiServices(&ui);
  EXPECT_EQ(reseating.badPinDialogs, (std::vector<std::vector<int32_t>>{{3}}));
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(BadPins(), std::vector<int32_t>{0});
  EXPECT_EQ(Sensings(), 2u);
}

// When just the driven ground pin answers, the check reports a missing chip with a message and a
// tab change; the bad-pin dialog, and with it Retry, does not appear.
TEST_F(ContactCheckTest, AnEmptySocketIsReportedAsNoChip) {
  for (int32_t model : {3000, 3100}) {
    SCOPED_TRACE(model);
    Start(model, "6.00");
    ui.messages.clear();
    ui.tabs.clear();
    sim.RemoveChip();
    EXPECT_EQ(CheckPinContact(10, 0, k20Pins), kContactStop);
    EXPECT_EQ(NoChipFlag, 1);
    EXPECT_EQ(BadPinCount, 19);  // all but the driven ground pin
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Устройство не обнаружено!"});
    EXPECT_EQ(ui.tabs, std::vector<int>{3});
    EXPECT_TRUE(ui.badPinDialogs.empty());
  }
}

// Two driven pins answer even without a chip, so the other 38 of the 40 masked pins are listed and
// NoChipFlag stays 0. The operator then gets the bad-pin dialog, not the no-chip message of the
// test above.
TEST_F(ContactCheckTest, GroundOnPins11And30DrivesBothSoAnEmptySocketShowsBadPins) {
  for (int32_t model : {3000, 3100}) {
    SCOPED_TRACE(model);
    Start(model, "6.00");
    ui.badPinDialogs.clear();
    sim.RemoveChip();
    EXPECT_EQ(CheckPinContact(kGndPins11And30, 0, k40Pins), kContactStop);
    EXPECT_EQ(NoChipFlag, 0);
    ASSERT_EQ(ui.badPinDialogs.size(), 1u);
    std::vector<int32_t> expected;
    for (int pin = 1; pin <= 40; ++pin)
      if (pin != 11 && pin != 30) expected.push_back(pin);
    EXPECT_EQ(ui.badPinDialogs[0], expected);
    EXPECT_TRUE(sim.pins[11].gnd && sim.pins[30].gnd);  // both grounded again
  }
}

TEST_F(ContactCheckTest, ChecksThatAreNotMadeSendNothing) {
  const struct {
    const char* what;
    int32_t model;
    const char* firmware;
    uint8_t enabled;
    uint64_t mask;
  } cases[] = {
      {"option off", 3000, "6.00", 0, k20Pins},
      {"no mask", 3000, "6.00", 1, 0},
      {"programmer cannot sense", 853, "4.00", 1, k20Pins},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.model, c.firmware);
    // An empty socket would fail if it were sensed, so kContactGood can come only from skipping
    // the check.
    sim.RemoveChip();
    ContactCheckEnabled = c.enabled;
    ErrorFlag = 1;
    EXPECT_EQ(CheckPinContact(10, 0, c.mask), kContactGood);
    EXPECT_EQ(ErrorFlag, 1);  // not checked: nothing learnt
    EXPECT_TRUE(sim.writes.empty());
  }
}

// AutoMode overrides the switched-off option, which alone would skip the check as in the test
// above. A failure then shows only in the result, ErrorFlag and the bad-pin list.
TEST_F(ContactCheckTest, ContinuousModeAlwaysChecksAndFailsQuietly) {
  Start(3000, "6.00");
  ContactCheckEnabled = 0;
  AutoMode = 1;
  sim.InsertChip(k20Pins, Pin(5));
  EXPECT_EQ(CheckPinContact(10, 0, k20Pins), kContactStop);
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(BadPins(), (std::vector<int32_t>{5, 0}));
  EXPECT_TRUE(ui.badPinDialogs.empty());
  EXPECT_TRUE(ui.beeps.empty());
  EXPECT_TRUE(ui.messages.empty());

  sim.InsertChip(k20Pins);
  EXPECT_EQ(CheckPinContact(10, 0, k20Pins), kContactGood);
  EXPECT_EQ(ErrorFlag, 0);
}

// Models 0 and -1 give the same message, but 0 returns kContactStop while -1 ends the process, so
// -1 is tried apart from the table.
TEST_F(ContactCheckTest, RefusalsComeBeforeAnyTraffic) {
  const struct {
    const char* what;
    int32_t model;
    const char* firmware;
    int32_t chipIndex;
    bool bitstream;
    const char* message;
    bool beep;
  } cases[] = {
      {"no chip chosen", 3000, "6.00", -1, true, "Не выбрано устройство!", false},
      {"no programmer", 0, "6.00", 0, true, "Без программатора не работает!", true},
      {"no configuration loaded", 3000, "4.00", 0, false, "Не выбрано устройство!", true},
      {"no pin map loaded", 3000, "6.00", 0, false, "Не выбрано устройство!", true},
      {"no pin map loaded, model 853", 853, "5.00", 0, false, "Не выбрано устройство!", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.model, c.firmware);
    ui.messages.clear();
    ui.beeps.clear();
    ChipIndex = c.chipIndex;
    if (!c.bitstream) LastBitstreamName = kNoBitstream;
    // The chip is well seated, so a stop is due to the refusal and not to bad contact.
    sim.InsertChip(k20Pins);
    ErrorFlag = 1;
    EXPECT_EQ(CheckPinContact(10, 0, k20Pins), kContactStop);
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(ui.beeps.size(), c.beep ? 1u : 0u);
    EXPECT_TRUE(sim.writes.empty());
  }

  // A lost link ends the program right after the message.
  Start(3000, "6.00");
  ui.messages.clear();
  ProgrammerModel = -1;
  // Caught by hand, not with EXPECT_THROW, because the exit code carried by the exception is
  // checked too.
  try {
    CheckPinContact(10, 0, k20Pins);
    ADD_FAILURE() << "the process should have ended";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.code, 1);
  }
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Без программатора не работает!"});
}

TEST_F(ContactCheckTest, TheAutoProgrammingWaitIsAskedOnlyInContinuousMode) {
  std::vector<uint64_t> asked;
  ui.onAutoProgramWait = [&](int32_t gnd, uint64_t reserved, uint64_t mask) {
    // Three values go in per call, so a list of exactly three at the end shows one call with its
    // arguments in order.
    asked.insert(asked.end(), {uint64_t(gnd), reserved, mask});
    return 1;
  };
  // Outside continuous mode the result is 0 and the handler is not run; inside it the handler's
  // own 1 comes back.
  EXPECT_EQ(RunAutoProgramWait(20, 0, k40Pins), 0);
  EXPECT_TRUE(asked.empty());
  AutoMode = 1;
  EXPECT_EQ(RunAutoProgramWait(20, 0, k40Pins), 1);
  EXPECT_EQ(asked, (std::vector<uint64_t>{20, 0, k40Pins}));
}

}  // namespace
