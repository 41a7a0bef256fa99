/*
 * Drives serial chips one pin level at a time, leaving the clocking to whoever writes the control
 * register. A write picks a line, the wiring turns set or clear into a pin level, and the sample
 * command latches the level of the data output. The first use of any kind puts the lines at rest
 * before anything else happens. The same wiring records build the pin maps.
 */
#include "sim/config_line_serial.h"

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kSample = 0x01;
constexpr uint8_t kControlRegister = 0x12;
constexpr uint8_t kClearLine = 0x80;

// A pin of 0 means the line is not connected.
struct Line {
  int pin = 0;
  bool setDrivesLow = false;
};

struct LineWiring {
  const char* name;
  Line lines[5];  // 1..4
  // These are indexes into lines, not socket pins, while sample is a socket pin.
  int select, clock, data;  // lines of the pin map's rst=, sck=, sdi=
  int sample;
  std::vector<int> supply;
  std::vector<int> tiedHigh;
};

class LineSerial : public SimConfiguration {
 public:
  explicit LineSerial(LineWiring wiring) : w_(std::move(wiring)) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == kSample ? 1 : 0; }

  void Execute(SimProgrammer& p, const uint8_t*, size_t) override {
    Start(p);
    const uint8_t bit = uint8_t(p.PinLevel(w_.sample) ? 1 : 0);
    p.Trace("sample " + std::to_string(bit));
    p.Latch(bit);
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kControlRegister) return;
    Start(p);
    const int number = value & ~kClearLine;
    if (number < 1 || number > 4 || w_.lines[number].pin == 0) return;
    Drive(p, w_.lines[number], (value & kClearLine) == 0);
    p.PinsChanged();
  }

  void PinsChanged(SimProgrammer& p) override { Start(p); }

 private:
  static void Drive(SimProgrammer& p, const Line& line, bool set) {
    // The level is high when exactly one of set and setDrivesLow is true. A line with setDrivesLow
    // therefore carries inverted data: a 1 bit is sent by clearing it.
    p.pins[line.pin].driven = int8_t(set != line.setDrivesLow ? 1 : 0);
  }

  void Start(SimProgrammer& p) {
    if (started_) return;
    started_ = true;
    for (int k = 1; k <= 4; ++k) {
      // Resting as cleared leaves the chip unselected: the X5045's CS# rests high, the M6M80021's
      // CS low.
      if (w_.lines[k].pin) Drive(p, w_.lines[k], false);
    }
    for (int pin : w_.tiedHigh) p.pins[pin].driven = 1;
  }

  LineWiring w_;
  bool started_ = false;
};

// X5045 DIP8 at the socket's foot: CS# 17, SO 18, WP# 19, VSS 20, SI 21, SCK 22, VCC 24.
LineWiring X5045Dip08() {
  // The empty first entry fills index 0, so lines are indexed by their numbers from 1. The 3, 1, 2
  // name the select, clock and data lines.
  return {"x5045dip08", {{}, {22, false}, {21, true}, {17, true}, {}}, 3, 1, 2, 18, {20, 24}, {19}};
}

// The 14-pin package from row 14: CS# 14, SO 15, WP# 19, VSS 20, SI 21, SCK 22, VCC 27.
LineWiring X5045Dip14() {
  return {"x5045dip14", {{}, {22, false}, {21, true}, {14, true}, {}}, 3, 1, 2, 15, {20, 27}, {19}};
}

// M6M80021P at the foot: CS 17, SK 18, DI 19, DO 20, GND 21, control pin 22, VCC 24.
LineWiring M6mPin8() {
  return {"m6m80021_8pin", {{}, {22, false}, {18, false}, {19, true}, {17, false}}, 4, 2, 3, 20, {21, 24}, {}};
}

// M6M80021FP (10 pins) from row 16: CS 16, SK 17, DI 19, DO 20, GND 21, control pin 22, VCC 25.
LineWiring M6mPin10() {
  return {"m6m80021_10pin", {{}, {22, false}, {17, false}, {19, true}, {16, false}}, 4, 2, 3, 20, {21, 25}, {}};
}

SimPinMap MapOf(const LineWiring& w) {
  SimPinMap map = EmptySimPinMap(kSerialFunction);
  for (int k = 1; k <= 4; ++k) {
    if (w.lines[k].pin) SetControlLinePins(map, k, {w.lines[k].pin});
  }
  map.rst = uint8_t(w.lines[w.select].pin);
  map.sck = uint8_t(w.lines[w.clock].pin);
  map.sdi = uint8_t(w.lines[w.data].pin);
  map.sdo = uint8_t(w.sample);
  // Stops at the shorter of the two lists, so entries beyond the map's room are dropped.
  for (size_t i = 0; i < w.supply.size() && i < map.low.size(); ++i) map.low[i] = uint8_t(w.supply[i]);
  for (size_t i = 0; i < w.tiedHigh.size() && i < map.high.size(); ++i) map.high[i] = uint8_t(w.tiedHigh[i]);
  return map;
}

}  // namespace

std::unique_ptr<SimConfiguration> MakeX5045Dip08Configuration() { return std::make_unique<LineSerial>(X5045Dip08()); }
std::unique_ptr<SimConfiguration> MakeX5045Dip14Configuration() { return std::make_unique<LineSerial>(X5045Dip14()); }
std::unique_ptr<SimConfiguration> MakeM6m80021Pin8Configuration() { return std::make_unique<LineSerial>(M6mPin8()); }
std::unique_ptr<SimConfiguration> MakeM6m80021Pin10Configuration() { return std::make_unique<LineSerial>(M6mPin10()); }

SimPinMap X5045Dip08PinMap() { return MapOf(X5045Dip08()); }
SimPinMap X5045Dip14PinMap() { return MapOf(X5045Dip14()); }
SimPinMap M6m80021Pin8PinMap() { return MapOf(M6mPin8()); }
SimPinMap M6m80021Pin10PinMap() { return MapOf(M6mPin10()); }
