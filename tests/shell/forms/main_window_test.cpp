#include "shell/forms/main_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <filesystem>
#include <set>

#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "link/usb_device.h"
#include "platform/sim_driver.h"
#include "shell/forms/auto_pro.h"
#include "shell/forms/change_usb.h"
#include "shell/forms/disp_run.h"
#include "shell/forms/disp_timer.h"
#include "shell/forms/ic_test.h"
#include "shell/forms/qt_forms.h"
#include "shell/forms/qt_ui.h"
#include "shell/forms/sel_type_tree.h"
#include "shell/forms/show_bad_pin.h"
#include "shell/forms/type_dlg.h"
#include "shell/pictures.h"
#include "shell/settings_file.h"
#include "shell/startup.h"
#include "support/modal_dialogs.h"
#include "support/shell_reset.h"
#include "support/sim_link.h"
#include "support/xdg_scope.h"

namespace {

// Commands built so far; every other one is declared and disabled.
const std::set<std::string> kWorking = {
    "ExitTop",   "ToolChina",         "Reopen",    "SelType",  "SelTree",      "ToolSelType",
    "ManuFile1", "ProgrammerMessage", "IC_Tester", "ManuRun1", "ManuDisplay1", "BackCheckProgrammer",
    "ManuEdit1", "ManuTools1",        "ManuHelp1",
    // device operations
    "Erase", "ToolErase", "Blank", "ToolBlank", "Write", "ToolWrite", "Verify", "ToolVerify", "Config",
    "ToolWriteCfg", "Lock", "ToolLock", "Read", "ToolRead", "ReadID", "ToolReadMID", "ReadCfg", "ToolReadCfg",
    // files
    "Open", "ToolOpen", "LoadData", "Save", "ToolSave",
    // projects and the manual
    "OpenPrj", "SavePrj", "ClosePrj", "Manual"};

// The buffer page's commands.
const std::set<std::string> kBufferCommands = {"Copy",     "Search",     "Fill",       "CheckSum",
                                               "Print",    "CodeBuffer", "DataBuffer", "Settings"};

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetOperatorShell();
    ResetStartup();
    InstallUiServices(&ui);
  }
  void TearDown() override {
    InstallUiServices(nullptr);
    ResetStartup();
    ResetOperatorShell();
  }
  SimLinkScope link{3000, "6.00"};
  XdgScope xdg;  // after the link: the program's folders are the test's own
  QtUi ui;
  // A message box nobody expected would wait for ever: fail and close it once
  // it is still up at the next tick.
  ModalWatchdog watchdog{1};
};

