// Serial numbers and the date stamp written into the buffer: each format and
// byte order, the bounds of the buffer, the date's bytes in both code pages, and
// a serial number on each chip of two Go runs through a real module.
#include "shell/stamping.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "platform/codepage.h"
#include "shell/buffer_view.h"
#include "shell/operations.h"
#include "sim/chips/eprom_27.h"
#include "support/recording_ui.h"

namespace {

std::string FixedDate;
std::string FixedDateText() { return FixedDate; }

std::vector<uint8_t> Bytes(int64_t at, size_t count) { return {CodeBuffer + at, CodeBuffer + at + count}; }

class StampingTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetShellState();
    ResetBufferView();
    ResetStamping();
    CurrentDateTimeText = FixedDateText;
  }
  void TearDown() override {
    ResetStamping();
    ResetShellState();
  }
  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;
};

TEST_F(StampingTest, SerialNumberInEachFormatAndOrder) {
  const struct {
    int format;
    const char *address, *value, *length, *step;
    bool lowFirst;
    int64_t at;
    std::vector<uint8_t> written;
    const char* shown;
  } cases[] = {
      {0, "0FFF", "00FF", "2", "1", false, 0x0FFF, {0x01, 0x00}, "100"},
      {1, "100", "9", "1", "1", true, 100, {0x0A}, "10"},
      {0, "0fff", "12345678", "4", "0", true, 0x0FFF, {0x78, 0x56, 0x34, 0x12}, "12345678"},
      {0, "0fff", "12345678", "4", "2", false, 0x0FFF, {0x12, 0x34, 0x56, 0x7A}, "1234567a"},
      {2, "10", "-5", "6", "1", true, 10, {0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "-4"},  // the sign repeats
      {1, "10", "7", "6", "x", false, 10, {0x00, 0x00, 0x00, 0x00, 0x00, 0x07}, "7"},   // no step: 0
      {0, "0fff", "ffffffff", "2", "1", true, 0x0FFF, {0x00, 0x00}, "0"},               // wraps
      {0, "20", "5", "0", "1", true, 0x20, {0xFF}, "6"},                                // nothing written
  };
  for (const auto& c : cases) {
    ResetShellState();
    SettingFields = TSettingFields{};
    SettingFields.RadioGroup1 = c.format;
    SettingFields.CheckBox1 = true;
    SettingFields.CheckBox6 = c.lowFirst;
    SettingFields.Edit1 = c.address;
    SettingFields.Edit2 = c.value;
    SettingFields.Edit5 = c.length;
    SettingFields.Edit6 = c.step;
    ApplySerialAndDate(1);
    EXPECT_EQ(Bytes(c.at, c.written.size()), c.written) << c.value;
    EXPECT_EQ(CodeBuffer[c.at - 1], 0xFF) << c.value;
    EXPECT_EQ(CodeBuffer[c.at + int64_t(c.written.size())], 0xFF) << c.value;
    EXPECT_EQ(SettingFields.Edit2, c.shown) << c.value;
  }
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ProjectChangeFlags, 0);  // a stamp is no edit of the project

  // Off: nothing at all; on without advance: the value as it stands.
  ResetShellState();
  SettingFields = TSettingFields{};
  ApplySerialAndDate(1);
  EXPECT_EQ(SettingFields.Edit2, "00");
  SettingFields.CheckBox1 = true;
  ApplySerialAndDate(0);
  EXPECT_EQ(Bytes(0x0FFF, 2), (std::vector<uint8_t>{0x00, 0x00}));
}

TEST_F(StampingTest, StampsStayInsideTheBuffer) {
  SettingFields.CheckBox1 = true;
  SettingFields.RadioGroup1 = 1;
  SettingFields.Edit2 = "0";
  SettingFields.Edit6 = "0";
  const struct {
    const char *address, *length;
    bool lowFirst;
    int64_t from, to;  // bytes written (0x00)
  } cases[] = {
      {"-2", "4", true, 0, 1},
      {"-2", "4", false, 0, 1},
      {"33554430", "8", true, 0x1FFFFFE, 0x1FFFFFF},  // 0x1FFFFFE: cut at the buffer's end
      {"33554431", "2000000000", false, 0x1FFFFFF, 0x1FFFFFF},
      {"-2147483648", "2147483647", true, 0, -1},
  };
  for (const auto& c : cases) {
    ResetShellState();
    SettingFields.Edit1 = c.address;
    SettingFields.Edit5 = c.length;
    SettingFields.CheckBox6 = c.lowFirst;
    ApplySerialAndDate(1);
    for (int64_t at = c.from; at <= c.to; ++at) EXPECT_EQ(CodeBuffer[at], 0x00) << c.address << " " << at;
    EXPECT_EQ(CodeBuffer[kStampLimit], 0xFF) << c.address;
    if (c.from > 0) {
      EXPECT_EQ(CodeBuffer[c.from - 1], 0xFF) << c.address;
    }
    if (c.to + 1 < kStampLimit) {
      EXPECT_EQ(CodeBuffer[c.to + 1], 0xFF) << c.address;
    }
  }

  // Address 0 is questioned, and written all the same.
  ResetShellState();
  SettingFields.Edit1 = "0";
  SettingFields.Edit5 = "1";
  ApplySerialAndDate(1);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Адрес  =0000?"});
  EXPECT_EQ(CodeBuffer[0], 0x00);

  // A date stamp that would reach past the end is cut there.
  FixedDate = "0123456789ABCDEF";
  SettingFields.CheckBox1 = false;
  SettingFields.CheckBox2 = true;
  SettingFields.Edit4 = "33554424";  // 8 bytes before the end
  ApplySerialAndDate(1);
  EXPECT_EQ(Bytes(kStampLimit - 8, 8), std::vector<uint8_t>(FixedDate.begin(), FixedDate.begin() + 8));
  EXPECT_EQ(CodeBuffer[kStampLimit], 0xFF);
}

