#include "shell/forms/application.h"

#include <exception>

#include "platform/end_process.h"
#include "shell/ui_services.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const ProcessEnded&) {
    throw;  // tests end the process this way
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException("");
  }
  return false;
}