TEST_F(MainWindowTest, ComesUpAgainstTheSimulatedProgrammerWithEveryCommand) {
  bool checked = false;
  auto check = [&] {
    ASSERT_NE(MainForm, nullptr);
    EXPECT_EQ(MainForm->size(), QSize(730, 580));
    EXPECT_EQ(MainForm->windowTitle(), "Zelmor Ver2.65");
    EXPECT_TRUE(MainForm->RichEdit2->toPlainText().contains(QString::fromUtf8("Подключение OK")));
    EXPECT_FALSE(MainForm->ButtonGo->isEnabled());  // no chip chosen yet
    EXPECT_FALSE(MainForm->ButtonRun->isEnabled());
    EXPECT_TRUE(Placement.parVisible);  // the default picture until a chip is chosen
    EXPECT_EQ(Placement.pinCount, 8);
    for (QWidget* form : std::initializer_list<QWidget*>{DispRun1, ShowBadPin, TypeDlg, ICTestx, DispTimer1,
                                                         SelTypeTree1, ChangeUsb1, AutoPro1}) {
      EXPECT_NE(form, nullptr);
    }

    // Every command with its caption; only the built ones enabled.
    MainWindowTexts texts = ApplyLanguage();
    std::vector<std::string> names;
    for (const auto& [name, caption] : texts.actions) {
      names.push_back(name);
      ASSERT_NE(MainForm->Action(name), nullptr) << name;
      EXPECT_EQ(MainForm->Action(name)->text().toStdString(), caption) << name;
    }
    for (const auto& [name, hint] : texts.toolHints) {
      names.push_back(name);
      ASSERT_NE(MainForm->Action(name), nullptr) << name;
      EXPECT_EQ(MainForm->Action(name)->toolTip().toStdString(), hint) << name;
    }
    for (const char* name : {"Nf1", "Nf2", "Nf3", "Nf4"}) names.push_back(name);
    for (const auto& name : names) {
      EXPECT_EQ(MainForm->Action(name)->isEnabled(), kWorking.count(name) + kBufferCommands.count(name) == 1)
          << name;
    }
    EXPECT_EQ(MainForm->Action("Nf1")->text(), "f1");  // no settings file yet
    EXPECT_EQ(MainForm->Action("Open")->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(MainForm->Package->text(), QString::fromUtf8("Корпус: DIP"));
    ShowPackageCaption("Адаптер PLCC44");
    EXPECT_EQ(MainForm->Package->text(), QString::fromUtf8("Адаптер PLCC44"));

    // The selection commands open their dialogs.
    for (auto [command, dialog] : {std::pair<const char*, QDialog*>{"SelType", TypeDlg},
                                   {"SelTree", SelTypeTree1}, {"ToolSelType", SelTypeTree1}}) {
      bool shown = false;
      QTimer::singleShot(0, [&, dialog = dialog] {
        shown = dialog->isVisible();
        dialog->reject();
      });
      MainForm->Action(command)->trigger();
      EXPECT_TRUE(shown) << command;
    }

    // The IC tester, the programmer's information and its self-test.
    QTimer::singleShot(0, [] { ICTestx->reject(); });
    MainForm->Action("IC_Tester")->trigger();
    EXPECT_EQ(MainForm->statusBar()->currentMessage(), QString::fromUtf8("IC Teстер"));
    MainForm->Action("ProgrammerMessage")->trigger();
    EXPECT_EQ(MainForm->RichEdit2->toPlainText().toStdString(),
              "Quolvender 77 \nZelmor Ver2.65\nUSB драйвер ver" + std::to_string(DriverVersion));
    EXPECT_GE(DriverVersion, 1000u);
    MainForm->Action("BackCheckProgrammer")->trigger();
    EXPECT_TRUE(MainForm->RichEdit2->toPlainText().contains(QString::fromUtf8("Программатор в порядке!")));
    EXPECT_EQ(MainForm->statusBar()->currentMessage(), QString::fromUtf8("Выберите ИМС заново!"));
    EXPECT_EQ(ProjectChangeFlags, 32);
    EXPECT_FALSE(DispTimer1->isVisible());

    // Options: all ticked; the first one switches the contact check.
    QListWidget* options = MainForm->CheckListBox2;
    ASSERT_EQ(options->count(), 4);
    EXPECT_EQ(options->item(0)->text(), QString::fromUtf8("Pin-тест"));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(options->item(i)->checkState(), Qt::Checked);
    options->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(ContactCheckEnabled, 0);
    options->item(3)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(OptionTicks[kOptionKeepProject]);

    // The language switch, twice, comes back to the first language; Qt's own
    // buttons follow it.
    auto cancelText = [] { return QDialogButtonBox(QDialogButtonBox::Cancel).buttons().at(0)->text(); };
    EXPECT_EQ(cancelText(), QString::fromUtf8("Отмена"));
    MainForm->ToolChinaExecute();
    EXPECT_EQ(MainForm->Action("Open")->text(), QString::fromUtf8("Открыть"));  // no Chinese half
    EXPECT_EQ(MainForm->PageControl2->tabText(0), QString::fromUtf8("运行"));
    EXPECT_TRUE(MainForm->RichEdit2->toPlainText().isEmpty());
    EXPECT_EQ(cancelText(), QString::fromUtf8("取消"));
    MainForm->ToolChinaExecute();
    EXPECT_EQ(LanguageFlag, 0);
    EXPECT_EQ(MainForm->PageControl2->tabText(0), "Run");
    EXPECT_EQ(cancelText(), QString::fromUtf8("Отмена"));
    checked = true;
  };
  // Once start-up is over and the message loop runs: check, then close from the menu.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!MainForm || !MainForm->isVisible() || !AutoPro1) return;
    poll.stop();
    check();
    MainForm->Action("ExitTop")->trigger();
  });
  poll.start(10);

  QtForms forms(ui);
  EXPECT_EQ(WinMain(forms), 0);
  EXPECT_TRUE(checked);
  // Closing wrote the settings with the keep-project option off.
  ResetStartup();
  LoadSettingsFile(xdg.ConfigFolderPath() + "quolvender.cfg");
  EXPECT_FALSE(OptionTicks[kOptionKeepProject]);
  EXPECT_EQ(RecordedFolder, ProgramFolder);
}

TEST_F(MainWindowTest, WithoutAProgrammerGoStaysDisabled) {
  SimDetach();  // every identity waits its 2 seconds in vain
  InstallUiServices(&link.ui);  // the message is recorded, not shown
  QtForms forms(ui);
  for (FormId form : kFormOrder) forms.CreateForm(form);
  EXPECT_EQ(ProgrammerModel, 0);
  EXPECT_EQ(link.ui.messages,
            std::vector<std::string>{"Не могу найти программатор!\nВозможно не подключен кабель USB."});
  EXPECT_FALSE(MainForm->ButtonGo->isEnabled());
}

}  // namespace
