// The main window's file commands: open a buffer file, load one into the chip's
// data area, save the buffer, and the recent files.
#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QStringList>

#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "shell/buffer_files.h"
#include "shell/file_format.h"
#include "shell/forms/main_form.h"
#include "shell/forms/qt_text.h"
#include "shell/settings_file.h"

namespace {

const char kOpenFilter[] =
    "*.*   (All file)|*.*|*.bin (Binary)|*.bin|*.hex (Intel  HEX)|*.hex|*.jed (Jedec)|*.jed|*.s   (Motorola)|*.s";
const char kSaveFilter[] = "*.bin  binary|*.bin|*.hex  Intel hex|*.hex|*.jed  GAL jedec|*.jed";

bool IsBlank(const std::string& name) { return name.find_first_not_of(' ') == std::string::npos; }

// "text|mask|text|mask..." as name filters.
QStringList NameFilters(const char* filter) {
  const QStringList parts = QString::fromUtf8(filter).split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString mask = parts[i + 1] == "*.*" ? QString("*") : parts[i + 1];  // every file, dot or not
    filters << parts[i] + " (" + mask + ")";
  }
  return filters;
}

// The folder of the file last used (loaded, saved, opened as a project), when
// it is still there; the dialog stays where it was otherwise.
void StartInLastFolder(QFileDialog* dialog) {
  if (IsBlank(RecentFiles[0])) return;
  const QFileInfo last(Q(RecentFiles[0]));
  if (last.dir().exists()) dialog->setDirectory(last.dir());
}

// The name field's completer pops up a list of its own: it goes with the dialog.
void HideCompleterWith(QFileDialog* dialog) {
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
    for (QCompleter* completer : dialog->findChildren<QCompleter*>())
      if (completer->popup()) completer->popup()->hide();
  });
}

QFileDialog* MakeDialog(QWidget* owner, const char* name, const char* filter, QFileDialog::AcceptMode mode) {
  auto* dialog = new QFileDialog(owner);
  dialog->setObjectName(name);
  dialog->setAcceptMode(mode);
  dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog->setNameFilters(NameFilters(filter));
  HideCompleterWith(dialog);
  return dialog;
}

// The one file the operator chose, or "" when the dialog was cancelled.
std::string ChooseFile(QFileDialog* dialog) {
  if (dialog->exec() != QDialog::Accepted) return "";
  const QStringList files = dialog->selectedFiles();
  return files.isEmpty() ? "" : files.first().toStdString();
}

bool HasDataArea() {
  if (ChipInfo[dataStart] >= 1) return true;
  ShowMsg("Эта ИМС не имеет сегмента данных!");
  return false;
}

// The buffer view moves to the chip's data area.
void ShowDataArea() {
  if (!HasDataArea()) return;
  ViewStart = ChipInfo[dataStart];
  ViewEnd = ChipInfo[dataStart] + ChipInfo[dataSize] - 1;
  RefreshViews();
}

}  // namespace

void TMainForm::WireFiles() {
  OpenDialog = MakeDialog(this, "OpenDialog", kOpenFilter, QFileDialog::AcceptOpen);
  SaveDialog1 = MakeDialog(this, "SaveDialog1", kSaveFilter, QFileDialog::AcceptSave);

  auto wire = [this](const char* name, void (TMainForm::*handler)()) {
    QAction* action = Action(name);
    action->setEnabled(true);
    connect(action, &QAction::triggered, this, handler);
  };
  wire("Open", &TMainForm::ToolOpenExecute);
  wire("ToolOpen", &TMainForm::ToolOpenExecute);
  wire("LoadData", &TMainForm::LoadDataExecute);
  wire("Save", &TMainForm::ToolSaveExecute);
  wire("ToolSave", &TMainForm::ToolSaveExecute);

  for (int i = 0; i < kRecentFilesShown; ++i) {
    connect(Action("Nf" + std::to_string(i + 1)), &QAction::triggered, this, [this, i] { NfExecute(i); });
  }
  // A slot that holds no file yet has nothing to open.
  connect(ReopenMenu, &QMenu::aboutToShow, this, [this] {
    for (int i = 0; i < kRecentFilesShown; ++i) {
      Action("Nf" + std::to_string(i + 1))->setEnabled(!IsBlank(RecentFiles[i]));
    }
  });
}

void TMainForm::ToolOpenExecute() {
  StartInLastFolder(OpenDialog);
  const std::string path = ChooseFile(OpenDialog);
  if (!path.empty()) LoadFileByExt(path, 0);
}

void TMainForm::LoadDataExecute() {
  if (!HasDataArea()) return;
  StartInLastFolder(OpenDialog);
  const std::string path = ChooseFile(OpenDialog);
  if (path.empty()) return;
  FileFormat.fillMode = kFillNone;  // the code area stays as it is
  LoadFileByExt(path, ChipInfo[dataStart]);
  ShowDataArea();
}

void TMainForm::ToolSaveExecute() {
  const std::string preset = SavePresetName();
  const QStringList filters = SaveDialog1->nameFilters();
  // The filter first: choosing one gives the name its extension.
  SaveDialog1->selectNameFilter(filters.value(SaveFilterIndex(preset) - 1));
  SaveDialog1->selectFile(Q(preset));
  const std::string name = ChooseFile(SaveDialog1);
  if (name.empty()) return;
  const int filter = int(filters.indexOf(SaveDialog1->selectedNameFilter())) + 1;
  if (SaveBufferFile(name, filter < 1 ? 1 : filter)) AddRecentFile(DataFileName);
}

void TMainForm::NfExecute(int index) {
  if (index < 0 || index >= kRecentFilesShown || IsBlank(RecentFiles[index])) return;
  const std::string path = RecentFiles[index];  // the load reorders the list
  LoadFileByExt(path, 0);
}
