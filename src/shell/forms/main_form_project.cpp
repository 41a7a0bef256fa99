// The main window's project commands, continuous mode's Run button and the
// user manual.
#include <QAction>
#include <QFileDialog>
#include <QPushButton>

#include "shell/continuous.h"
#include "shell/forms/auto_pro.h"
#include "shell/forms/main_form.h"
#include "shell/forms/qt_text.h"
#include "shell/manual.h"
#include "shell/project_file.h"

namespace {

QFileDialog* MakeProjectDialog(QWidget* owner, const char* name, QFileDialog::AcceptMode mode) {
  auto* dialog = new QFileDialog(owner);
  dialog->setObjectName(name);
  dialog->setAcceptMode(mode);
  dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog->setNameFilter("Project file[*.zpj] (*.zpj)");
  // A name typed without an extension gets one from here, so "board" is returned as "board.zpj".
  dialog->setDefaultSuffix("zpj");
  return dialog;
}

// The one file the operator chose, or "" when the dialog was cancelled.
std::string ChooseFile(QFileDialog* dialog) {
  // Both callers take the empty string as "do nothing", so a cancelled dialog leaves the project
  // as it is.
  if (dialog->exec() != QDialog::Accepted) return "";
  const QStringList files = dialog->selectedFiles();
  return files.isEmpty() ? "" : files.first().toStdString();
}

void OpenPrj(TMainForm& form) {
  const std::string path = ChooseFile(form.OpenPrjDialog);
  if (!path.empty()) OpenPrjExecute(path);
}

void SavePrj(TMainForm& form) {
  // The suggested name is set again before each showing, because the dialog object is reused and
  // would otherwise still hold the previous choice.
  form.SavePrjDialog->selectFile(Q(SavePrjPresetName()));
  const std::string path = ChooseFile(form.SavePrjDialog);
  if (!path.empty()) SavePrjExecute(path);
}

// The window AutoPro1 is centred over the main window before the run command starts; when it does
// not exist, the command runs all the same.
void RunClick(TMainForm& form) {
  if (AutoPro1) AutoPro1->CentreOn(&form);
  ButtonRunClick();
}

}  // namespace

// The four actions and the Run button must exist before this call, since the looked-up pointers
// are used directly. The form is also the context object of each connection, so the handlers,
// which hold it by reference, are disconnected when it is destroyed.
void WireProject(TMainForm& form) {
  form.OpenPrjDialog = MakeProjectDialog(&form, "OpenPrjDialog", QFileDialog::AcceptOpen);
  form.SavePrjDialog = MakeProjectDialog(&form, "SavePrjDialog", QFileDialog::AcceptSave);

  auto wire = [&form](const char* name, std::function<void()> handler) {
    QAction* action = form.Action(name);
    QObject::connect(action, &QAction::triggered, &form, handler);
    action->setEnabled(true);
  };
  wire("OpenPrj", [&form] { OpenPrj(form); });
  wire("SavePrj", [&form] { SavePrj(form); });
  wire("ClosePrj", ClosePrjExecute);
  wire("Manual", ManualExecute);
  QObject::connect(form.ButtonRun, &QPushButton::clicked, &form, [&form] { RunClick(form); });
}
