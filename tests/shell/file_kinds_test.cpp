// Every file the program reads, with something else under its name: a pipe, a
// folder, a link to nothing, a link loop. Nothing waits on the pipe, nothing is
// read, and the operator is told which file and why (the readers of pictures
// and text lines, whose callers speak for them, only refuse).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "link/usb_device.h"
#include "shell/buffer_files.h"
#include "shell/file_format.h"
#include "shell/ic_tester.h"
#include "shell/jedec.h"
#include "shell/jpeg_picture.h"
#include "shell/kept_work.h"
#include "shell/list_dialog_logic.h"
#include "shell/project_file.h"
#include "shell/settings_file.h"
#include "shell/tree_logic.h"
#include "support/recording_ui.h"
#include "support/returns_promptly.h"
#include "support/shell_reset.h"
#include "support/temp_folder.h"
#include "support/xdg_scope.h"

namespace {

namespace fs = std::filesystem;

// What stands under the name, and what the operator reads of it.
struct BadKind {
  const char* what;
  std::function<void(const std::string& path)> make;
  const char* why;
};

const BadKind kBadKinds[] = {
    {"a pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
     "Это канал (FIFO), а не файл."},
    {"a folder", [](const std::string& path) { fs::create_directory(path); }, "Это папка, а не файл."},
    {"a link to nothing", [](const std::string& path) { fs::create_symlink(path + ".gone", path); },
     "Это ссылка, которая никуда не ведёт."},
    {"a link loop",
     [](const std::string& path) {
       fs::create_symlink(path + ".back", path);
       fs::create_symlink(path, path + ".back");
     },
     "Это ссылка, которая ведёт по кругу."},
};

class FileKindsTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetOperatorShell();
    ResetBufferFiles();
    ResetFileFormat();
    ResetJedec();
    ResetSettingsState();
    ResetProjectFiles();
    ResetKeptWork();
    ResetIcTester();
    ResetTypeDlgLogic();
    ResetSelTypeTreeLogic();
    savedFolder_ = ProgramFolder;
    ProgramFolder = Files();
    ProgrammerModel = 3000;
  }
  void TearDown() override {
    ResetTypeDlgLogic();
    ResetSelTypeTreeLogic();
    ResetOperatorShell();
    ProgramFolder = savedFolder_;
  }
  std::string Files() const { return folder.File("files") + "/"; }
  std::string Config() const { return xdg.ConfigFolderPath(); }
  // What the operator was told: message boxes, log lines, the tester's message.
  std::string Told() const {
    std::string told;
    for (const std::string& message : ui.messages) told += message + "\n";
    for (const std::string& line : ui.LogTexts()) told += line + "\n";
    return told + IcTester.message;
  }

  XdgScope xdg;
  TempFolder folder;
  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;

 private:
  std::string savedFolder_;
};

