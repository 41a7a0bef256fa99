// The one way the program ends after a failure that leaves no sound state.
#pragma once

#include <functional>

// Ends the process with `code`. A hook installed by tests runs first and may throw
// instead; when it returns, the process exits.
[[noreturn]] void EndProcess(int code);

// Tests install a hook (usually one that throws ProcessEnded); nullptr removes it.
void SetEndProcessHook(std::function<void(int)> hook);

// What the test hook throws, so a test can assert that the process would have ended.
struct ProcessEnded {
  int code;
};
