/*
 * Passes what the rest of the program wants to show or ask on to the installed UiServices object,
 * or to a silent one when none is installed. An operation runs through ShowOpTitle, which stores
 * the title and opens the progress window, then ShowProgress, then ReportResult, which puts the
 * stored title before the outcome. A note left by NoteResult is added to the next successful
 * result line and then dropped. Most log and message texts go through LangText first, while paths
 * are added untranslated.
 */
#include "ground/ui_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "shell/bad_pins.h"

namespace {

// A plain base object, so callers of Ui() need no null check.
UiServices& SilentUi() {
  static UiServices silent;
  return silent;
}

// Not owned: the object must stay alive until another one or nullptr is installed.
UiServices* Installed = nullptr;
std::string Title;
// The pointer is kept, not the text, so the text must live until the note is used or cleared.
const char* ResultNote = nullptr;

}  // namespace

void InstallUiServices(UiServices* services) { Installed = services; }

UiServices& Ui() { return Installed ? *Installed : SilentUi(); }

// With CodeEnd at 100, 0 opens the window, 1 to 99 move it, and 100 moves it to the end and then
// closes it. A negative value is also passed on as a position before the close.
void ShowProgress(int32_t n) {
  if (n == 0) {
    Ui().ProgressOpen(CodeEnd);
    return;
  }
  Ui().ProgressPosition(n);
  if (n < 0 || n >= CodeEnd) Ui().ProgressClose();
}

// The title outlives the progress window because ReportResult still needs it.
void ShowOpTitle(int op) {
  Title = OpTitle(op);
  Ui().ProgressCaption(Title);
  ShowProgress(0);
}

const std::string& ProgressTitle() { return Title; }

void LogLine(const std::string& text) { Ui().LogAppend(LangText(text), kColourBlack); }

// Writes nothing unless the progress window exists, whereas LogLine does not ask.
void LogColorLine(uint32_t colour, const std::string& text) {
  if (!Ui().ProgressExists()) return;
  Ui().LogAppend(LangText(text), colour);
}

void ClearLog() { Ui().LogClear(); }

// Shows at most the first 64 bytes, 32 to a line: 40 bytes give one line of 32 and one of 8.
void LogHexDump(const uint8_t* bytes, size_t count) {
  if (count == 0) {
    LogLine("没有数据！");
    return;
  }
  if (count > 64) count = 64;
  for (size_t start = 0; start < count; start += 32) {
    std::string line;
    for (size_t i = start; i < count && i < start + 32; ++i) {
      // Room for two hex digits, the blank and the terminating zero.
      char group[4];
      std::snprintf(group, sizeof group, "%02x ", bytes[i]);
      line += group;
    }
    LogLine(line);
  }
}

void LogBadPin(int pin) { LogLine("Bad pin: " + std::to_string(pin)); }

void ShowMsg(const std::string& text) { Ui().MessageBox(LangText(text)); }

// Here error is a system error number; 0 leaves the reason line out.
void ShowMsgAbout(const std::string& text, const std::string& path, int error) {
  std::string shown = LangText(text) + "\n" + path;
  if (error != 0) shown += "\n" + std::string(std::strerror(error));
  Ui().MessageBox(shown);
}

void LogLineAbout(const std::string& text, const std::string& path) {
  Ui().LogAppend(LangText(text) + " " + path, kColourBlack);
}

// The progress window is closed before the question appears. The text is shown as given, without
// LangText, and the silent services answer 0.
int AskYesNo(const std::string& text) {
  Ui().ProgressClose();
  return Ui().AskYesNo(text) ? 1 : 0;
}

void MessageBeep(unsigned kind) { Ui().MessageBeep(kind); }

void Tone(int hertz, int milliseconds) { Ui().Tone(hertz, milliseconds); }

void ShowPackageCaption(const std::string& caption) { Ui().ShowPackage(caption); }

void ShowTypeName(const std::string& name) { Ui().TypeNameText(name); }

void ShowStatusText(const std::string& text) { Ui().StatusText(text); }

void ShowDeviceOnStatusBar() { ShowStatusText("ИМС :  " + DeviceName); }

void ShowMainTab(int page) {
  // Other page numbers are ignored.
  if (page >= 1 && page <= 3) Ui().ShowMainTab(page);
}

void ShowWaitBox(int) { Ui().WaitBoxShow(); }

void HideWaitBox() { Ui().WaitBoxHide(); }

void RefreshViews() { Ui().RefreshViews(); }

void BufferViewChanged() { Ui().BufferViewChanged(); }

void SetMainCaption(const std::string& text) { Ui().MainCaption(text); }

void ShowFileFormatDialog() { Ui().ShowFileFormatDialog(); }

// The list ends at its first 0, at size, or at the pin count of the model's socket, whichever
// comes first: {3, 7, 0, 9} shows 3 and 7. A null list still opens the dialog, with no pins.
int ShowBadPins(const int32_t* list, size_t size) {
  std::vector<int32_t> pins;
  size_t limit = std::min(size, size_t(BadPinSocketPins(Model())));
  for (size_t i = 0; list && i < limit && list[i] != 0; ++i) pins.push_back(list[i]);
  return Ui().BadPinDialog(pins);
}

void SetWaitBoxText(const std::string&) {}

void ShowSplash() { Ui().SplashShow(); }

void CloseSplash() { Ui().SplashClose(); }

void ShowDriverDialog() { Ui().DriverDialog(); }

void CloseMainForm() { Ui().CloseMainWindow(); }

bool OpenDocument(const std::string& path) { return Ui().OpenDocument(path); }

void ShowException(const std::string& message) { Ui().MessageBox(message); }

// The title is that of the last ShowOpTitle, so the call belongs after it. A failure at an address
// prints at least five hex digits and the value: address 0x1F with value 0x0A ends in
// "0001F:(0A)". Other failures read as cancelled or not done, according to ErrorKind.
void ReportResult(int error) {
  char text[96];
  if (error != 0) {
    if (ErrorKind == kFailureAtAddress)
      std::snprintf(text, sizeof text,
                    LanguageFlag ? "操作中断,出错地址:%05X:(%02X)" : "Ошибка в:%05X:(%02X)",
                    static_cast<unsigned>(ErrorAddress), static_cast<unsigned>(ErrorValue));
    else
      std::snprintf(text, sizeof text, "%s",
                    LangText(ErrorKind == kFailureCancelled ? kResultCancelled : kResultNotDone).c_str());
    Ui().LogAppend(Title + text, kColourRed);
    Ui().MessageBeep(kBeepError);
  } else {
    // Only success uses up the note; a failure leaves it until ClearResultNote or the next use.
    Ui().LogAppend(WithResultNote(Title + (LanguageFlag ? "完成" : "Сделано.")), kColourBlack);
    Ui().MessageBeep(kBeepOk);
  }
}

void NoteResult(const char* text) { ResultNote = text; }

void ClearResultNote() { ResultNote = nullptr; }

std::string WithResultNote(const std::string& line) {
  if (ResultNote == nullptr) return line;
  const std::string note = LangText(ResultNote);
  // Cleared once used, so the following result does not repeat it.
  ResultNote = nullptr;
  return line + " " + note;
}

int HardwareTooOld() {
  // The major version is compared as a character: '5' is too old, '6' is not.
  if (FirmwareMajor() < '6') {
    ShowMsg(kTextHardwareTooOld);
    return 1;
  }
  return 0;
}

// The installed services stay in place.
void ResetUiState() {
  Title.clear();
  ResultNote = nullptr;
}
