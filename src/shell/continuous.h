// Continuous mode: the Go list runs on chip after chip. Between two chips the
// auto-programming window polls the socket every 300 ms, first until the
// finished chip is out, then until the next one sits with good contact; 240
// polls without progress end the run. The window's logic lives here without its
// widgets: the Qt window shows AutoWait and calls the handlers below, and tests
// step the poll by hand.
#pragma once

#include <cstdint>
#include <string>

constexpr int kAutoWaitPollMs = 300;
constexpr int32_t kAutoWaitTickLimit = 240;
// The pause after the finished chip was taken out, before the next one is sought.
constexpr int kAfterRemovalMs = 1000;

// WaitState values.
constexpr int32_t kWaitRemoval = 0;
constexpr int32_t kWaitInsertion = 1;
constexpr int32_t kWaitDone = 2;

// The auto-programming window (TAutoPro1) as its controls and fields stand.
struct TAutoWait {
  int32_t WaitContactArgs[5] = {};  // ground pin, 0, 0, mask low, mask high
  int32_t WaitResult = 0;           // 1 next chip ready, 0 stopped or timed out
  int32_t WaitState = kWaitRemoval;
  int32_t AutoWaitTicks = 0;  // polls since the last progress
  bool timerOn = false;       // Timer1
  bool shown = false;         // the window is open
  std::string Edit1;          // state text
  std::string Button1;        // stop button's caption
  std::string Label2;         // bad-contact text
  bool label2Visible = false;
};
extern TAutoWait AutoWait;

// Prepares the window before it is shown. Returns 0.
int ArmAutoWait(int32_t gnd, int32_t reserved1, int32_t reserved2, int32_t maskLow, int32_t maskHigh);
// One poll. Returns how many milliseconds the window keeps still before the
// next one (the pause after a removal), else 0.
int Timer1Timer();
// The stop button.
void Button1Click();

// The whole wait without a window (tests): arms, then polls, calling
// `beforePoll` ahead of each, until the window closes. Returns WaitResult.
template <typename BeforePoll>
int RunAutoWait(int32_t gnd, uint64_t mask, BeforePoll beforePoll) {
  ArmAutoWait(gnd, 0, 0, int32_t(uint32_t(mask)), int32_t(uint32_t(mask >> 32)));
  AutoWait.shown = true;
  while (AutoWait.shown && AutoWait.timerOn) {
    beforePoll();
    if (!AutoWait.timerOn) break;  // stopped before the poll
    Timer1Timer();
  }
  AutoWait.shown = false;
  return AutoWait.WaitResult;
}

// The Run button: refuses a changed project or a programmer without a chip
// configuration, then runs the Go list on each chip the window reports until
// the operator stops or a wait times out.
void ButtonRunClick();

// Back to the start-up values (tests).
void ResetContinuous();
