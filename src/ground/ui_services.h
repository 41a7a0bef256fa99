// Everything the operator sees goes through one installed UiServices object: the
// Qt windows in the program, a recording stand-in in tests. Link and module code
// call the free functions below and never see a widget; they forward to Ui()
// with what the ground knows. What needs more sits with the layer that knows it:
// the bad-pin dialog's socket in link/contact_check.h, the result line of an
// operation in shell/operations.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Colours as 0x00BBGGRR.
constexpr uint32_t kColourBlack = 0x000000;
constexpr uint32_t kColourRed = 0x0000FF;

constexpr uint32_t kColourGreen = 0x008000;

// Kinds of the system beep.
constexpr unsigned kBeepOk = 0x00;
constexpr unsigned kBeepError = 0x10;

// Answers of the bad-pin dialog.
constexpr int kBadPinCancel = 0;
constexpr int kBadPinIgnore = 2;
constexpr int kBadPinRetry = 3;

class UiServices {
 public:
  virtual ~UiServices() = default;

  // Progress window: caption, opened with a range 0..maximum, moved, closed.
  virtual bool ProgressExists() { return false; }
  virtual void ProgressCaption(const std::string& caption) {}
  virtual void ProgressOpen(int32_t maximum) {}
  virtual void ProgressPosition(int32_t position) {}
  virtual void ProgressClose() {}

  // The main window's log: one line in one colour.
  virtual void LogAppend(const std::string& line, uint32_t colour) {}
  virtual void LogClear() {}

  // Message box with OK; returns when closed.
  virtual void MessageBox(const std::string& text) {}
  // Yes and Cancel; true for Yes, false for Cancel or the close box.
  virtual bool AskYesNo(const std::string& text) { return false; }

  virtual void MessageBeep(unsigned kind) {}
  virtual void Tone(int hertz, int milliseconds) {}

  // The modeless "please wait" box of long programmer transfers.
  virtual void WaitBoxShow() {}
  virtual void WaitBoxHide() {}

  // Brings page 1, 2 or 3 of the main window to the front.
  virtual void ShowMainTab(int page) {}

  // The main window's Package label: the adapter the chosen chip needs.
  virtual void ShowPackage(const std::string& caption) {}
  // The main window's TypeName label: the chosen device's name.
  virtual void TypeNameText(const std::string& name) {}
  // The main window's status line.
  virtual void StatusText(const std::string& text) {}

  // The main window redraws the editor of the buffer kind from the buffer and
  // ViewStart (hex view, fuse map, JEDEC text).
  virtual void RefreshViews() {}
  // The main window shows the buffer page's state again (the screen from
  // ViewStart, caret, sum and range captions) without drawing it anew.
  virtual void BufferViewChanged() {}
  // The main window's caption.
  virtual void MainCaption(const std::string& text) {}
  // Shows the file-format dialog modally over FileFormat; the dialog ends with
  // suiButtonOKClick or suiButton2Click (any close but OK is a Cancel).
  virtual void ShowFileFormatDialog() {}

  // The bad-pin dialog, modal: the socket with `pins` marked red; returns
  // kBadPinCancel, kBadPinIgnore or kBadPinRetry.
  virtual int BadPinDialog(const std::vector<int32_t>& pins) { return kBadPinCancel; }

  // The main window shows ChipWindow (Go list, commands, option boxes, grids)
  // and Placement (socket, package or in-circuit pictures) again.
  virtual void ShowChipWindow() {}
  virtual void ShowPlacement() {}

  // Continuous mode's auto-programming window, modal: waits for the finished
  // chip to go and the next one to sit with good contact; 1 when it does, 0
  // when stopped or timed out.
  virtual int AutoProgramWait(int32_t gnd, uint64_t reserved, uint64_t mask) { return 0; }
  // That window's caption (the count of finished runs).
  virtual void AutoProgramCaption(const std::string& text) {}

  // The splash window while the program starts.
  virtual void SplashShow() {}
  virtual void SplashClose() {}

  // The driver installation dialog, modal; returns when it is closed.
  virtual void DriverDialog() {}

  // Asks the main window to close; the close happens once the message loop runs.
  virtual void CloseMainWindow() {}

  // Opens a document with the desktop's viewer for its type; false when no
  // viewer could be started.
  virtual bool OpenDocument(const std::string& path) { return false; }
};

// Installs the services everybody reaches; nullptr installs the silent default.
void InstallUiServices(UiServices* services);
UiServices& Ui();

// Progress window: 0 opens it with the range 0..CodeEnd; other values set the
// position; a value below 0 or at or above CodeEnd closes it.
void ShowProgress(int32_t n);
// Caption = the title of op (empty outside 20..34), then ShowProgress(0).
void ShowOpTitle(int op);
// Caption shown by the last ShowOpTitle.
const std::string& ProgressTitle();

void LogLine(const std::string& text);
void LogColorLine(uint32_t colour, const std::string& text);
void ClearLog();
void LogHexDump(const uint8_t* bytes, size_t count);
void LogBadPin(int pin);

void ShowMsg(const std::string& text);
// A message box of a text in the current language, the file it is about under it
// (as it stands: a path may hold any character, '*' too) and, when `error` is a
// system error number, why: what stands under the name when that is no file
// (a pipe, a link that leads nowhere), else what the system says of it.
void ShowMsgAbout(const std::string& text, const std::string& path, int error = 0);
// A log line of a text in the current language and the file it is about.
void LogLineAbout(const std::string& text, const std::string& path);
int AskYesNo(const std::string& text);
// The modeless wait box; n is not used (the box shows a running bar).
void ShowWaitBox(int n = 0);
void HideWaitBox();
void MessageBeep(unsigned kind);
void Tone(int hertz, int milliseconds);
void ShowMainTab(int page);
void ShowPackageCaption(const std::string& caption);
void ShowTypeName(const std::string& name);
void ShowStatusText(const std::string& text);
// Status line "ИМС :  " and DeviceName.
void ShowDeviceOnStatusBar();

void RefreshViews();
void BufferViewChanged();
void SetMainCaption(const std::string& text);
void ShowFileFormatDialog();

// The box keeps its caption whatever the text.
void SetWaitBoxText(const std::string& text);

void ShowSplash();
void CloseSplash();
void ShowDriverDialog();
void CloseMainForm();
bool OpenDocument(const std::string& path);

// An error that reached the top of the program: a message box with its text as it stands.
void ShowException(const std::string& message);

// What a success does not cover, for its result line (a lock the chip gives no
// way to read back): a bilingual text, kept until the result is reported. Each
// single operation and each Go run starts without one.
void NoteResult(const char* text);
void ClearResultNote();
// `line`, and after it the note's language half when there is one; the note
// is then cleared.
std::string WithResultNote(const std::string& line);

// Back to the start-up state (tests).
void ResetUiState();
