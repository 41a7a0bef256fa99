/*
 * Checks that EndProcess throws ProcessEnded with its code while the test hook is set, and really
 * exits without one.
 */
#include "platform/end_process.h"

#include <gtest/gtest.h>

namespace {

TEST(EndProcess, TheTestHookStopsTheProcessWithItsCode) {
  try {
    EndProcess(1);
    FAIL() << "EndProcess returned";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.code, 1);
  }
}

TEST(EndProcessDeathTest, WithoutAHookTheProcessExits) {
  // The block runs in a child process, so this process keeps its hook.
  EXPECT_EXIT(
      {
        SetEndProcessHook(nullptr);
        EndProcess(1);
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
