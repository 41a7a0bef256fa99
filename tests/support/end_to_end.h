// The program as its user meets it, headless: a fresh simulated programmer
// found by detection, a chip chosen from the shipped device list by maker and
// name, the chip model put where the program places it, files loaded in the
// format the file-format dialog proposes, Go with the shipped Go list, and the
// log the user reads. A session that skips detection tests a module, not the
// program: this one never does.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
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
#include "shell/buffer_files.h"
#include "shell/file_format.h"
#include "shell/operations.h"
#include "shell/pictures.h"
#include "shell/select_family.h"
#include "sim/chip_catalogue.h"
#include "sim/sim_chip.h"
#include "support/shell_reset.h"
#include "support/sim_link.h"

class EndToEnd {
 public:
  EndToEnd(int32_t model, const std::string& firmware);
  ~EndToEnd();
  EndToEnd(const EndToEnd&) = delete;
  EndToEnd& operator=(const EndToEnd&) = delete;

  // Whether detection found the programmer.
  bool detected = false;

  // As the list dialog takes a device: its line in the connected model's list.
  bool Select(const std::string& maker, const std::string& name);
  // The chip model of this simulator name where the program places it (the
  // place QUOLVENDER_PROGRAMMER=sim:...:CHIP gives it); nullptr for none.
  std::shared_ptr<SimChip> Place(const std::string& chip);
  // Whether a chip in the socket sits where the placement picture shows it
  // (true for chips the picture shows elsewhere: an adapter, the cable).
  bool PlacedAsPictured() const;
  // Through the file-format dialog with its proposal accepted; whether the
  // file was taken.
  bool Load(const std::string& path);
  // As Load data does: the dialog's proposal, starting at the data area, the code area left as it is.
  bool LoadData(const std::string& path);
  // Ticks or unticks the Go list's item of an operation; false when the list
  // has none.
  bool Tick(int32_t op, bool ticked);
  // Go; the log lines it added.
  std::vector<std::string> Go();
  // Read (with the data area and configuration words) into a buffer and
  // Options set to `fill` first; the log lines it added.
  std::vector<std::string> ReadBack(uint8_t fill);

  // The log's lines from line `from` on.
  std::vector<std::string> LogSince(size_t from) const;

  SimLinkScope scope;
  SimProgrammer& sim;
  RecordingUi& ui;

 private:
  std::string savedFolder_;
};

// A file of tests/fixtures/toolchain (its bytes; empty when missing).
std::vector<uint8_t> ToolchainImage(const std::string& name);
std::string ToolchainFile(const std::string& name);

// Whether a Go logged its time line; whether a read ended with "Сделано.".
bool GoSucceeded(const std::vector<std::string>& log);
bool ReadSucceeded(const std::vector<std::string>& log);

namespace end_to_end_detail {

constexpr int32_t kConfigWords = 64;  // Options [0..63]: the configuration words

inline bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

}  // namespace end_to_end_detail

// A case's test name from its label, model and firmware, in the characters
// test names allow.
inline std::string CaseName(const std::string& label, int32_t model, const std::string& firmware) {
  std::string name = label + "_" + std::to_string(model) + "_" + firmware;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

inline EndToEnd::EndToEnd(int32_t model, const std::string& firmware)
    : scope(model, firmware), sim(scope.sim), ui(scope.ui) {
  ResetOperatorShell();
  ResetBufferFiles();
  ResetFileFormat();
  savedFolder_ = ProgramFolder;
  ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  ContactCheckEnabled = 1;
  detected = scope.Detect();
  sim.recording = false;  // as the program runs it: a whole chip's commands would fill the memory
}

inline EndToEnd::~EndToEnd() {
  ContactCheckEnabled = 1;
  ResetRegistryState();
  ResetDeviceListState();
  ResetChipWindow();
  ResetShellState();
  ProgramFolder = savedFolder_;
}

inline bool EndToEnd::Select(const std::string& maker, const std::string& name) {
  const auto lines = ReadDeviceListFile(DeviceListPath(ProgrammerModel, 0));
  if (!lines) return false;
  for (const auto& line : *lines) {
    const std::optional<ListedDevice> device = ParseListedDevice(line);
    if (!device || device->maker != maker || device->name != name) continue;
    DeviceName = device->name;
    DeviceLine = device->tail;
    return SelectFamily(DeviceLine) == 1;
  }
  return false;
}

inline std::shared_ptr<SimChip> EndToEnd::Place(const std::string& chip) { return PlaceSimChipByName(sim, chip); }

inline bool EndToEnd::PlacedAsPictured() const {
  // The drawing shows the row of pin 1 in the socket's 40-pin field.
  const bool drawnInSocket = Placement.picturePath.empty() && Placement.firstRow >= 1 && Placement.firstRow <= 20 &&
                             Placement.pin1Flag == 0;
  return !drawnInSocket || sim.SocketPinOf(1) == Placement.firstRow;
}

inline bool EndToEnd::Load(const std::string& path) {
  ui.onFileFormatDialog = [] { suiButtonOKClick(); };
  FileFormatExt.clear();
  LoadFileByExt(path, 0);
  return !FileFormatExt.empty() && DataFileName == path;
}

inline bool EndToEnd::LoadData(const std::string& path) {
  ui.onFileFormatDialog = [] { suiButtonOKClick(); };
  FileFormatExt.clear();
  FileFormat.fillMode = kFillNone;
  LoadFileByExt(path, ChipInfo[dataStart]);
  return !FileFormatExt.empty() && DataFileName == path;
}

inline bool EndToEnd::Tick(int32_t op, bool ticked) {
  bool found = false;
  for (int32_t i = 0; i < GoCount && size_t(i) < ChipWindow.goItems.size(); ++i) {
    if (GoList[i] != op) continue;
    ChipWindow.goItems[size_t(i)].ticked = ticked;
    found = true;
  }
  return found;
}

inline std::vector<std::string> EndToEnd::Go() {
  const size_t from = ui.log.size();
  ButtonGoClick();
  return LogSince(from);
}

inline std::vector<std::string> EndToEnd::ReadBack(uint8_t fill) {
  std::fill(std::begin(CodeBuffer), std::end(CodeBuffer), fill);
  std::fill(Options, Options + end_to_end_detail::kConfigWords, 0);
  const size_t from = ui.log.size();
  ToolReadExecute();
  return LogSince(from);
}

inline std::vector<std::string> EndToEnd::LogSince(size_t from) const {
  std::vector<std::string> lines;
  for (size_t i = from; i < ui.log.size(); ++i) lines.push_back(ui.log[i].text);
  return lines;
}

inline std::string ToolchainFile(const std::string& name) {
  return std::string(QUOLVENDER_FIXTURES) + "/toolchain/" + name;
}

inline std::vector<uint8_t> ToolchainImage(const std::string& name) {
  if (name.empty()) return {};
  std::ifstream in(ToolchainFile(name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool GoSucceeded(const std::vector<std::string>& log) {
  return !log.empty() && end_to_end_detail::StartsWith(log.back(), "Завершено, обработка заняла ");
}

inline bool ReadSucceeded(const std::vector<std::string>& log) {
  return !log.empty() && log.back().find("Сделано.") != std::string::npos;
}
