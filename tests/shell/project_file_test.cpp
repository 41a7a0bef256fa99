// Project files against a stand-in module and small device lists: the round
// trip of everything a project keeps, the file's layout, refused and damaged
// files, files of old versions and code pages, the start-up project and the
// project commands.
#include "shell/project_file.h"
#include "shell/project_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "platform/codepage.h"
#include "shell/apply_chip.h"
#include "shell/buffer_files.h"
#include "shell/jedec.h"
#include "shell/settings_file.h"
#include "shell/stamping.h"
#include "shell/tree_logic.h"
#include "support/fake_module.h"
#include "support/recording_ui.h"
#include "support/temp_folder.h"
#include "support/xdg_scope.h"

namespace {

// Longer than a hundred characters, its last parameter at the very end.
const std::string kTail =
    "AT89X8252 0 #1E 72 FF 00 vcc=5000 cfg=1 dly=100 len=4096 pkg=40 era=2 sec=0 isp=0 pag=64 mem=0 ee=0 "
    "fla=0 osc=0 last=7";
const std::string kList =
    "$#MPU Microcontrollers\n#MPU-ATMEL\nMPU ATMEL AT89S8252," + kTail + "\nMPU WINBOND W78E516,W78E516 3\n";

// A project's text part made whole: the six check-box bytes, zeros up to the
// image, and an image as long as the stand-in chip's code and data areas.
std::string Complete(const std::string& text) {
  std::string file = text + std::string("\1\0\1\0\0\0", 6);
  file.resize(4096, '\0');
  for (int i = 0; i < 0x1100; ++i) file += char(i * 3 + 1);
  return file;
}

class ProjectFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ProgrammerModel = 3000;
    ProgramFolder = folder.Path().string() + "/";
    folder.Write("device3000.lst", kList);
    folder.Write("device3100isp.lst", kList);
    ResetSelTypeTreeLogic();
    ResetSettingsState();
    ResetProjectFiles();
    ResetJedec();
    ResetStamping();
    SetFamilyEntryForTest("W78E516", FakeEntry);
    module.info[lastCodeAddress] = 0x0FFF;
    module.info[dataStart] = 0x2000;  // a data area above the code
    module.info[dataSize] = 0x100;
    module.info[pinMaskLow] = 0xFFFFF;
    // A word grid; the configuration grid would derive Options [0..63] from its rows.
    module.list = {"$Fonc:", "23 W", "$Gridw:Слова", "A", "0", "B", "0"};
  }
  void TearDown() override {
    ResetSelTypeTreeLogic();
    ResetSettingsState();
    ResetProjectFiles();
    ResetJedec();
    ResetStamping();
    ProgramFolder.clear();
  }

  // The chip of the project, its words, settings and buffer as an operator leaves them.
  void PrepareProject() {
    ASSERT_EQ(fake.Choose("AT89S8252", kTail), 1);
    Options[0] = int32_t(0xFFFFFFF7);  // LOCK programmed
    Options[64] = 0x1234;
    Options[65] = 0x56;
    Options[100] = -5;
    Options[143] = 77;
    ShowConfigWords();
    ReadWordGrid();
    const char* texts[] = {"0fff", "1A", "01.02.2024 10:00", "0FE0", "2", "1"};
    for (int i = 0; i < 6; ++i) *SettingTexts()[size_t(i)] = texts[i];
    for (int i = 0; i < 6; ++i) *SettingChecks()[size_t(i)] = i % 2 == 0;
    for (size_t a = 0; a < 0x2100; ++a) CodeBuffer[a] = uint8_t(a * 7 + 3);
    DataFileName = folder.File("image.hex");
  }

  std::string Project(const std::string& name) const { return folder.File(name); }

  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;
  FakeModuleScope fake;
  FakeModule& module = fake.module;
  XdgScope xdg;
  TempFolder folder;
};

