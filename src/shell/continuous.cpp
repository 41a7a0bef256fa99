/*
 * Programs one chip after another. ButtonRunClick lets ReadyToRun refuse a start, then alternates
 * a wait for the next chip with ProgramChip until the wait returns 0. During a wait the global
 * AutoWait holds the state: ArmAutoWait sets it up, and Timer1Timer senses the socket once per
 * call and moves it from removal through insertion to done. CloseWindow ends the wait and leaves
 * the result there.
 */
#include "shell/continuous.h"

#include <cstdio>

#include "catalogue/registry.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/apply_chip.h"
#include "shell/file_names.h"
#include "shell/operations.h"

TAutoWait AutoWait;

namespace {

constexpr uint8_t kPause = 0x1C;  // the programmer's pause between two polls

// Clearing timerOn makes a late Timer1Timer call do nothing, and clearing shown ends the loop in
// RunAutoWait, which then reads WaitResult.
void CloseWindow(int32_t result) {
  AutoWait.timerOn = false;
  AutoWait.WaitResult = result;
  AutoWait.shown = false;
}

int CheckContact() {
  // Each half goes through uint32_t first: a low half of -1 must widen to 0x00000000FFFFFFFF,
  // while direct sign extension would set the upper 32 bits as well.
  const uint64_t mask =
      uint64_t(uint32_t(AutoWait.WaitContactArgs[3])) | uint64_t(uint32_t(AutoWait.WaitContactArgs[4])) << 32;
  PutCmd1(kPause);
  FlushCommands();
  return CheckPinContact(AutoWait.WaitContactArgs[0], 0, mask);
}

void PollForRemoval(int& pause) {
  AutoWait.Edit1 = LangText("OK, Извлеките устройство...");
  CheckContact();
  // The contact result is dropped here; only NoChipFlag equal to 1 counts as removed. Restarting
  // the ticks gives the insertion its own 240 polls.
  if (NoChipFlag != 1) return;
  AutoWait.AutoWaitTicks = 0;
  pause = kAfterRemovalMs;
  AutoWait.WaitState = kWaitInsertion;
}

void PollForInsertion() {
  if (AutoWait.WaitState == kWaitInsertion) AutoWait.label2Visible = false;
  AutoWait.Edit1 = LangText("Загрузите следующее...");
  if (CheckContact() != kContactStop) {
    AutoWait.AutoWaitTicks = 0;
    AutoWait.WaitState = kWaitDone;
    CloseWindow(1);
    return;
  }
  // With one to three bad pins the first in the list is named; with none, or with four or more,
  // the text is hidden.
  if (NoChipFlag == 0 && BadPinCount > 0 && BadPinCount < 4) {
    // The pin to straighten, so the operator need not search for it.
    char text[64];
    std::snprintf(text, sizeof text, "Ножка %d неисправна!", int(BadPinList[0]));
    AutoWait.Label2 = LangText(text);
    AutoWait.label2Visible = true;
  } else {
    AutoWait.label2Visible = false;
  }
}

// A run always starts from the project as saved.
bool ProjectChanged() {
  // Other project names pass whatever the change flags hold.
  if (FileExtension(ProjectFileName) != ".zpj" || ProjectChangeFlags == 0) return false;
  MessageBeep(kBeepError);
  switch (ProjectChangeFlags) {
    case 1:
      ShowMsg("Буфер изменен!\nОткройте проект заново.");
      break;
    case 2:
      ShowMsg("Конфигурация изменена!\nОткройте проект заново!");
      break;
    case 4:
      ShowMsg("Настройки изменены!\nОткройте проект заново!");
      break;
  }
  LogColorLine(kColourRed, "Проект изменен!");
  return true;
}

bool ReadyToRun() {
  // The button is hidden or disabled then: nothing to sense the socket with.
  if (!ChipWindow.runVisible || !ChipWindow.runEnabled) return false;
  if (ProjectChanged()) return false;
  if (!ConfigurationLoaded()) {
    ShowMsg("Не выбрано устройство!");
    return false;
  }
  if (CurrentEntry == nullptr) {
    ShowMsg("Не выбрано устройство!");
    return false;
  }
  // A run that would do nothing on the chips is no run.
  if (!AnyGoItemTicked()) {
    ShowMsg(kNothingTicked);
    return false;
  }
  return true;
}

// An error is reported but not returned, so the loop in ButtonRunClick goes on to the next chip
// after a failed one.
void ProgramChip() {
  char text[160];
  std::snprintf(text, sizeof text, "Старт выполнения %d ...*连续运行,编程第%d片...", RunCount + 1, RunCount + 1);
  LogLine(text);
  SetPinTestMode(0);  // the socket to the module, as before a single operation
  RunGoList();
  FinishRun(ErrorFlag);
  if (ErrorFlag != 0) {
    ReportResult(ErrorFlag);
  } else {
    LogLine(WithResultNote("Завершено."));
  }
}

}  // namespace

int ArmAutoWait(int32_t gnd, int32_t reserved1, int32_t reserved2, int32_t maskLow, int32_t maskHigh) {
  AutoWait.Button1 = LangText("Стоп");
  AutoWait.Edit1.clear();
  AutoWait.WaitContactArgs[0] = gnd;
  AutoWait.WaitContactArgs[1] = reserved1;
  AutoWait.WaitContactArgs[2] = reserved2;
  AutoWait.WaitContactArgs[3] = maskLow;
  AutoWait.WaitContactArgs[4] = maskHigh;
  AutoWait.WaitResult = 0;
  AutoWait.WaitState = kWaitRemoval;
  AutoWait.AutoWaitTicks = 0;
  AutoWait.timerOn = true;
  return 0;
}

int Timer1Timer() {
  if (!AutoWait.timerOn) return 0;
  // The count rises before the test, so 240 polls run and the call after them closes the window:
  // at 300 ms each, about 72 seconds without progress.
  if (++AutoWait.AutoWaitTicks > kAutoWaitTickLimit) {
    CloseWindow(0);
    LogLine("Выполнение прервано.");
    return 0;
  }
  int pause = 0;
  if (AutoWait.WaitState == kWaitRemoval) {
    PollForRemoval(pause);
  } else {
    PollForInsertion();
  }
  return pause;
}

void Button1Click() { CloseWindow(0); }

void ButtonRunClick() {
  if (!ReadyToRun()) return;
  AutoMode = 1;
  while (RunAutoProgramWait(GndPin, 0, PinMask) != 0) ProgramChip();
  AutoMode = 0;
}

void ResetContinuous() { AutoWait = TAutoWait{}; }
