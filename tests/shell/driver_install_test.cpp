/*
 * Drives the USB driver installation one poll at a time and checks what the user is shown and what
 * the installer would run. Starting shows the unplug prompt and resets the tick count; each later
 * poll advances that count and answers waiting, ready or given up. The installer command, program
 * folder and tick count are globals, so the fixture resets them around each test. The last test
 * runs the install script itself against recording tools.
 */
#include "shell/driver_install.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ground/shell_state.h"
#include "ground/texts.h"
#include "platform/process.h"
#include "support/recording_ui.h"
#include "support/xdg_scope.h"

namespace {

const char kUnplug[] = "Отключите USB кабель..";
const char kSuccess[] =
    "OK\nЧтобы продолжить  :\n1.Выход из ZP;\n2.Подключить USB;   \n3.Запустить ZP снова  ";
const char kFailure[] = "Не могу загрузить USB драйвер!\nПрим.: Проверьте подключение!";

class DriverInstallTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetDriverInstall();
    // The space in the folder shows whether the commands offered to the user quote the path.
    ProgramFolder = "/opt/my q/";
  }
  void TearDown() override {
    ResetDriverInstall();
    ProgramFolder.clear();
  }
  // Polls with an absent link until a second message has come (well before 30 ticks).
  void PollUntilTwoMessages() {
    // At most 25 polls of 40 ms give the installer about a second to end, and stay under the limit
    // so that the give-up message cannot pass for the awaited one.
    for (int i = 0; i < 25 && ui.messages.size() < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      PollDriverInstall(1);
    }
  }
  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;
};

TEST_F(DriverInstallTest, DialogTextsFollowTheLanguageFlag) {
  EXPECT_EQ(ChangeUsbDialogTexts().label, "Ошиб. USB!");
  EXPECT_EQ(ChangeUsbDialogTexts().button, "Reload USB driver");
  LanguageFlag = 1;
  EXPECT_EQ(ChangeUsbDialogTexts().label, "Ошибка USB драйвера!  ");
  EXPECT_EQ(ChangeUsbDialogTexts().button, "Reload USB drv.");
  EXPECT_EQ(ChangeUsbDialogTexts().caption, "USB драйвер");
}

TEST_F(DriverInstallTest, ReadyOnTheThirdTickShowsTheRestartNote) {
  DriverInstaller = "true";
  StartDriverInstall();
  EXPECT_EQ(ui.messages, std::vector<std::string>{kUnplug});
  EXPECT_EQ(PollDriverInstall(1), DriverPoll::Waiting);
  EXPECT_EQ(PollDriverInstall(1), DriverPoll::Waiting);
  EXPECT_EQ(PollDriverInstall(1000), DriverPoll::Ready);
  // The tick that finds the link counts too: two waiting polls and the ready one make 3.
  EXPECT_EQ(DriverTickCount, 3);
  EXPECT_EQ(ui.messages.back(), kSuccess);
  EXPECT_EQ(ui.beeps, std::vector<unsigned>{kBeepOk});
}

TEST_F(DriverInstallTest, ThirtyTicksWithoutTheLinkGiveUpOnce) {
  DriverInstaller = "true";
  StartDriverInstall();
  for (int tick = 1; tick < kDriverPollLimit; ++tick) ASSERT_EQ(PollDriverInstall(1), DriverPoll::Waiting);
  EXPECT_EQ(PollDriverInstall(1), DriverPoll::GaveUp);
  EXPECT_EQ(DriverTickCount, kDriverPollLimit);
  EXPECT_EQ(ui.messages, (std::vector<std::string>{kUnplug, kFailure}));
  EXPECT_EQ(ui.beeps, std::vector<unsigned>{kBeepError});
  // Pressing the button again starts a fresh count.
  StartDriverInstall();
  EXPECT_EQ(DriverTickCount, 0);
}

TEST_F(DriverInstallTest, WhenTheInstallerCannotRunTheCommandsAreShown) {
  // Missing installer: at once. A refused one: when it has ended.
  for (const char* installer : {"no-such-installer-program", "false"}) {
    // Without this the second installer would start with two messages already present and the
    // polling loop would not run.
    ui.messages.clear();
    DriverInstaller = installer;
    StartDriverInstall();
    PollUntilTwoMessages();
    ASSERT_EQ(ui.messages.size(), 2u) << installer;
    EXPECT_NE(ui.messages[1].find("Выполните от имени администратора:"), std::string::npos);
    EXPECT_NE(ui.messages[1].find("sudo cp '/opt/my q/udev/60-quolvender.rules' /etc/udev/rules.d/"),
              std::string::npos);
    EXPECT_NE(ui.messages[1].find("sudo udevadm control --reload-rules"), std::string::npos);
  }
}

TEST_F(DriverInstallTest, InstallerCopiesExactlyTheRuleFileAndReloadsTheRules) {
  XdgScope xdg;  // a scratch folder
  // Pasted into shell text, the space would split this path, the apostrophe would open a quote and
  // $(x) would run as a command.
  std::string rule = xdg.root + "/a b/it's $(x)/60-quolvender.rules";
  std::vector<std::string> args = DriverInstallArguments(rule);
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[0], "pkexec");
  EXPECT_EQ(args[5], rule);  // an argument of its own, never pasted into the script

  // Run the script with recording stand-ins for cp and udevadm.
  std::string bin = xdg.root + "/bin";
  std::filesystem::create_directories(bin);
  for (const char* tool : {"cp", "udevadm"}) {
    std::string path = bin + "/" + tool;
    // printf repeats its format for each argument, so `cp a b` is recorded as cp|a|b| and a path
    // split at its space would show an extra bar.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s|' \"${0##*/}\" \"$@\" >> '" << xdg.root << "/calls'\necho >> '"
                        << xdg.root << "/calls'\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  std::string oldPath = getenv("PATH");
  setenv("PATH", bin.c_str(), 1);
  // After -c and the script, "sh" becomes $0 and the rule path $1.
  int code = RunProcess({"/bin/sh", "-c", args[3], "sh", rule}, 5000);
  // Restored before the assertion, so a failing script cannot leave later tests with the scratch
  // PATH.
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_EQ(code, 0);
  std::ifstream calls(xdg.root + "/calls");
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(calls, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"cp|" + rule + "|/etc/udev/rules.d/|",
                                             "udevadm|control|--reload-rules|", "udevadm|trigger|"}));
}

}  // namespace
