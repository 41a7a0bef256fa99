#include "shell/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "platform/end_process.h"
#include "platform/folders.h"
#include "platform/kernel_driver.h"
#include "platform/sim_driver.h"
#include "shell/apply_chip.h"
#include "shell/operations.h"
#include "shell/project_file.h"
#include "shell/select_family.h"
#include "shell/settings_file.h"
#include "support/fake_forms.h"
#include "support/recording_ui.h"
#include "support/returns_promptly.h"
#include "support/shell_reset.h"
#include "support/sim_link.h"
#include "support/temp_folder.h"
#include "support/xdg_scope.h"

namespace {

class StartupTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetStartup();
    ResetShellState();
    ProgramFolder.clear();
  }
  void TearDown() override {
    ResetStartup();
    ProgramFolder.clear();
  }
  std::string SettingsFile() const { return xdg.ConfigFolderPath() + "quolvender.cfg"; }
  void WriteSettings(const std::string& recent0, char keepProject) {
    std::filesystem::create_directories(xdg.ConfigFolderPath());
    std::string bytes = recent0 + '\0' + " " + '\0' + " " + '\0' + " " + '\0' + "Zelmor Ver2.65" + '\0' +
                        ExecutableFolder() + '\0' + "111" + keepProject + "\n" + '\0';
    std::ofstream(SettingsFile(), std::ios::binary) << bytes;
  }

  // A start of the program with the programmer on `firmware` and the keep-project
  // option on; `operate` is what the operator does before closing.
  void StartOn(const std::string& firmware, const std::function<void()>& operate = {}) {
    ResetStartup();
    ResetOperatorShell();
    link.sim.SetIdentity(3000, firmware);
    WriteSettings("/work/last.zpj", '1');
    ui.log.clear();
    ui.messages.clear();
    // A new start has a new window.
    ui.statusText.clear();
    ui.statusTexts.clear();
    ui.typeNames.clear();
    FakeForms forms;
    forms.whileRunning = operate;
    WinMain(forms);
  }
  // As the list dialog takes a device of the shipped list.
  static bool Choose(const std::string& name) {
    const auto lines = ReadDeviceListFile(DeviceListPath(ProgrammerModel, 0));
    if (!lines) return false;
    for (const std::string& line : *lines) {
      const std::optional<ListedDevice> device = ParseListedDevice(line);
      if (device && device->name == name) return ChooseDevice(device->name, device->tail, 0) == 1;
    }
    return false;
  }
  static void Plant(uint32_t address, uint8_t value) { CodeBuffer[address] = value; }

  SimLinkScope link{3000, "6.00"};
  XdgScope xdg;  // after the link: the program's folders are the test's own
  RecordingUi& ui = link.ui;
};

constexpr char kFirmwareTooOld[] = "Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры.";
constexpr char kStcIsp[] = "STC89C52RC(ISP)";

TEST_F(StartupTest, StartsAgainstTheSimulatedProgrammer) {
  std::fill(CodeBuffer, CodeBuffer + kCodeBufferSize, 0);
  FakeForms forms;
  EXPECT_EQ(WinMain(forms), 0);

  EXPECT_EQ(forms.created, std::vector<FormId>(kFormOrder, kFormOrder + kFormCount));
  EXPECT_EQ(forms.created.front(), FormId::MainForm);
  EXPECT_EQ(forms.created.back(), FormId::AutoPro1);
  EXPECT_EQ(ui.splashShows, 1);
  EXPECT_FALSE(ui.splashVisible);
  EXPECT_EQ(ui.LogTexts(), (std::vector<std::string>{"Update Registry", "Quolvender 77 ", "Подключение OK"}));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ui.driverDialogs, 0);
  EXPECT_EQ(ui.mainWindowCloses, 0);

  EXPECT_EQ(ProgrammerModel, 3000);
  EXPECT_EQ(ProgramFolder, ExecutableFolder());
  EXPECT_EQ(ProjectFileName, "No");
  EXPECT_EQ(CodeEnd, 0xFFFF);
  EXPECT_EQ(ViewEnd, 0xFFFF);
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0xFFFF);
  EXPECT_EQ(std::find_if(CodeBuffer, CodeBuffer + kCodeBufferSize, [](uint8_t b) { return b != 0xFF; }),
            CodeBuffer + kCodeBufferSize);

  // The close recorded the folder and the desktop knows the project type.
  EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
  EXPECT_TRUE(std::filesystem::exists(xdg.dataHome + "/applications/zelmor7.desktop"));

  // A second start from the same folder leaves the association alone.
  ResetStartup();
  FakeForms again;
  WinMain(again);
  EXPECT_EQ(ui.LogTexts(), (std::vector<std::string>{"Quolvender 77 ", "Подключение OK"}));
}

