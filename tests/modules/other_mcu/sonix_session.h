// A Sonix module driven as the shell drives it (the memory session: a chip
// chosen by its device line, option boxes at their shown values, then single
// operations), with the Sonix chip models where the module's configuration
// places the part: in the socket, or on a board at the end of the in-circuit
// cable. Firmware 4 loads our stand-in configuration files, 5 and 6 our
// built-in pin maps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "modules/memory/memory_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/sn8p1.h"
#include "sim/chips/sn8p2.h"

class SonixSession : public MemorySession {
 public:
  explicit SonixSession(int32_t model = 3000, const std::string& firmware = "4.00") : MemorySession(model) {
    scope.Assume(model, firmware);
    savedFolder_ = ProgramFolder;
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  }
  ~SonixSession() { ProgramFolder = savedFolder_; }

  std::shared_ptr<Sn8p2Flash> InsertSn8p2(const std::string& part, bool onCable = false) {
    const Sn8p2Part* found = FindSn8p2Part(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<Sn8p2Flash>(*found);
    if (onCable) {
      sim.InsertChip(Sn8p2OnIspCable(chip), 1);
    } else {
      sim.InsertChipAt(chip, Sn8p2SocketPins(*found));
    }
    return chip;
  }

  std::shared_ptr<Sn8p1Otp> InsertSn8p1(const std::string& part, Sn8p1Interface interface) {
    const Sn8p1Part* found = FindSn8p1Part(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<Sn8p1Otp>(*found, interface);
    sim.InsertChipAt(chip, Sn8p1SocketPins(*found));
    return chip;
  }

  // The line of a shown name in a built device list.
  bool SelectListed(const std::string& name, const std::string& list = "device3000.lst") {
    return Select(name, ListedTail(name, list));
  }

  int32_t LastAddress() const { return ChipInfo[0]; }

  bool Logged(const std::string& text) const {
    const std::vector<std::string> lines = ui.LogTexts();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  // Every byte the module sent since the last ClearRecord, in order.
  std::vector<uint8_t> Sent() const {
    std::vector<uint8_t> all;
    for (const auto& w : sim.writes) all.insert(all.end(), w.begin(), w.end());
    return all;
  }

 private:
  std::string savedFolder_;
};

// A program image of 16-bit words, low byte first: every bit pattern, some
// words left blank.
inline std::vector<uint8_t> SonixImage(size_t words, uint32_t seed) { return TestPattern(2 * words, seed); }

inline uint16_t WordAt(const uint8_t* bytes, size_t word) {
  return uint16_t(bytes[2 * word] | bytes[2 * word + 1] << 8);
}
