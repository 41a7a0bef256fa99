/*
 * Drives the writer pins of EM78 parts in two ways: SerialEngine shifts bits over a clock and a
 * data line, and PortEngine moves seven bits at once over port 0. Both remember the written state
 * of their lines in set_, and one of those lines decides whether the programmer drives the data or
 * releases it. Start puts the pins at their rest levels once, so the entry points that drive or
 * sample pins call it first. The wiring table supplies the serial engine and, together with the
 * port engine's fixed pins, the built-in pin maps.
 */
#include "sim/config_em78.h"
#include "sim/sim_text.h"

#include <cstdio>

namespace {

constexpr uint8_t kAuxRegister = 0x1D;
constexpr uint8_t kControlRegister = 0x12;
constexpr uint8_t kClear = 0x80;
constexpr uint8_t kShiftOut = 0x35;
constexpr uint8_t kShiftIn = 0x36;
constexpr int kClockLine = 1;
constexpr int kDataLine = 2;
constexpr int kTurnLine = 5;  // data line turned towards the programmer
constexpr int kPortReadLine = 3;

class SerialEngine : public SimConfiguration {
 public:
  explicit SerialEngine(const Em78SerialWiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }
  bool OwnsAuxSwitches() const override { return true; }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kAuxRegister) return;
    Start(p);
    const int line = value & ~kClear;
    // The range is tested before the array is read, since the seven number bits can reach 127 and
    // linePins ends at 8.
    if (line < 1 || line > kEm78Lines || w_.linePins[line] == 0) {
      p.errors.push_back("auxiliary switch " + std::to_string(line) + " not wired under " + w_.name);
      return;
    }
    set_[line] = (value & kClear) == 0;
    if (line != kDataLine) p.DrivePin(w_.linePins[line], set_[line]);
    if (line == kDataLine || line == kTurnLine) DriveData(p);
  }

  // A change of pins also triggers the rest levels, so the lines are driven low even before the
  // first command.
  void PinsChanged(SimProgrammer& p) override { Start(p); }

  // The operands differ: b[1] is the value and b[2] the count when shifting out, while b[1] is the
  // count when shifting in. Returning false leaves any other command unhandled.
  bool Shift(SimProgrammer& p, const uint8_t* b) override {
    Start(p);
    if (b[0] == kShiftOut) {
      ShiftOut(p, b[1], b[2]);
    } else if (b[0] == kShiftIn) {
      ShiftIn(p, b[1]);
    } else {
      return false;
    }
    return true;
  }

 private:
  int Pin(int line) const { return w_.linePins[line]; }

  // The data line follows line 2 unless line 5 has turned it around.
  void DriveData(SimProgrammer& p) { p.DrivePin(Pin(kDataLine), set_[kTurnLine] ? -1 : int(set_[kDataLine])); }

  void Start(SimProgrammer& p) {
    if (started_) return;
    // Set before the pins are driven, so that a PinsChanged brought about by these drives returns
    // at once instead of starting again.
    started_ = true;
    for (int line = 1; line <= kEm78Lines; ++line) {
      if (line != kDataLine) p.DrivePin(Pin(line), 0);
    }
    DriveData(p);
  }

  void Clock(SimProgrammer& p) {
    p.DrivePin(Pin(kClockLine), 0);
    p.Advance(kEm78HalfClockNs);
    p.DrivePin(Pin(kClockLine), 1);
    p.Advance(kEm78HalfClockNs);
  }

  void Restore(SimProgrammer& p) {
    p.DrivePin(Pin(kClockLine), set_[kClockLine]);
    DriveData(p);
  }

  void ShiftOut(SimProgrammer& p, uint8_t value, uint8_t count) {
    p.Trace("shift out " + Hex2(value) + " bits " + std::to_string(count));
    // A wrong count or direction is reported, yet the shift goes on with at most eight bits, so
    // time and clock edges still happen.
    if (count > 8) p.errors.push_back("shift out of " + std::to_string(count) + " bits: at most 8");
    if (set_[kTurnLine]) p.errors.push_back("shift out with line 5 set: the data line is turned to the programmer");
    for (int k = 0; k < count && k < 8; ++k) {
      // Bit 7 goes first: 0xA0 with a count of 3 sends 1, 0, 1. With the line turned around the
      // clock runs but the data pin is left to the chip.
      if (!set_[kTurnLine]) p.DrivePin(Pin(kDataLine), (value >> (7 - k)) & 1);
      Clock(p);
    }
    Restore(p);
  }

  void ShiftIn(SimProgrammer& p, uint8_t count) {
    if (count > 8) p.errors.push_back("shift in of " + std::to_string(count) + " bits: at most 8");
    if (!set_[kTurnLine]) p.errors.push_back("shift in with line 5 clear: the data line is driven by the programmer");
    unsigned value = 0;
    for (int k = 0; k < count && k < 8; ++k) {
      // The level is taken before the clock pulse, and each new bit pushes the earlier ones up: 1,
      // 0, 1 gives 0x05. A count of 0 still latches a reply byte, 0x00.
      value = value << 1 | unsigned(p.PinLevel(Pin(kDataLine)));
      Clock(p);
    }
    Restore(p);
    p.Trace("shift in bits " + std::to_string(count) + " = " + Hex2(value));
    p.Latch(uint8_t(value));
  }

  const Em78SerialWiring& w_;
  bool set_[kEm78Lines + 1] = {};
  bool started_ = false;
};

