// A failure of the programmer link that leaves no sound state ends the process
// with exit code 1, the supplies off first where the link still answers. The
// operator's work is kept before the end by the keeper the shell installs at
// start (shell/kept_work.h); the link itself knows nothing of it.
#pragma once

#include <string>

// Where the failure's own message goes: a message box, or (the full command
// queue) the log, with a message box added for the kept line.
enum class FailureShown { kMessage, kLog };

// The message of a link lost before or during an operation.
extern const char kNoProgrammer[];  // "Без программатора не работает!"

// Keeps the operator's work for the next start; returns the line the failure's
// message adds, "" when nothing was kept.
using WorkKeeper = std::string (*)();
// nullptr (as before any is installed): nothing is kept, the end is the same.
void InstallWorkKeeper(WorkKeeper keeper);

// VPP, then VCC, off where the link still answers; the work kept; `message`
// shown with the kept line; exit code 1.
[[noreturn]] void EndOnLinkFailure(const std::string& message, FailureShown shown = FailureShown::kMessage);
