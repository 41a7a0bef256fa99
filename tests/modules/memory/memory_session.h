// A memory module driven as the shell drives it, against the simulated
// programmer: a chip chosen by its device line (operations 1, 2 and 3), the word
// grid and option boxes at their shown values, then single operations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "shell/apply_chip.h"
#include "shell/pictures.h"
#include "shell/select_family.h"
#include "sim/sim_chip.h"
#include "support/sim_link.h"

// The chip a module drew in the socket: first row, pin count, pin-1 flag, caption.
struct ShownSocket {
  int firstRow;
  int pinCount;
  int pin1;
  std::string caption;
  bool operator==(const ShownSocket&) const = default;
};

class MemorySession {
 public:
  // A model with the 40-pin socket: the simulator numbers a 48-pin socket as a
  // 48-pin DIP, so a chip at the lower end would not sit on pins 21 to 40.
  explicit MemorySession(int32_t model = 2009) : scope(model, "6.00"), sim(scope.sim), ui(scope.ui) {
    scope.Assume(model, "6.00");
    ResetShellState();
    ResetDeviceListState();
    ResetRegistryState();
    ResetContractState();
    ResetChipWindow();
    Placement = PlacementState{};
  }
  ~MemorySession() {
    ResetRegistryState();
    ResetDeviceListState();
    ResetShellState();
  }

  // Chooses the device as a selection dialog does; true when a module took it.
  bool Select(const std::string& name, const std::string& tail) {
    DeviceName = name;
    DeviceLine = tail;
    if (SelectFamily(tail) != 1) return false;
    described = ParseDirectives(Directives);
    // What the main window shows at selection: word-grid values and option-box items.
    for (size_t k = 0; k < described.words.size(); ++k)
      Options[64 + k] = static_cast<int32_t>(std::stoul(described.words[k].value, nullptr, 16));
    for (const auto& box : described.boxes) Options[127 + box.number] = box.defaultItem;
    return true;
  }

  // The device line of a shown name in the built list of model 3000.
  static std::string TailOf(const std::string& name) {
    static const std::optional<std::vector<std::string>> lines =
        ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + "device3000.lst");
    for (const auto& line : lines.value_or(std::vector<std::string>{})) {
      auto device = ParseListedDevice(line);
      if (device && device->name == name) return device->tail;
    }
    return "";
  }
  bool SelectListed(const std::string& name) { return Select(name, TailOf(name)); }

  // One single operation as the shell runs it (after a passed contact check).
  int32_t Run(int32_t op) { return CurrentEntry(op, CodeBuffer, Options, nullptr); }

  void Range(uint32_t start, uint32_t end, uint32_t bufferStart) {
    Options[64] = static_cast<int32_t>(start);
    Options[65] = static_cast<int32_t>(end);
    Options[66] = static_cast<int32_t>(bufferStart);
  }

  ShownSocket Socket() const {
    return {Placement.firstRow, Placement.pinCount, Placement.pin1Flag, Placement.parCaption};
  }

  // True when no socket pin carries VCC or VPP.
  bool PowerIsOff() const {
    for (int pin = 1; pin <= kSocketPins; ++pin)
      if (sim.pins[pin].vcc || sim.pins[pin].vpp) return false;
    return true;
  }

  SimLinkScope scope;
  SimProgrammer& sim;
  RecordingUi& ui;
  ParsedDirectives described;
};

// The device line of a shown name in a built device list ("" when none).
inline std::string ListedTail(const std::string& name, const std::string& list = "device3000.lst") {
  const std::optional<std::vector<std::string>> lines =
      ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + list);
  if (lines) {
    for (const auto& line : *lines) {
      auto device = ParseListedDevice(line);
      if (device && device->name == name) return device->tail;
    }
  }
  return "";
}

// Bytes that exercise every bit and leave some cells erased.
inline std::vector<uint8_t> TestPattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = (x >> 24) % 7 == 0 ? 0xFF : static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}
