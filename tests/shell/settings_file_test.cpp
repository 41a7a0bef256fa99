#include "shell/settings_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ground/shell_state.h"
#include "link/link_state.h"
#include "shell/project_file.h"
#include "support/recording_ui.h"
#include "support/xdg_scope.h"

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A literal with its inner NULs.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

class SettingsFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsState();
    path = xdg.root + "/quolvender.cfg";
  }
  void TearDown() override {
    ResetSettingsState();
    ProgramFolder.clear();
  }
  XdgScope xdg;
  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;
  std::string path;
};

TEST_F(SettingsFileTest, WritesTheLayoutByteForByteAndReadsItBack) {
  RecentFiles[0] = "/home/op/a.zpj";
  RecentFiles[1] = "/home/op/b.hex";
  RecentFiles[2] = " ";
  RecentFiles[3] = "";
  RecentFiles[4] = "/dropped";  // not stored
  ProgramFolder = "/opt/quolvender/";
  OptionTicks[kOptionSound] = false;
  OptionTicks[kOptionKeepProject] = false;

  ASSERT_TRUE(SaveSettingsFile(path));
  EXPECT_EQ(ReadWholeFile(path),
            Bytes("/home/op/a.zpj\0/home/op/b.hex\0 \0\0Zelmor Ver2.65\0/opt/quolvender/\0" "1100\n\0"));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));

  ResetSettingsState();
  LoadSettingsFile(path);
  EXPECT_EQ(RecentFiles[0], "/home/op/a.zpj");
  EXPECT_EQ(RecentFiles[1], "/home/op/b.hex");
  EXPECT_EQ(RecentFiles[2], " ");
  EXPECT_EQ(RecentFiles[3], "");
  EXPECT_EQ(RecentCaptions[0], "/home/op/a.zpj");
  EXPECT_EQ(RecordedFolder, "/opt/quolvender/");
  // Only the keep-project tick is read back; the others stay ticked.
  EXPECT_TRUE(OptionTicks[kOptionSound]);
  EXPECT_FALSE(OptionTicks[kOptionKeepProject]);
  EXPECT_TRUE(ui.log.empty());
}

// Paths far longer than a few hundred bytes are ordinary here; the file must not
// come back misread after one of them.
TEST_F(SettingsFileTest, LongPathsComeBackWhole) {
  std::string deep;
  while (deep.size() < 3000) deep += "/a-rather-long-folder-name";
  RecentFiles[0] = deep + "/board.zpj";
  ProgramFolder = deep + "/bin/";
  OptionTicks[kOptionKeepProject] = false;
  ASSERT_TRUE(SaveSettingsFile(path));

  ResetSettingsState();
  LoadSettingsFile(path);
  EXPECT_EQ(RecentFiles[0], deep + "/board.zpj");
  EXPECT_EQ(RecordedFolder, deep + "/bin/");
  EXPECT_FALSE(OptionTicks[kOptionKeepProject]);
  EXPECT_TRUE(ui.log.empty());  // not taken for a damaged file
}

TEST_F(SettingsFileTest, DoubledSeparatorOfTheFolderIsReducedBeforeItIsRecorded) {
  ProgramFolder = "/opt/quolvender//";
  ASSERT_TRUE(SaveSettingsFile(path));
  EXPECT_EQ(ProgramFolder, "/opt/quolvender/");
  LoadSettingsFile(path);
  EXPECT_EQ(RecordedFolder, "/opt/quolvender/");
}

