// The application object: an error thrown by a handler and not caught there is
// shown in a message box, and the program goes on.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
