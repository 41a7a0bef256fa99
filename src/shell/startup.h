// Start-up and shutdown of the program, without the windows: the steps of the
// process entry, of the main window's creation, of the end of start-up and of
// the main window's close.
#pragma once

#include <string>
#include <vector>

// The program's forms in the order they are created: the main window first, the
// auto-programming window (which finishes start-up) last.
enum class FormId {
  MainForm,      // TMainForm
  DispRun1,      // TDispRun1, progress window
  FileFormat,    // TFileFormat
  SelfWin,       // TSelfWin
  InputHexDlg,   // TInputHexDlg
  GetHex,        // TGetHex
  ShowBadPin,    // TShowBadPin
  Place1,        // TPlace1
  TypeDlg,       // TTypeDlg
  ICTestx,       // TICTestx
  Setting1,      // TSetting1
  DispTimer1,    // TDispTimer1, wait box
  SearchTool,    // TSearchTool
  SelTypeTree1,  // TSelTypeTree1
  PlaceIsp1,     // TPlaceIsp1
  FillDlg1,      // TFillDlg1
  ChangeUsb1,    // TChangeUsb1, USB access dialog
  AutoPro1,      // TAutoPro1
};
constexpr int kFormCount = 18;
extern const FormId kFormOrder[kFormCount];

// Creates each form (its constructor runs to its end before the next) and runs
// the message loop: the Qt windows in the program, a stand-in in tests.
class FormFactory {
 public:
  virtual ~FormFactory() = default;
  virtual void CreateForm(FormId form) = 0;
  // Returns when the main window has closed.
  virtual int RunMessageLoop() = 0;
};

extern const char kMainCaption[];     // "Zelmor Ver2.65"
extern const char kExecutableName[];  // the program's file in the program folder

// The arguments after the program's name.
extern std::vector<std::string> CommandLine;

// The process: a link failure from here on keeps the work (KeepWorkAtEnd), splash
// when the driver answers, the forms in order, splash closed, message loop. An error that reaches this level is shown in a message box. Returns 0.
int WinMain(FormFactory& forms);

// The main window's creation: options, settings, program folder, file type,
// language, code buffer, programmer detection.
void MainFormCreate();
// The auto-programming window's creation, which ends start-up: driver check,
// programmer state check (its failure ends the process), the file named on the
// command line or the start-up project.
void AutoProCreate();
// What a close keeps for the next start: the start-up project (keep-project
// option) and the settings file. True when the start-up project was written.
bool KeepForNextStart();
// The main window closes: KeepForNextStart. When the start-up project cannot
// be written, the operator is asked whether to close all the same; false, with
// nothing written, when the window is to stay open.
bool MainFormClose();

// Back to the start-up values (tests).
void ResetStartup();
