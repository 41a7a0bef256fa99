// The application object: an error thrown by a handler and not caught there is
// shown in a message box, and the program goes on.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Qt's own dialogs and buttons (file dialogs, Yes, Cancel) speak the program's
// language: the distribution's translations of Qt for Russian (0) or Chinese
// (1). False when they are not installed; Qt then keeps its English.
bool TranslateQtDialogs(int languageFlag);
