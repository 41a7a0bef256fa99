// The data-area write of the AVR serial programming in the socket, as the
// operator runs it alone (Go with only that entry ticked), with another AVR
// that answers in the socket: the signature is read first and both chips are
// named; answered no, nothing reaches the chip's EEPROM; answered yes, the
// buffer's data area is written there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "sim/chips/avr_serial.h"
#include "support/end_to_end.h"
#include "support/recording_ui.h"

namespace {

TEST(AvrDataWriteAnotherChip, TheEepromIsWrittenOnlyWhenTheOperatorGoesOn) {
  const struct {
    const char* line;
    const char* chip;  // answers another signature than the line's
    const char* said;
  } cases[] = {
      // Page writes of the EEPROM, and byte writes.
      {"ATmega168", "ATMEGA88", "Не та микросхема: ожидается ID 1E 94 06, прочитано 1E 93 0A"},
      {"ATmega8", "ATMEGA88", "Не та микросхема: ожидается ID 1E 93 07, прочитано 1E 93 0A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.chip) + " on the line of the " + c.line);
    EndToEnd e(3000, "6.00");
    ASSERT_TRUE(e.detected);
    ASSERT_TRUE(e.Select("ATMEL", c.line));
    const auto chip = std::dynamic_pointer_cast<AvrSerial>(e.Place(c.chip));
    ASSERT_NE(chip, nullptr);
    const auto start = uint32_t(ChipInfo[dataStart]);
    const auto size = uint32_t(ChipInfo[dataSize]);
    ASSERT_GT(size, 0u);
    for (uint32_t i = 0; i < size; ++i) CodeBuffer[start + i] = uint8_t(i * 37 + 5);
    bool listed = false;
    for (int32_t i = 0; i < GoCount; ++i) {
      e.Tick(GoList[i], GoList[i] == kOpWriteData);
      listed = listed || GoList[i] == kOpWriteData;
    }
    ASSERT_TRUE(listed);
    const std::vector<uint8_t> before = chip->core.eeprom;

    std::vector<std::string> log = e.Go();
    EXPECT_FALSE(GoSucceeded(log));
    EXPECT_NE(std::find(log.begin(), log.end(), c.said), log.end()) << testing::PrintToString(log);
    EXPECT_EQ(e.ui.questions.size(), 1u);
    EXPECT_EQ(chip->core.eeprom, before) << "nothing written";

    e.ui.answers = {true};
    log = e.Go();
    EXPECT_TRUE(GoSucceeded(log)) << testing::PrintToString(log);
    EXPECT_TRUE(std::equal(CodeBuffer + start, CodeBuffer + start + size, chip->core.eeprom.begin()));
    EXPECT_EQ(e.sim.PinsCarryingSupply(), std::vector<int>{});
  }
}

}  // namespace
