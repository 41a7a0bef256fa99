// The AT90S4414/8515/4434/8535 by their -HVP lines (every signal on a named
// socket pin) through the shell's own handlers, from a fresh start and after
// a serial line left its configuration loaded: Go with the shipped Go list
// (protection unticked) writes the chip, a read into a cleared buffer and verify show it, and a byte
// changed in the chip is found at its address. A programmer that takes no
// configuration refuses the lines, says why, and ends nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "shell/operations.h"
#include "sim/chips/avr_parallel.h"
#include "support/end_to_end.h"
#include "support/recording_ui.h"

namespace {

struct Case {
  const char* name;  // the line in the model's list
  const char* chip;  // the simulator's name of the chip model
  const char* firmware;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " on 3000 " << c.firmware; }

std::string NameOf(const testing::TestParamInfo<Case>& info) {
  return CaseName(info.param.name, 3000, info.param.firmware);
}

std::vector<uint8_t> Pattern(uint32_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = uint8_t((i * 131u + seed) ^ (i >> 5));
  return bytes;
}

std::string Last(const std::vector<std::string>& log) { return log.empty() ? "" : log.back(); }

class AvrPinParallelShell : public testing::TestWithParam<Case> {};

TEST_P(AvrPinParallelShell, GoWritesTheChipAndVerifyFindsAChangedByte) {
  const Case& c = GetParam();
  EndToEnd e(3000, c.firmware);
  ASSERT_TRUE(e.detected);
  // The serial line of the same chip first: its configuration reaches no
  // data pin of the parallel mode.
  ASSERT_TRUE(e.Select("ATMEL", "AT90S8515"));
  ASSERT_TRUE(e.Select("ATMEL", c.name));
  EXPECT_TRUE(e.ui.messages.empty()) << e.ui.messages.front();
  const auto chip = std::dynamic_pointer_cast<AvrParallel>(e.Place(c.chip));
  ASSERT_NE(chip, nullptr);

  const auto flashSize = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  const auto eepromSize = uint32_t(ChipInfo[dataSize]);
  ASSERT_EQ(uint32_t(ChipInfo[dataStart]), flashSize);
  const std::vector<uint8_t> flash = Pattern(flashSize, 7);
  const std::vector<uint8_t> eeprom = Pattern(eepromSize, 91);
  std::copy(flash.begin(), flash.end(), CodeBuffer);
  std::copy(eeprom.begin(), eeprom.end(), CodeBuffer + flashSize);

  ASSERT_TRUE(e.Tick(kOpProtect, false));  // a locked chip reads nothing back
  const std::vector<std::string> go = e.Go();
  EXPECT_TRUE(GoSucceeded(go)) << testing::PrintToString(go);
  EXPECT_TRUE(std::equal(flash.begin(), flash.end(), chip->core.flash.begin())) << "flash written";
  EXPECT_TRUE(std::equal(eeprom.begin(), eeprom.end(), chip->core.eeprom.begin())) << "EEPROM written";

  const std::vector<std::string> read = e.ReadBack(0x00);
  EXPECT_TRUE(ReadSucceeded(read)) << testing::PrintToString(read);
  EXPECT_TRUE(std::equal(flash.begin(), flash.end(), CodeBuffer)) << "flash read back";
  EXPECT_TRUE(std::equal(eeprom.begin(), eeprom.end(), CodeBuffer + flashSize)) << "EEPROM read back";

  size_t from = e.ui.log.size();
  ToolVerifyExecute();
  EXPECT_EQ(Last(e.LogSince(from)), "Сверка...Сделано.");

  // Near the end of the flash, in a word's high byte.
  const uint32_t bad = flashSize - 0x35;
  chip->core.flash[bad] ^= 0x24;
  from = e.ui.log.size();
  ToolVerifyExecute();
  char failure[48];
  std::snprintf(failure, sizeof failure, "Сверка...Ошибка в:%05X:(%02X)", bad, unsigned(chip->core.flash[bad]));
  EXPECT_EQ(Last(e.LogSince(from)), failure);

  EXPECT_TRUE(e.ui.messages.empty()) << e.ui.messages.front();
  EXPECT_TRUE(e.sim.errors.empty()) << e.sim.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Lines, AvrPinParallelShell,
                         testing::Values(Case{"AT90S8515-HVP", "AT90S8515-HV", "4.00"},
                                         Case{"AT90S8515-HVP", "AT90S8515-HV", "6.00"},
                                         Case{"AT90S8535-HVP", "AT90S8535-HV", "4.00"}),
                         NameOf);

// Model 853 loads no configuration: the lines are refused at selection with the
// reason, and every operation and Go says it again and fails, the program
// still running.
TEST(AvrPinParallelShellRefused, Model853SaysWhyAndEndsNothing) {
  constexpr const char* kWhy =
      "Программатор не поддерживает этот режим: он не загружает конфигурацию, которая ведёт шину данных ИМС";
  EndToEnd e(853, "4.00");
  ASSERT_TRUE(e.detected);
  e.Select("ATMEL", "AT90S8515-HVP");
  EXPECT_EQ(e.ui.messages, std::vector<std::string>{kWhy});
  ASSERT_NE(e.Place("AT90S8515-HV"), nullptr);
  for (void (*run)() : {ToolEraseExecute, ToolWriteExecute, ToolVerifyExecute, ToolReadExecute, ToolLockExecute,
                        ButtonGoClick}) {
    const size_t from = e.ui.log.size();
    run();
    const std::vector<std::string> log = e.LogSince(from);
    EXPECT_NE(std::find(log.begin(), log.end(), kWhy), log.end()) << testing::PrintToString(log);
    EXPECT_FALSE(GoSucceeded(log) || ReadSucceeded(log)) << testing::PrintToString(log);
  }
  EXPECT_TRUE(e.sim.errors.empty()) << e.sim.errors.front();
}

}  // namespace
