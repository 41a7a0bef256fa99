/*
 * Turns exceptions that escape an event handler into messages, and swaps the translator behind
 * Qt's own texts.
 */
#include "shell/forms/application.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <exception>

#include "ground/ui_services.h"
#include "platform/end_process.h"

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
  // After an error the event is reported as not handled.
  return false;
}

bool TranslateQtDialogs(int languageFlag) {
  static QPointer<QTranslator> translator;
  if (!qApp) return false;
  // The pointer goes null when the application object deletes its translator, so a later
  // application gets a new one.
  if (!translator) translator = new QTranslator(qApp);
  // Removed before loading, so a failed load leaves no earlier language installed.
  QCoreApplication::removeTranslator(translator);
  const QString name = languageFlag & 1 ? "qtbase_zh_CN" : "qtbase_ru";
  if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
  return QCoreApplication::installTranslator(translator);
}
