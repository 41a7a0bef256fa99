// A fresh simulated programmer plugged in and opened through the whole USB stack,
// with every shared state reset and a recording operator. Detect() identifies it
// as the program does at start-up. Every module operation run in its session is
// checked for supplies left on and simulator faults (support/supply_invariant.h).
#pragma once

#include <string>

#include "sim/sim_programmer.h"
#include "support/recording_ui.h"
#include "support/supply_invariant.h"
#include "support/usb_scope.h"

class SimLinkScope {
 public:
  explicit SimLinkScope(int32_t model = 3000, const std::string& firmware = "6.00");
  ~SimLinkScope();

  // Runs DetectProgrammer and forgets what it sent.
  bool Detect();
  // Sets model and firmware in the link as detection would, without traffic.
  void Assume(int32_t model, const std::string& firmware);

  SimUsbScope usb{0x2471, 0x0853};  // the first identity tried: opens at once
  SimProgrammer& sim;
  RecordingUiScope uiScope;
  RecordingUi& ui;
};