TEST_F(StartupTest, WithoutAProgrammerFilesAndViewsStillWork) {
  SimDetach();  // every identity waits its 2 seconds in vain
  FakeForms forms;
  EXPECT_EQ(WinMain(forms), 0);
  EXPECT_EQ(ProgrammerModel, 0);
  EXPECT_EQ(ui.messages,
            std::vector<std::string>{"Не могу найти программатор!\nВозможно не подключен кабель USB."});
  EXPECT_EQ(ui.beeps, std::vector<unsigned>{kBeepError});
  EXPECT_EQ(forms.created.size(), size_t(kFormCount));
  EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
  EXPECT_EQ(CodeBuffer[kCodeBufferSize - 1], 0xFF);
}

// Without a programmer every operation is refused before it reaches a module:
// first for the missing chip, then, once one is chosen, for the programmer.
TEST_F(StartupTest, WithoutAProgrammerOperationsAreRefusedAndGoStaysDisabled) {
  SimDetach();
  ResetChipWindow();
  FakeForms forms;
  WinMain(forms);
  ASSERT_EQ(ProgrammerModel, 0);
  const struct {
    const char* name;
    void (*run)();
  } operations[] = {
      {"blank", ToolBlankExecute}, {"write", ToolWriteExecute},      {"verify", ToolVerifyExecute},
      {"read", ToolReadExecute},   {"read id", ToolReadMIDExecute}, {"go", ButtonGoClick},
  };
  auto refusal = [&](const char* name, void (*run)()) {
    ui.messages.clear();
    ui.beeps.clear();
    ui.log.clear();
    run();
    EXPECT_EQ(ui.messages.size(), 1u) << name;
    EXPECT_TRUE(ui.progressCaption.empty()) << name;  // no operation was begun
    for (const auto& line : ui.LogTexts()) EXPECT_EQ(line, "Начали...") << name;  // no result line
    return ui.messages.empty() ? std::string() : ui.messages.back();
  };
  for (const auto& op : operations) {
    EXPECT_EQ(refusal(op.name, op.run), "Не выбрано устройство!") << op.name;
    EXPECT_TRUE(ui.beeps.empty()) << op.name;
  }

  DeviceName = "27C256";
  DeviceLine = "P27 13 #89 8C 00 00";
  ASSERT_EQ(SelectFamily(DeviceLine), 1);
  EXPECT_FALSE(ChipWindow.goEnabled);
  EXPECT_EQ(ChipWindow.goItems.size(), 3u);
  for (const auto& op : operations) {
    EXPECT_EQ(refusal(op.name, op.run), "Без программатора не работает!") << op.name;
    EXPECT_EQ(ui.beeps, std::vector<unsigned>{kBeepError}) << op.name;
  }

  ResetRegistryState();
  ResetDeviceListState();
  ResetChipWindow();
}

// A driver that is not there: the link cannot start.
class MissingDriver : public KernelDriver {
 public:
  bool Open() override { return false; }
  uint32_t Control(uint32_t, void*, size_t) override { return kKdSystemError; }
};

TEST_F(StartupTest, WithoutTheDriverTheAccessDialogComesAndTheMainWindowCloses) {
  MissingDriver missing;
  UseKernelDriver(&missing);
  FakeForms forms;
  EXPECT_EQ(WinMain(forms), 0);
  UseKernelDriver(nullptr);
  EXPECT_EQ(ui.splashShows, 0);  // no splash without the driver
  EXPECT_EQ(ui.driverDialogs, 1);
  EXPECT_EQ(ui.mainWindowCloses, 1);
  EXPECT_EQ(forms.created.size(), size_t(kFormCount));
  EXPECT_TRUE(ui.messages.empty());  // detection stays silent; the dialog speaks
  EXPECT_EQ(ProgrammerModel, 0);
  EXPECT_TRUE(std::filesystem::exists(SettingsFile()));  // the close still writes
}