TEST_F(ProjectFileTest, RoundTripKeepsChipOptionsGridsSettingsAndBuffer) {
  module.list.insert(module.list.end(), {"$Grid1:", "n=LOCK,v=1,a=0,b=3", "n=FAST,v=0,a=1,b=0"});
  PrepareProject();
  const std::vector<int32_t> options(Options, Options + kOptionCount);
  const std::vector<uint8_t> code(CodeBuffer, CodeBuffer + 0x1000);
  const std::vector<uint8_t> data(CodeBuffer + 0x2000, CodeBuffer + 0x2100);
  const std::string path = Project("series.zpj");
  ProjectChangeFlags = 3;

  ASSERT_TRUE(SaveProject(path));
  EXPECT_EQ(ProjectChangeFlags, 0);
  EXPECT_EQ(DataFileName, "");
  EXPECT_EQ(ui.mainCaption, path);
  EXPECT_EQ(RecentFiles[0], path);

  // The layout: text lines, six check-box bytes, zeros to 4096, code and data areas.
  const std::string file = ReadWholeFile(path);
  ASSERT_EQ(file.size(), 4096u + 0x1000 + 0x100);
  std::string text =
      "Quolvender 77 project file Ver2.65\n" + folder.File("image.hex") + "\n0\n" + kTail + "\nAT89S8252\n144\n";
  for (int32_t word : options) text += std::to_string(word) + "\n";
  text += "2\n1234\n56\n0fff\n1A\n01.02.2024 10:00\n0FE0\n2\n1\n";
  text += std::string("\1\0\1\0\1\0", 6);
  EXPECT_EQ(file.substr(0, text.size()), text);
  EXPECT_EQ(file.substr(text.size(), 4096 - text.size()), std::string(4096 - text.size(), '\0'));
  EXPECT_EQ(file.substr(4096, 0x1000), std::string(code.begin(), code.end()));
  EXPECT_EQ(file.substr(4096 + 0x1000), std::string(data.begin(), data.end()));

  // Everything is changed, then the project brings it back.
  std::memset(CodeBuffer, 0, 0x3000);
  std::memset(Options, 0, sizeof Options);
  ChipWindow.words[0].value = "0";
  for (std::string* field : SettingTexts()) field->clear();
  for (bool* check : SettingChecks()) *check = false;
  DeviceLine = "other";
  module.calls.clear();
  ProjectChangeFlags = 1;

  ASSERT_TRUE(LoadProject(path));
  EXPECT_EQ(module.Ops(), (std::vector<int32_t>{1, 2, 3}));  // chosen again
  EXPECT_EQ(DeviceLine, kTail);
  EXPECT_EQ(DeviceParam("last"), 7);  // the tail past 99 characters is there
  EXPECT_EQ(DeviceName, "AT89S8252");
  EXPECT_EQ(std::vector<int32_t>(Options, Options + kOptionCount), options);
  EXPECT_EQ(ChipWindow.words[0].value, "1234");
  EXPECT_EQ(ChipWindow.configCells[0][1], "0");
  EXPECT_EQ(*SettingTexts()[2], "01.02.2024 10:00");
  EXPECT_TRUE(*SettingChecks()[4]);
  EXPECT_FALSE(*SettingChecks()[5]);
  EXPECT_EQ(std::vector<uint8_t>(CodeBuffer, CodeBuffer + 0x1000), code);
  EXPECT_EQ(std::vector<uint8_t>(CodeBuffer + 0x2000, CodeBuffer + 0x2100), data);
  EXPECT_EQ(ProjectChangeFlags, 0);
  EXPECT_EQ(ProjectFileName, path);
  EXPECT_EQ(ui.mainCaption, path + "    [AT89S8252]");
  EXPECT_EQ(ui.typeNames.back(), "AT89S8252");
  EXPECT_EQ(ui.statusText, "ИМС :  AT89S8252");
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
}

