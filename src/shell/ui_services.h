// Everything the operator sees goes through one installed UiServices object: the
// Qt windows in the program, a recording stand-in in tests. Link and module code
// call the free functions below and never see a widget.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Colours as 0x00BBGGRR.
constexpr uint32_t kColourBlack = 0x000000;
constexpr uint32_t kColourRed = 0x0000FF;

// Kinds of the system beep.
constexpr unsigned kBeepOk = 0x00;
constexpr unsigned kBeepError = 0x10;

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
  // The main window's caption.
  virtual void MainCaption(const std::string& text) {}
  // Shows the file-format dialog modally over FileFormat; the dialog ends with
  // suiButtonOKClick or suiButton2Click, or keeps the preselection when closed.
  virtual void ShowFileFormatDialog() {}

  // The placement page: the socket with a chip of pinCount pins from socket row
  // firstRow (0: no chip drawn), its pin-1 mark, and the group box caption;
  // raise brings the page to the front.
  virtual void ShowSocket(int firstRow, int pinCount, bool raise, int pin1, const std::string& caption) {}
  // The configuration grid and the word grid show Options again.
  virtual void ShowConfigWords() {}
  // The in-circuit page: the programmer's 10-pin header and the wiring legend,
  // one entry per wire ("1----SCK(6)": header pin, then the target's signal).
  virtual void ShowIspPicture(const std::vector<std::string>& legend) {}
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
void SetMainCaption(const std::string& text);
void ShowFileFormatDialog();
void ShowConfigWords();
// The in-circuit wiring: at most ten legend entries, ended early by one that
// starts with 'e' ("end").
void ShowIspPicture(const char* const* legend);

// Result line of an operation from ErrorFlag's partners ErrorAddress and ErrorValue.
void ReportResult(int error);

// Firmware major digit below '6': message and 1; else 0.
int HardwareTooOld();

// Back to the start-up state (tests).
void ResetUiState();