TEST_F(StartupTest, FailingStateCheckEndsTheProcessWithoutWritingAnything) {
  const struct {
    const char* lang;
    const char* message;
  } cases[] = {
      {"C", "Выкл. питание, ждите 5 сек, и включите снова."},
      {"zh_CN.UTF-8", "编程器发生复位错误！\n退出Zelmor,断开编程器电源5秒，然后再通电源。"},
  };
  for (const auto& c : cases) {
    setenv("LANG", c.lang, 1);
    ResetStartup();
    link.sim.stateReply = "x";
    ui.messages.clear();
    ui.beeps.clear();
    FakeForms forms;
    try {
      WinMain(forms);
      ADD_FAILURE() << "the process went on";
    } catch (const ProcessEnded& ended) {
      EXPECT_EQ(ended.code, 1);
    }
    EXPECT_EQ(ui.messages, std::vector<std::string>{c.message}) << c.lang;
    EXPECT_EQ(ui.beeps, std::vector<unsigned>{kBeepError});
    EXPECT_EQ(forms.created.back(), FormId::AutoPro1);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
  }
}

TEST_F(StartupTest, CommandLineFileIsOpenedByItsExtension) {
  std::filesystem::create_directories(xdg.ConfigFolderPath());
  WriteSettings(" ", '1');
  const std::string project = xdg.root + "/Board.ZPJ";  // the extension is judged in lower case
  ASSERT_TRUE(SaveProject(project));
  std::filesystem::create_directories(xdg.root + "/folder.hex");
  std::string hex = xdg.root + "/image.hex";
  std::ofstream(hex) << ":0400100012345678D8\r\n:00000001FF\r\n";

  const struct {
    std::string argument;
    bool project, hexFile;
    bool loads = true;  // a file that does not load leaves the names as they were
  } cases[] = {
      {project, true, false},
      {"/work/refused.zpj", true, false, false},  // not there
      {hex, false, true},
      {xdg.root + "/missing.hex", false, true, false},
      {xdg.root + "/folder.hex", false, true, false},  // a folder: told, and the program starts
      {"/work/image.bin", false, false},
      {"/work.d/noextension", false, false},
  };
  for (const auto& c : cases) {
    ResetStartup();
    ui.log.clear();
    ui.messages.clear();
    // Not read when a file is named; only the work of a file that loads replaces it.
    std::ofstream(StartupProjectPath()) << "x";
    CommandLine = {c.argument};
    FakeForms forms;
    std::string projectFile, dataFile;
    forms.whileRunning = [&] {
      projectFile = ProjectFileName;
      dataFile = DataFileName;
    };
    WinMain(forms);
    // A file that does not load is complained about by its reader.
    std::vector<std::string> complaint;
    if (!c.loads) {
      complaint = {(c.project ? "Не могу открыть этот файл!\n" : "Не могу открыть файл ! \n") + c.argument + "\n" +
                   std::strerror(ENOENT)};
    }
    if (c.argument.ends_with("folder.hex")) complaint = {"Это папка, а не файл.\n" + c.argument};
    EXPECT_EQ(forms.created.size(), size_t(kFormCount)) << c.argument;
    EXPECT_EQ(ui.messages, complaint) << c.argument;
    EXPECT_EQ(projectFile, c.project && c.loads ? c.argument : "No") << c.argument;
    // An open project has no data file of its own.
    const std::string data = c.hexFile ? c.argument : c.project ? "" : "No";
    EXPECT_EQ(dataFile, c.loads ? data : "No") << c.argument;
    EXPECT_EQ(CodeBuffer[0x10], c.hexFile && c.loads ? 0x12 : 0xFF) << c.argument;
    EXPECT_EQ(CodeBuffer[0x13], c.hexFile && c.loads ? 0x78 : 0xFF) << c.argument;
    // Started with a document: no association is written.
    std::vector<std::string> log = ui.LogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Update Registry"), 0);
    EXPECT_EQ(ReadWholeFile(StartupProjectPath()) == "x", !(c.loads && (c.project || c.hexFile))) << c.argument;
  }
  EXPECT_FALSE(std::filesystem::exists(xdg.dataHome + "/applications/zelmor7.desktop"));
}

