// Entry of the window tests: one QApplication (offscreen platform), EndProcess throws.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/end_process.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  SetEndProcessHook([](int code) { throw ProcessEnded{code}; });
  return RUN_ALL_TESTS();
}