TEST_F(FileKindsTest, WhatIsNoFileIsNeverReadAndIsToldWithItsName) {
  struct Reader {
    const char* what;
    std::string path;
    std::function<void()> read;
    std::string named;  // the name it is told by; empty: the reader refuses without a word
  };
  std::vector<Reader> readers;
  auto byExtension = [&](const char* what, const std::string& name, int32_t kind) {
    const std::string path = Files() + name;
    readers.push_back({what, path, [path, kind] {
                         ChipInfo[bufferKind] = kind;
                         DataFileName = "before.hex";
                         LoadFileByExt(path, 0);
                         EXPECT_EQ(DataFileName, "before.hex");
                       },
                       path});
  };
  byExtension("BIN, opened", "image.bin", 0);
  byExtension("HEX, opened", "image.hex", 0);
  byExtension("MHX, opened", "image.mhx", 0);
  byExtension("S-records, opened", "image.s19", 0);
  byExtension("CDS, opened", "image.cds", 0);
  byExtension("a fuse map, opened", "gal.jed", 1);
  byExtension("an extension of no format, opened", "image.eep", 0);
  byExtension("a project, opened", "job.zpj", 0);
  // Each loader behind the format dialog, and the command line's HEX.
  auto loader = [&](const char* what, const std::string& name, int32_t kind, std::function<void()> load) {
    const std::string path = Files() + name;
    readers.push_back({what, path, [path, kind, load] {
                         ChipInfo[bufferKind] = kind;
                         DataFileName = path;
                         load();
                       },
                       path});
  };
  loader("the HEX loader", "cmd.hex", 0, [] { LoadHexFile(); });
  loader("the S-record loader", "s.s19", 0, [] { LoadSRecordFile(); });
  loader("the binary loader", "b.bin", 0, [] { LoadBinary(0, 0); });
  loader("the CDS loader", "c.cds", 0, [] { LoadCdsFile(); });
  loader("the fuse map loader", "f.jed", 1, [] { LoadJedecOrSvf(); });
  loader("the JEDEC text loader", "t.jed", 2, [] { LoadJedecOrSvf(); });
  loader("the conversion of an object file", "m.obj", 0, [] { ConvertMiconFile(); });
  const std::string project = Files() + "load.zpj";
  readers.push_back({"a project", project, [project] { LoadProject(project); }, project});
  readers.push_back({"the start-up project", StartupProjectPath(), [] { LoadStartupProject(); },
                     Config() + "zpstartup_ini.damaged.zpj"});
  readers.push_back({"the kept-work note", Config() + "zpstartup_ini.kept", [] { ReportKeptWork(true); },
                     Config() + "zpstartup_ini.damaged.kept"});
  const std::string settings = Config() + "quolvender.cfg";
  readers.push_back({"settings", settings, [settings] { LoadSettingsFile(settings); }, settings});
  readers.push_back({"the last driver", LastDrvPath(), [] { EXPECT_EQ(ReadLastDrv(), 0); }, LastDrvPath()});
  const std::string list = Files() + "device3000.lst";
  readers.push_back({"a device list", list, [list] { EXPECT_FALSE(ReadDeviceListFile(list)); }, list});
  readers.push_back({"the list dialog's list", list, [] { ListDialogLogic().Open(); }, list});
  readers.push_back({"the tree dialog's list", list, [] { FillCategories(0); }, list});
  readers.push_back({"a tester library", Files() + "TTL74.LIB", [] { EXPECT_FALSE(LoadIcLibrary("TTL74.LIB")); },
                     Files() + "TTL74.LIB"});
  // Refused without a word: the format dialog's look at the content (the loader
  // speaks), a picture, JEDEC text lines.
  const std::string unknown = Files() + "look.eep";
  readers.push_back({"the format dialog's look", unknown, [unknown] {
                       DataFileName = unknown;
                       PrepareForFile();
                     },
                     ""});
  const std::string picture = Files() + "splash.jpg";
  readers.push_back({"a picture", picture, [picture] {
                       RgbPicture decoded;
                       EXPECT_FALSE(DecodeJpegFile(picture, decoded));
                     },
                     ""});
  const std::string text = Files() + "lines.jed";
  readers.push_back({"JEDEC text lines", text, [text] {
                       TextLines lines{"kept"};
                       EXPECT_FALSE(LoadTextLines(text, lines));
                       EXPECT_EQ(lines, TextLines{"kept"});
                     },
                     ""});

  for (const Reader& reader : readers) {
    for (const BadKind& kind : kBadKinds) {
      SCOPED_TRACE(std::string(reader.what) + ", " + kind.what);
      fs::remove_all(Files());
      fs::remove_all(Config());
      fs::create_directories(Files());
      fs::create_directories(Config());
      kind.make(reader.path);
      const fs::file_type there = fs::symlink_status(reader.path).type();
      ResetTypeDlgLogic();
      ResetSelTypeTreeLogic();
      CodeBuffer[0] = 0x5A;
      ui.messages.clear();
      ui.log.clear();
      ui.answers.clear();
      ui.questions.clear();
      IcTester.message.clear();
      const int dialogs = ui.fileFormatDialogs;

      EXPECT_TRUE(ReturnsPromptly(reader.read, {reader.path}));
      EXPECT_EQ(CodeBuffer[0], 0x5A);
      EXPECT_EQ(ui.fileFormatDialogs, dialogs);
      EXPECT_TRUE(ui.questions.empty());
      const std::string told = Told();
      if (reader.named.empty()) {
        EXPECT_EQ(told, "");
        EXPECT_EQ(fs::symlink_status(reader.path).type(), there);
        continue;
      }
      EXPECT_NE(told.find(reader.named), std::string::npos) << told;
      EXPECT_NE(told.find(kind.why), std::string::npos) << told;
      // Left as it was, or set aside as it was.
      EXPECT_EQ(fs::symlink_status(fs::exists(fs::symlink_status(reader.path)) ? reader.path : reader.named).type(),
                there);
    }
  }
}

// Every save onto a link that leads nowhere is refused with the file and the
// reason, and the link is left as it was, pointing where it pointed.
TEST_F(FileKindsTest, ASaveOntoALinkThatLeadsNowhereIsRefusedAndTheLinkStays) {
  CodeEnd = 0xFF;
  FuseMap = {.fuseCount = 64, .fusesPerRow = 64, .rowCount = 1};
  JedecTextLines = {"L000000 01*"};
  fs::create_directories(Files());
  const struct {
    const char* what;
    std::string name;
    int32_t kind;
    std::function<bool(const std::string&)> save;
    const char* cannot;
  } savers[] = {
      {"binary", "image.bin", 0, [](const std::string&) { return SaveBinary(); }, "Не могу записать файл !"},
      {"Intel HEX", "image.hex", 0, [](const std::string&) { return SaveIntelHex(); }, "Не могу записать файл !"},
      {"fuse map", "gal.jed", 1, [](const std::string& p) { return SaveBufferFile(p, 1); }, "Не могу записать файл !"},
      {"JEDEC text", "cpld.jed", 2, [](const std::string& p) { return SaveBufferFile(p, 1); },
       "Не могу записать файл !"},
      {"project", "job.zpj", 0, [](const std::string& p) { return SaveProject(p); }, "Не могу записать файл !"},
      {"settings", "quolvender.cfg", 0, [](const std::string& p) { return SaveSettingsFile(p); },
       "Не могу сохранить файл настроек!"},
  };
  const struct {
    const char* what;
    std::string to;
    const char* why;
  } links[] = {
      {"to nothing", Files() + "gone", "Это ссылка, которая никуда не ведёт."},
      {"into a missing folder", Files() + "no/such/file", "Это ссылка, которая никуда не ведёт."},
      {"to itself", "", "Это ссылка, которая ведёт по кругу."},
  };
  for (const auto& saver : savers) {
    for (const auto& link : links) {
      SCOPED_TRACE(std::string(saver.what) + ", a link " + link.what);
      const std::string path = Files() + saver.name;
      const std::string to = link.to.empty() ? path : link.to;
      fs::remove(path);
      fs::create_symlink(to, path);
      ChipInfo[bufferKind] = saver.kind;
      DataFileName = path;
      ui.messages.clear();
      EXPECT_FALSE(saver.save(path));
      EXPECT_EQ(ui.messages, std::vector<std::string>{std::string(saver.cannot) + "\n" + path + "\n" + link.why});
      EXPECT_EQ(fs::read_symlink(path), to);
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(Files()), {}), std::ssize(savers));
}

}  // namespace
