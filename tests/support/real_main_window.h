// The program's own main window and forms, created in start-up's order against
// a simulated programmer. Message boxes and beeps are noted instead of shown;
// a dialog that nobody expected fails the test and is closed. Window tests only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "shell/apply_chip.h"
#include "shell/buffer_files.h"
#include "shell/file_format.h"
#include "shell/forms/qt_forms.h"
#include "shell/forms/qt_ui.h"
#include "shell/jedec.h"
#include "shell/pictures.h"
#include "shell/startup.h"
#include "support/modal_dialogs.h"
#include "support/sim_link.h"
#include "support/xdg_scope.h"

class NotingQtUi : public QtUi {
 public:
  void MessageBox(const std::string& text) override { messages.push_back(text); }
  void MessageBeep(unsigned kind) override { beeps.push_back(kind); }
  void Tone(int, int) override {}
  bool OpenDocument(const std::string& path) override {
    documents.push_back(path);
    return true;
  }
  std::vector<std::string> messages;
  std::vector<std::string> documents;  // handed to the desktop's opener
  std::vector<unsigned> beeps;
};

class RealMainWindow {
 public:
  explicit RealMainWindow(int32_t model = 3000, const std::string& firmware = "6.00") : link(model, firmware) {
    ResetFreshStart();
    InstallUiServices(&ui);
    for (FormId form : kFormOrder) forms.CreateForm(form);
  }
  ~RealMainWindow() {
    InstallUiServices(nullptr);
    ResetFreshStart();
  }

  // The windows show these from their creation on.
  static void ResetChosenChip() {
    ResetChipWindow();
    Placement = PlacementState{};
  }
  // What a fresh start of the program has, and what a test leaves for the next.
  static void ResetFreshStart() {
    ResetStartup();
    ResetChosenChip();
    ResetShellState();
    ResetFileFormat();
    ResetBufferFiles();
    ResetJedec();
  }

  SimLinkScope link;
  XdgScope xdg;  // after the link: the program's folders are the test's own
  NotingQtUi ui;
  QtForms forms{ui};
  ModalWatchdog watchdog;
};