TEST_F(ProjectFileTest, ARefusedLoadLeavesEverythingAsItWas) {
  PrepareProject();
  const std::string path = Project("p.zpj");
  ASSERT_TRUE(SaveProject(path));
  folder.Write("bad.zpj", "Zelmor project\n0\n0\n" + kTail + "\n");
  folder.Write("nomodule.zpj", Complete("Quolvender 77 project file Ver2.65\nx\n0\nNOSUCHKEY 1\nNOCHIP\n0\n0\n\n\n\n\n\n\n"));

  std::filesystem::create_symlink(Project("loop.zpj"), Project("loop.zpj"));
  std::filesystem::create_directories(Project("folder.zpj"));
  const std::string cannotOpen = "Не могу открыть этот файл!\n";
  const std::string notAFile = "\nЭто устройство, а не файл.";

  // Each is named in its message or, after the message of the chip's family, in the log.
  struct Case {
    const char* name;
    std::string path;
    std::string list;  // the programmer's device list then
    std::string message;
  } cases[] = {
      {"no such file", Project("none.zpj"), kList, cannotOpen + Project("none.zpj") + "\n" + std::strerror(ENOENT)},
      {"a link to itself", Project("loop.zpj"), kList,
       cannotOpen + Project("loop.zpj") + "\nЭто ссылка, которая ведёт по кругу."},
      {"a folder", Project("folder.zpj"), kList, cannotOpen + Project("folder.zpj") + "\nЭто папка, а не файл."},
      {"a device", "/dev/zero", kList, cannotOpen + "/dev/zero" + notAFile},
      {"not a project", Project("bad.zpj"), kList, "Недопустимый формат файла!\n" + Project("bad.zpj")},
      {"chip not in the list", path, "$#MPU Microcontrollers\nMPU WINBOND W78E516,W78E516 3\n",
       "Ваш программатор не поддерживает ИМС из проектного файла!\n" + path},
      {"family without a module", Project("nomodule.zpj"), kList + "MPU X NOCHIP,NOSUCHKEY 1\n",
       "Эта ИМС не поддерживается!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("device3000.lst", c.list);
    ForgetDeviceList();
    ASSERT_EQ(fake.Choose("W78E516", "W78E516 3"), 1);
    ShowConfigWords();
    Options[100] = 9;
    CodeBuffer[0] = 0x5A;
    ProjectChangeFlags = 2;
    ProjectFileName = "open.zpj";
    AddressBase = 0x4000;  // as a boot-loader module leaves it
    const std::vector<int32_t> options(Options, Options + kOptionCount);
    ui.messages.clear();
    ui.log.clear();
    module.calls.clear();

    EXPECT_FALSE(LoadProject(c.path));
    EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
    if (c.message.find(c.path) == std::string::npos) {
      ASSERT_FALSE(ui.log.empty());
      EXPECT_EQ(ui.LogTexts().back(), "ИМС проекта не выбрана; проект не загружен: " + c.path);
    }
    EXPECT_TRUE(module.calls.empty());
    EXPECT_EQ(DeviceLine, "W78E516 3");
    EXPECT_EQ(DeviceName, "W78E516");
    EXPECT_EQ(ChipIndex, 3);
    EXPECT_EQ(ListVariant, 0);
    EXPECT_EQ(std::vector<int32_t>(Options, Options + kOptionCount), options);
    EXPECT_EQ(CodeBuffer[0], 0x5A);
    EXPECT_EQ(ProjectChangeFlags, 2);
    EXPECT_EQ(ProjectFileName, "open.zpj");
    EXPECT_EQ(AddressBase, 0x4000);

    // Through the Open command the buffer's file name stays too.
    DataFileName = "image.hex";
    LoadFileByExt(c.path, 0);
    EXPECT_EQ(DataFileName, "image.hex");
    EXPECT_EQ(DeviceLine, "W78E516 3");
  }
}

TEST_F(ProjectFileTest, TheListVariantIsReadForOurFilesAndNewerOnes) {
  struct Case {
    const char* header;
    int32_t model;
    int32_t variant;  // ListVariant after loading; -1: refused
  } cases[] = {
      {"Quolvender 77 project file Ver2.65", 3000, 1},
      {"Quolvender 77 project file Ver700", 3000, 1},
      {"Quolvender 77 project file Ver6.01", 3000, 0},  // "6.0" sorts below "600"
      {"Quolvender 77 project file Ver2.50", 3000, 0},  // older files carry no variant
      {"Quolvender 77 project file", 3000, 0},
      {"Quolvender 77 project file Ver2.65", 2009, -1},  // no in-circuit list on this model
  };
  folder.Write("device2009.lst", kList);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " on " + std::to_string(c.model));
    ProgrammerModel = c.model;
    ResetDeviceListState();
    ForgetDeviceList();
    ui.messages.clear();
    const std::string path = folder.Write(
        "v.zpj", Complete(std::string(c.header) + "\nimage.hex\n1\n" + kTail + "\nAT89S8252\n0\n0\n\n\n\n\n\n\n"));
    EXPECT_EQ(LoadProject(path), c.variant >= 0);
    if (c.variant >= 0) {
      EXPECT_EQ(ListVariant, c.variant);
      EXPECT_EQ(DeviceLine, kTail);
    } else {
      EXPECT_EQ(ui.messages,
                std::vector<std::string>{"Ваш программатор не поддерживает ИМС из проектного файла!\n" + path});
      EXPECT_EQ(ListVariant, 0);
    }
  }
  EXPECT_EQ(ProjectVersion, "2.6");
}

