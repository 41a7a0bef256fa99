// The program's forms on Qt, created in their order, and the message loop.
#pragma once

#include "shell/startup.h"

class QtUi;

class QtForms : public FormFactory {
 public:
  explicit QtForms(QtUi& ui);
  ~QtForms() override;

  void CreateForm(FormId form) override;
  int RunMessageLoop() override;

 private:
  QtUi& ui_;
};
