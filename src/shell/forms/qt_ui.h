// The operator services on the Qt windows.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <functional>
#include <memory>

#include "ground/ui_services.h"

class QLabel;
class QTextEdit;
class QTabWidget;
class QWidget;
class TDispRun1;
class TConfigPage;
class TPlacementView;
class TShowBadPin;
class TDispTimer1;
class TChangeUsb1;
class TFileFormatDlg;
class TWaitForm;
class TAutoPro1;

// Operations run on the user-interface thread: their progress calls keep the
// program alive, at most once in this many milliseconds.
constexpr int kKeepAliveMs = 50;

class QtUi : public UiServices {
 public:
  // The windows are attached as start-up creates them; a service whose window is
  // absent does nothing (a question then gets its safe answer).
  QtUi();
  // The main window (owner of the boxes no other window of ours is in front
  // of), its log view, its main pages and the progress window.
  QtUi(QWidget* mainWindow, QTextEdit* log, QTabWidget* pages, TDispRun1* progress);
  ~QtUi() override;

  void AttachMainWindow(QWidget* mainWindow, QTextEdit* log, QTabWidget* pages);
  void AttachPackageLabel(QLabel* package);
  void AttachProgressWindow(TDispRun1* progress);
  void AttachBadPinDialog(TShowBadPin* dialog);
  void AttachWaitBox(TDispTimer1* box);
  void AttachDriverDialog(TChangeUsb1* dialog);
  void AttachFileFormatDialog(TFileFormatDlg* dialog);
  void AttachAutoProWindow(TAutoPro1* window);

  bool ProgressExists() override;
  void ProgressCaption(const std::string& caption) override;
  void ProgressOpen(int32_t maximum) override;
  void ProgressPosition(int32_t position) override;
  void ProgressClose() override;

  void LogAppend(const std::string& line, uint32_t colour) override;
  void LogClear() override;

  // The main window's TypeName label and status line, when it has them.
  void TypeNameText(const std::string& name) override;
  void StatusText(const std::string& text) override;

  void MessageBox(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;

  void MessageBeep(unsigned kind) override;
  void Tone(int hertz, int milliseconds) override;

  void ShowMainTab(int page) override;
  void MainCaption(const std::string& text) override;
  // Without the dialog nothing is loaded.
  void ShowFileFormatDialog() override;
  void ShowPackage(const std::string& caption) override;

  int BadPinDialog(const std::vector<int32_t>& pins) override;
  void WaitBoxShow() override;
  void WaitBoxHide() override;
  void SplashShow() override;
  void SplashClose() override;
  void DriverDialog() override;
  void CloseMainWindow() override;

  TWaitForm* Splash() const { return splash_.get(); }

  // The pages that show the chosen chip; `mainWindowPart` shows the rest of
  // ChipWindow (Go list, buttons, commands).
  void AttachChipPages(TConfigPage* config, TPlacementView* placement, std::function<void()> mainWindowPart = {});
  void ShowChipWindow() override;
  void ShowPlacement() override;

  // The main window's buffer page, when it has one.
  void RefreshViews() override;
  void BufferViewChanged() override;

  // Continuous mode's window: without it a run stops at once.
  int AutoProgramWait(int32_t gnd, uint64_t reserved, uint64_t mask) override;
  void AutoProgramCaption(const std::string& text) override;
  // The desktop's opener.
  bool OpenDocument(const std::string& path) override;

 private:
  // The window the operator looks at: the open modal dialog, else the active
  // window of ours, else the main window.
  QWidget* BoxOwner() const;
  // The progress window is painted again and paint and timer events are
  // processed, when kKeepAliveMs have passed since the last time; the
  // operator's input waits until the operation is over.
  void KeepAlive();

  QElapsedTimer keptAlive_;
  QPointer<QWidget> main_;
  QPointer<QTextEdit> log_;
  QPointer<QTabWidget> pages_;
  QPointer<TDispRun1> progress_;
  QPointer<TConfigPage> config_;
  QPointer<TPlacementView> placement_;
  std::function<void()> mainWindowPart_;
  QPointer<QLabel> package_;
  QPointer<TShowBadPin> badPins_;
  QPointer<TDispTimer1> waitBox_;
  QPointer<TChangeUsb1> driver_;
  QPointer<TFileFormatDlg> fileFormat_;
  QPointer<TAutoPro1> autoPro_;
  std::unique_ptr<TWaitForm> splash_;
};