TEST_F(ProjectFileTest, OldFilesInAnEightBitCodePageAreDecodedByTheLanguage) {
  struct Case {
    int language;
    int codePage;
    std::string name;
  } cases[] = {{0, kCodePageRussian, "Микросхема Ж"}, {1, kCodePageChinese, "芯片 读"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanguageFlag = c.language;
    const std::string header = "Quolvender 77 project file Ver2.65\n";
    std::string text =
        header + "x.hex\r\n0\r\n" + kTail + "\r\n" + ToCodePage(c.name, c.codePage) + "\r\n1\r\n5\r\n0\r\n";
    text += ToCodePage(c.name, c.codePage) + "\n1\n2\n3\n4\n5\n";
    const std::string path = folder.Write("old.zpj", Complete(text));
    ASSERT_TRUE(LoadProject(path));
    EXPECT_EQ(DeviceName, c.name);
    EXPECT_EQ(DeviceLine, kTail);  // CR LF ends as well as LF
    EXPECT_EQ(Options[0], 5);
    EXPECT_EQ(*SettingTexts()[0], c.name);
    EXPECT_EQ(*SettingTexts()[5], "5");
  }
  // A UTF-8 name stays as it is whatever the language.
  LanguageFlag = 1;
  ASSERT_EQ(fake.Choose("Микросхема", kTail), 1);
  ASSERT_TRUE(SaveProject(Project("utf8.zpj")));
  DeviceName.clear();
  ASSERT_TRUE(LoadProject(Project("utf8.zpj")));
  EXPECT_EQ(DeviceName, "Микросхема");
}

TEST_F(ProjectFileTest, JedecTextComesBackWholeWithLinesReadingZeroAndPastTenThousand) {
  module.info[bufferKind] = 2;
  ASSERT_EQ(fake.Choose("AT89S8252", kTail), 1);
  JedecTextLines = {"\x02QF1234*", "0", "", std::string(300, '1') + "*"};
  for (int i = 0; i < 12000; ++i) JedecTextLines.push_back("L" + std::to_string(i) + " 0101*");
  JedecTextLines.push_back(
      "\x03"
      "A5F2");
  const TextLines saved = JedecTextLines;
  ASSERT_TRUE(SaveProject(Project("cpld.zpj")));
  JedecTextLines.clear();
  ASSERT_TRUE(LoadProject(Project("cpld.zpj")));
  EXPECT_EQ(JedecTextLines, saved);
}

// Everything the operator had, to compare after a refused load.
struct OperatorState {
  OperatorState()
      : line(DeviceLine),
        name(DeviceName),
        entry(CurrentEntry),
        options(Options, Options + kOptionCount),
        code(CodeBuffer, CodeBuffer + 0x3000),
        words(ChipWindow.words.size()),
        codeEnd(CodeEnd),
        dataArea(ChipInfo[dataStart]),
        changes(ProjectChangeFlags),
        chipIndex(ChipIndex),
        project(ProjectFileName),
        recent(RecentFiles[0]) {
    for (size_t k = 0; k < words.size(); ++k) words[k] = ChipWindow.words[k].value;
    for (size_t k = 0; k < 6; ++k) {
      texts[k] = *SettingTexts()[k];
      checks[k] = *SettingChecks()[k];
    }
  }
  bool operator==(const OperatorState&) const = default;
  std::string line, name;
  FamilyEntry entry;
  std::vector<int32_t> options;
  std::vector<uint8_t> code;
  std::vector<std::string> words;
  int32_t codeEnd, dataArea, changes, chipIndex;
  std::string project, recent;
  std::string texts[6];
  bool checks[6];
};

// A project cut short, or whose text runs into the image, is refused with its
// name and changes nothing: not the chip (chosen again when the file's chip
// had to be chosen to know its sizes), the options, the buffer, the settings.
TEST_F(ProjectFileTest, ADamagedProjectIsRefusedAndChangesNothing) {
  PrepareProject();
  const std::string saved = Project("whole.zpj");
  ASSERT_TRUE(SaveProject(saved));
  const std::string whole = ReadWholeFile(saved);
  ASSERT_EQ(whole.size(), 4096u + 0x1100);
  const struct {
    const char* what;
    std::string bytes;
    const char* message;  // before the path; nullptr: the damaged-file message
  } cases[] = {
      {"forty bytes", whole.substr(0, 40), nullptr},
      {"cut in the option words", whole.substr(0, 300), nullptr},
      {"cut before the check-box bytes", whole.substr(0, whole.find("0FE0\n2\n1\n") + 9), nullptr},
      {"no image", whole.substr(0, 4096), nullptr},
      {"cut in the code area", whole.substr(0, 4096 + 0x800), nullptr},
      {"cut in the data area", whole.substr(0, 4096 + 0x1000 + 0x80), nullptr},
      {"a header line without end", "Quolvender 77 project file" + std::string(1 << 20, 'x'), nullptr},
      {"more option lines than there are", "Quolvender 77 project file Ver2.65\nx\n0\n" + kTail +
                                               "\nAT89S8252\n100000\n" + std::string(8000, '\n'), nullptr},
      {"no project at all", std::string(1 << 20, 'x'), "Недопустимый формат файла!\n"},
  };
  for (const bool chipBefore : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (chipBefore ? ", a chip chosen" : ", no chip"));
      ForgetSelection();
      ResetChipWindow();
      if (chipBefore) {
        ASSERT_EQ(fake.Choose("W78E516", "W78E516 3"), 1);
        Options[100] = 9;
        ChipWindow.words[1].value = "77";
      } else {
        DeviceLine = "no line";
        DeviceName = "no chip";
        CodeEnd = 0xFFFF;
      }
      std::memset(CodeBuffer, 0x5A, 0x3000);
      *SettingTexts()[1] = "kept";
      ProjectChangeFlags = 2;
      ProjectFileName = "open.zpj";
      const OperatorState before;
      const std::string caption = ui.mainCaption;
      const std::string path = folder.Write("damaged.zpj", c.bytes);
      ui.messages.clear();

      EXPECT_FALSE(LoadProject(path));
      EXPECT_EQ(ui.messages, std::vector<std::string>{(c.message ? std::string(c.message)
                                                                 : "Файл проекта повреждён или неполон:\n") +
                                                      path});
      EXPECT_TRUE(OperatorState() == before);
      EXPECT_EQ(ui.mainCaption, caption);
    }
  }
}