TEST_F(SettingsFileTest, DamagedOrShortFilesKeepWhatTheyCan) {
  // Wrong tag: the four names stay, folder and options are not read.
  WriteBytes(path, Bytes("n1\0n2\0n3\0n4\0Zelmor Ver2.64\0/x/\0" "0000\n"));
  LoadSettingsFile(path);
  EXPECT_EQ(ui.LogTexts(), std::vector<std::string>{"Битый .cfg! " + path});
  EXPECT_EQ(RecentFiles[3], "n4");
  EXPECT_EQ(RecentCaptions[0], "f1");
  EXPECT_EQ(RecordedFolder, "c:/quolvende77");
  EXPECT_TRUE(OptionTicks[kOptionKeepProject]);

  // The file ends after the folder: missing option bytes count as ticked.
  ResetSettingsState();
  OptionTicks[kOptionKeepProject] = false;
  WriteBytes(path, Bytes("a\0b\0c\0d\0Zelmor Ver2.65\0/y/\0" "10"));
  LoadSettingsFile(path);
  EXPECT_EQ(RecordedFolder, "/y/");
  EXPECT_TRUE(OptionTicks[kOptionKeepProject]);

  // A name without NUL within the limit: the limit's bytes are taken, the next read goes on after them.
  ResetSettingsState();
  WriteBytes(path, std::string(kSettingsStringLimit + 5, 'x') + std::string("\0", 1));
  LoadSettingsFile(path);
  EXPECT_EQ(RecentFiles[0], std::string(kSettingsStringLimit, 'x'));
  EXPECT_EQ(RecentFiles[1], "xxxxx");

  // No file at all: every default, and nothing to say on a first start.
  ResetSettingsState();
  ui.log.clear();
  LoadSettingsFile(xdg.root + "/none.cfg");
  EXPECT_EQ(RecentFiles[0], " ");
  EXPECT_EQ(RecordedFolder, "c:/quolvende77");
  EXPECT_TRUE(ui.log.empty());

  // A folder in its place: every default, and the log names it and says why.
  std::filesystem::create_directory(xdg.root + "/folder.cfg");
  LoadSettingsFile(xdg.root + "/folder.cfg");
  EXPECT_EQ(RecordedFolder, "c:/quolvende77");
  EXPECT_EQ(ui.LogTexts(), std::vector<std::string>{"Не могу прочитать файл настроек! " + xdg.root +
                                                    "/folder.cfg: Это папка, а не файл."});
}

TEST_F(SettingsFileTest, AFailedSaveIsReportedAndKeepsTheOldFile) {
  ProgramFolder = "/opt/q/";
  ASSERT_TRUE(SaveSettingsFile(path));
  std::string before = ReadWholeFile(path);

  std::filesystem::create_directory(xdg.root + "/taken");
  const std::string failing[] = {
      xdg.root + "/no/such/folder/quolvender.cfg",  // cannot be created
      xdg.root + "/taken",                          // a folder stands in the way
  };
  for (const auto& target : failing) {
    ui.messages.clear();
    EXPECT_FALSE(SaveSettingsFile(target)) << target;
    ASSERT_EQ(ui.messages.size(), 1u) << target;
    EXPECT_NE(ui.messages[0].find("Не могу сохранить файл настроек!"), std::string::npos);
    EXPECT_NE(ui.messages[0].find(target), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(target + ".new"));
  }
  EXPECT_EQ(ReadWholeFile(path), before);
}

TEST_F(SettingsFileTest, RecentFilesPutTheNewestFirst) {
  AddRecentFile("a");
  AddRecentFile("b");
  AddRecentFile("c");
  AddRecentFile("c");                       // already first: nothing
  AddRecentFile(StartupProjectPath());  // the start-up project never shows
  EXPECT_EQ((std::vector<std::string>{RecentFiles[0], RecentFiles[1], RecentFiles[2], RecentFiles[3]}),
            (std::vector<std::string>{"c", "b", "a", " "}));
  // A name further down comes to the head again; its older copy stays.
  AddRecentFile("a");
  AddRecentFile("d");
  EXPECT_EQ((std::vector<std::string>{RecentFiles[0], RecentFiles[1], RecentFiles[2], RecentFiles[3]}),
            (std::vector<std::string>{"d", "a", "c", "b"}));
  EXPECT_EQ(RecentFiles[4], "a");  // the one that dropped out
  EXPECT_EQ(RecentCaptions[1], "a");
  EXPECT_EQ(RecentCaptions[3], "b");
}

TEST_F(SettingsFileTest, FirstOptionSwitchesTheContactCheck) {
  OptionTicks[kOptionPinTest] = false;
  CheckListBox2ClickCheck();
  EXPECT_EQ(ContactCheckEnabled, 0);
  OptionTicks[kOptionPinTest] = true;
  CheckListBox2ClickCheck();
  EXPECT_EQ(ContactCheckEnabled, 1);
}

}  // namespace
