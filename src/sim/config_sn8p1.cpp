#include "sim/config_sn8p1.h"
#include "sim/sim_text.h"

#include <cctype>
#include <cstdio>

namespace {

constexpr uint8_t kCapture = 0x01;
constexpr uint8_t kLineHigh = 0x80;
constexpr uint8_t kLineRegister = 0x12;
constexpr int kDataPort = 0;
constexpr int kLinePort = 2;
constexpr int kReadLine = 1;
constexpr int kSn8p1Function = 0;  // the parallel bus's

class Sn8p1Engine : public SimConfiguration {
 public:
  explicit Sn8p1Engine(const Sn8p1Wiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == kCapture ? 1 : 0; }

  void Execute(SimProgrammer& p, const uint8_t*, size_t) override {
    Start(p);
    uint8_t byte = 0;
    // The shift binds tighter than the OR, so each level lands in its own bit: D0 and D2 high give
    // 0x05.
    for (size_t bit = 0; bit < w_.data.size(); ++bit) byte = uint8_t(byte | (p.PinLevel(w_.data[bit]) ? 1 : 0) << bit);
    p.Trace("sn8p1 capture " + Hex2(byte));
    p.Latch(byte);
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    Start(p);
    // The new value is not passed on: DriveData reads p.ports, which must already hold it when
    // this is called.
    if (port == kDataPort) {
      DriveData(p);
    } else if (port == kLinePort) {
      Line(p, value);
    } else {
      p.errors.push_back("port " + std::to_string(port) + " not wired under " + w_.name);
      // An unwired port returns before any time passes, while an unwired line number on port 2
      // still costs one line write.
      return;
    }
    p.Advance(kSn8p1LineNs);
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t) override {
    if (reg == kLineRegister) p.errors.push_back(std::string("register 0x12 not wired under ") + w_.name);
  }

  void PinsChanged(SimProgrammer& p) override { Start(p); }

 private:
  void Start(SimProgrammer& p) {
    if (started_) return;
    // Set before any pin is touched, so that a notification leading back to PinsChanged finds the
    // work done and does not recurse.
    started_ = true;
    bool changed = false;
    for (int line = 1; line <= kSn8p1Lines; ++line) {
      if (int pin = w_.lines[size_t(line)]) {
        changed = changed || p.pins[pin].driven != 0;
        p.pins[pin].driven = 0;
      }
    }
    // One notification after the loop lets the chip see all lines fall together and not one by
    // one.
    if (changed) p.PinsChanged();
    DriveData(p);
  }

  void Line(SimProgrammer& p, uint8_t value) {
    const int line = value & ~kLineHigh;
    const int level = value & kLineHigh ? 1 : 0;
    const int pin = line >= 1 && line <= kSn8p1Lines ? w_.lines[size_t(line)] : 0;
    if (!pin) {
      p.errors.push_back("line " + std::to_string(line) + " not wired under " + w_.name);
      return;
    }
    p.Trace("sn8p1 line " + std::to_string(line) + (level ? " high" : " low"));
    if (line == kReadLine) read_ = level;
    if (p.pins[pin].driven != level) {
      p.pins[pin].driven = int8_t(level);
      p.PinsChanged();
    }
    if (line == kReadLine) DriveData(p);
  }

  // Port 0 drives D0..D7 unless line 1 has handed them to the chip.
  void DriveData(SimProgrammer& p) {
    bool changed = false;
    for (size_t bit = 0; bit < w_.data.size(); ++bit) {
      const int8_t level = read_ ? int8_t(-1) : int8_t((p.ports[kDataPort] >> bit) & 1);
      SimPin& pin = p.pins[w_.data[bit]];
      changed = changed || pin.driven != level;
      pin.driven = level;
    }
    if (changed) p.PinsChanged();
  }

  // Held by reference, so the wiring must outlive the engine; the static table does.
  const Sn8p1Wiring& w_;
  int read_ = 0;
  bool started_ = false;
};

}  // namespace

const std::vector<Sn8p1Wiring>& Sn8p1Wirings() {
  // Lines by number: 1 R/W, 3 byte select, 5 enable, 7 step, 8 output enable, 9 program.
  static const std::vector<Sn8p1Wiring> wirings = {
      {"sn8p1602", {17, 18, 19, 20, 21, 22, 23, 24}, {0, 12, 0, 13, 0, 14, 0, 26, 27, 28}, 15, 25, 16},
      {"sn8p1702", {12, 13, 14, 15, 17, 18, 19, 20}, {0, 22, 0, 23, 0, 24, 0, 25, 26, 27}, 29, 21, 16},
      {"sn8p1702a", {22, 23, 24, 25, 26, 27, 28, 29}, {0, 12, 0, 14, 0, 15, 0, 17, 18, 19}, 13, 21, 16},
      {"sn8p1602pin20", {17, 18, 19, 20, 21, 22, 23, 24}, {0, 11, 0, 12, 0, 13, 0, 26, 27, 28}, 14, 25, 16},
      {"sn8p1604", {11, 12, 13, 14, 15, 16, 17, 18}, {0, 19, 0, 20, 0, 21, 0, 22, 23, 24}, 9, 8, 10},
  };
  return wirings;
}

const Sn8p1Wiring* FindSn8p1Wiring(const std::string& name) {
  for (const Sn8p1Wiring& w : Sn8p1Wirings()) {
    // Only the argument is lowered, so a table name must be lower case to be found.
    if (Lower(name) == w.name) return &w;
  }
  return nullptr;
}

std::unique_ptr<SimConfiguration> MakeSn8p1Configuration(const std::string& name) {
  const Sn8p1Wiring* wiring = FindSn8p1Wiring(name);
  return wiring ? std::make_unique<Sn8p1Engine>(*wiring) : nullptr;
}

std::vector<std::pair<std::string, SimPinMap>> Sn8p1PinMaps() {
  std::vector<std::pair<std::string, SimPinMap>> maps;
  for (const Sn8p1Wiring& w : Sn8p1Wirings()) {
    SimPinMap map = EmptySimPinMap(kSn8p1Function);
    for (size_t bit = 0; bit < w.data.size(); ++bit) map.out[0][bit] = map.in[0][bit] = uint8_t(w.data[bit]);
    for (size_t line = 0; line < w.lines.size(); ++line) map.bus[line] = uint8_t(w.lines[line]);
    SetPins(map.low, {w.vpp, w.vcc});
    SetPins(map.high, {w.gnd});
    maps.emplace_back(w.name, map);
  }
  return maps;
}
