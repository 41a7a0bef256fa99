/*
 * Opens the simulated programmer through the USB stack, then resets the link modules. Detection
 * can then be run for real or its result written straight into the link state.
 */
#include "support/sim_link.h"

#include <cstring>

#include "link/bitstream.h"
#include "link/commands.h"
#include "link/detect.h"
#include "link/link_state.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "link/usb_device.h"

SimLinkScope::SimLinkScope(int32_t model, const std::string& firmware)
    : sim(TheSimProgrammer()), ui(uiScope.ui) {
  sim.SetIdentity(model, firmware);
  if (!OpenProgrammer()) ADD_FAILURE() << "the simulated programmer did not open";
  ResetCommandQueue();
  ResetDetection();
  ResetPowerPins();
  ResetBitstream();
  ResetPinMap();
}

SimLinkScope::~SimLinkScope() {
  ResetLinkState();
  ResetCommandQueue();
  ResetBitstream();
}

bool SimLinkScope::Detect() {
  bool found = DetectProgrammer() == 1;
  // Drops detection's own traffic and log lines, so a test sees just what follows.
  sim.ClearRecord();
  ui.log.clear();
  return found;
}

void SimLinkScope::Assume(int32_t model, const std::string& firmware) {
  sim.SetIdentity(model, firmware);
  ProgrammerModel = model;
  std::memset(FirmwareVersion, 0, sizeof FirmwareVersion);
  // Copies four bytes at most: "6.00" fills them, a shorter text keeps trailing zeros.
  std::memcpy(FirmwareVersion, firmware.data(), firmware.size() < 4 ? firmware.size() : 4);
}