// The text part alone: a file must reach the image, even when its check-box
// bytes are all there.
TEST_F(ProjectFileTest, TheTextPartEndsOnlyAtTheImage) {
  PrepareProject();
  const std::string saved = Project("whole.zpj");
  ASSERT_TRUE(SaveProject(saved));
  const std::string whole = ReadWholeFile(saved);
  const size_t checks = whole.find("0FE0\n2\n1\n") + 9;
  ASSERT_NE(checks, std::string::npos);
  struct Case {
    size_t length;
    ProjectTextFault fault;
  };
  for (const Case& c : {Case{checks + kProjectSettingFields - 1, ProjectTextFault::kDamaged},
                        Case{checks + kProjectSettingFields, ProjectTextFault::kDamaged},
                        Case{size_t(kProjectImageOffset) - 1, ProjectTextFault::kDamaged},
                        Case{size_t(kProjectImageOffset), ProjectTextFault::kNone}}) {
    ProjectText text;
    EXPECT_EQ(ReadProjectText(std::string_view(whole).substr(0, c.length), text), c.fault) << c.length;
  }
}

TEST_F(ProjectFileTest, OptionLinesCountedByTheFileAndTheRestZero) {
  PrepareProject();
  // Forty option words: the rest stay 0 and the next line is the word-grid count.
  std::string text = "Quolvender 77 project file Ver2.65\nx\n0\n" + kTail + "\nAT89S8252\n40\n";
  for (int k = 0; k < 40; ++k) text += std::to_string(k + 1) + "\n";
  text += "1\nbeef\n\n\n\n\n\n\n";
  ASSERT_TRUE(LoadProject(folder.Write("forty.zpj", Complete(text))));
  EXPECT_EQ(Options[39], 40);
  EXPECT_EQ(Options[40], 0);
  EXPECT_EQ(ChipWindow.words[0].value, "beef");
  EXPECT_EQ(Options[64], 0xbeef);
  EXPECT_TRUE(*SettingChecks()[0]);
  EXPECT_FALSE(*SettingChecks()[1]);
  EXPECT_EQ(CodeBuffer[1], 4);
}