// Start-up and shutdown reach the project files themselves, with no window.
TEST_F(StartupTest, KeepProjectOptionBringsBackTheStartupProject) {
  const std::string startup = StartupProjectPath();
  std::filesystem::create_directories(xdg.ConfigFolderPath());
  CodeBuffer[0x20] = 0x5A;
  ASSERT_TRUE(SaveProject(startup));

  WriteSettings("/work/last.zpj", '1');
  FakeForms on;
  bool loaded = false;
  on.whileRunning = [&] {
    loaded = CodeBuffer[0x20] == 0x5A;
    CodeBuffer[0x20] = 0xA5;  // kept at the close
  };
  WinMain(on);
  EXPECT_EQ(ProjectFileName, "/work/last.zpj");
  EXPECT_TRUE(loaded);
  ResetShellState();
  ASSERT_TRUE(LoadProject(startup));
  EXPECT_EQ(CodeBuffer[0x20], 0xA5);

  ResetStartup();
  WriteSettings("/work/last.zpj", '0');
  FakeForms off;
  off.whileRunning = [&] {
    loaded = CodeBuffer[0x20] == 0xA5;
    CodeBuffer[0x20] = 0x11;
  };
  WinMain(off);
  EXPECT_EQ(ProjectFileName, "No");
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(OptionTicks[kOptionKeepProject]);
  ResetShellState();
  ASSERT_TRUE(LoadProject(startup));
  EXPECT_EQ(CodeBuffer[0x20], 0xA5);  // not written again
}

// A start-up project that is cut short is not restored onto the buffer: it is
// set aside under a name of its own (the next close writes a new one) and the
// log says where; the program starts without it, with no message box.
TEST_F(StartupTest, ADamagedStartupProjectIsSetAsideAndTheProgramStarts) {
  const std::string startup = StartupProjectPath();
  std::filesystem::create_directories(xdg.ConfigFolderPath());
  CodeBuffer[0x20] = 0x5A;
  ASSERT_TRUE(SaveProject(startup));
  const std::string cut = ReadWholeFile(startup).substr(0, 4096 + 0x100);
  const std::string folder = xdg.ConfigFolderPath();
  for (const std::string& aside : {folder + "zpstartup_ini.damaged.zpj", folder + "zpstartup_ini.damaged-2.zpj"}) {
    SCOPED_TRACE(aside);
    ResetStartup();
    ResetShellState();
    WriteSettings("/work/last.zpj", '1');
    std::ofstream(startup, std::ios::binary) << cut;
    ui.log.clear();
    ui.messages.clear();
    FakeForms forms;
    uint8_t seen = 0;
    forms.whileRunning = [&] { seen = CodeBuffer[0x20]; };
    EXPECT_EQ(WinMain(forms), 0);
    EXPECT_EQ(forms.created.back(), FormId::AutoPro1);
    EXPECT_EQ(seen, 0xFF);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
    const std::vector<std::string> log = ui.LogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "Проект запуска повреждён и не загружен; он сохранён как " + aside),
              1);
    EXPECT_TRUE(ReadWholeFile(aside) == cut);
    EXPECT_EQ(ReadWholeFile(startup).size(), 4096u + 0x10000);  // written anew at the close
  }
}

