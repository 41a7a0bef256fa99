/*
 * Runs the installed hook, if there is one, then flushes the C streams and exits; a throwing hook
 * skips both.
 */
#include "platform/end_process.h"

#include <cstdio>
#include <cstdlib>

namespace {
std::function<void(int)>& Hook() {
  static std::function<void(int)> hook;
  return hook;
}
}  // namespace

void SetEndProcessHook(std::function<void(int)> hook) { Hook() = std::move(hook); }

void EndProcess(int code) {
  if (Hook()) Hook()(code);
  std::fflush(nullptr);
  std::exit(code);
}
