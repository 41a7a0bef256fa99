/*
 * Builds the main window with its pages, log, menus and tool bar, and answers the commands it
 * serves itself. Actions are created once and kept in actions_ by name; language texts, tool-bar
 * twins and recent files all find them there. The constructor has to create the widgets and
 * actions before it connects the parts that use them. FormCreate() then runs the start-up work and
 * shows the texts, ticks and recent files again. Option ticks live in OptionTicks, with
 * CheckListBox2 as their view.
 */
#include "shell/forms/main_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/usb_device.h"
#include "shell/forms/application.h"
#include "shell/forms/buffer_page.h"
#include "shell/forms/ic_test.h"
#include "shell/forms/qt_text.h"
#include "shell/forms/sel_type_tree.h"
#include "shell/forms/type_dlg.h"
#include "shell/self_test.h"
#include "shell/settings_file.h"
#include "shell/startup.h"

TMainForm* MainForm = nullptr;

namespace {

constexpr int kLogHeight = 128;

// Tool-bar actions, their menu twins and pictures, in tool-bar order; "" separates groups.
struct ToolTwin {
  const char* tool;
  const char* twin;
  QStyle::StandardPixmap picture;
};
const ToolTwin kToolTwins[] = {
    {"ToolOpen", "Open", QStyle::SP_DialogOpenButton},
    {"ToolSave", "Save", QStyle::SP_DialogSaveButton},
    {"ToolSelType", "SelTree", QStyle::SP_FileDialogDetailedView},
    {"", "", QStyle::SP_CustomBase},
    {"ToolErase", "Erase", QStyle::SP_TrashIcon},
    {"ToolBlank", "Blank", QStyle::SP_FileIcon},
    {"ToolWrite", "Write", QStyle::SP_ArrowDown},
    {"ToolVerify", "Verify", QStyle::SP_DialogApplyButton},
    {"ToolLock", "Lock", QStyle::SP_VistaShield},
    {"ToolWriteCfg", "Config", QStyle::SP_FileDialogListView},
    {"ToolRead", "Read", QStyle::SP_ArrowUp},
    {"ToolReadMID", "ReadID", QStyle::SP_MessageBoxInformation},
    {"ToolReadCfg", "ReadCfg", QStyle::SP_FileDialogContentsView},
    {"", "", QStyle::SP_CustomBase},
    {"ToolChina", "ExitTop", QStyle::SP_DialogCloseButton},
};

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  setWindowTitle(kMainCaption);

  auto* central = new QWidget(this);
  auto* upper = new QHBoxLayout;

  PageControl2 = new QTabWidget(central);
  PageControl2->setObjectName("PageControl2");
  auto* runPage = new QWidget(PageControl2);
  runPage->setObjectName("TabSheet001");
  CheckListBox1 = new QListWidget(runPage);
  CheckListBox1->setObjectName("CheckListBox1");
  ButtonGo = new QPushButton(runPage);
  ButtonGo->setObjectName("ButtonGo");
  ButtonGo->setEnabled(false);  // a chosen chip on a found programmer enables it
  ButtonRun = new QPushButton(runPage);
  ButtonRun->setObjectName("ButtonRun");
  ButtonRun->setEnabled(false);
  auto* runLayout = new QVBoxLayout(runPage);
  runLayout->addWidget(CheckListBox1);
  runLayout->addWidget(ButtonGo);
  runLayout->addWidget(ButtonRun);
  PageControl2->addTab(runPage, QString());

  auto* modesPage = new QWidget(PageControl2);
  modesPage->setObjectName("TabSheet002");
  CheckListBox2 = new QListWidget(modesPage);
  CheckListBox2->setObjectName("CheckListBox2");
  // The rows are made without text or tick; ApplyLanguageTexts() and ShowOptionTicks() supply
  // these later, by row number.
  for (int i = 0; i < kOptionItems; ++i) {
    auto* item = new QListWidgetItem(CheckListBox2);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  }
  auto* modesLayout = new QVBoxLayout(modesPage);
  modesLayout->addWidget(CheckListBox2);
  PageControl2->addTab(modesPage, QString());
  PageControl2->setFixedWidth(170);

