#include "shell/forms/qt_forms.h"

#include <QApplication>

#include "shell/forms/auto_pro.h"
#include "shell/forms/change_usb.h"
#include "shell/forms/disp_run.h"
#include "shell/forms/disp_timer.h"
#include "shell/forms/main_form.h"
#include "shell/forms/qt_ui.h"
#include "shell/forms/sel_type_tree.h"
#include "shell/forms/show_bad_pin.h"
#include "shell/forms/type_dlg.h"

QtForms::QtForms(QtUi& ui) : ui_(ui) {}

QtForms::~QtForms() {
  delete MainForm;  // owns every other form
  MainForm = nullptr;
  DispRun1 = nullptr;
  ShowBadPin = nullptr;
  DispTimer1 = nullptr;
  ChangeUsb1 = nullptr;
  TypeDlg = nullptr;
  SelTypeTree1 = nullptr;
  AutoPro1 = nullptr;
}

void QtForms::CreateForm(FormId form) {
  switch (form) {
    case FormId::MainForm:
      MainForm = new TMainForm;
      ui_.AttachMainWindow(MainForm, MainForm->RichEdit2, MainForm->MainPages);
      ui_.AttachPackageLabel(MainForm->Package);
      MainForm->FormCreate();
      break;
    case FormId::DispRun1:
      DispRun1 = new TDispRun1(MainForm);
      ui_.AttachProgressWindow(DispRun1);
      break;
    case FormId::ShowBadPin:
      ShowBadPin = new TShowBadPin(MainForm);
      ui_.AttachBadPinDialog(ShowBadPin);
      break;
    case FormId::DispTimer1:
      DispTimer1 = new TDispTimer1(MainForm);
      ui_.AttachWaitBox(DispTimer1);
      break;
    case FormId::TypeDlg:
      TypeDlg = new TTypeDlg(MainForm);
      break;
    case FormId::SelTypeTree1:
      SelTypeTree1 = new TSelTypeTree1(MainForm);
      break;
    case FormId::ChangeUsb1:
      ChangeUsb1 = new TChangeUsb1(MainForm);
      ui_.AttachDriverDialog(ChangeUsb1);
      break;
    case FormId::AutoPro1:
      AutoPro1 = new TAutoPro1(MainForm);
      AutoPro1->FormCreate();
      break;
    // Created by the work that builds them: file format, self-test, hex input
    // dialogs, placement, IC tester, settings, search, in-circuit placement and fill.
    case FormId::FileFormat:
    case FormId::SelfWin:
    case FormId::InputHexDlg:
    case FormId::GetHex:
    case FormId::Place1:
    case FormId::ICTestx:
    case FormId::Setting1:
    case FormId::SearchTool:
    case FormId::PlaceIsp1:
    case FormId::FillDlg1:
      break;
  }
}

int QtForms::RunMessageLoop() {
  if (!MainForm) return 0;
  MainForm->show();
  return QApplication::exec();
}