// The chip of the start-up project needs firmware 6; the programmer is started
// on 4.00 in between. That start says why the chip is not there, shows none, keeps
// the buffer's full range, and its close leaves the start-up project as it was:
// back on 6.00 the chip and the image are there again. A copy opened on 4.00
// is refused the same way, named, with nothing changed.
TEST_F(StartupTest, TheStartupProjectOutlivesAFirmwareThatRefusesItsChip) {
  StartOn("6.00", [] {
    ASSERT_TRUE(Choose(kStcIsp));
    Plant(0x0000, 0x02);
    Plant(0x1FFF, 0xA5);
  });
  const std::string startup = StartupProjectPath();
  const std::string kept = ReadWholeFile(startup);
  ASSERT_EQ(kept.size(), 4096u + 0x2000);
  const std::string copy = xdg.root + "/stc.zpj";
  std::filesystem::copy_file(startup, copy);

  StartOn("4.00", [&] {
    EXPECT_EQ(ui.messages, std::vector<std::string>{kFirmwareTooOld});
    EXPECT_EQ(CurrentEntry, nullptr);
    EXPECT_EQ(DeviceName, "");
    // The window's own status line and TypeName label: nothing names a chip.
    EXPECT_EQ(ui.statusTexts, std::vector<std::string>{});
    EXPECT_EQ(ui.typeNames, std::vector<std::string>{});
    EXPECT_EQ(CodeEnd, 0xFFFF);
    EXPECT_EQ(ViewEnd, 0xFFFF);
    EXPECT_EQ(CodeBuffer[0x1FFF], 0xFF);
    const std::vector<std::string> log = ui.LogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "Проект запуска не загружен: его ИМС не работает с этим программатором; файл оставлен как есть: " +
                             startup),
              1);

    ui.messages.clear();
    CodeBuffer[0x10] = 0x77;
    ProjectChangeFlags = 1;
    EXPECT_FALSE(LoadProject(copy));
    EXPECT_EQ(ui.messages, std::vector<std::string>{kFirmwareTooOld});
    EXPECT_EQ(ui.LogTexts().back(), "ИМС проекта не выбрана; проект не загружен: " + copy);
    EXPECT_EQ(CurrentEntry, nullptr);
    EXPECT_EQ(CodeEnd, 0xFFFF);
    EXPECT_EQ(CodeBuffer[0x10], 0x77);
    EXPECT_EQ(ProjectChangeFlags, 1);
    CodeBuffer[0x10] = 0xFF;  // nothing of the operator's left
    ProjectChangeFlags = 0;
  });
  EXPECT_TRUE(ReadWholeFile(startup) == kept);

  StartOn("6.00");
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
  EXPECT_EQ(DeviceName, kStcIsp);
  EXPECT_EQ(CodeEnd, 0x1FFF);
  EXPECT_EQ(CodeBuffer[0x0000], 0x02);
  EXPECT_EQ(CodeBuffer[0x1FFF], 0xA5);
}

// A project named on the command line whose chip the firmware refuses: the
// program starts showing no chip anywhere, says why once and names the file,
// and the start-up project stays as it was.
TEST_F(StartupTest, ACommandLineProjectWhoseChipIsRefusedShowsNoChip) {
  const std::string project = xdg.root + "/stc.zpj";
  StartOn("6.00", [&] {
    ASSERT_TRUE(Choose(kStcIsp));
    ASSERT_TRUE(SaveProject(project));
  });
  const std::string kept = ReadWholeFile(StartupProjectPath());
  ResetStartup();
  ResetOperatorShell();
  link.sim.SetIdentity(3000, "4.00");
  WriteSettings("/work/last.zpj", '1');
  ui.log.clear();
  ui.messages.clear();
  ui.statusTexts.clear();
  ui.typeNames.clear();
  CommandLine = {project};
  FakeForms forms;
  forms.whileRunning = [&] {
    EXPECT_EQ(CurrentEntry, nullptr);
    EXPECT_EQ(CodeEnd, 0xFFFF);
    EXPECT_EQ(ViewEnd, 0xFFFF);
    EXPECT_EQ(GoCount, 0);
    EXPECT_TRUE(ChipWindow.goItems.empty());
    EXPECT_FALSE(ChipWindow.goEnabled);
    EXPECT_EQ(ProjectFileName, "No");
  };
  WinMain(forms);
  EXPECT_EQ(ui.messages, std::vector<std::string>{kFirmwareTooOld});
  const std::vector<std::string> log = ui.LogTexts();
  EXPECT_EQ(std::count(log.begin(), log.end(), "ИМС проекта не выбрана; проект не загружен: " + project), 1);
  for (const std::string& shown : ui.typeNames) EXPECT_EQ(shown.find(kStcIsp), std::string::npos) << shown;
  for (const std::string& shown : ui.statusTexts) EXPECT_EQ(shown.find(kStcIsp), std::string::npos) << shown;
  EXPECT_TRUE(ReadWholeFile(StartupProjectPath()) == kept);
}

// A chip the programmer refuses, chosen on 4.00 after another: the other stays
// chosen, and a close keeps it and the buffer, which the next start on 6.00
// brings back. Work done on 4.00 after a held start-up project replaces it.
TEST_F(StartupTest, AChipTheProgrammerRefusesIsNeverKeptInAShapeThatCannotLoad) {
  StartOn("4.00", [&] {
    ASSERT_TRUE(Choose("27C256"));
    Plant(0x7FFF, 0x3C);
    EXPECT_FALSE(Choose(kStcIsp));
    EXPECT_EQ(ui.messages, std::vector<std::string>{kFirmwareTooOld});
    EXPECT_EQ(DeviceName, "27C256");
    EXPECT_EQ(CodeEnd, 0x7FFF);
  });
  StartOn("6.00");
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
  EXPECT_EQ(DeviceName, "27C256");
  EXPECT_EQ(CodeBuffer[0x7FFF], 0x3C);

  // The STC chip kept on 6.00, then a file opened on 4.00: that is the work now.
  StartOn("6.00", [] { ASSERT_TRUE(Choose(kStcIsp)); });
  StartOn("4.00", [] {
    EXPECT_EQ(CurrentEntry, nullptr);
    Plant(0x20, 0x5A);
    ProjectChangeFlags = 1;
  });
  StartOn("6.00");
  EXPECT_EQ(CurrentEntry, nullptr);
  EXPECT_EQ(CodeBuffer[0x20], 0x5A);
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
}

