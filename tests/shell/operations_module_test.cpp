// Single operations of the shell on a real module and a modelled chip: the
// contact check senses the chip in the socket, the module writes and verifies
// it, and what the operator reads in the log follows the chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/contact_check.h"
#include "modules/memory/memory_session.h"
#include "shell/apply_chip.h"
#include "shell/operations.h"
#include "sim/chips/eprom_27.h"
#include "support/end_to_end.h"

namespace {

TEST(OperationsOnAModule, AnEpromWrittenAndVerifiedThroughTheShell) {
  MemorySession session;
  auto chip = std::make_shared<Eprom27>(AsAtmelPart(Eprom27C256(), 0x8C));
  session.sim.InsertChip(chip, 7);
  ASSERT_TRUE(session.Select("AT27C256R", "P27 13 #1E 8C 00 00"));
  ASSERT_NE(PinMask, 0u);
  const std::vector<uint8_t> data = TestPattern(chip->memory.size(), 3);
  std::copy(data.begin(), data.end(), CodeBuffer);
  RecordingUi& ui = session.ui;

  ErrorFlag = 1;  // an earlier failure
  ToolWriteExecute();
  EXPECT_FALSE(session.sim.TraceWith("latch bank").empty());
  EXPECT_EQ(chip->memory, data);
  ToolVerifyExecute();
  chip->memory[0x1234] = uint8_t(~data[0x1234]);
  ToolVerifyExecute();
  char failure[64];
  std::snprintf(failure, sizeof failure, "Сверка...Ошибка в:01234:(%02X)", unsigned(chip->memory[0x1234]));
  EXPECT_EQ(ui.LogTexts(), (std::vector<std::string>{"Запись..Сделано.", "Сверка...Сделано.", failure}));

  // A pin without contact, and the operator cancels: the chip is not touched.
  session.sim.InsertChip(chip, 7, uint64_t(1) << 9);
  ui.log.clear();
  ui.badPinAnswers = {kBadPinCancel};
  CodeBuffer[0] = uint8_t(data[0] ^ 0x0F);
  ToolWriteExecute();
  EXPECT_EQ(ui.badPinDialogs.back(), std::vector<int32_t>{10});
  EXPECT_TRUE(ui.log.empty());
  EXPECT_EQ(chip->memory[0], data[0]);
}

}  // namespace

namespace {

// A line its module refuses (the ATtiny26's high-voltage mode before firmware
// 6, chosen on a fresh start with no configuration loaded): every operation
// says the module's reason, never that no device is chosen, and sends nothing.
TEST(OperationsOnAModule, ALineTheModuleRefusedSaysWhyAtEveryOperation) {
  EndToEnd e(3000, "4.00");
  ASSERT_TRUE(e.detected);
  ASSERT_TRUE(e.Select("ATMEL", "ATtiny26-HV"));
  ASSERT_TRUE(ChipRefused());
  e.ui.messages.clear();
  e.sim.ClearRecord();
  e.sim.recording = true;
  const size_t from = e.ui.log.size();
  ToolWriteExecute();
  ToolReadExecute();
  const std::vector<std::string> log = e.LogSince(from);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("Эта ИМС не поддерживается!") != std::string::npos; }),
            2)
      << testing::PrintToString(log);
  EXPECT_EQ(std::find(e.ui.messages.begin(), e.ui.messages.end(), "Не выбрано устройство!"), e.ui.messages.end());
  // At most the link's own question whether it still answers: nothing for the chip.
  for (const auto& w : e.sim.writes) EXPECT_EQ(w, std::vector<uint8_t>{0x07}) << testing::PrintToString(w);
}

}  // namespace

namespace {

// Under a Chinese locale a module's refusal shows its Chinese half, as the
// shell's own does: one text, wherever the refusal is raised.
TEST(OperationsOnAModule, AModulesRefusalSpeaksTheOperatorsLanguage) {
  EndToEnd e(3000, "4.00");
  ASSERT_TRUE(e.detected);
  LanguageFlag = 1;
  e.ui.messages.clear();
  const bool selected = e.Select("ATMEL", "ATtiny26-HV");
  LanguageFlag = 0;
  ASSERT_TRUE(selected);
  EXPECT_EQ(e.ui.messages, std::vector<std::string>{"不支持此芯片!\n编程器硬件版本不符."});
}

}  // namespace
