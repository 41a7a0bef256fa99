/*
 * Simulates a serial writer that clocks bytes out on SDI and collects SDO samples. Control line
 * writes arrive through register 0x12 and are kept in level_, from which the pins are driven; the
 * shift command makes the same kind of clock edges by itself. Each rising edge adds one bit to
 * samples_, and the capture command hands that byte over as it stands, so the clocks must come
 * before the capture. The wiring table at the end supplies pins to both the engine and the
 * exported maps.
 */
#include "sim/config_sn8p2.h"
#include "sim/sim_text.h"

#include <cctype>
#include <cstdio>

namespace {

constexpr uint8_t kLineRegister = 0x12;
constexpr uint8_t kLineHigh = 0x80;
constexpr uint8_t kShiftByte = 0x38;
constexpr uint8_t kCapture = 0x01;
constexpr int kSdiLine = 1;
constexpr int kClockLine = 2;
constexpr int kModeLine = 3;
constexpr int kDirectionLine = 4;
constexpr int kSdoLine = 5;
constexpr int kLines = 5;
constexpr int kSn8p2Function = 9;  // the maker's em78p458 map's

void Drive(SimProgrammer& p, int pin, int level) {
  // Rewriting the present level is no event, so the chip is not notified of an edge that did not
  // happen. Level -1 releases the pin.
  if (p.pins[pin].driven == level) return;
  p.pins[pin].driven = int8_t(level);
  p.PinsChanged();
}

class Sn8p2Engine : public SimConfiguration {
 public:
  explicit Sn8p2Engine(const Sn8p2Wiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    if (b[0] == kShiftByte) return 2;
    return b[0] == kCapture ? 1 : 0;
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    Start(p);
    if (b[0] == kShiftByte) {
      ShiftByte(p, b[1]);
      return;
    }
    // The conflict is reported, yet the byte is still latched below, so the reply keeps its
    // length.
    if (!level_[kDirectionLine]) {
      p.errors.push_back(std::string("capture with line 4 at 0 under ") + w_.name +
                         ": the programmer drives SDO itself");
    }
    p.Trace("sn8p2 capture " + Hex2(samples_));
    p.Latch(samples_);
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kLineRegister) return;
    Start(p);
    const int line = value & ~kLineHigh;
    const int level = value & kLineHigh ? 1 : 0;
    if (line < 1 || line > kLines) {
      p.errors.push_back("control line " + std::to_string(line) + " not wired under " + w_.name);
      return;
    }
    if (line == kModeLine && level) {
      p.errors.push_back(std::string("line 3 at 1 under ") + w_.name + ": not modelled");
      return;
    }
    // The old level tells a real rising edge from a repeated 1, which must not add a sample.
    const int was = level_[line];
    level_[line] = level;
    if (line == kSdiLine) Drive(p, w_.sdi, level);
    if (line == kClockLine) {
      // Sampling comes first because the chip may put out its next bit as soon as the clock pin
      // rises.
      if (level && !was) Sample(p);
      Drive(p, w_.clk, level);
    }
    if (line == kDirectionLine || line == kSdoLine) DriveSdo(p);
    p.Advance(kSn8p2LineNs);
  }

  void PinsChanged(SimProgrammer& p) override { Start(p); }

 private:
  void Start(SimProgrammer& p) {
    if (started_) return;
    // Set first, since Drive notifies and may lead back here through PinsChanged.
    started_ = true;
    Drive(p, w_.sdi, 0);
    Drive(p, w_.clk, 0);
    DriveSdo(p);
  }

  void DriveSdo(SimProgrammer& p) { Drive(p, w_.sdo, level_[kDirectionLine] ? -1 : level_[kSdoLine]); }

  // A sliding window of eight: samples 1,0,1,1,0,0,1,0 give 0xB2, and a ninth pushes the first one
  // out. A capture does not clear it.
  void Sample(SimProgrammer& p) { samples_ = uint8_t(samples_ << 1 | (p.PinLevel(w_.sdo) ? 1 : 0)); }

  void ShiftByte(SimProgrammer& p, uint8_t b) {
    p.Trace("sn8p2 shift " + Hex2(b));
    // With the clock already high, driving it to 1 would change nothing and the chip would miss
    // the first rising edge, so the byte is dropped before a pin moves.
    if (level_[kClockLine]) {
      p.errors.push_back(std::string("0x38 with line 2 at 1 under ") + w_.name);
      return;
    }
    // For 0xA0 SDI carries 1,0,1 and then five zeros. Each bit takes two half clocks of 500 ns, so
    // a byte lasts 8 us.
    for (int bit = 7; bit >= 0; --bit) {
      // Stored as well as driven, so level_ matches the pin after the last bit. The clock's entry
      // needs no update because it begins and ends at 0.
      level_[kSdiLine] = (b >> bit) & 1;
      Drive(p, w_.sdi, level_[kSdiLine]);
      p.Advance(kSn8p2HalfClockNs);
      Sample(p);
      Drive(p, w_.clk, 1);
      p.Advance(kSn8p2HalfClockNs);
      Drive(p, w_.clk, 0);
    }
  }

