// Entry of the window tests: the program's application object (offscreen platform), EndProcess throws.
#include <gtest/gtest.h>

#include "platform/end_process.h"
#include "support/program_start.h"
#include "support/supply_invariant.h"
#include "shell/forms/application.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  TApplication app(argc, argv);
  InstallProgramStart();  // first: the registry-wide suites list their cases from it
  testing::InitGoogleTest(&argc, argv);
  SetEndProcessHook([](int code) { throw ProcessEnded{code}; });
  InstallOperationChecks();
  return RUN_ALL_TESTS();
}
