// Device operations: one at a time from the tool bar and the menu, or the whole
// Go list with the Go button. Each checks pin contact first, runs under its
// title on the progress window, reaches the module through CurrentEntry and
// reports ErrorFlag in the log.
#pragma once

#include <cstdint>

// Go runs finished without error since start.
extern int32_t RunCount;
// The options list's "sound on" tick.
extern bool SoundOption;
// Stamps the next serial number and date into the buffer after a good Go run
// (the settings dialog fills it; empty: nothing to stamp).
extern void (*ApplySerialAndDateHook)(int advance);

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
// End of a Go run: sound, run count, stamping.
void FinishRun(int error);

// After a buffer file was loaded: the module may take its configuration words
// from the buffer (operation 4). Nothing while no chip is chosen.
void ConfigFromLoadedBuffer();

// Back to the start-up values (tests).
void ResetOperations();