  const Sn8p2Wiring& w_;
  int level_[kLines + 1] = {};
  uint8_t samples_ = 0;
  bool started_ = false;
};

}  // namespace

// Each row gives SDI, CLK and SDO, then the supply pins and the ground pins. The cable row has no
// ground pins, so its high list stays as the empty map leaves it. Engines keep references into
// this table, which lives until the program ends.
const std::vector<Sn8p2Wiring>& Sn8p2Wirings() {
  // SDI, CLK, SDO: pins of each placement's contact list besides the supplies.
  // Where two packages share a name (DIP14 and DIP16, DIP28 and DIP20), the
  // lines reach the same socket pins in both.
  static const std::vector<Sn8p2Wiring> wirings = {
      {"sn8p2000isp", kSn8p2CableSdiPin, kSn8p2CableClkPin, kSn8p2CableSdoPin,
       {kSn8p2CableRstPin, kSn8p2CableVddPin}, {}},
      {"sn8p25pin14_16", 21, 22, 23, {20, 17}, {24}},
      {"sn8p2602_12_ps", 17, 18, 28, {15, 25}, {16}},
      {"sn8p2612xpin20", 17, 18, 29, {14, 25}, {16}},
      {"sn8p2613psxPin20", 17, 18, 28, {15, 25}, {16}},
      {"sn8p2604pin28", 12, 13, 16, {34, 8, 25, 27}, {10, 28}},
      {"sn8p2606pin40", 20, 21, 2, {1, 11}, {12}},
      {"sn8p2608pin48", 20, 21, 45, {46, 9}, {10}},
      {"sn8p2722psxPin20", 24, 25, 28, {14, 30}, {11}},
      {"sn8p2711psPin14", 22, 23, 26, {17, 14}, {27}},
      {"sn8p2711xPin16", 23, 24, 27, {16, 13}, {28}},
      {"sn8p2704aksPin28", 25, 26, 12, {34, 27}, {13}},
      {"sn8p27142psPin18", 27, 28, 13, {24, 23}, {17}},
      {"sn8p27143psxPin20", 27, 28, 11, {24, 23}, {15}},
      {"sn8p2714kPin28", 9, 10, 14, {32, 31}, {21}},
      {"sn8p2715psPin32", 9, 10, 14, {35, 34}, {24}},
      {"sn8p2705apsPin32", 35, 36, 16, {12, 30}, {20}},
      {"sn8p2706apPin40", 30, 31, 7, {40, 22}, {12}},
      {"sn8p2708pin48", 15, 16, 42, {8, 4}, {21}},
  };
  return wirings;
}

const Sn8p2Wiring* FindSn8p2Wiring(const std::string& name) {
  for (const Sn8p2Wiring& w : Sn8p2Wirings()) {
    // Both sides are lowered because some table names have capitals, such as sn8p2711xPin16.
    if (Lower(name) == Lower(w.name)) return &w;
  }
  return nullptr;
}

std::unique_ptr<SimConfiguration> MakeSn8p2Configuration(const std::string& name) {
  const Sn8p2Wiring* wiring = FindSn8p2Wiring(name);
  return wiring ? std::make_unique<Sn8p2Engine>(*wiring) : nullptr;
}

std::vector<std::pair<std::string, SimPinMap>> Sn8p2PinMaps() {
  std::vector<std::pair<std::string, SimPinMap>> maps;
  for (const Sn8p2Wiring& w : Sn8p2Wirings()) {
    SimPinMap map = EmptySimPinMap(kSn8p2Function);
    SetPins(map.bus, {0, w.sdi, w.clk, 0, 0, w.sdo});
    map.dir13 = uint8_t(w.sdo);
    map.sdo = uint8_t(w.sdo);
    // The lists are copied from slot 0 without a length check, so a wiring must not name more pins
    // than the map has slots.
    for (size_t i = 0; i < w.supplyPins.size(); ++i) map.low[i] = uint8_t(w.supplyPins[i]);
    for (size_t i = 0; i < w.groundPins.size(); ++i) map.high[i] = uint8_t(w.groundPins[i]);
    maps.emplace_back(w.name, map);
  }
  return maps;
}
