// Every save of the program under a file-size limit, as a full disk would leave
// it: the save fails, says so, and the file it was to replace is still whole.
// Each save runs in a child process that ignores SIGXFSZ, so the write fails
// with an error instead of ending the process.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "ground/shell_state.h"
#include "shell/buffer_files.h"
#include "shell/jedec.h"
#include "shell/project_file.h"
#include "shell/settings_file.h"
#include "support/recording_ui.h"
#include "support/temp_folder.h"
#include "support/xdg_scope.h"

namespace {

class WholeFileSavesDeathTest : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ResetShellState();
    ResetJedec();
    ResetSettingsState();
    ResetProjectFiles();
  }
  void TearDown() override {
    ResetShellState();
    ResetJedec();
    ResetSettingsState();
  }

  XdgScope xdg;
  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;
  TempFolder folder;
};

// Runs the save with files limited to `limit` bytes; exits 0 when it failed
// with one message, 1 when it claimed success, 2 when it failed silently.
[[noreturn]] void SaveUnderLimit(rlim_t limit, const std::function<bool()>& save, const RecordingUi& ui) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit files{};
  getrlimit(RLIMIT_FSIZE, &files);
  files.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &files);
  const bool saved = save();
  std::_Exit(saved ? 1 : ui.messages.size() == 1 ? 0 : 2);
}

TEST_F(WholeFileSavesDeathTest, ASaveCutShortByAFileSizeLimitKeepsTheOldFile) {
  CodeEnd = 0xFFFFF;  // 1 MiB of buffer to save
  FuseMap = {.fuseCount = 0x10000, .fusesPerRow = 64, .rowCount = 1024};
  JedecTextLines.assign(2000, "L000000 0101010101010101*");
  const std::string startup = StartupProjectPath();
  struct Case {
    const char* what;
    std::string path;
    int32_t kind;
    rlim_t limit;
    std::function<bool()> save;
  } cases[] = {
      {"binary", folder.File("image.bin"), 0, 4096, [] { return SaveBinary(); }},
      {"Intel HEX", folder.File("image.hex"), 0, 4096, [] { return SaveIntelHex(); }},
      {"fuse map", folder.File("gal.jed"), 1, 4096, [] { return SaveBufferFile(DataFileName, 1); }},
      {"JEDEC text", folder.File("cpld.jed"), 2, 4096, [] { return SaveBufferFile(DataFileName, 1); }},
      {"project", folder.File("job.zpj"), 0, 4096, [] { return SaveProject(DataFileName); }},
      {"start-up project", startup, 0, 4096, [] { return SaveProject(DataFileName); }},
      {"settings", folder.File("quolvender.cfg"), 0, 16, [] { return SaveSettingsFile(DataFileName); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string old(0x100000, 'O');  // what a former save left there
    std::ofstream(c.path, std::ios::binary) << old;
    ChipInfo[bufferKind] = c.kind;
    DataFileName = c.path;
    ui.messages.clear();
    EXPECT_EXIT(SaveUnderLimit(c.limit, c.save, ui), testing::ExitedWithCode(0), "");
    EXPECT_TRUE(ReadWholeFile(c.path) == old);
  }
  // Nothing of the failed saves is left beside the old files.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"image.bin", "image.hex", "gal.jed", "cpld.jed", "job.zpj", "quolvender.cfg"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(xdg.ConfigFolderPath()), {}), 1);

  // Without the limit the same saves go through.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChipInfo[bufferKind] = c.kind;
    DataFileName = c.path;
    EXPECT_TRUE(c.save());
    EXPECT_NE(ReadWholeFile(c.path).substr(0, 16), std::string(16, 'O'));
  }
}

}  // namespace