TEST_F(ProjectFileTest, TheStartupProjectLivesInTheConfigurationFolder) {
  EXPECT_EQ(StartupProjectPath(), xdg.ConfigFolderPath() + "zpstartup_ini.zpj");
  const std::string startup = StartupProjectPath();

  // Saved before any chip was chosen: it names none and brings none back.
  ui.mainCaption = "caption";
  ASSERT_TRUE(SaveProject(startup));
  EXPECT_EQ(ui.mainCaption, "caption");
  EXPECT_EQ(RecentFiles[0], " ");
  ASSERT_TRUE(LoadProject(startup));
  EXPECT_TRUE(module.calls.empty());
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();

  // Its chip is selected without a look at the device list, and nothing of the
  // caption, the recent files or the open project changes.
  PrepareProject();
  ProjectFileName = "last.zpj";
  ASSERT_TRUE(SaveProject(startup));
  folder.Write("device3000.lst", "$#MPU Microcontrollers\n");
  ForgetDeviceList();
  module.calls.clear();
  ASSERT_TRUE(LoadProject(startup));
  EXPECT_EQ(module.Ops(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(ui.mainCaption, "caption");
  EXPECT_EQ(ProjectFileName, "last.zpj");
  EXPECT_EQ(RecentFiles[0], " ");

  // A family without a module: the rest goes onto the chip there is.
  std::string file = ReadWholeFile(startup);
  file.replace(file.find(kTail), 9, "NOSUCHKEY");
  std::ofstream(startup, std::ios::binary) << file;
  ASSERT_EQ(fake.Choose("W78E516", "W78E516 3"), 1);
  std::memset(CodeBuffer, 0, 0x1000);
  ASSERT_TRUE(LoadProject(startup));
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Эта ИМС не поддерживается!", "Ошибка доступа"}));
  EXPECT_EQ(DeviceLine, "W78E516 3");
  EXPECT_EQ(CodeBuffer[1], uint8_t(1 * 7 + 3));
}

TEST_F(ProjectFileTest, AFailedSaveSaysSoAndKeepsTheOldFile) {
  PrepareProject();
  const std::string path = Project("keep.zpj");
  ASSERT_TRUE(SaveProject(path));
  const std::string before = ReadWholeFile(path);
  ProjectChangeFlags = 2;
  ui.mainCaption = "caption";

  // A text part that would run into the buffer image, and a folder that is not there.
  *SettingTexts()[0] = std::string(5000, 'A');
  EXPECT_FALSE(SaveProject(path));
  *SettingTexts()[0] = "0fff";
  EXPECT_FALSE(SaveProject(folder.File("no/such/folder.zpj")));
  EXPECT_EQ(ui.messages, (std::vector<std::string>{
                            "Не могу записать файл !\n" + path + "\nТексты проекта не помещаются перед образом буфера.",
                            "Не могу записать файл !\n" + folder.File("no/such/folder.zpj") + "\n" +
                                std::strerror(ENOENT)}));
  EXPECT_EQ(ReadWholeFile(path), before);
  EXPECT_EQ(ProjectChangeFlags, 2);
  EXPECT_EQ(ui.mainCaption, "caption");
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

// The data file's name is there for the reader only: one the text part cannot
// hold, or one with a line break, is stored empty and the project saves whole.
TEST_F(ProjectFileTest, ADataFileNameTheFileCannotHoldIsStoredEmpty) {
  PrepareProject();
  const std::string fits = std::string(1000, 'f') + ".hex";
  const std::string names[] = {std::string(4000, 'd') + ".hex", "two\nlines.hex", fits};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 20));
    DataFileName = name;
    ui.messages.clear();
    ASSERT_TRUE(SaveProject(Project("long.zpj")));
    EXPECT_TRUE(ui.messages.empty());
    const std::string file = ReadWholeFile(Project("long.zpj"));
    const std::string second = file.substr(file.find('\n') + 1, file.find('\n', file.find('\n') + 1) - file.find('\n') - 1);
    EXPECT_EQ(second, name == fits ? fits : "");
    EXPECT_EQ(file.substr(file.find('\n') + second.size() + 2, 2), "0\n");  // the list variant follows
    ASSERT_TRUE(LoadProject(Project("long.zpj")));
    EXPECT_EQ(DeviceLine, kTail);
    EXPECT_EQ(Options[64], 0x1234);
  }
}