  MainPages = new QTabWidget(central);
  MainPages->setObjectName("PageControl1");
  for (const char* name : {"TabSheet1", "TabSheet2", "TabSheet3"}) {
    auto* page = new QWidget(MainPages);
    page->setObjectName(name);
    // The object name serves as caption until ApplyLanguageTexts() sets the tab's text.
    MainPages->addTab(page, name);
  }
  QWidget* configPage = MainPages->widget(1);
  TypeName = new QLabel(configPage);
  TypeName->setObjectName("TypeName");
  Package = new QLabel(QString::fromUtf8("Корпус: DIP"), configPage);
  Package->setObjectName("Package");
  auto* configLayout = new QVBoxLayout(configPage);
  configLayout->addWidget(TypeName);
  configLayout->addWidget(Package);
  configLayout->addStretch(1);
  upper->addWidget(PageControl2);
  upper->addWidget(MainPages, 1);

  RichEdit2 = new QTextEdit(central);
  RichEdit2->setObjectName("RichEdit2");
  RichEdit2->setReadOnly(true);
  RichEdit2->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  RichEdit2->setFixedHeight(kLogHeight);

  auto* layout = new QVBoxLayout(central);
  layout->addLayout(upper, 1);
  layout->addWidget(RichEdit2);
  setCentralWidget(central);

  statusBar()->setObjectName("StatusBar1");
  statusBar()->showMessage(QString::fromUtf8("ИМС :"));

  // Has to come before ShowRecentFiles() and ApplyLanguageTexts(), which use some actions without
  // testing for null.
  BuildMenusAndTools();
  WireChipPages(*this);
  WireFiles();
  // Connected only now, because setFlags() on the rows above emits itemChanged; the slot would
  // then have stored the still unticked rows in OptionTicks.
  connect(CheckListBox2, &QListWidget::itemChanged, this, &TMainForm::CheckListBox2ClickCheck);
  ShowOptionTicks();
  ShowRecentFiles();
  WireBufferView(*this);
  WireProject(*this);
  ApplyLanguageTexts();
}

// One name serves as object name, first caption and key in actions_, so it must be unique: a
// second action under the same name would replace the first in the map. A null menu gives an
// action that is in no menu, as the tool bar needs. The window owns the action.
QAction* TMainForm::AddAction(QMenu* menu, const std::string& name, bool enabled) {
  auto* action = new QAction(Q(name), this);
  action->setObjectName(Q(name));
  action->setEnabled(enabled);
  if (menu) menu->addAction(action);
  actions_[name] = action;
  return action;
}

