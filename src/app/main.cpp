// The program: its forms created in order, then the message loop until the main window closes.
#include <csignal>

#include "families/family_table.h"
#include "shell/forms/application.h"
#include "shell/forms/qt_forms.h"
#include "shell/forms/qt_ui.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  // A file-size limit fails a save with an error the save reports, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  TApplication app(argc, argv);  // takes its own options out of argv
  app.setApplicationName("Zelmor");
  for (int i = 1; i < argc; ++i) CommandLine.emplace_back(argv[i]);

  InstallFamilyTable(FamilyTable);
  QtUi ui;
  InstallUiServices(&ui);
  int rc;
  {
    QtForms forms(ui);
    rc = WinMain(forms);
  }
  InstallUiServices(nullptr);
  return rc;
}
