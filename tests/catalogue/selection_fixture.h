// A program folder with small device lists, a programmer model, a recording
// operator and a stand-in module that notes the device line it was selected with.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "shell/apply_chip.h"
#include "shell/list_dialog_logic.h"
#include "shell/tree_logic.h"
#include "support/recording_ui.h"
#include "support/temp_folder.h"

inline std::vector<std::string>& SelectedLines() {
  static std::vector<std::string> lines;
  return lines;
}

inline int32_t NotingEntry(int32_t op, uint8_t*, int32_t*, const char**) {
  if (op == kOpSelect) SelectedLines().push_back(DeviceLine);
  return ErrorFlag;
}

class SelectionTest : public testing::Test {
 protected:
  void SetUp() override {
    savedFolder_ = ProgramFolder;
    ProgramFolder = folder.Path().string() + "/";
    ResetShellState();
    ResetDeviceListState();
    ResetRegistryState();
    ResetTypeDlgLogic();
    ResetSelTypeTreeLogic();
    ResetChipWindow();
    SelectedLines().clear();
    for (const char* key : {"P27", "P89C51", "AT89X8252", "P24", "W78E516", "P89C51RX2XX"})
      SetFamilyEntryForTest(key, NotingEntry);
    ProgrammerModel = 2004;  // device77.lst
  }
  void TearDown() override {
    ResetTypeDlgLogic();
    ResetSelTypeTreeLogic();
    ResetRegistryState();
    ResetDeviceListState();
    ResetChipWindow();  // a chosen chip is applied to the window's state
    ProgramFolder = savedFolder_;
  }
  void WriteList(const std::string& name, const std::string& text) { folder.Write(name, text); }

  TempFolder folder;
  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;

 private:
  std::string savedFolder_;
};

// A device line longer than a hundred characters, with its last parameter at the end.
inline const std::string kLongTail =
    "P89C51 2 #1E 51 FF 00 vcc=5000 cfg=1 dly=100 len=4096 pkg=44 era=2 sec=0 isp=0 pag=0 mem=0 ee=0 fla=0 "
    "osc=0 last=7";
