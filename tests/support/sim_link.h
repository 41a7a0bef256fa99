// A fresh simulated programmer on the link, with every shared state reset and a
// recording operator. Detect() identifies it as the program does at start-up.
#pragma once

#include <string>

#include "sim/sim_programmer.h"
#include "support/recording_ui.h"

class SimLinkScope {
 public:
  explicit SimLinkScope(int32_t model = 3000, const std::string& firmware = "6.00");
  ~SimLinkScope();

  // Runs DetectProgrammer and forgets what it sent.
  bool Detect();
  // Sets model and firmware in the link as detection would, without traffic.
  void Assume(int32_t model, const std::string& firmware);

  SimProgrammer& sim;
  RecordingUiScope uiScope;
  RecordingUi& ui;
};
