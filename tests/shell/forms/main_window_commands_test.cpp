// Every command of the main window, walked from one table on the real window
// against the simulated programmer with a 27C256 chosen and in the socket: each
// shows its dialog, does its work or, where it has none, stays disabled. The
// table must name every action the window has.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "shell/apply_chip.h"
#include "shell/buffer_view.h"
#include "shell/forms/auto_pro.h"
#include "shell/forms/buffer_page.h"
#include "shell/forms/main_form.h"
#include "shell/forms/search_tool.h"
#include "shell/project_file.h"
#include "shell/select_family.h"
#include "shell/settings_file.h"
#include "shell/tree_logic.h"
#include "sim/chips/eprom_27.h"
#include "support/real_main_window.h"
#include "support/temp_folder.h"

namespace {

struct FreshCatalogue {
  FreshCatalogue() { Reset(); }
  ~FreshCatalogue() { Reset(); }
  static void Reset() {
    ResetSelTypeTreeLogic();
    ResetRegistryState();
    ResetDeviceListState();
  }
};

// One command: the modal window it opens (by object name, else class name) and what the
// operator does there (cancel, unless said), or else what shows that it worked.
struct Command {
  Command(std::string name, bool enabled = true, std::string modal = "", std::function<void(QWidget*)> operate = {},
          std::function<void()> before = {}, std::function<bool()> worked = {})
      : name(std::move(name)),
        enabled(enabled),
        modal(std::move(modal)),
        operate(std::move(operate)),
        before(std::move(before)),
        worked(std::move(worked)) {}
  std::string name;  // action, or "ButtonGo" / "ButtonRun"
  bool enabled;
  std::string modal;
  std::function<void(QWidget*)> operate;
  std::function<void()> before;  // also ahead of the check that it is enabled
  std::function<bool()> worked;
};

class MainWindowCommandsTest : public testing::Test {
 protected:
  bool ChooseFromDeviceList(const std::string& maker, const std::string& name) {
    auto lines = ReadDeviceListFile(DeviceListPath(ProgrammerModel, 0));
    if (!lines) return false;
    for (const auto& line : *lines) {
      std::optional<ListedDevice> device = ParseListedDevice(line);
      if (!device || device->maker != maker || device->name != name) continue;
      DeviceName = device->name;
      DeviceLine = device->tail;
      return SelectFamily(DeviceLine) == 1;
    }
    return false;
  }

  // Triggers the command; a modal window it opens is handed to the operator.
  void Run(const Command& c) {
    std::string seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible() || !seen.empty()) return;
      seen = modal->objectName().isEmpty() ? modal->metaObject()->className() : modal->objectName().toStdString();
      if (seen != c.modal) {
        ADD_FAILURE() << "unexpected window " << seen;
        modal->close();
        return;
      }
      if (c.operate) {
        c.operate(modal);
      } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
      }
    });
    poll.start(5);
    if (c.name == "ButtonGo") {
      MainForm->ButtonGo->click();
    } else if (c.name == "ButtonRun") {
      MainForm->ButtonRun->click();
    } else {
      MainForm->Action(c.name)->trigger();
    }
    poll.stop();
    EXPECT_EQ(seen, c.modal);
  }

  FreshCatalogue catalogue;
  RealMainWindow window{2009};  // its 40-pin socket takes the 28-pin chip at row 7
  TempFolder folder;
};

// Types a path into a file dialog and closes it with OK. The dialog reads its
// folder in the background and may put its own name back meanwhile: the path
// is typed until the dialog takes it.
void Accept(QWidget* modal, const std::string& path) {
  auto* dialog = qobject_cast<QFileDialog*>(modal);
  ASSERT_NE(dialog, nullptr);
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  const QString wanted = QString::fromStdString(path);
  QElapsedTimer waited;
  waited.start();
  do {
    name->setText(wanted);
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  } while (dialog->selectedFiles().value(0) != wanted && waited.elapsed() < 5000);
  EXPECT_EQ(dialog->selectedFiles().value(0), wanted);
  static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
}