// A start-up project or kept-work note that is no regular file (a link to
// itself, a pipe or a link to one, a folder) is never read: the start-up
// project and the note are set aside with a log line that says why, and the
// program starts; the close writes a new start-up project. (No
// device here: the program before this wrote through such a link.)
TEST_F(StartupTest, AStartupFileThatIsNoRegularFileIsSetAsideWithAWord) {
  const std::string folder = xdg.ConfigFolderPath();
  const std::string startup = folder + "zpstartup_ini.zpj";
  const std::string aside = folder + "zpstartup_ini.damaged.zpj";
  const struct {
    const char* what;
    std::function<void()> make;
    std::string why;
  } cases[] = {
      {"a link to itself", [&] { std::filesystem::create_symlink(startup, startup); },
       "Это ссылка, которая ведёт по кругу."},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(startup.c_str(), 0600), 0); }, "Это канал (FIFO), а не файл."},
      {"a link to a pipe",
       [&] {
         ASSERT_EQ(mkfifo((folder + "pipe").c_str(), 0600), 0);
         std::filesystem::create_symlink(folder + "pipe", startup);
       },
       "Это канал (FIFO), а не файл."},
      {"a folder", [&] { std::filesystem::create_directories(startup); }, "Это папка, а не файл."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    c.make();
    const std::filesystem::file_type kind = std::filesystem::symlink_status(startup).type();
    StartOn("6.00");
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
    const std::vector<std::string> log = ui.LogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "Проект запуска не прочитан и не загружен; он сохранён как " + aside + " (" + c.why + ")"),
              1);
    EXPECT_EQ(std::filesystem::symlink_status(aside).type(), kind);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(startup)));
  }

  // The note beside a good start-up project, a link to a folder or a folder
  // with something in it: set aside once, and the next start says nothing.
  const std::string note = folder + "zpstartup_ini.kept";
  const std::string noteAside = folder + "zpstartup_ini.damaged.kept";
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link to a folder" : "a folder");
    std::filesystem::remove_all(folder);
    StartOn("6.00", [] { Plant(0x30, 0x66); });
    const std::string inside = link ? folder + "elsewhere" : note;
    std::filesystem::create_directories(inside);
    std::ofstream(inside + "/a file", std::ios::binary) << "x";
    if (link) std::filesystem::create_symlink(inside, note);
    StartOn("6.00");
    EXPECT_EQ(CodeBuffer[0x30], 0x66);
    EXPECT_EQ(ui.LogTexts(), (std::vector<std::string>{"Quolvender 77 ", "Подключение OK",
                                                       "Пометка о сохранённой работе не обычный файл и не прочитана; "
                                                       "она сохранена как " +
                                                           noteAside + " (Это папка, а не файл.)"}));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(note)));
    EXPECT_EQ(std::filesystem::is_symlink(noteAside), link);
    EXPECT_TRUE(std::filesystem::exists(noteAside + "/a file"));
    StartOn("6.00");
    EXPECT_EQ(ui.LogTexts(), (std::vector<std::string>{"Quolvender 77 ", "Подключение OK"}));
  }
}

// Only a note as a forced end writes it says that work was kept: an empty or
// foreign one is removed without a word, and the start-up project loads as on
// any start.
TEST_F(StartupTest, OnlyANoteOfKeptWorkSaysThatWorkWasRestored) {
  const std::string note = xdg.ConfigFolderPath() + "zpstartup_ini.kept";
  const std::string restored = "Восстановлена работа, сохранённая при потере связи с программатором.";
  const struct {
    const char* what;
    std::string content;
    bool said;
  } cases[] = {
      {"empty", "", false},
      {"junk", "\x7F" "ELF\x02\x01", false},
      {"cut short", "wor", false},
      {"a kept read, then more", "readme", false},
      {"kept work", "work", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartOn("6.00", [] { Plant(0x30, 0x66); });
    std::ofstream(note, std::ios::binary) << c.content;
    std::fill(CodeBuffer, CodeBuffer + 0x100, 0xFF);
    StartOn("6.00");
    EXPECT_EQ(CodeBuffer[0x30], 0x66);
    const std::vector<std::string> log = ui.LogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), restored), c.said ? 1 : 0);
    EXPECT_EQ(log.size(), c.said ? 3u : 2u);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(note)));
  }
}

