#include "sim/config_holtek.h"
#include "sim/sim_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

constexpr uint8_t kControlLines = 0x12;
constexpr uint8_t kSampleNibble = 0x01;
constexpr uint8_t kLineClear = 0x80;
constexpr int kDirectionLine = 3;
constexpr int kHoltekFunction = 0;  // the parallel bus's

class HoltekEngine : public SimConfiguration {
 public:
  explicit HoltekEngine(const HoltekWiring& wiring) : wiring_(wiring) {}
  std::string Name() const override { return wiring_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == kSampleNibble ? 1 : 0; }

  void Execute(SimProgrammer& p, const uint8_t*, size_t) override {
    uint8_t nibble = 0;
    for (size_t bit = 0; bit < wiring_.data.size(); ++bit) {
      // Bit 0 comes from the first pin listed. On HoltekStd, pins 6 and 3 high with 5 and 4 low
      // give 0x9.
      nibble = uint8_t(nibble | (p.PinLevel(wiring_.data[bit]) & 1) << bit);
    }
    char text[32];
    std::snprintf(text, sizeof text, "holtek nibble 0x%X", nibble);
    p.Trace(text);
    p.Latch(nibble);
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kControlLines) return;
    const int line = value & ~kLineClear;
    // This check also guards the index into wiring_.lines, whose entry 0 is no pin.
    if (line < 1 || line > kDirectionLine) {
      p.errors.push_back("control line " + std::to_string(line) + " not used by " + wiring_.name);
      return;
    }
    const int level = value & kLineClear ? 0 : 1;
    p.pins[wiring_.lines[size_t(line)]].driven = int8_t(level);
    if (line == kDirectionLine) {
      writing_ = level != 0;
      // Turning the direction must update the data pins at once: a byte put on port 0 while they
      // were released appears now.
      SetData(p);
    }
    p.PinsChanged();
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t) override {
    if (port != 0) {
      p.errors.push_back("port " + std::to_string(port) + " not wired in " + wiring_.name);
      return;
    }
    if (!writing_) return;
    // SetData reads p.ports[0] and not the hook's argument, so the port must already hold the new
    // byte.
    SetData(p);
    p.PinsChanged();
  }

 private:
  void SetData(SimProgrammer& p) {
    for (size_t bit = 0; bit < wiring_.data.size(); ++bit) {
      // A level of -1 leaves the pin undriven, free for the chip.
      p.pins[wiring_.data[bit]].driven = writing_ ? int8_t((p.ports[0] >> bit) & 1) : int8_t(-1);
    }
  }

  HoltekWiring wiring_;
  bool writing_ = false;
};

}  // namespace

// The table is static, so references to it stay valid for the whole run.
const std::vector<HoltekWiring>& HoltekWirings() {
  // "HoltekStd": PA0..PA3 on 6..3, OSC1 on 33, PA4 on 38, PA5 on 37 in each
  // placement of the standard parts. "Holtek2": the 24-pin remote-control part.
  static const std::vector<HoltekWiring> wirings = {
      {"HoltekStd", {6, 5, 4, 3}, {0, 33, 38, 37}, 10, 32, 31},
      {"Holtek2", {38, 37, 36, 35}, {0, 3, 4, 11}, 10, 8, 12},
  };
  return wirings;
}

std::vector<std::pair<std::string, SimPinMap>> HoltekPinMaps() {
  std::vector<std::pair<std::string, SimPinMap>> maps;
  for (const HoltekWiring& w : HoltekWirings()) {
    SimPinMap map = EmptySimPinMap(kHoltekFunction);
    for (size_t bit = 0; bit < w.data.size(); ++bit) map.out[0][bit] = map.in[0][bit] = uint8_t(w.data[bit]);
    map.bus[0] = 0;
    for (size_t line = 1; line < w.lines.size(); ++line) map.bus[line] = uint8_t(w.lines[line]);
    SetPins(map.low, {w.vss, w.vdd, w.vpp});
    maps.emplace_back(w.name, map);
  }
  return maps;
}

std::unique_ptr<SimConfiguration> MakeHoltekConfiguration(const std::string& name) {
  for (const HoltekWiring& w : HoltekWirings()) {
    if (Lower(name) == Lower(w.name)) return std::make_unique<HoltekEngine>(w);
  }
  return nullptr;
}
