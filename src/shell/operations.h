// Device operations: one at a time from the tool bar and the menu, or the whole
// Go list with the Go button. Each checks pin contact first, runs under its
// title on the progress window, reaches the module through CurrentEntry and
// reports ErrorFlag in the log.
#pragma once

#include <cstdint>

// Go runs finished without error since start.
extern int32_t RunCount;

// Result line of an operation from ErrorFlag's partners: a compare that failed
// names ErrorAddress and ErrorValue; a step refused, or stopped with a message
// of its own, says it was not done, and one the operator cancelled says so.
// A success carries the result note, when a module left one.
void ReportResult(int error);
inline constexpr char kResultNotDone[] = "Не выполнено.*未完成";
inline constexpr char kResultCancelled[] = "Отменено.*已取消";

// The refusal of a run with no ticked entry.
inline constexpr char kNothingTicked[] = "Не выбрано ни одной операции!*没有选择任何操作!";

void EraseExecute();
void ToolEraseExecute();  // erase, then blank check when that command is enabled
void ToolBlankExecute();
void ToolWriteExecute();
void ToolVerifyExecute();
void ToolWriteCfgExecute();
void ToolLockExecute();
void ToolReadExecute();  // read, then the data area and the configuration
void ToolReadMIDExecute();
void ToolReadCfgExecute();

// The ticked Go list entries in order, up to the first failure.
void ButtonGoClick();
// Whether the Go list has a ticked entry.
bool AnyGoItemTicked();
// The Go list itself, for Go and for each chip of continuous mode: the ticked
// entries in order under their titles, up to the first failure. ErrorFlag
// holds the outcome; the progress window is closed.
void RunGoList();
// End of a Go run: sound, run count, and (unless the chip forbids it) the next
// serial number and date stamped into the buffer.
void FinishRun(int error);

// After a buffer file was loaded: the module may take its configuration words
// from the buffer (operation 4). Nothing while no chip is chosen. True when it took them.
bool ConfigFromLoadedBuffer();

// Back to the start-up values (tests).
void ResetOperations();
