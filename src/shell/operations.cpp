#include "shell/operations.h"

#include <cstdio>
#include <string>

#include "catalogue/registry.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/apply_chip.h"
#include "shell/file_names.h"
#include "shell/kept_work.h"
#include "shell/settings_file.h"
#include "shell/stamping.h"

int32_t RunCount = 0;

namespace {

constexpr const char* kNoDevice = "Не выбрано устройство!";

bool SoundOn() { return OptionTicks[kOptionSound]; }

int32_t Entry(int32_t op) { return CurrentEntry(op, CodeBuffer, Options, nullptr); }

// A device operation on the programmer. A link that went during it leaves
// nothing to go on with: the process ends, the work kept.
int32_t RunOnChip(int32_t op) {
  OperationUnderway underway(op);
  const int32_t result = Entry(op);
  EndIfLinkLost();
  return result;
}

// The contact check, passed, ignored or skipped, then the socket handed to the
// module: detection, a pin map or the self-test can leave pin-test mode on, in
// which the programmer drives no socket pin and nothing would reach the chip.
bool ContactAndPinsReady() {
  if (CheckPinContact(GndPin, 0, PinMask) == kContactStop) return false;
  SetPinTestMode(0);
  return true;
}

// The common start of a single operation. A command the chip does not offer is
// not run (its button is disabled); a stale failure of an earlier operation is
// never reported for this one.
bool StartSingle(int32_t op) {
  AutoMode = 0;
  if (!ChipWindow.OpEnabled(op)) return false;
  if (CurrentEntry == nullptr) {
    ShowMsg(kNoDevice);
    return false;
  }
  // A line its module refused sends nothing: the module says why, where the
  // contact check would only say that no device is chosen.
  if (!ChipRefused() && !ContactAndPinsReady()) return false;
  ClearErrorReport();
  ClearResultNote();
  return true;
}

// Every operation ends so, failed or not: a module that stopped at a failure
// has left its progress window open.
void EndOperation() {
  ShowProgress(-1);
  ReportResult(ErrorFlag);
}

void PlainOperation(int32_t op) {
  if (!StartSingle(op)) return;
  ShowOpTitle(op);
  RunOnChip(op);
  EndOperation();
}

bool Ticked(int32_t i) { return size_t(i) < ChipWindow.goItems.size() && ChipWindow.goItems[size_t(i)].ticked; }

}  // namespace

void EraseExecute() { ToolEraseExecute(); }

void ToolEraseExecute() {
  if (!StartSingle(kOpErase)) return;
  ShowOpTitle(kOpErase);
  RunOnChip(kOpErase);
  if (ErrorFlag == 0 && ChipWindow.OpEnabled(kOpBlankCheck)) {
    ShowOpTitle(kOpBlankCheck);
    ErrorFlag = 0;
    RunOnChip(kOpBlankCheck);
  }
  EndOperation();
}

void ToolBlankExecute() { PlainOperation(kOpBlankCheck); }

void ToolWriteExecute() { PlainOperation(kOpWrite); }

void ToolVerifyExecute() { PlainOperation(kOpVerify); }

void ToolWriteCfgExecute() { PlainOperation(kOpWriteConfig); }

void ToolLockExecute() { PlainOperation(kOpProtect); }

void ToolReadExecute() {
  ClearErrorReport();
  if (!StartSingle(kOpRead)) return;
  ShowOpTitle(kOpRead);
  RunOnChip(kOpRead);
  // Only what the module serves: a module whose read brings the data area
  // along would otherwise end a good read refused.
  if (ErrorFlag == 0 && ChipInfo[dataStart] > 0 && ChipInfo[dataSize] > 0 && CurrentServes(kOpReadData))
    RunOnChip(kOpReadData);
  if (ErrorFlag == 0 && ChipWindow.OpEnabled(kOpReadConfig) && CurrentServes(kOpReadConfig)) {
    RunOnChip(kOpReadConfig);
    if (ErrorFlag == 0) ShowConfigWords();
  }
  ShowProgress(-1);
  RefreshViews();
  ProjectChangeFlags = 16;
  ShowMainTab(1);
  ReportResult(ErrorFlag);
}

