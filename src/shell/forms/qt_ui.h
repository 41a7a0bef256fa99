// The operator services on the Qt windows.
#pragma once

#include <QPointer>
#include <functional>

#include "shell/ui_services.h"

class QTextEdit;
class QTabWidget;
class QWidget;
class TDispRun1;
class TConfigPage;
class TPlacementView;

class QtUi : public UiServices {
 public:
  // The main window (owner of message boxes), its log view, its main pages and
  // the progress window. Any of them may be absent; their services then do nothing.
  QtUi(QWidget* mainWindow, QTextEdit* log, QTabWidget* pages, TDispRun1* progress);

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

  // The pages that show the chosen chip; `mainWindowPart` shows the rest of
  // ChipWindow (Go list, buttons, commands).
  void AttachChipPages(TConfigPage* config, TPlacementView* placement, std::function<void()> mainWindowPart = {});
  void ShowChipWindow() override;
  void ShowPlacement() override;

 private:
  QPointer<QWidget> main_;
  QPointer<QTextEdit> log_;
  QPointer<QTabWidget> pages_;
  QPointer<TDispRun1> progress_;
  QPointer<TConfigPage> config_;
  QPointer<TPlacementView> placement_;
  std::function<void()> mainWindowPart_;
};