bool LogHas(const std::string& text) {
  return MainForm->RichEdit2->toPlainText().contains(QString::fromUtf8(text.c_str()));
}

TEST_F(MainWindowCommandsTest, EveryCommandIsReachable) {
  auto chip = std::make_shared<Eprom27>(Eprom27C256());
  window.link.sim.InsertChip(chip, 7);
  ASSERT_TRUE(ChooseFromDeviceList("ST", "M27C256B"));
  for (uint32_t a = 0; a < 0x8000; ++a) CodeBuffer[a] = uint8_t(a ^ (a >> 8));
  NotingQtUi& ui = window.ui;
  const std::string project = folder.File("series.zpj");
  const std::string caption = project + "    [M27C256B]";
  auto title = [] { return MainForm->windowTitle().toStdString(); };
  size_t logLines = 0;
  auto logGrew = [&logLines] {
    size_t now = size_t(MainForm->RichEdit2->document()->blockCount());
    bool grew = now > logLines;
    logLines = now;
    return grew;
  };
  // The project in a recent-file slot, the submenu opened.
  auto Reopen = [&](int slot) {
    RecentFiles[slot] = project;
    SetMainCaption("");
    emit MainForm->ReopenMenu->aboutToShow();
  };
  auto message = [&ui](const char* text) {
    return [&ui, text] { return !ui.messages.empty() && ui.messages.back() == text; };
  };

  std::vector<Command> commands = {
      // Menus and the recent-file submenu carry other commands.
      {"ManuFile1"},
      {"ManuEdit1"},
      {"ManuRun1"},
      {"ManuDisplay1"},
      {"ManuTools1"},
      {"ManuHelp1"},
      {"Reopen"},
      // Captions only.
      {"ConfigWindow", false},
      {"DeviceMessage", false},
      {"ProgrammerMessage", true, "", {}, {}, [] { return LogHas("Zelmor Ver2.65"); }},
      // The buffer page.
      {"Settings", true, "Setting1"},
      {"Search", true, "", {}, {}, [] { return SearchTool->isVisible(); }},
      {"Copy",
       true,
       "",
       {},
       [] {
         PlaceCaret(0, 9);
         PlaceCaret(0, 14, true);
       },
       [] { return QApplication::clipboard()->text() == "00 01"; }},
      {"Fill", true, "FillDlg1"},
      {"CheckSum", true, "FillDlg1"},
      {"CodeBuffer", true, "", {}, [] { ViewStart = 0x100; }, [] { return ViewStart == 0; }},
      {"DataBuffer", true, "", {}, {}, message("Эта ИМС не имеет сегмента данных!")},
      {"Print", true, "PrintDialog1"},
      // Choosing a chip; files.
      {"SelType", true, "TypeDlg"},
      {"SelTree", true, "SelTypeTree1"},
      {"ToolSelType", true, "SelTypeTree1"},
      {"Open", true, "OpenDialog"},
      {"ToolOpen", true, "OpenDialog"},
      {"LoadData", true, "", {}, {}, message("Эта ИМС не имеет сегмента данных!")},
      {"Save", true, "SaveDialog1"},
      {"ToolSave", true, "SaveDialog1"},
  };
  // The device operations the chip offers, each with its result in the log.
  const std::pair<const char*, int32_t> operations[] = {{"Erase", kOpErase},        {"ToolErase", kOpErase},
                                                        {"Blank", kOpBlankCheck},   {"ToolBlank", kOpBlankCheck},
                                                        {"Write", kOpWrite},        {"ToolWrite", kOpWrite},
                                                        {"Verify", kOpVerify},      {"ToolVerify", kOpVerify},
                                                        {"Config", kOpWriteConfig}, {"ToolWriteCfg", kOpWriteConfig},
                                                        {"Lock", kOpProtect},       {"ToolLock", kOpProtect},
                                                        {"Read", kOpRead},          {"ToolRead", kOpRead},
                                                        {"ReadID", kOpReadId},      {"ToolReadMID", kOpReadId},
                                                        {"ReadCfg", kOpReadConfig}, {"ToolReadCfg", kOpReadConfig}};
  for (const auto& [name, op] : operations) {
    commands.push_back({name, ChipWindow.OpEnabled(op), "", {}, [&] { logGrew(); }, logGrew});
  }
  const std::vector<Command> rest = {
      {"ButtonGo",
       true,
       "",
       {},
       [&] {  // a fresh chip: the Go list begins with the blank check
         chip = std::make_shared<Eprom27>(Eprom27C256());
         window.link.sim.InsertChip(chip, 7);
       },
       [] { return LogHas("Завершено, обработка заняла"); }},
      // Continuous mode: the auto-programming window comes up and the operator stops.
      {"ButtonRun",
       true,
       "AutoPro1",
       [](QWidget* modal) {
         EXPECT_EQ(AutoPro1->Button1->text(), QString::fromUtf8("Стоп"));
         AutoPro1->Button1->click();
       },
       {},
       [] { return AutoMode == 0; }},
      // Projects, also through the recent files.
      {"SavePrj",
       true,
       "SavePrjDialog",
       [&](QWidget* modal) { Accept(modal, project); },
       {},
       [&] { return std::filesystem::exists(project) && ProjectFileName == project; }},
      {"Nf1", true, "", {}, [&] { Reopen(0); }, [&] { return title() == caption; }},
      {"Nf2", true, "", {}, [&] { Reopen(1); }, [&] { return title() == caption; }},
      {"Nf3", true, "", {}, [&] { Reopen(2); }, [&] { return title() == caption; }},
      {"Nf4", true, "", {}, [&] { Reopen(3); }, [&] { return title() == caption; }},
      {"ClosePrj", true, "", {}, {}, [&] { return title() == "Нет *.zpj" && ProjectFileName.empty(); }},
      {"OpenPrj",
       true,
       "OpenPrjDialog",
       [&](QWidget* modal) { Accept(modal, project); },
       {},
       [&] { return title() == caption && ProjectFileName == project; }},
      {"Manual",
       true,
       "",
       {},
       {},
       [&ui] { return ui.documents == std::vector<std::string>{ProgramFolder + "zo77manual.pdf"}; }},
      // The programmer's own tools, with the socket empty.
      {"IC_Tester",
       true,
       "TICTestx",
       {},
       [&] { window.link.sim.RemoveChip(); },
       [] { return MainForm->statusBar()->currentMessage() == QString::fromUtf8("IC Teстер"); }},
      {"BackCheckProgrammer",
       true,
       "",
       {},
       {},
       [] { return MainForm->statusBar()->currentMessage() == QString::fromUtf8("Выберите ИМС заново!"); }},
      // Both close the window; the start-up project is kept.
      {"ExitTop",
       true,
       "",
       {},
       [] { MainForm->show(); },
       [] { return !MainForm->isVisible() && std::filesystem::exists(StartupProjectPath()); }},
      {"ToolChina", true, "", {}, [] { MainForm->show(); }, [] { return !MainForm->isVisible(); }},
  };
  commands.insert(commands.end(), rest.begin(), rest.end());

  std::set<std::string> walked;
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    walked.insert(c.name);
    if (c.before) c.before();
    if (c.name != "ButtonGo" && c.name != "ButtonRun") {
      QAction* action = MainForm->Action(c.name);
      ASSERT_NE(action, nullptr);
      EXPECT_EQ(action->isEnabled(), c.enabled);
      if (!c.enabled) continue;
    }
    Run(c);
    if (c.worked) {
      EXPECT_TRUE(c.worked());
    }
  }
  for (const auto& [name, action] : MainForm->Actions()) EXPECT_EQ(walked.count(name), 1u) << name << " not walked";

  // The chip took the buffer on the way.
  EXPECT_EQ(std::vector<uint8_t>(CodeBuffer, CodeBuffer + 0x8000), chip->memory);
}

