// Test entry: EndProcess throws instead of ending the test process.
#include <gtest/gtest.h>

#include "platform/end_process.h"
#include "support/program_start.h"
#include "support/supply_invariant.h"

int main(int argc, char** argv) {
  InstallProgramStart();  // first: the registry-wide suites list their cases from it
  testing::InitGoogleTest(&argc, argv);
  SetEndProcessHook([](int code) { throw ProcessEnded{code}; });
  InstallOperationChecks();
  return RUN_ALL_TESTS();
}