TEST_F(StampingTest, DateBytesInTheLanguagesCodePage) {
  const struct {
    int language;
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, "05.04.2024 13:45:10", {'0', '5', '.', '0', '4', '.', '2', '0', '2', '4', ' ', '1', '3', ':', '4', '5'}},
      {0, "5 апреля 2024 г.", {'5', ' ', 0xE0, 0xEF, 0xF0, 0xE5, 0xEB, 0xFF, ' ', '2', '0', '2', '4', ' ', 0xE3, '.'}},
      {0, "1:2", {'1', ':', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // padded with zero bytes
      // 年 月 日 下 午 are two bytes each; 午 would end at byte 17 and is left out whole.
      {1,
       "2024年4月5日 下午1:45",
       {'2', '0', '2', '4', 0xC4, 0xEA, '4', 0xD4, 0xC2, '5', 0xC8, 0xD5, ' ', 0xCF, 0xC2, 0}},
      {1, "2024-04-05 13:45:10", {'2', '0', '2', '4', '-', '0', '4', '-', '0', '5', ' ', '1', '3', ':', '4', '5'}},
  };
  SettingFields.CheckBox2 = true;
  for (const auto& c : cases) {
    LanguageFlag = c.language;
    FixedDate = c.text;
    ResetShellState();
    int changesBefore = ui.bufferViewChanges;
    ApplySerialAndDate(1);
    EXPECT_EQ(Bytes(0x0FE0, 16), c.bytes) << c.text;
    EXPECT_EQ(CodeBuffer[0x0FE0 + 16], 0xFF);
    EXPECT_EQ(SettingFields.Edit3, c.text);
    // The sum is shown again.
    EXPECT_GT(ui.bufferViewChanges, changesBefore);
    uint32_t sum = 0xFF * (0x10000 - 16);
    for (uint8_t b : c.bytes) sum += b;
    EXPECT_EQ(BufferSum, int32_t(sum)) << c.text;
  }
  // The date address follows the format of the serial fields.
  SettingFields.RadioGroup1 = 1;
  SettingFields.Edit4 = "4064";
  ResetShellState();
  ApplySerialAndDate(1);
  EXPECT_EQ(CodeBuffer[4064], '2');
  EXPECT_FALSE(DateTimeText(0).empty());
}

TEST_F(StampingTest, OkSetsTheContactCheckAndAdvancesEachTime) {
  SettingFields.CheckBox1 = true;
  SettingFields.CheckBox4 = false;
  SettingOkClick();
  EXPECT_EQ(ContactCheckEnabled, 0);
  SettingOkClick();
  EXPECT_EQ(SettingFields.Edit2, "2");
  EXPECT_EQ(Bytes(0x0FFF, 2), (std::vector<uint8_t>{0x00, 0x02}));
  SettingFields.CheckBox4 = true;
  SettingOkClick();
  EXPECT_EQ(ContactCheckEnabled, 1);

  SettingChanged();
  EXPECT_EQ(ProjectChangeFlags, 4);
  EXPECT_EQ(EmptyInitHook(), 0);

  const TSettingCaptions captions = SetSettingCaptions();
  EXPECT_EQ(captions.lowFirst, "С младшего адреса");
  EXPECT_EQ(captions.dateLength, "16 символов");
}

// Each chip of a series gets the next number: the one stamped before its run.
// No window is needed for it: the run stamps through the core itself.
TEST(StampingAfterGo, EachChipOfTwoRunsGetsItsOwnNumber) {
  MemorySession session;
  ResetStamping();
  ResetOperations();
  ASSERT_TRUE(session.Select("AT27C256R", "P27 13 #1E 8C 00 00"));
  ASSERT_EQ(ChipInfo[noStamp], 0);
  const std::vector<uint8_t> data = TestPattern(0x8000, 5);
  std::copy(data.begin(), data.end(), CodeBuffer);
  SettingFields.CheckBox1 = true;
  SettingFields.Edit1 = "7ffe";
  SettingFields.Edit2 = "fff";
  SettingOkClick();  // the first number goes in as the dialog closes

  std::vector<std::shared_ptr<Eprom27>> chips;
  for (int run = 0; run < 2; ++run) {
    chips.push_back(std::make_shared<Eprom27>(AsAtmelPart(Eprom27C256(), 0x8C)));
    session.sim.InsertChip(chips.back(), 7);
    ButtonGoClick();
    ASSERT_EQ(ErrorFlag, 0) << run;
  }
  EXPECT_EQ(chips[0]->memory[0x7FFE], 0x10);
  EXPECT_EQ(chips[0]->memory[0x7FFF], 0x00);
  EXPECT_EQ(chips[1]->memory[0x7FFE], 0x10);
  EXPECT_EQ(chips[1]->memory[0x7FFF], 0x01);
  EXPECT_EQ(std::vector<uint8_t>(chips[1]->memory.begin(), chips[1]->memory.begin() + 0x7FFE),
            std::vector<uint8_t>(data.begin(), data.begin() + 0x7FFE));
  EXPECT_EQ(SettingFields.Edit2, "1002");
  EXPECT_EQ(CodeBuffer[0x7FFF], 0x02);

  // A failed run (the chip is not blank) stamps nothing.
  session.sim.InsertChip(chips[1], 7);
  ButtonGoClick();
  EXPECT_NE(ErrorFlag, 0);
  EXPECT_EQ(SettingFields.Edit2, "1002");
  ResetStamping();
  ResetOperations();
}

}  // namespace
