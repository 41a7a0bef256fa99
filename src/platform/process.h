// Child processes run with an argument list, never through a shell.
#pragma once

#include <string>
#include <vector>

using ProcessId = int;

// Starts argv[0] (looked up in PATH when it holds no '/') with the arguments.
// Returns the process id, or -1 when it cannot be started (e.g. not found).
ProcessId StartProcess(const std::vector<std::string>& argv);

// Without waiting: true once the process has ended, with its exit code
// (128 + signal when a signal ended it).
bool ProcessFinished(ProcessId id, int& exitCode);

// Starts the process and waits up to `timeoutMs`; a process still running then is
// killed. Returns its exit code, or -1 when it did not start or was killed.
int RunProcess(const std::vector<std::string>& argv, int timeoutMs);

// True when `name` is found as an executable file in PATH (or is an executable path).
bool ProgramExists(const std::string& name);
