// The AT90S4414/8515/4434/8535 by their -HVP lines (every signal on a named
// socket pin) through the shell's own handlers, from a fresh start or after a
// serial line left its configuration loaded: Go with the shipped Go list (protection unticked)
// writes the chip, a read into a cleared buffer and verify show it, and a byte
// changed in the chip is found at its address. A programmer that takes no
// configuration refuses them, and every AVR socket line, saying why, and ends
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "platform/end_process.h"
#include "shell/operations.h"
#include "shell/select_family.h"
#include "sim/chips/avr_parallel.h"
#include "support/end_to_end.h"
#include "support/recording_ui.h"

namespace {

struct Case {
  const char* name;  // the line in the model's list
  const char* chip;  // the simulator's name of the chip model
  const char* firmware;
  const char* before = nullptr;  // a line chosen first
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
  if (c.before != nullptr) {
    ASSERT_TRUE(e.Select("ATMEL", c.before));
  }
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
                         // The serial line of the same chip leaves a configuration
                         // that reaches no data pin of the parallel mode.
                         testing::Values(Case{"AT90S8515-HVP", "AT90S8515-HV", "4.00", "AT90S8515"},
                                         Case{"AT90S8515-HVP", "AT90S8515-HV", "6.00"},
                                         Case{"AT90S8535-HVP", "AT90S8535-HV", "4.00"}),
                         NameOf);

// Programmers that load no configuration (model 853, model 159): the first
// line of every AVR key in their lists is refused with the reason and not
// chosen; no operation or Go then runs, or ends the program.
TEST(AvrPinParallelShellRefused, ProgrammersWithoutConfigurationSayWhyAndEndNothing) {
  constexpr const char* kWhy =
      "Программатор не поддерживает этот режим: он не загружает конфигурацию, которую требует эта ИМС";
  for (const int32_t model : {853, 159}) {
    const auto lines = ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + DeviceListFileName(model, 0));
    ASSERT_TRUE(lines);
    std::set<std::string> seen;
    for (const std::string& line : *lines) {
      const std::optional<ListedDevice> d = ParseListedDevice(line);
      if (!d) continue;
      const std::string key = d->tail.substr(0, d->tail.find_first_of(" ,"));
      if (!(key.starts_with("AT90") || key.starts_with("ATMEGA") || key.starts_with("ATTINY"))) continue;
      if (!seen.insert(key).second) continue;
      SCOPED_TRACE(std::to_string(model) + " " + d->name);
      EndToEnd e(model, "4.00");
      ASSERT_TRUE(e.detected);
      ChooseDevice(d->name, d->tail, 0);
      // Every AVR line there puts the chip in the socket; the ATtiny26's
      // module names the firmware it needs.
      ASSERT_EQ(e.ui.messages.size(), 1u) << testing::PrintToString(e.ui.messages);
      const std::string why = e.ui.messages.front();
      if (key != "ATTINY26HI") {
        EXPECT_EQ(why, kWhy);
      }
      EXPECT_EQ(CurrentEntry, nullptr);
      for (void (*run)() : {ToolEraseExecute, ToolWriteExecute, ToolReadExecute, ButtonGoClick}) {
        const size_t from = e.ui.log.size();
        e.ui.messages.clear();
        try {
          run();
        } catch (const ProcessEnded&) {
          ADD_FAILURE() << "the program ended: " << testing::PrintToString(e.ui.messages);
          break;
        }
        EXPECT_EQ(e.ui.messages, std::vector<std::string>{"Не выбрано устройство!"});
        EXPECT_FALSE(GoSucceeded(e.LogSince(from))) << testing::PrintToString(e.LogSince(from));
      }
      EXPECT_TRUE(e.sim.errors.empty()) << e.sim.errors.front();
    }
    EXPECT_TRUE(seen.count("AT90S8515S")) << model;
  }
}

}  // namespace
