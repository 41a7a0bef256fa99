// The forms as start-up sees them, for tests of whole runs of the program
// without windows: each creation runs its start-up steps; the message loop runs
// what the operator does and ends with the main window's close.
#pragma once

#include <functional>
#include <vector>

#include "shell/startup.h"

class FakeForms : public FormFactory {
 public:
  std::vector<FormId> created;
  std::function<void()> whileRunning;  // what the operator does before closing

  void CreateForm(FormId form) override {
    created.push_back(form);
    if (form == FormId::MainForm) MainFormCreate();
    if (form == FormId::AutoPro1) AutoProCreate();
  }
  int RunMessageLoop() override {
    if (whileRunning) whileRunning();
    MainFormClose();
    return 0;
  }
};
