/*
 * Runs programmer detection against a simulated link and checks what it leaves in the global
 * model, firmware text, identifier and information block. The step from reply text to model number
 * is tried first on its own. The later tests shape the simulator's replies before calling
 * DetectProgrammer, with short reads, stale answers, and unknown or malformed identifiers.
 * Detection returns 1 when it knows the model and 0 otherwise, and the log tells the failures
 * apart.
 */
#include "link/detect.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ground/texts.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "support/sim_link.h"

namespace {

// The plus sign matters: vtm2005+ is model 2006, vtm2005 is 2005. Leading zeros drop out, so
// vtm0081 gives 81; an unlisted number or other text gives 0.
TEST(ModelIdTable, RepliesGiveTheirModels) {
  const struct {
    const char* reply;
    int32_t model;
  } cases[] = {
      {"vtm2005+ ver4.01", 2006}, {"vtm2005 ver4.01 ", 2005}, {"vtm853 ver4.00  ", 853},
      {"vtm0081 ver1.00 ", 81},   {"vtm3200 ver6.00 ", 3200}, {"vtm9999 ver6.00 ", 0},
      {"xyz", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ModelFromReply(c.reply, std::strlen(c.reply)), c.model) << c.reply;
}

TEST(DetectProgrammer, IdentifiesTheProgrammerAndSwitchesItOff) {
  SimLinkScope scope(2049, "5.03");
  scope.sim.info[0] = 'i';
  scope.sim.info[2] = 0x02;
  ASSERT_EQ(DetectProgrammer(), 1);
  EXPECT_EQ(ProgrammerModel, 2049);
  EXPECT_STREQ(FirmwareVersion, "5.03");
  EXPECT_EQ(std::string(ProgrammerId, 16), "vtm2049 ver5.03 ");
  EXPECT_EQ(ProgrammerInfo[2], 0x02);
  EXPECT_EQ(scope.ui.LogTexts(), (std::vector<std::string>{"Quolvender 77 ", "Подключение OK"}));
  // Everything off, pin test mode on.
  EXPECT_TRUE(scope.sim.testMode);
  EXPECT_EQ(scope.sim.vccMv, 0);
  for (int pin = 1; pin <= kSocketPins; ++pin) {
    EXPECT_FALSE(scope.sim.pins[pin].vcc || scope.sim.pins[pin].vpp || scope.sim.pins[pin].gnd) << pin;
  }
  EXPECT_TRUE(scope.sim.errors.empty());
}

TEST(DetectProgrammer, InformationBlockWithoutItsMarkIsZeroed) {
  SimLinkScope scope;
  // The mark is 'i' in byte 0; with 'x' there, the 0xFF in byte 2 must not reach ProgrammerInfo.
  scope.sim.info[0] = 'x';
  scope.sim.info[2] = 0xFF;
  ASSERT_EQ(DetectProgrammer(), 1);
  for (uint8_t byte : ProgrammerInfo) EXPECT_EQ(byte, 0);
}

TEST(DetectProgrammer, TwoShortReadsThenAGoodOneStillIdentify) {
  SimLinkScope scope;
  scope.sim.shortReplies = 2;
  ASSERT_EQ(DetectProgrammer(), 1);
  EXPECT_EQ(ProgrammerModel, 3000);
  // Each try sends its request again: two short replies and the good one make three.
  EXPECT_EQ(scope.sim.TraceWith("param 0x11").size(), 3u);
}

TEST(DetectProgrammer, StaleRepliesAreReadAwaySoTheNextReplyIsInStep) {
  SimLinkScope scope;
  // Two stale answers wait ahead of the real one: a short one, then a wrong one.
  scope.sim.QueueIn(std::vector<uint8_t>(10, 'v'));
  scope.sim.QueueIn(std::vector<uint8_t>(64, 'z'));
  ASSERT_EQ(DetectProgrammer(), 1);
  EXPECT_EQ(ProgrammerModel, 3000);
  EXPECT_EQ(scope.sim.QueuedReplies(), 0u);
  // The supply check that follows reads its own answer.
  SetVccLevel(5000);
  SetVccPin(24);
  // A reply left over from detection would be read here in place of the supply answer.
  EXPECT_EQ(CheckPower(), 1);
  EXPECT_EQ(scope.ui.LogTexts(), (std::vector<std::string>{"Quolvender 77 ", "Подключение OK"}));
  SetVccPin(0);
}

TEST(DetectProgrammer, UnknownIdentifierAndSilentProgrammer) {
  {
    SimLinkScope scope;
    // Well formed but unlisted, so the log says not found; "hello" below is no identifier at all
    // and is logged as a read error.
    scope.sim.idText = "vtm7777 ver6.00 ";
    EXPECT_EQ(DetectProgrammer(), 0);
    EXPECT_EQ(ProgrammerModel, 0);
    EXPECT_EQ(scope.ui.LogTexts(), std::vector<std::string>{"Не найден программатор Quolvender!"});
  }
  {
    SimLinkScope scope;
    scope.sim.idText = "hello";
    EXPECT_EQ(DetectProgrammer(), 0);
    EXPECT_EQ(scope.ui.LogTexts(), std::vector<std::string>{"Ошибка чтения!"});
    LanguageFlag = 1;
    scope.ui.log.clear();
    EXPECT_EQ(DetectProgrammer(), 0);
    EXPECT_EQ(scope.ui.LogTexts(), std::vector<std::string>{"读错误!"});
  }
}

TEST(DetectProgrammer, ReplyWithoutVersionLeavesTheFirmwareEmpty) {
  SimLinkScope scope;
  // Without "ver" the version stays empty, yet the model alone is enough for success.
  scope.sim.idText = "vtm3000 xxxxxxxx";
  ASSERT_EQ(DetectProgrammer(), 1);
  EXPECT_EQ(FirmwareVersion[0], '\0');
}

}  // namespace
