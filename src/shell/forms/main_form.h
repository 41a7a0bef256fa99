// The main window: menu bar and tool bar, the operation and options lists on the
// left, the buffer, configuration and placement pages, the log below, the status line.
#pragma once

#include <QMainWindow>
#include <map>
#include <string>

class QAction;
class QFileDialog;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolBar;
class QtUi;
class TConfigPage;
class TPlacementView;

class TBufferPage;
class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);

  QTabWidget* MainPages;      // PageControl1: TabSheet1 buffer, TabSheet2 configuration, TabSheet3 placement
  QTextEdit* RichEdit2;       // the log
  QTabWidget* PageControl2;   // TabSheet001 operations, TabSheet002 options
  QListWidget* CheckListBox1; // operations of the Go button
  QPushButton* ButtonGo;
  QPushButton* ButtonRun;
  QListWidget* CheckListBox2; // options
  QLabel* TypeName;           // chosen device, on the configuration page
  QLabel* Package;            // adapter the chosen chip needs
  QToolBar* ToolBar1;
  QMenu* ReopenMenu;
  TBufferPage* BufferPage = nullptr;  // TabSheet1: the buffer view and its panel

  // Every action of the menu bar and the tool bar by name ("Open", "ToolOpen", "Nf1").
  QAction* Action(const std::string& name) const;
  const std::map<std::string, QAction*>& Actions() const { return actions_; }

  // The start-up steps of the main window; the controls then follow the state.
  void FormCreate();

  // Captions for the current language.
  void ApplyLanguageTexts();

  void ExitTopExecute();
  void SelTypeExecute();      // the list dialog
  void ToolSelTypeExecute();  // the tree dialog
  void ProgrammerMessageExecute();
  void BackCheckProgrammerExecute();
  void IC_TesterExecute();
  // Switches the language (bound to no control).
  void ToolChinaExecute();
  void CheckListBox2ClickCheck(QListWidgetItem* item);

  // Captions of the recent-file commands from the list.
  void ShowRecentFiles();

  // The chosen chip's pages, the Go list and the device operations (main_form_chip.cpp).
  TConfigPage* ConfigPage = nullptr;        // on TabSheet2
  TPlacementView* PlacementView = nullptr;  // on TabSheet3
  // Go list, Go and Run buttons and the operation commands as ChipWindow holds them.
  void ShowChipControls();
  // The services show the chosen chip in this window.
  void AttachChipPages(QtUi& ui);
  // Buffer files (main_form_files.cpp): open, load into the data area, save, recent files.
  QFileDialog* OpenDialog = nullptr;
  QFileDialog* SaveDialog1 = nullptr;
  void WireFiles();
  void ToolOpenExecute();
  void LoadDataExecute();
  void ToolSaveExecute();
  void NfExecute(int index);  // Nf1..Nf4: RecentFiles[index]
  // Projects, continuous mode and the manual (main_form_project.cpp).
  QFileDialog* OpenPrjDialog = nullptr;
  QFileDialog* SavePrjDialog = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormClose

 private:
  QAction* AddAction(QMenu* menu, const std::string& name, bool enabled);
  void BuildMenusAndTools();
  void ShowOptionTicks();

  std::map<std::string, QAction*> actions_;
};

extern TMainForm* MainForm;

// Puts the chip pages into the window and connects the operations, Go and the Go list.
void WireChipPages(TMainForm& form);
// The project commands, the Run button and the manual; projects at start-up and close.
void WireProject(TMainForm& form);