// The end of a day and the next morning: closing keeps the start-up project,
// and the next start brings back the chip, its options and the buffer.
TEST_F(MainWindowCommandsTest, TheNextStartBringsBackTheChipAndTheBuffer) {
  ASSERT_TRUE(ChooseFromDeviceList("INTEL", "27C256"));
  Options[128] = 3;  // the pulse chosen in the option box
  CodeBuffer[0x1234] = 0x5A;
  MainForm->show();
  MainForm->Action("ExitTop")->trigger();
  ASSERT_TRUE(std::filesystem::exists(StartupProjectPath()));

  { QtForms closing(window.ui); }  // the windows go
  ResetDeviceListState();
  ResetRegistryState();
  ResetChipWindow();
  std::memset(Options, 0, sizeof Options);
  for (FormId form : kFormOrder) window.forms.CreateForm(form);

  EXPECT_EQ(DeviceName, "27C256");
  EXPECT_EQ(MainForm->TypeName->text(), "27C256");
  EXPECT_EQ(Options[128], 3);
  EXPECT_EQ(CodeBuffer[0x1234], 0x5A);
  EXPECT_EQ(CodeBuffer[0x1235], 0xFF);
  EXPECT_TRUE(MainForm->ButtonGo->isEnabled());
  EXPECT_TRUE(MainForm->ButtonRun->isEnabled());
  EXPECT_EQ(ProjectChangeFlags, 0);
  EXPECT_TRUE(window.ui.messages.empty()) << window.ui.messages.front();
}

