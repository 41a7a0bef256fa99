// The program: the main window with its services, run until it closes.
#include <QApplication>

#include "platform/folders.h"
#include "shell/forms/disp_run.h"
#include "shell/forms/main_form.h"
#include "shell/forms/qt_ui.h"
#include "shell/shell_state.h"
#include "shell/texts.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName("Zelmor");

  ProgramFolder = ExecutableFolder();
  LanguageFlag = SystemDefaultLangId() == 2052 ? 1 : 0;
  ResetShellState();

  TMainForm mainForm;
  MainForm = &mainForm;
  auto* progress = new TDispRun1(&mainForm);
  QtUi ui(&mainForm, mainForm.RichEdit2, mainForm.MainPages, progress);
  InstallUiServices(&ui);

  mainForm.show();
  int rc = app.exec();
  InstallUiServices(nullptr);
  MainForm = nullptr;
  return rc;
}
