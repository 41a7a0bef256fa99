// The Microwire EEPROM modules (P93, P93X16, P93C853, P93C853X16, ST93S)
// against 93C and 93S models in the simulated socket: round trips in both
// organisations, on the "p93cxxx" configuration (stand-in file and pin map) and
// on model 853; the instructions where the wire is the behaviour; the 93S
// protect register; a weak supply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "modules/memory/pin_clocked_session.h"

namespace {

struct Case {
  const char* part;
  const char* tail;
  int32_t model;
  const char* firmware;
  int row;  // socket row of the chip's pin 1
};

// The chip's bytes as the buffer of a member keeps them: one byte a location
// (8-bit rows) or two a word, low byte first, which is how the model keeps them.
TEST(Microwire, RoundTripsThroughEveryOrganisationAndProgrammer) {
  const Case cases[] = {
      {"93C46", "P93 1", 2009, "4.00", 17},          // 8-bit
      {"93C46", "P93X16 1", 2009, "4.00", 17},       // 16-bit
      {"93C56", "P93 2", 2009, "6.00", 17},          // a don't-care address bit, through the pin map
      {"93C86", "P93 8", 2009, "4.00", 17},          //
      {"93C86", "P93X16 5", 2009, "6.00", 17},       //
      {"93C76", "P93X16 4", 2009, "4.00", 17},       // 10 address bits by 16
      {"93C46", "P93C853 1", 853, "4.00", 15},       // model 853
      {"93C57", "P93C853X16 6", 853, "4.00", 15},    // 7 address bits by 16
      {"93C76", "P93C853X16 4", 853, "4.00", 15},    // 10 address bits by 16
      {"93S46", "ST93S 1 vcc=5000 wrt=10", 2009, "4.00", 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    PinClockedSession session(c.model, c.firmware);
    auto chip = session.Insert93(c.part, c.row);
    ASSERT_TRUE(chip);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    session.sim.recording = false;
    const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
    ASSERT_EQ(size, chip->part().size);
    std::fill(chip->memory.begin(), chip->memory.end(), 0x3C);
    const std::vector<uint8_t> data = TestPattern(size, size + 7);
    session.Load(data);

    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_TRUE(chip->memory == data);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, size);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(session.BufferHolds(data));
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);

    // A stuck bit: the write's read-back and verify find it at its address
    // with the chip's value.
    const uint32_t planted = size / 3 | 1;
    chip->faults.stuck.push_back({planted, 0x10, uint8_t(~data[planted] & 0x10)});
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ErrorAddress, int32_t(planted));
    EXPECT_EQ(ErrorValue, data[planted] ^ 0x10);
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, int32_t(planted));
    EXPECT_EQ(ErrorValue, data[planted] ^ 0x10);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.ui.messages.empty());
  }
}

// P93's 16-bit rows keep one buffer byte a word: the high byte goes out as 0 and
// is dropped when read.
TEST(Microwire, P93SixteenBitRowsKeepOneByteAWord) {
  PinClockedSession session(2009, "4.00");
  auto chip = session.Insert93("93C46", 17);
  ASSERT_TRUE(session.Select("93C46", "P93 4"));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 63);
  std::vector<uint8_t> data = TestPattern(64, 9);
  data[0] = 0x5A;
  session.Load(data);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  const auto words = MicrowireInstructions(session.sim.trace, 17, 18, 19);
  ASSERT_GE(words.size(), 2u);
  EXPECT_EQ(words[1], "101" "000000" "0000000001011010");  // WRITE 0: 0x005A
  for (uint32_t w = 0; w < 64; ++w) EXPECT_EQ(chip->Word(w), data[w]) << w;
  session.sim.recording = false;
  std::memset(CodeBuffer, 0, 64);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(session.BufferHolds(data));
}