// A programmer on a firmware that refuses the start-up project's chip: the
// window shows no chip and the whole buffer, and Exit leaves the start-up
// project for the next start on a firmware that serves the chip.
TEST(MainWindowStartupTest, AFirmwareThatRefusesTheStartupChipShowsNoneAndKeepsIt) {
  FreshCatalogue catalogue;
  RealMainWindow window{3000};
  const std::string chipName = "STC89C52RC(ISP)";
  auto lines = ReadDeviceListFile(DeviceListPath(ProgrammerModel, 0));
  ASSERT_TRUE(lines);
  for (const auto& line : *lines) {
    std::optional<ListedDevice> device = ParseListedDevice(line);
    if (device && device->name == chipName) {
      ASSERT_EQ(ChooseDevice(device->name, device->tail, 0), 1);
    }
  }
  ASSERT_EQ(DeviceName, chipName);
  CodeBuffer[0x1FFF] = 0xA5;
  auto exitAndStartOn = [&](const char* firmware) {
    MainForm->show();
    MainForm->Action("ExitTop")->trigger();
    { QtForms closing(window.ui); }  // the windows go
    RealMainWindow::ResetFreshStart();
    FreshCatalogue::Reset();
    window.ui.messages.clear();
    window.link.sim.SetIdentity(3000, firmware);
    for (FormId form : kFormOrder) window.forms.CreateForm(form);
  };
  exitAndStartOn("4.00");
  const std::string kept = ReadWholeFile(StartupProjectPath());
  EXPECT_EQ(window.ui.messages,
            std::vector<std::string>{"Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры."});
  EXPECT_EQ(MainForm->TypeName->text(), "");
  EXPECT_EQ(MainForm->statusBar()->currentMessage(), QString::fromUtf8("ИМС :"));  // the window's own
  EXPECT_EQ(MainForm->BufferPage->ButtonCode->text(), QString::fromUtf8("Код :0000~FFFF"));
  EXPECT_EQ(MainForm->BufferPage->ScrollBar1->maximum(), 0xFFF);
  EXPECT_FALSE(MainForm->ButtonGo->isEnabled());

  exitAndStartOn("6.00");
  EXPECT_TRUE(ReadWholeFile(StartupProjectPath()) == kept);
  EXPECT_TRUE(window.ui.messages.empty()) << window.ui.messages.front();
  EXPECT_EQ(MainForm->TypeName->text(), QString::fromStdString(chipName));
  EXPECT_EQ(MainForm->BufferPage->ButtonCode->text(), QString::fromUtf8("Код :0000~1FFF"));
  EXPECT_EQ(CodeBuffer[0x1FFF], 0xA5);
}

}  // namespace
