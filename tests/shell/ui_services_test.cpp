/*
 * Checks the functions through which the program reports to its user: result lines, progress,
 * messages, questions, hex dumps and tabs. The calls end in a RecordingUi that stands in for the
 * windows, and the tests read back what it noted. Much of the outcome hangs on globals, such as
 * LanguageFlag for the language, CodeEnd for the progress range and the error report for the
 * wording of a failure, so a test sets these before it calls.
 */
#include "ground/ui_services.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/detect.h"
#include "link/link_state.h"
#include "shell/operations.h"
#include "support/recording_ui.h"

namespace {

class UiServicesTest : public testing::Test {
 protected:
  // ShowOpTitle takes the progress maximum from CodeEnd. It is a global shared with other tests in
  // the process, so TearDown puts 0xFFFF back.
  void SetUp() override { CodeEnd = 0x7FFF; }
  void TearDown() override { CodeEnd = 0xFFFF; }
  RecordingUiScope scope;
  // Must stay below scope: members are initialised in the order of declaration, and this one
  // refers into it.
  RecordingUi& ui = scope.ui;
};

TEST_F(UiServicesTest, ResultLineOfAFailureIsRedWithAddressAndValue) {
  ShowOpTitle(23);
  FailedCompareAt(0x1A, 0x5);
  ReportResult(1);
  ASSERT_EQ(ui.log.size(), 1u);
  EXPECT_EQ(ui.log[0], (LoggedLine{"Запись..Ошибка в:0001A:(05)", kColourRed}));
  EXPECT_EQ(ui.beeps, std::vector<unsigned>{kBeepError});

  LanguageFlag = 1;
  // The failed address outlives a new title, so the second report names 0001A again without
  // another compare.
  ShowOpTitle(24);
  ReportResult(1);
  EXPECT_EQ(ui.log[1], (LoggedLine{"校对...操作中断,出错地址:0001A:(05)", kColourRed}));
}

// Only a compare that failed names an address: a refusal or a cancel at the
// identification question is no failed byte at 00000.
TEST_F(UiServicesTest, ResultLineOfARefusalOrACancelNamesNoAddress) {
  // An address left by an earlier failed compare would otherwise turn up in these lines.
  ClearErrorReport();
  ShowOpTitle(23);
  ErrorFlag = 1;
  ReportResult(1);
  EXPECT_EQ(ui.LastLogLine(), (LoggedLine{"Запись..Не выполнено.", kColourRed}));
  ErrorKind = kFailureCancelled;
  ShowOpTitle(21);
  ReportResult(1);
  EXPECT_EQ(ui.LastLogLine(), (LoggedLine{"Очистка.Отменено.", kColourRed}));
  LanguageFlag = 1;
  // ErrorKind is still the cancel set above; a new title does not reset it.
  ShowOpTitle(21);
  ReportResult(1);
  EXPECT_EQ(ui.LastLog(), "擦除...已取消");
  EXPECT_EQ(ui.beeps, (std::vector<unsigned>{kBeepError, kBeepError, kBeepError}));
  ClearErrorReport();
}

TEST_F(UiServicesTest, ResultLineOfASuccessIsBlackWithAnOkBeep) {
  ShowOpTitle(21);
  ReportResult(0);
  EXPECT_EQ(ui.LastLogLine(), (LoggedLine{"Очистка.Сделано.", kColourBlack}));
  LanguageFlag = 1;
  ShowOpTitle(27);
  ReportResult(0);
  EXPECT_EQ(ui.LastLogLine(), (LoggedLine{"读...完成", kColourBlack}));
  EXPECT_EQ(ui.beeps, (std::vector<unsigned>{kBeepOk, kBeepOk}));
}

TEST_F(UiServicesTest, AutomaticWriteRunsUnderAnEmptyTitle) {
  ShowOpTitle(40);
  EXPECT_EQ(ui.progressCaption, "");
  EXPECT_TRUE(ui.progressVisible);  // the window opens all the same
  ReportResult(0);
  // The result line starts with the title, so an empty title leaves the bare result.
  EXPECT_EQ(ui.LastLog(), "Сделано.");
}

TEST_F(UiServicesTest, ProgressClosesAtOrPastTheEndOnly) {
  ShowOpTitle(23);
  EXPECT_EQ(ui.progressCaption, "Запись..");
  EXPECT_EQ(ui.progressMaximum, 0x7FFF);
  ShowProgress(0x7FFE);  // at its maximum, still open
  EXPECT_TRUE(ui.progressVisible);
  EXPECT_EQ(ui.progressPosition, 0x7FFE);
  ShowProgress(0x7FFF);
  EXPECT_FALSE(ui.progressVisible);
  // A position below the end opens the closed window again, while a negative one closes it.
  ShowProgress(0);
  EXPECT_TRUE(ui.progressVisible);
  ShowProgress(-1);
  EXPECT_FALSE(ui.progressVisible);
}

TEST_F(UiServicesTest, LogAndMessagesPickTheLanguageHalf) {
  LogLine("Ошибка чтения!*读错误!");
  ShowMsg("Ошибка чтения!*读错误!");
  LanguageFlag = 1;
  LogLine("Ошибка чтения!*读错误!");
  // A text without '*' has no half to pick, yet it is still translated as a whole.
  ShowMsg("Erase");
  EXPECT_EQ(ui.LogTexts(), (std::vector<std::string>{"Ошибка чтения!", "读错误!"}));
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Ошибка чтения!", "擦除"}));
}

TEST_F(UiServicesTest, ColourLineNeedsTheProgressWindow) {
  LogColorLine(0x00FF00, "зелёный*绿");
  EXPECT_EQ(ui.LastLogLine(), (LoggedLine{"зелёный", 0x00FF00}));
  // The colour holds for one line; the next plain line is black again.
  LogLine("next");
  EXPECT_EQ(ui.LastLogLine().colour, kColourBlack);
  ui.progressExists = false;
  LogColorLine(0x00FF00, "lost");
  EXPECT_EQ(ui.log.size(), 2u);
}

TEST_F(UiServicesTest, AskYesNoClosesTheProgressAndShowsTheWholeText) {
  ShowProgress(0);
  // Answers are used up in order. The third question finds none left and counts as no.
  ui.answers = {true, false};
  EXPECT_EQ(AskYesNo("Да?*是?"), 1);
  EXPECT_FALSE(ui.progressVisible);
  EXPECT_EQ(AskYesNo("Again"), 0);
  EXPECT_EQ(AskYesNo("closed"), 0);  // the close box
  // The question is passed on with both language halves, unlike the text of ShowMsg.
  EXPECT_EQ(ui.questions, (std::vector<std::string>{"Да?*是?", "Again", "closed"}));
}

TEST_F(UiServicesTest, HexDumpLogsAtMostSixtyFourBytesThirtyTwoToALine) {
  std::vector<uint8_t> bytes(100);
  std::iota(bytes.begin(), bytes.end(), uint8_t(0xA0));
  // 40 bytes make a full line of 32, each as two digits and a blank, and a second of 8 that starts
  // at a0 + 32 = c0.
  LogHexDump(bytes.data(), 40);
  ASSERT_EQ(ui.log.size(), 2u);
  EXPECT_EQ(ui.log[0].text.size(), 32u * 3);
  EXPECT_EQ(ui.log[0].text.substr(0, 9), "a0 a1 a2 ");
  EXPECT_EQ(ui.log[1].text, "c0 c1 c2 c3 c4 c5 c6 c7 ");
  ui.log.clear();
  LogHexDump(bytes.data(), 100);
  ASSERT_EQ(ui.log.size(), 2u);
  // The dump stops after 64 of the 100 bytes, so the last one is a0 + 63 = df.
  EXPECT_EQ(ui.log[1].text.substr(ui.log[1].text.size() - 3), "df ");
  ui.log.clear();
  LogHexDump(bytes.data(), 0);
  EXPECT_EQ(ui.LogTexts(), std::vector<std::string>{"没有数据！"});
}

TEST_F(UiServicesTest, HardwareTooOldBelowFirmwareSix) {
  std::strcpy(FirmwareVersion, "5.03");
  EXPECT_EQ(HardwareTooOld(), 1);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры."});
  std::strcpy(FirmwareVersion, "6.00");
  EXPECT_EQ(HardwareTooOld(), 0);
  // A version that passes adds no message; the one counted is from 5.03.
  EXPECT_EQ(ui.messages.size(), 1u);

  LanguageFlag = 1;
  std::strcpy(FirmwareVersion, "4.00");
  EXPECT_EQ(HardwareTooOld(), 1);
  EXPECT_EQ(ui.messages.back(), "不支持此芯片!\n编程器硬件版本不符.");
}

TEST_F(UiServicesTest, MainTabsOneToThreeOnlyAndBadPinLine) {
  ShowMainTab(0);
  ShowMainTab(2);
  ShowMainTab(4);
  // Tabs 0 and 4 are dropped, not moved to the nearest valid tab.
  EXPECT_EQ(ui.tabs, std::vector<int>{2});
  LogBadPin(17);
  EXPECT_EQ(ui.LastLog(), "Bad pin: 17");
}

// A module that logged nothing fails the test that asks for its last line;
// the test process goes on.
TEST_F(UiServicesTest, TheLastLineOfAnEmptyLogFailsTheTestInsteadOfTheProcess) {
  // The macro wants exactly one failure, so LastLog must report the empty log and still return "",
  // or the inner comparison would add a second.
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ui.LastLog(), ""), "the log is empty");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ui.LastLogLine().text, ""), "the log is empty");
  LogLine("one");
  EXPECT_EQ(ui.LastLog(), "one");
}

// Uses no fixture, because that would install a recorder. With none, a question is answered no,
// and the other calls need only return.
TEST(UiServicesWithoutWindows, NothingInstalledIsSilent) {
  InstallUiServices(nullptr);
  ShowMsg("nobody sees this");
  EXPECT_EQ(AskYesNo("?"), 0);
  ReportResult(1);
}

}  // namespace
