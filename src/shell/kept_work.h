// A failure of the programmer link that leaves no sound state ends the process
// with exit code 1 (link/link_failure.h). Before it ends, the operator's work
// (buffer, data area, configuration words, chip, settings) goes into the
// start-up project as a normal close keeps it, and the next start brings it
// back and says so: a pulled cable costs no image read from the only good chip.
#pragma once

#include <cstdint>
#include <string>

#include "link/link_failure.h"

// The line added to the failure's message when the work was kept; after an
// interrupted read it says that the buffer holds only part of the chip.
extern const char kWorkKept[];
extern const char kWorkKeptAfterRead[];
// Log lines of the start that brings the kept work back.
extern const char kWorkRestored[];
extern const char kRestoredReadCut[];

// The keeper EndOnLinkFailure runs: the start-up project and the settings as a
// close writes them, and a note that they hold the work of a forced end. The
// kept line, or "" when nothing was kept (before start-up has loaded what it
// loads, or with nothing loaded). Installed by the shell's start-up and by the
// tests' mains.
std::string KeepWorkAtEnd();

// After a device operation: a link that went during it, or that no longer
// answers after the operation's last writes, ends the process.
void EndIfLinkLost();

// A device operation runs through the current module; an end during it knows
// what it was (a read leaves a buffer that is no chip image).
class OperationUnderway {
 public:
  explicit OperationUnderway(int32_t op);
  ~OperationUnderway();
  OperationUnderway(const OperationUnderway&) = delete;
  OperationUnderway& operator=(const OperationUnderway&) = delete;

 private:
  int32_t outer_;
};

// Start-up has loaded what it loads: from here on the program's state is the
// operator's work. `startupProjectLoaded`: the start-up project came back.
void StartupFinished(bool startupProjectLoaded);
// After start-up loaded the start-up project: when it holds work kept at a
// forced end, the log says so (loaded = the load succeeded). Either way the
// note of the kept work is used up. Only a note as a forced end writes it says
// so: an empty or foreign one is removed without a word, and what is no file
// (a folder, a pipe, a link that leads nowhere) is set aside, never opened,
// with a log line naming it.
void ReportKeptWork(bool loaded);
// A normal close has kept the start-up project anew: it no longer holds the
// work of a forced end.
void ForgetKeptWork();

// Back to the start-up values (tests).
void ResetKeptWork();