void ToolReadMIDExecute() {
  if (!StartSingle(kOpReadId)) return;
  ShowOpTitle(kOpReadId);
  RunOnChip(kOpReadId);
  ShowProgress(-1);  // the module has logged what it read
}

void ToolReadCfgExecute() {
  if (!StartSingle(kOpReadConfig)) return;
  ClearErrorReport();
  ShowOpTitle(kOpReadConfig);
  RunOnChip(kOpReadConfig);
  if (ErrorFlag == 0) ShowConfigWords();
  ShowMainTab(2);
  ShowProgress(-1);
  ProjectChangeFlags = 16;
  ReportResult(ErrorFlag);
}

void ButtonGoClick() {
  AutoMode = 0;
  if (CurrentEntry == nullptr) {
    ShowMsg(kNoDevice);
    return;
  }
  // A run that would do nothing on the chip is no run: no success, no stamp.
  if (!AnyGoItemTicked()) {
    ShowMsg(kNothingTicked);
    return;
  }
  LogLine("Начали...");
  if (!ContactAndPinsReady()) return;
  StartOpTimer();
  RunGoList();
  if (ErrorFlag != 0) {
    ReportResult(ErrorFlag);
  } else {
    char text[160];
    std::snprintf(text, sizeof text,
                  LanguageFlag ? "正常结束,  这次操作用时%s秒" : "Завершено, обработка заняла %s секунд",
                  FormatOpTime().c_str());
    LogLine(WithResultNote(text));
    if (FileExtension(ProjectFileName) == ".zpj" && ProjectChangeFlags != 0)
      LogColorLine(kColourGreen, "Внимание: Проект изменен!");
  }
  FinishRun(ErrorFlag);
}

bool AnyGoItemTicked() {
  for (int32_t i = 0; i < GoCount; ++i)
    if (Ticked(i)) return true;
  return false;
}

void RunGoList() {
  ClearErrorReport();
  ClearResultNote();
  for (int32_t i = 0; i < GoCount; ++i) {
    if (!Ticked(i) || ErrorFlag != 0) continue;
    ShowOpTitle(GoList[i]);
    ErrorFlag = RunOnChip(GoList[i]) != 0 ? 1 : 0;
  }
  ShowProgress(-1);
}

void FinishRun(int error) {
  if (error != 0) {
    if (SoundOn()) MessageBeep(kBeepError);
    return;
  }
  if (SoundOn()) {
    MessageBeep(kBeepOk);
    Tone(300, 200);
  }
  ++RunCount;
  char caption[64];
  std::snprintf(caption, sizeof caption, LanguageFlag ? "已经完成:    %d" : "Завершено:   %d", RunCount);
  Ui().AutoProgramCaption(caption);
  if (ChipInfo[noStamp] == 0) ApplySerialAndDate(1);
}

bool ConfigFromLoadedBuffer() {
  bool taken = false;
  if (CurrentEntry != nullptr) {
    ErrorFlag = 1;  // stays 1 unless the module takes words from the buffer
    Entry(kOpConfigFromBuffer);
    taken = ErrorFlag == 0;
    if (taken) {
      ShowConfigWords();
      LogLine("Загружен .cnf");
    }
  }
  ErrorFlag = 0;
  return taken;
}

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
    Ui().LogAppend(ProgressTitle() + text, kColourRed);
    Ui().MessageBeep(kBeepError);
  } else {
    Ui().LogAppend(WithResultNote(ProgressTitle() + (LanguageFlag ? "完成" : "Сделано.")), kColourBlack);
    Ui().MessageBeep(kBeepOk);
  }
}

void ResetOperations() {
  RunCount = 0;
  AutoMode = 0;
}