// Every command is declared disabled; the part that serves one enables it as it
// wires it up. ConfigWindow and DeviceMessage have no handler and stay disabled.
void TMainForm::BuildMenusAndTools() {
  // Registers a menu's title action by name like a command, so the language texts can caption the
  // menus too.
  auto menu = [this](const char* name) {
    QMenu* m = menuBar()->addMenu(Q(name));
    m->setObjectName(Q(name));
    m->menuAction()->setObjectName(Q(name));
    actions_[name] = m->menuAction();
    return m;
  };
  QMenu* file = menu("ManuFile1");
  AddAction(file, "Open", false)->setShortcut(QKeySequence::Open);
  AddAction(file, "OpenPrj", false);
  ReopenMenu = file->addMenu(QString("Reopen"));
  ReopenMenu->menuAction()->setObjectName("Reopen");
  actions_["Reopen"] = ReopenMenu->menuAction();
  // Makes Nf1, Nf2 and so on up to kRecentFilesShown; ShowRecentFiles() counts to the same limit
  // and expects each to exist.
  for (int i = 1; i <= kRecentFilesShown; ++i) AddAction(ReopenMenu, "Nf" + std::to_string(i), false);
  // The captions are read again at each opening, so the menu shows the current list.
  connect(ReopenMenu, &QMenu::aboutToShow, this, &TMainForm::ShowRecentFiles);
  AddAction(file, "LoadData", false);
  AddAction(file, "Save", false)->setShortcut(QKeySequence::Save);
  AddAction(file, "SavePrj", false);
  AddAction(file, "ClosePrj", false);
  AddAction(file, "Print", false)->setShortcut(QKeySequence::Print);
  file->addSeparator();
  QAction* exit = AddAction(file, "ExitTop", true);
  exit->setShortcut(QKeySequence::Quit);
  connect(exit, &QAction::triggered, this, &TMainForm::ExitTopExecute);

  QMenu* edit = menu("ManuEdit1");
  AddAction(edit, "Copy", false)->setShortcut(QKeySequence::Copy);
  AddAction(edit, "Search", false)->setShortcut(QKeySequence::Find);
  AddAction(edit, "Fill", false);
  AddAction(edit, "CheckSum", false);

  QMenu* run = menu("ManuRun1");
  // Commands that this class serves itself are created enabled and connected on the spot.
  connect(AddAction(run, "SelType", true), &QAction::triggered, this, &TMainForm::SelTypeExecute);
  connect(AddAction(run, "SelTree", true), &QAction::triggered, this, &TMainForm::ToolSelTypeExecute);
  run->addSeparator();
  for (const char* name :
       {"Erase", "Blank", "Write", "Verify", "Config", "Lock", "Read", "ReadID", "ReadCfg"}) {
    AddAction(run, name, false);
  }

  QMenu* display = menu("ManuDisplay1");
  for (const char* name : {"CodeBuffer", "DataBuffer", "ConfigWindow", "DeviceMessage"}) {
    AddAction(display, name, false);
  }

  QMenu* tools = menu("ManuTools1");
  AddAction(tools, "Settings", false);
  connect(AddAction(tools, "ProgrammerMessage", true), &QAction::triggered, this,
          &TMainForm::ProgrammerMessageExecute);
  connect(AddAction(tools, "BackCheckProgrammer", true), &QAction::triggered, this,
          &TMainForm::BackCheckProgrammerExecute);
  connect(AddAction(tools, "IC_Tester", true), &QAction::triggered, this, &TMainForm::IC_TesterExecute);

  QMenu* help = menu("ManuHelp1");
  AddAction(help, "Manual", false);

  ToolBar1 = addToolBar(QString("ToolBar1"));
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setMovable(false);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);  // the hints tell what they do
  for (const ToolTwin& t : kToolTwins) {
    if (!*t.tool) {
      ToolBar1->addSeparator();
      continue;
    }
    // The twin must already be in actions_, since at() throws for an unknown name; that is why the
    // tool bar is built after the menus. The enabled state is copied once: ToolSelType and
    // ToolChina start enabled like SelTree and ExitTop, the others disabled. Later changes to one
    // of the pair do not reach the other.
    QAction* action = AddAction(nullptr, t.tool, actions_.at(t.twin)->isEnabled());
    action->setIcon(style()->standardIcon(t.picture));
    ToolBar1->addAction(action);
  }
  // ToolChina runs the same slot as its twin ExitTop and closes the window.
  connect(actions_.at("ToolChina"), &QAction::triggered, this, &TMainForm::ExitTopExecute);
  connect(actions_.at("ToolSelType"), &QAction::triggered, this, &TMainForm::ToolSelTypeExecute);
}

QAction* TMainForm::Action(const std::string& name) const {
  auto it = actions_.find(name);
  // Null for an unknown name; callers that take names from a text table have to test it.
  return it == actions_.end() ? nullptr : it->second;
}

void TMainForm::FormCreate() {
  setWindowTitle(kMainCaption);
  MainFormCreate();
  resize(730, 580);
  // The constructor showed these texts, ticks and captions before MainFormCreate() ran; they are
  // shown again so that whatever it changed appears.
  ApplyLanguageTexts();
  for (int i = 0; i < CheckListBox1->count(); ++i) CheckListBox1->item(i)->setCheckState(Qt::Checked);
  ShowOptionTicks();
  ShowRecentFiles();
}