// EWEN is 1 00 11 and zeros to the end of the address field; the writes that
// follow are bracketed by EWDS, and only READs come after it (the read-back).
TEST(Microwire, EwenFillsTheAddressField) {
  const struct {
    const char* part;
    const char* tail;
    const char* ewen;
  } cases[] = {{"93C46", "P93X16 1", "10011" "0000"}, {"93C86", "P93 8", "10011" "000000000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    PinClockedSession session(2009, "4.00");
    session.Insert93(c.part, 17);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    const auto words = MicrowireInstructions(session.sim.trace, 17, 18, 19);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.front(), c.ewen);
    const auto lastWrite = std::find_if(words.rbegin(), words.rend(), [](const std::string& w) {
      return w.starts_with("101");
    }).base();
    ASSERT_NE(lastWrite, words.end());
    EXPECT_EQ(*lastWrite, std::string(c.ewen).replace(3, 2, "00"));  // EWDS
    EXPECT_TRUE(std::all_of(lastWrite + 1, words.end(), [](const std::string& w) { return w.starts_with("110"); }));
  }
}

// Below 4.5 V, where ERAL does not run, erase takes every location by ERASE.
TEST(Microwire, EraseAtALowSupplyErasesLocationByLocation) {
  PinClockedSession session(2009, "4.00");
  auto chip = session.Insert93("93C46", 17);
  ASSERT_TRUE(session.Select("93C46", "P93 1"));
  session.sim.recording = false;
  Options[129] = 1;  // 3.3 V
  std::fill(chip->memory.begin(), chip->memory.end(), 0x00);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
}

// A chip that never finishes its write cycle: the write fails at the first
// location, with the supply off.
TEST(Microwire, AWriteThatNeverFinishesIsReported) {
  PinClockedSession session(2009, "4.00");
  auto chip = session.Insert93("93C46", 17);
  ASSERT_TRUE(session.Select("93C46", "P93 1"));
  session.sim.recording = false;
  chip->faults.neverReady = true;
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Ошибка записи!"});
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_TRUE(session.PowerIsOff());
}

class St93sTest : public testing::Test {
 protected:
  St93sTest() {
    chip = session.Insert93("93S46", 17);
    EXPECT_TRUE(session.Select("M93S46", "ST93S 1 vcc=5000 wrt=10"));
    session.sim.recording = false;
  }
  PinClockedSession session{2009, "4.00"};
  std::shared_ptr<Eeprom93> chip;
};

TEST_F(St93sTest, EraseWritesEveryWordWithOnes) {
  std::fill(chip->memory.begin(), chip->memory.end(), 0x12);
  EXPECT_EQ(session.Run(kOpErase), 0);
  for (uint32_t w = 0; w < 64; ++w) ASSERT_EQ(chip->Word(w), 0xFFFF) << w;
}

// Lock enables protection from word 16 up: a write there is refused before
// anything is written, and the register reads back as locked.
TEST_F(St93sTest, LockProtectsFromWordSixteenUp) {
  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_TRUE(chip->protect.on);
  EXPECT_EQ(chip->protect.address, 16u);
  EXPECT_TRUE(chip->Protected(20));
  EXPECT_FALSE(chip->Protected(15));

  const std::vector<uint8_t> before = chip->memory;
  session.Load(TestPattern(128, 5));
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Ошибка записи!"});
  EXPECT_EQ(ErrorAddress, 32);
  EXPECT_TRUE(chip->memory == before);
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_TRUE(session.PowerIsOff());

  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  // Address 010000, protect flag 0 (on), one-time bit 1.
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Register=0041"});
}

TEST_F(St93sTest, ReadConfigurationOfANewChip) {
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Register=00ff"});
}

// Every member refuses to run on a weak supply, with every supply off.
TEST(Microwire, AWeakSupplyEndsEveryOperationWithThePowerOff) {
  const Case cases[] = {{"93C46", "P93 1", 2009, "4.00", 17},
                        {"93C46", "P93C853 1", 853, "4.00", 15},
                        {"93C46", "P93C853X16 1", 853, "4.00", 15},
                        {"93S46", "ST93S 1", 2009, "4.00", 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    PinClockedSession session(c.model, c.firmware);
    auto chip = session.Insert93(c.part, c.row);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    session.sim.recording = false;
    session.sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"}) << op;
      EXPECT_TRUE(session.PowerIsOff()) << op;
    }
    EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
  }
}

}  // namespace
