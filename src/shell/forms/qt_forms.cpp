/*
 * Builds the program's windows one by one, hands those the operator services draw on to QtUi, and
 * runs the Qt event loop. CreateForm keeps each window in a global pointer that other code uses
 * directly. The main window has to be created first, because the dialogs take it as their parent
 * and live as long as it does. The destructor therefore deletes one object and clears the
 * remaining pointers.
 */
#include "shell/forms/qt_forms.h"

#include <QApplication>

#include "shell/forms/auto_pro.h"
#include "shell/forms/change_usb.h"
#include "shell/forms/disp_run.h"
#include "shell/forms/disp_timer.h"
#include "shell/forms/file_format_dlg.h"
#include "shell/forms/fill_dlg.h"
#include "shell/forms/ic_test.h"
#include "shell/forms/input_hex.h"
#include "shell/forms/main_form.h"
#include "shell/forms/qt_ui.h"
#include "shell/forms/search_tool.h"
#include "shell/forms/sel_type_tree.h"
#include "shell/forms/setting.h"
#include "shell/forms/show_bad_pin.h"
#include "shell/forms/type_dlg.h"
#include "shell/pictures.h"

QtForms::QtForms(QtUi& ui) : ui_(ui) {}

QtForms::~QtForms() {
  delete MainForm;  // owns every other form
  MainForm = nullptr;
  // The dialogs went with their parent, so their pointers are cleared and not deleted again.
  // SettingsExecute, for one, tests its pointer before use. QtUi needs no such step, since its
  // QPointers turn null by themselves.
  DispRun1 = nullptr;
  FileFormatDlg = nullptr;
  ShowBadPin = nullptr;
  DispTimer1 = nullptr;
  ChangeUsb1 = nullptr;
  TypeDlg = nullptr;
  ICTestx = nullptr;
  SelTypeTree1 = nullptr;
  AutoPro1 = nullptr;
  InputHexDlg = nullptr;
  GetHex = nullptr;
  Setting1 = nullptr;
  SearchTool = nullptr;
  FillDlg1 = nullptr;
}

// In the order of kFormOrder. The self-test and the two placement forms are
// only routines and get no window.
void QtForms::CreateForm(FormId form) {
  switch (form) {
    case FormId::MainForm:
      MainForm = new TMainForm;
      // The log, the pages and the package label are attached before FormCreate runs. A QtUi
      // service whose window is not attached yet does nothing, so output sent earlier would be
      // lost.
      ui_.AttachMainWindow(MainForm, MainForm->RichEdit2, MainForm->MainPages);
      ui_.AttachPackageLabel(MainForm->Package);
      MainForm->AttachChipPages(ui_);
      MainForm->FormCreate();
      break;
    case FormId::DispRun1:
      DispRun1 = new TDispRun1(MainForm);
      ui_.AttachProgressWindow(DispRun1);
      break;
    case FormId::FileFormat:
      FileFormatDlg = new TFileFormatDlg(MainForm);
      ui_.AttachFileFormatDialog(FileFormatDlg);
      break;
    case FormId::SelfWin:      // the self-test's routines are plain functions
      break;
    case FormId::InputHexDlg:
      InputHexDlg = new TInputHexDlg(MainForm);
      break;
    case FormId::GetHex:
      GetHex = new TGetHex(MainForm);
      break;
    case FormId::ShowBadPin:
      ShowBadPin = new TShowBadPin(MainForm);
      ui_.AttachBadPinDialog(ShowBadPin);
      break;
    case FormId::Place1:  // only routines, no window; the placement page starts with an 8-pin chip
      // Place1 has state to set up although it has no window; SelfWin and PlaceIsp1 need nothing
      // at all here.
      ResetPlacement();
      break;
    case FormId::TypeDlg:
      TypeDlg = new TTypeDlg(MainForm);
      break;
    case FormId::ICTestx:
      ICTestx = new TICTestx(MainForm);
      break;
    case FormId::Setting1:
      Setting1 = new TSetting1(MainForm);
      break;
    case FormId::DispTimer1:
      DispTimer1 = new TDispTimer1(MainForm);
      ui_.AttachWaitBox(DispTimer1);
      break;
    case FormId::SearchTool:
      SearchTool = new TSearchTool(MainForm);
      break;
    case FormId::SelTypeTree1:
      SelTypeTree1 = new TSelTypeTree1(MainForm);
      break;
    case FormId::PlaceIsp1:  // only routines, no window
      break;
    case FormId::FillDlg1:
      FillDlg1 = new TFillDlg1(MainForm);
      break;
    case FormId::ChangeUsb1:
      ChangeUsb1 = new TChangeUsb1(MainForm);
      ui_.AttachDriverDialog(ChangeUsb1);
      break;
    case FormId::AutoPro1:
      AutoPro1 = new TAutoPro1(MainForm);
      ui_.AttachAutoProWindow(AutoPro1);
      AutoPro1->FormCreate();
      break;
  }
}

int QtForms::RunMessageLoop() {
  // Without a main window the loop is not entered and 0 is returned at once. Otherwise the call
  // returns when the application quits, with its exit code.
  if (!MainForm) return 0;
  MainForm->show();
  return QApplication::exec();
}