// The settings file as a pipe or a link that leads nowhere: the start neither
// waits on it nor reads it, the log names it and says why, and the close
// leaves it as it was, with a message saying why the settings were not saved.
TEST_F(StartupTest, ASettingsFileThatIsNoFileHoldsNothingUpAndStaysAsItWas) {
  const std::string settings = SettingsFile();
  const struct {
    const char* what;
    std::function<void()> make;
    std::string why;
  } cases[] = {
      {"a pipe", [&] { ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0); }, "Это канал (FIFO), а не файл."},
      {"a link to nothing", [&] { std::filesystem::create_symlink(xdg.root + "/gone/quolvender.cfg", settings); },
       "Это ссылка, которая никуда не ведёт."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(xdg.ConfigFolderPath());
    std::filesystem::create_directories(xdg.ConfigFolderPath());
    c.make();
    const std::filesystem::file_type kind = std::filesystem::symlink_status(settings).type();
    ResetStartup();
    ResetOperatorShell();
    ui.log.clear();
    ui.messages.clear();
    FakeForms forms;
    EXPECT_TRUE(ReturnsPromptly([&] { WinMain(forms); }, {settings}));
    const std::vector<std::string> log = ui.LogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Не могу прочитать файл настроек! " + settings + ": " + c.why), 1);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Не могу сохранить файл настроек!\n" + settings + "\n" + c.why});
    EXPECT_EQ(std::filesystem::symlink_status(settings).type(), kind);
  }
  EXPECT_EQ(std::filesystem::read_symlink(settings), xdg.root + "/gone/quolvender.cfg");
}

// At a normal close the work lives in the start-up project: when it cannot be
// written the operator is told why and asked, and Cancel keeps the program open.
TEST_F(StartupTest, AStartupProjectThatCannotBeWrittenAsksBeforeTheClose) {
  std::filesystem::create_directories(StartupProjectPath());  // a folder in its place
  WriteSettings("/work/last.zpj", '1');
  SettingsPath = SettingsFile();
  const std::string settings = ReadWholeFile(SettingsFile());
  const std::string question = "Проект запуска не сохранён: текущая работа будет потеряна. Закрыть программу?";
  ui.answers = {false};
  EXPECT_FALSE(MainFormClose());
  EXPECT_EQ(ui.questions, std::vector<std::string>{question});
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].rfind("Не могу записать файл !\n" + StartupProjectPath() + "\n", 0), 0u);
  EXPECT_TRUE(ReadWholeFile(SettingsFile()) == settings);  // nothing written

  ui.answers = {true};
  EXPECT_TRUE(MainFormClose());
  EXPECT_EQ(ui.questions.size(), 2u);

  // Keep-project off: nothing to lose, no question.
  OptionTicks[kOptionKeepProject] = false;
  EXPECT_TRUE(MainFormClose());
  EXPECT_EQ(ui.questions.size(), 2u);
}

TEST_F(StartupTest, ChineseSystemSetsTheLanguageFlag) {
  setenv("LANG", "zh_CN.UTF-8", 1);
  FakeForms forms;
  WinMain(forms);
  EXPECT_EQ(LanguageFlag, 1);
}

TEST_F(StartupTest, AnErrorThatReachesTheTopIsShown) {
  class Throwing : public FakeForms {
   public:
    bool standard = true;
    void CreateForm(FormId form) override {
      FakeForms::CreateForm(form);
      if (form != FormId::DispRun1) return;
      if (standard) throw std::runtime_error("broken form");
      throw 42;
    }
  };
  Throwing forms;
  EXPECT_EQ(WinMain(forms), 0);
  Throwing other;
  other.standard = false;
  EXPECT_EQ(WinMain(other), 0);
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"broken form", ""}));
  EXPECT_FALSE(ui.splashVisible);
}

}  // namespace