class PortEngine : public SimConfiguration {
 public:
  std::string Name() const override { return "em78p451"; }

  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == kCapturePort0 ? 1 : 0; }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    if (b[0] != kCapturePort0) return;
    Start(p);
    uint8_t byte = 0;
    // Bit k comes from kEm78PortPins[k], so bit 0 is socket pin 28 and bit 6 is pin 34. The pins
    // are sampled whether or not the read line is set; when it is clear, the programmer itself is
    // driving them.
    for (int k = 0; k < 7; ++k) byte = uint8_t(byte | p.PinLevel(kEm78PortPins[k]) << k);
    p.Trace("capture port 0 = " + Hex2(byte));
    p.Latch(byte);
  }

  // The value is ignored because DrivePort takes it from p.ports, which must already be updated.
  // Other ports reach no pin and raise no error.
  void PortWritten(SimProgrammer& p, int port, uint8_t) override {
    Start(p);
    if (port == 0) DrivePort(p);
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kControlRegister) return;
    Start(p);
    const int line = value & ~kClear;
    if (line < 1 || line > 4) {
      p.errors.push_back("control line " + std::to_string(line) + " not wired under em78p451");
      return;
    }
    set_[line] = (value & kClear) == 0;
    p.DrivePin(kEm78PortLinePins[line], set_[line]);
    if (line == kPortReadLine) DrivePort(p);
  }

  void PinsChanged(SimProgrammer& p) override { Start(p); }

 private:
  void Start(SimProgrammer& p) {
    if (started_) return;
    started_ = true;
    for (int line = 1; line <= 4; ++line) p.DrivePin(kEm78PortLinePins[line], 0);
    // Runs with set_ still all false, so the port starts out driven with the current byte of port
    // 0.
    DrivePort(p);
  }

  // Port 0 drives D0..D6 unless the read line has turned it around.
  void DrivePort(SimProgrammer& p) {
    for (int k = 0; k < 7; ++k) p.DrivePin(kEm78PortPins[k], set_[kPortReadLine] ? -1 : (p.ports[0] >> k) & 1);
  }

  bool set_[5] = {};
  bool started_ = false;
};

}  // namespace

const std::vector<Em78SerialWiring>& Em78SerialWirings() {
  // Lines 1 to 6 of em78p458 are the pins of the maker's map; the others put
  // the same lines on the writer pins of their parts' placements (sim/chips/em78_otp.cpp).
  static const std::vector<Em78SerialWiring> wirings = {
      {"em78p458", {0, 19, 18, 21, 22, 23, 20, 0, 0}, {22, 26}, {15}},
      {"em78p447", {0, 17, 18, 19, 34, 20, 21, 0, 0}, {34, 8}, {10}},
      // The 18-pin parts from row 12 and the 28-pin S parts from row 7.
      {"em78p156", {0, 17, 18, 19, 15, 20, 21, 0, 0}, {15, 25, 34, 8}, {16, 10}},
      {"em78p153", {0, 12, 13, 28, 14, 29, 31, 32, 27}, {14, 11}, {30}},
      {"em78p153std", {0, 18, 19, 22, 20, 23, 25, 26, 21}, {20, 17}, {24}},
  };
  return wirings;
}

const Em78SerialWiring* FindEm78SerialWiring(const std::string& name) {
  for (const Em78SerialWiring& wiring : Em78SerialWirings()) {
    if (name == wiring.name) return &wiring;
  }
  return nullptr;
}

std::unique_ptr<SimConfiguration> MakeEm78Configuration(const std::string& name) {
  // The port engine has no row in the serial table, so its name is handled before the lookup; any
  // other unknown name gives nullptr.
  if (name == "em78p451") return MakeEm78PortConfiguration();
  const Em78SerialWiring* wiring = FindEm78SerialWiring(name);
  return wiring ? std::make_unique<SerialEngine>(*wiring) : nullptr;
}

std::unique_ptr<SimConfiguration> MakeEm78PortConfiguration() { return std::make_unique<PortEngine>(); }

std::vector<std::pair<std::string, SimPinMap>> Em78PinMaps() {
  std::vector<std::pair<std::string, SimPinMap>> maps;
  for (const Em78SerialWiring& w : Em78SerialWirings()) {
    SimPinMap map = EmptySimPinMap(9);
    const int last = w.linePins[7] || w.linePins[8] ? kEm78Lines : 6;
    for (int line = 0; line <= last; ++line) map.bus[size_t(line)] = uint8_t(w.linePins[line]);
    map.dir13 = uint8_t(w.linePins[kTurnLine]);
    map.sdo = uint8_t(w.linePins[kDataLine]);
    for (size_t i = 0; i < w.supplyPins.size(); ++i) map.low[i] = uint8_t(w.supplyPins[i]);
    for (size_t i = 0; i < w.groundPins.size(); ++i) map.high[i] = uint8_t(w.groundPins[i]);
    maps.emplace_back(w.name, map);
  }
  SimPinMap port = EmptySimPinMap(0);
  // A text's output row is read back on the same pins: y0 and i0, y1 and i1.
  for (size_t k = 0; k < 7; ++k) port.out[0][k] = port.in[0][k] = uint8_t(kEm78PortPins[k]);
  for (size_t line = 1; line <= 4; ++line) port.out[1][line - 1] = port.in[1][line - 1] = uint8_t(kEm78PortLinePins[line]);
  SetPins(port.low, {2, 38});
  SetPins(port.high, {1});
  maps.emplace_back("em78p451", port);
  return maps;
}
