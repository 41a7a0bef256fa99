// The main window: pages above, the log below.
#pragma once

#include <QMainWindow>

class QTabWidget;
class QTextEdit;

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);

  QTabWidget* MainPages;  // TabSheet1 buffer, TabSheet2 configuration, TabSheet3 placement
  QTextEdit* RichEdit2;   // the log

  // Captions for the current language.
  void ApplyLanguageTexts();
};

extern TMainForm* MainForm;