TEST_F(ProjectFileTest, ProjectCommands) {
  struct Preset {
    const char* project;
    const char* data;
    const char* proposed;
  } presets[] = {{"No", "No", "No"},
                 {"", "/work/image.hex", "/work/image.zpj"},
                 {"", "", "_Noname.zpj"},
                 {"/work/a.zpj", "/work/image.hex", "/work/a.zpj"}};
  for (const Preset& p : presets) {
    ProjectFileName = p.project;
    DataFileName = p.data;
    EXPECT_EQ(SavePrjPresetName(), p.proposed);
  }

  PrepareProject();
  ASSERT_TRUE(SavePrjExecute(Project("series.bin")));
  EXPECT_EQ(ProjectFileName, Project("series.zpj"));
  EXPECT_TRUE(std::filesystem::exists(Project("series.zpj")));

  ProjectFileName = "No";
  ASSERT_TRUE(OpenPrjExecute(Project("series.zpj")));
  EXPECT_EQ(ProjectFileName, Project("series.zpj"));
  EXPECT_EQ(ProjectChangeFlags, 0);
  EXPECT_TRUE(ChipWindow.runEnabled);

  ClosePrjExecute();
  EXPECT_EQ(ProjectFileName, "");
  EXPECT_EQ(DataFileName, "");
  EXPECT_EQ(ui.mainCaption, "Нет *.zpj");
  EXPECT_FALSE(ChipWindow.runEnabled);
  EXPECT_EQ(SavePrjPresetName(), "_Noname.zpj");

  // The start-up project opened from the dialog is taken as the start-up project.
  ASSERT_TRUE(SaveProject(StartupProjectPath()));
  RecentFiles[0] = " ";
  ASSERT_TRUE(OpenPrjExecute(StartupProjectPath()));
  EXPECT_EQ(RecentFiles[0], " ");
  EXPECT_EQ(ui.mainCaption, "Нет *.zpj");
}

}  // namespace