void TMainForm::ApplyLanguageTexts() {
  MainWindowTexts texts = ApplyLanguage();
  TranslateQtDialogs(LanguageFlag);
  PageControl2->setTabText(0, Q(texts.runPage));
  PageControl2->setTabText(1, Q(texts.modesPage));
  {
    // setText() emits itemChanged, which CheckListBox2ClickCheck() would take for a changed tick.
    // The braces end the blocking right after the loop.
    QSignalBlocker quiet(CheckListBox2);
    for (int i = 0; i < CheckListBox2->count() && i < int(texts.options.size()); ++i) {
      CheckListBox2->item(i)->setText(Q(texts.options[size_t(i)]));
    }
  }
  ButtonGo->setText(Q(texts.goButton));
  ButtonRun->setText(Q(texts.runButton));
  for (const auto& [name, caption] : texts.actions) {
    if (QAction* action = Action(name)) action->setText(Q(caption));
  }
  // Must follow the loop above: each tool takes its caption from its twin, and in the other order
  // would get the caption of the previous language.
  for (const ToolTwin& t : kToolTwins) {
    if (*t.tool) Action(t.tool)->setText(Action(t.twin)->text());
  }
  for (const auto& [name, hint] : texts.toolHints) {
    if (QAction* action = Action(name)) action->setToolTip(Q(hint));
  }
  for (int i = 0; i < MainPages->count() && i < int(texts.pages.size()); ++i) {
    MainPages->setTabText(i, Q(texts.pages[size_t(i)].second));
  }
  std::vector<std::string> items;
  for (int i = 0; i < CheckListBox1->count(); ++i) {
    items.push_back(CheckListBox1->item(i)->text().toStdString());
  }
  items = TranslateOpList(items);
  // The list is not blocked here: each setText() that changes a caption emits itemChanged, and a
  // slot from ConnectGoList() then stores the translated caption in ChipWindow. TranslateOpList()
  // has to return at least as many items as it was given, because they are read by row number.
  for (int i = 0; i < CheckListBox1->count(); ++i) CheckListBox1->item(i)->setText(Q(items[size_t(i)]));
}

void TMainForm::ExitTopExecute() { close(); }

void TMainForm::SelTypeExecute() {
  if (TypeDlg) TypeDlg->Execute();
}

void TMainForm::ToolSelTypeExecute() {
  if (SelTypeTree1) SelTypeTree1->Execute();
}

void TMainForm::ProgrammerMessageExecute() {
  ClearLog();
  LogLine("Quolvender 77 ");
  LogLine(kMainCaption);
  LogLine("USB драйвер ver" + std::to_string(DriverVersion));
  MessageBeep(kBeepOk);
}

void TMainForm::BackCheckProgrammerExecute() {
  RunSelfTest();
  ProjectChangeFlags = 32;
  LastBitstreamName = kNoBitstream;  // the next selection loads its configuration again
  ShowStatusText(LangText("Выберите ИМС заново!"));
}

void TMainForm::IC_TesterExecute() {
  // The call returns after the dialog has closed, so the status text appears then, and not at all
  // if the tester was refused.
  if (RunIcTesterDialog(ICTestx)) ShowStatusText("IC Teстер");
}

void TMainForm::ToolChinaExecute() {
  LanguageFlag += 1;
  ApplyLanguageTexts();
  ClearLog();
}

void TMainForm::CheckListBox2ClickCheck(QListWidgetItem*) {
  // The changed item is not looked at: the ticks of all option rows are copied, so OptionTicks is
  // up to date before the global handler of the same name runs.
  for (int i = 0; i < CheckListBox2->count() && i < kOptionItems; ++i) {
    OptionTicks[i] = CheckListBox2->item(i)->checkState() == Qt::Checked;
  }
  ::CheckListBox2ClickCheck();
}

void TMainForm::ShowOptionTicks() {
  // Needed to keep the ticks: with two stored ticks and two unticked rows, ticking row 0 would run
  // the slot, which copies both rows back and so clears the second tick before the loop reads it.
  QSignalBlocker quiet(CheckListBox2);
  for (int i = 0; i < CheckListBox2->count() && i < kOptionItems; ++i) {
    CheckListBox2->item(i)->setCheckState(OptionTicks[i] ? Qt::Checked : Qt::Unchecked);
  }
}

void TMainForm::ShowRecentFiles() {
  for (int i = 0; i < kRecentFilesShown; ++i) {
    QString caption = Q(RecentCaptions[i]);
    // R&D.bin becomes R&&D.bin, which the menu shows as R&D.bin.
    caption.replace('&', "&&");  // a file name, not a mnemonic
    Action("Nf" + std::to_string(i + 1))->setText(caption);
  }
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Closing by the window frame or by the ExitTop command asks MainFormClose() first; false keeps
  // the window open.
  if (MainFormClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}
