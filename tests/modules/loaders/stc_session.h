// A session for the STC boot-loader modules over the simulated UART bridge:
// the log and line settings it looked at, the frames it sent, a loader chip
// in the socket and a test image with blank blocks.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "sim/chips/stc_loader.h"

namespace stc_test {

using Bytes = std::vector<uint8_t>;

class LoaderSession : public MemorySession {
 public:
  explicit LoaderSession(int32_t model = 3000, const std::string& firmware = "6.00") : MemorySession(model) {
    scope.Assume(model, firmware);
    savedFolder_ = ProgramFolder;
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  }
  ~LoaderSession() { ProgramFolder = savedFolder_; }

  // A fresh loader chip: in its package with pin 1 at socket row 1 (DIP40) or
  // 11 (the small DIPs), or on a target board at the end of the cable.
  std::shared_ptr<StcLoader> Insert(const std::string& part, int pins = 40, bool cable = false) {
    auto chip = std::make_shared<StcLoader>(*FindStcLoaderPart(part), StcLoaderPackage(pins));
    if (cable) {
      sim.InsertChip(StcLoaderOnIspCable(chip), 1);
    } else {
      sim.InsertChip(chip, pins == 40 ? 1 : 11);
    }
    return chip;
  }

  bool Logged(const std::string& text) const {
    const std::string half = text.substr(0, text.find('*'));
    return std::any_of(ui.log.begin(), ui.log.end(), [&](const LoggedLine& l) { return l.text == half; });
  }
  std::string LastLog() const { return ui.log.empty() ? "" : ui.log.back().text; }
  size_t TimesLogged(const std::string& text) const {
    return size_t(std::count_if(ui.log.begin(), ui.log.end(), [&](const LoggedLine& l) { return l.text == text; }));
  }

  // The bridge's line settings in the order they were sent: parity, bit time
  // and character length of each 0x4F 0x1D / 0x1E / 0x1F set (a padding byte
  // may stand between them).
  struct Line {
    int parity;
    int bitTime;
    int charBits;
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> Lines() const {
    std::vector<Line> lines;
    Line line{-1, -1, -1};
    for (const Bytes& w : sim.writes) {
      for (size_t i = 0; i + 4 <= w.size(); ++i) {
        if (w[i] != 0x4F) continue;
        const int value = w[i + 2] << 8 | w[i + 3];
        if (w[i + 1] == 0x1D) line.parity = value;
        if (w[i + 1] == 0x1E) line.bitTime = value;
        if (w[i + 1] == 0x1F) {
          line.charBits = value;
          lines.push_back(line);
        }
      }
    }
    return lines;
  }

  // The bytes the bridge sent to the chip, in order.
  Bytes Sent() const {
    Bytes sent;
    for (const std::string& line : sim.TraceWith("uart send 0x")) sent.push_back(uint8_t(std::stoul(line.substr(12), nullptr, 16)));
    return sent;
  }
  // Every host frame with this command byte that went out, whole.
  std::vector<Bytes> Frames(uint8_t command) const {
    const Bytes sent = Sent();
    std::vector<Bytes> frames;
    for (size_t i = 0; i + 6 <= sent.size(); ++i) {
      if (sent[i] != 0x46 || sent[i + 1] != 0xB9 || sent[i + 2] != 0x6A || sent[i + 5] != command) continue;
      const size_t length = 2 + (size_t(sent[i + 3]) << 8 | sent[i + 4]);
      if (i + length <= sent.size()) frames.emplace_back(sent.begin() + long(i), sent.begin() + long(i + length));
    }
    return frames;
  }
  // Host frames of this command and length the bridge sent to the chip, the
  // payload starting with `first` where given.
  size_t FramesSent(uint8_t command, uint16_t length, std::optional<uint8_t> first = {}) const {
    const Bytes sent = Sent();
    Bytes head = {0x46, 0xB9, 0x6A, uint8_t(length >> 8), uint8_t(length), command};
    if (first) head.push_back(*first);
    size_t count = 0;
    for (auto at = sent.begin(); (at = std::search(at, sent.end(), head.begin(), head.end())) != sent.end(); ++at) ++count;
    return count;
  }
  // The first frame of this command and length as it went out, whole.
  Bytes FrameSent(uint8_t command, uint16_t length) const {
    const Bytes sent = Sent();
    const Bytes head = {0x46, 0xB9, 0x6A, uint8_t(length >> 8), uint8_t(length), command};
    const auto at = std::search(sent.begin(), sent.end(), head.begin(), head.end());
    if (sent.end() - at < long(length) + 2) return {};
    return Bytes(at, at + long(length) + 2);
  }

 private:
  std::string savedFolder_;
};

// A fresh loader chip in the socket with its pin 1 at `row` (in the package
// of `pins` pins where given).
inline std::shared_ptr<StcLoader> Insert(LoaderSession& session, const char* part, int row, int pins = 0) {
  const StcLoaderPart& found = *FindStcLoaderPart(part);
  auto chip = pins != 0 ? std::make_shared<StcLoader>(found, StcLoaderPackage(pins)) : std::make_shared<StcLoader>(found);
  session.sim.InsertChip(chip, row);
  return chip;
}

// A pattern with every third block of `block` bytes left blank.
inline Bytes Pattern(size_t size, size_t block, uint32_t seed) {
  Bytes data = TestPattern(size, seed);
  for (size_t a = 0; a < size; a += 3 * block) std::fill_n(data.begin() + long(a), block, 0xFF);
  std::memset(CodeBuffer, 0xFF, 0x10000);
  std::copy(data.begin(), data.end(), CodeBuffer);
  return data;
}

}  // namespace stc_test
