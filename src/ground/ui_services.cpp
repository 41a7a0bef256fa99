/*
 * Turns plain function calls into calls on the installed UiServices object, or on a silent default
 * while none is installed, so callers need no check for a window. Log text and ShowMsg messages
 * pass through LangText here, while captions, status texts and exception messages go on unchanged.
 * Between calls it keeps the progress caption and one pending note, which waits from NoteResult
 * until WithResultNote uses it up.
 */
#include "ground/ui_services.h"

#include <cstdio>
#include <cstring>

#include "ground/chosen_device.h"
#include "ground/file_check.h"
#include "ground/shell_state.h"
#include "ground/texts.h"

namespace {

// Built on the first call, so Ui() has an object to return even before an install. Its base
// methods do nothing or answer false, 0 or kBadPinCancel.
UiServices& SilentUi() {
  static UiServices silent;
  return silent;
}

// Not owned: whoever installs an object keeps it alive until another, or nullptr, replaces it.
UiServices* Installed = nullptr;
std::string Title;
// Holds the caller's pointer, not a copy, so the text must still exist when WithResultNote reads
// it.
const char* ResultNote = nullptr;

}  // namespace

void InstallUiServices(UiServices* services) { Installed = services; }

UiServices& Ui() { return Installed ? *Installed : SilentUi(); }

void ShowProgress(int32_t n) {
  if (n == 0) {
    Ui().ProgressOpen(CodeEnd);
    return;
  }
  Ui().ProgressPosition(n);
  // The position goes out before the close. With CodeEnd 256, 255 only moves the bar, while 256
  // moves it and then closes the window.
  if (n < 0 || n >= CodeEnd) Ui().ProgressClose();
}

void ShowOpTitle(int op) {
  Title = OpTitle(op);
  Ui().ProgressCaption(Title);
  ShowProgress(0);
}

const std::string& ProgressTitle() { return Title; }

void LogLine(const std::string& text) { Ui().LogAppend(LangText(text), kColourBlack); }

void LogColorLine(uint32_t colour, const std::string& text) {
  // Unlike LogLine, a coloured line is dropped while no progress window exists.
  if (!Ui().ProgressExists()) return;
  Ui().LogAppend(LangText(text), colour);
}

void ClearLog() { Ui().LogClear(); }

void LogHexDump(const uint8_t* bytes, size_t count) {
  if (count == 0) {
    LogLine("没有数据！");
    return;
  }
  // At most 64 bytes are shown, 32 to a line: 40 bytes give a line of 32 and one of 8.
  if (count > 64) count = 64;
  for (size_t start = 0; start < count; start += 32) {
    std::string line;
    for (size_t i = start; i < count && i < start + 32; ++i) {
      char group[4];
      std::snprintf(group, sizeof group, "%02x ", bytes[i]);
      line += group;
    }
    LogLine(line);
  }
}

void LogBadPin(int pin) { LogLine("Bad pin: " + std::to_string(pin)); }

void ShowMsg(const std::string& text) { Ui().MessageBox(LangText(text)); }

void ShowMsgAbout(const std::string& text, const std::string& path, int error) {
  std::string shown = LangText(text) + "\n" + path;
  // A save refused for what stands under the name says what that is.
  const char* notAFile = error != 0 ? NotAFileText(KindOfFile(path)) : nullptr;
  if (notAFile) {
    shown += "\n" + LangText(notAFile);
  } else if (error != 0) {
    shown += "\n" + std::string(std::strerror(error));
  }
  // Sent directly, since ShowMsg would run LangText over the path as well.
  Ui().MessageBox(shown);
}

void LogLineAbout(const std::string& text, const std::string& path) {
  Ui().LogAppend(LangText(text) + " " + path, kColourBlack);
}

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
  if (page >= 1 && page <= 3) Ui().ShowMainTab(page);
}

void ShowWaitBox(int) { Ui().WaitBoxShow(); }

void HideWaitBox() { Ui().WaitBoxHide(); }

void RefreshViews() { Ui().RefreshViews(); }

void BufferViewChanged() { Ui().BufferViewChanged(); }

void SetMainCaption(const std::string& text) { Ui().MainCaption(text); }

void ShowFileFormatDialog() { Ui().ShowFileFormatDialog(); }

void SetWaitBoxText(const std::string&) {}

void ShowSplash() { Ui().SplashShow(); }

void CloseSplash() { Ui().SplashClose(); }

void ShowDriverDialog() { Ui().DriverDialog(); }

void CloseMainForm() { Ui().CloseMainWindow(); }

bool OpenDocument(const std::string& path) { return Ui().OpenDocument(path); }

void ShowException(const std::string& message) { Ui().MessageBox(message); }

void NoteResult(const char* text) { ResultNote = text; }

void ClearResultNote() { ResultNote = nullptr; }

std::string WithResultNote(const std::string& line) {
  if (ResultNote == nullptr) return line;
  const std::string note = LangText(ResultNote);
  // Cleared on use, so the next result line does not carry the same note.
  ResultNote = nullptr;
  return line + " " + note;
}

void ResetUiState() {
  Title.clear();
  ResultNote = nullptr;
}
