// Test entry: EndProcess throws instead of ending the test process.
#include <gtest/gtest.h>

#include "platform/end_process.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  SetEndProcessHook([](int code) { throw ProcessEnded{code}; });
  return RUN_ALL_TESTS();
}
