// The buffer page on the main window and its commands: copy, search, fill,
// range sum, print, the code and data areas, and the settings dialog.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "ground/texts.h"
#include "ground/ui_services.h"
#include "shell/buffer_view.h"
#include "shell/forms/buffer_page.h"
#include "shell/forms/fill_dlg.h"
#include "shell/forms/main_form.h"
#include "shell/forms/qt_text.h"
#include "shell/forms/search_tool.h"
#include "shell/forms/setting.h"

namespace {

// The window is shown without blocking the main one. The caption is looked up at each call, so it
// follows a language change, and raise() brings forward a window that is already open behind
// others.
void SearchExecute() {
  if (!SearchTool) return;
  SearchTool->FindNext->setText(Q(LangText("Следующее")));
  SearchTool->show();
  SearchTool->raise();
}

void CopyExecute() {
  std::string text = SelectedText();
  // With nothing selected the clipboard keeps its earlier content.
  if (!text.empty()) QApplication::clipboard()->setText(Q(text));
}

// Fill and Sum share one dialog object, so each sets the title before exec(). The views are
// redrawn once the dialog closes, however it was closed.
void FillExecute() {
  if (!FillDlg1) return;
  FillDlg1->setWindowTitle("Fill");
  FillDlg1->exec();
  RefreshViews();
}

void CheckSumExecute() {
  if (!FillDlg1) return;
  FillDlg1->setWindowTitle("Sum");
  FillDlg1->exec();
}

void PrintExecute(TMainForm& form) {
  QPrinter printer;
  QPrintDialog dialog(&printer, &form);
  dialog.setObjectName("PrintDialog1");
  if (dialog.exec() != QDialog::Accepted) return;
  printer.setDocName(QString());
  QTextDocument document;
  // A fixed-pitch font keeps columns aligned by spaces in line on paper.
  document.setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  document.setPlainText(Q(PrintText()));
  document.print(&printer);
}

}  // namespace

// Page 0 must not have a layout yet, because Qt does not replace an existing one with the layout
// made here. The named actions must exist too.
void WireBufferView(TMainForm& form) {
  QWidget* sheet = form.MainPages->widget(0);
  form.BufferPage = new TBufferPage(sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(form.BufferPage);

  // The handlers run long after this function returns, so they copy this pointer instead of
  // referring to a local variable.
  TBufferPage* page = form.BufferPage;
  auto wire = [&form](const char* name, std::function<void()> handler) {
    QAction* action = form.Action(name);
    QObject::connect(action, &QAction::triggered, &form, handler);
    action->setEnabled(true);
  };
  wire("Copy", CopyExecute);
  wire("Search", SearchExecute);
  wire("Fill", FillExecute);
  wire("CheckSum", CheckSumExecute);
  wire("Print", [&form] { PrintExecute(form); });
  wire("CodeBuffer", [page] {
    CodeBufferExecute();
    // The page is updated after the command, so that it shows the state the command left.
    page->ShowState();
  });
  wire("DataBuffer", [page] {
    DataBufferExecute();
    page->ShowState();
  });
  wire("Settings", SettingsExecute);
}
