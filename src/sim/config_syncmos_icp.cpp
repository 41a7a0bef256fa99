/*
 * Decodes programmer commands for two kinds of SyncMOS wiring and builds the pin map of each. The
 * in-circuit decoder wraps the two-wire byte engine: it answers the data sample itself, screens
 * control-line writes and hands the rest to the engine, then corrects the levels of released
 * lines. The in-system decoder has no commands of its own and turns port 0 and control register
 * writes straight into pin levels. Both reject lines they do not wire by adding to the
 * programmer's error list.
 */
#include "sim/config_syncmos_icp.h"

#include <iterator>
#include <utility>

#include "sim/config_i2c24c.h"

namespace {

constexpr uint8_t kSampleData = 0x03;
constexpr uint8_t kControlRegister = 0x12;
constexpr int kClockGateLine = 3;

constexpr SyncmosIcpWiring kWirings[] = {
    {"sm39r24pin", 18, 19, 26, 14},
    {"sm39r28pin", 14, 15, 30, 10},
    {"sm39r40pin", 31, 29, 40, 20},
    {"sm39r_59r_icp", 23, 24, 21, 0},
    {"SM39R4051(DIP20)", 22, 23, 30, 20},
    {"sm59r09a5icp_40pin", 31, 29, 40, 20},
    {"sm59r09a5icp_44pin", 33, 30, 42, 20},
    {"sm59r09a5icp_48pin", 34, 31, 43, 19},
};

// The byte engine on the placement's pins, with the sample and the lines'
// own pull-ups.
class SyncmosIcp : public SimConfiguration {
 public:
  // The 1 and 2 are the control lines for data and clock, the same two numbers RegisterWritten
  // lets through to the engine. The wiring is kept by reference, so it must outlive this object.
  explicit SyncmosIcp(const SyncmosIcpWiring& wiring)
      : w_(wiring), engine_(MakeI2cEngineConfiguration(I2cEngineWiring{wiring.name, wiring.data, wiring.clock, 1, 2, {}, {}})) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t available) const override {
    return b[0] == kSampleData ? 1 : engine_->CommandLength(b, available);
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t length) override {
    if (b[0] != kSampleData) {
      engine_->Execute(p, b, length);
      return;
    }
    // The level is read before time advances, so the reply holds the line as it stood when the
    // command began.
    const uint8_t level = uint8_t(p.PinLevel(w_.data));
    p.Trace(std::string("sample data ") + (level ? "1" : "0"));
    p.Latch(level);
    p.Advance(kI2cHalfBitNs);
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kControlRegister) return;
    const int line = value & 0x7F;
    if (line == kClockGateLine) {
      p.Trace(std::string("line 3 ") + (value & 0x80 ? "clear" : "set"));
      return;
    }
    if (line != 1 && line != 2) {
      p.errors.push_back("control line " + std::to_string(line) + " reaches nothing in " + w_.name);
      return;
    }
    engine_->RegisterWritten(p, reg, value);
  }

  void PinsChanged(SimProgrammer& p) override {
    // The engine goes first, so a line it releases here is still caught by the loop below.
    engine_->PinsChanged(p);
    // The open-drain line let go by the pin option: its pull-up holds it high.
    for (int pin : {w_.data, w_.clock}) {
      if (!p.pins[pin].released) continue;
      p.pins[pin].released = false;
      p.pins[pin].driven = 1;
    }
  }

 private:
  const SyncmosIcpWiring& w_;
  std::unique_ptr<SimConfiguration> engine_;
};

constexpr const char* kStartNames[] = {"sm59r16a2isp", "sm59d04isp40"};

// Port 0 and five control lines on an 8051's pins.
class Sm59Start : public SimConfiguration {
 public:
  explicit Sm59Start(std::string name) : name_(std::move(name)) {}

  std::string Name() const override { return name_; }

  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    if (port != 0) {
      p.errors.push_back("port " + std::to_string(port) + " reaches nothing in " + name_);
      return;
    }
    // All eight pins change before the single notification, so the chip never sees a half-written
    // byte. Value 0x01 puts pin 39 high and pins 38 to 32 low.
    for (int bit = 0; bit < 8; ++bit) p.pins[kSm59StartPort0Pins[bit]].driven = int8_t((value >> bit) & 1);
    p.PinsChanged();
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kControlRegister) return;
    const int line = value & 0x7F;
    int pin = 0;
    switch (line) {
      case 1: pin = kSm59StartEa; break;
      case 2: pin = kSm59StartStrobe; break;
      case 4: pin = kSm59StartAle; break;
      case 5: pin = kSm59StartPsen; break;
      case 6: pin = kSm59StartRst; break;
      default:
        p.errors.push_back("control line " + std::to_string(line) + " reaches nothing in " + name_);
        return;
    }
    // Push-pull sense: 0x04 drives ALE (pin 30) high and 0x84 drives it low.
    p.pins[pin].driven = value & 0x80 ? 0 : 1;
    p.PinsChanged();
  }

 private:
  std::string name_;
};

}  // namespace

const std::vector<SyncmosIcpWiring>& SyncmosIcpWirings() {
  // Built once and never changed, so references to its elements stay valid for the decoders that
  // hold them.
  static const std::vector<SyncmosIcpWiring> wirings(std::begin(kWirings), std::end(kWirings));
  return wirings;
}

std::unique_ptr<SimConfiguration> MakeSyncmosIcpConfiguration(const SyncmosIcpWiring& wiring) {
  return std::make_unique<SyncmosIcp>(wiring);
}

SimPinMap SyncmosIcpPinMap(const SyncmosIcpWiring& w) {
  SimPinMap map = EmptySimPinMap(kTwoWireFunction);
  SetControlLinePins(map, 1, {w.data});
  SetControlLinePins(map, 2, {w.clock});
  map.sck = uint8_t(w.clock);
  map.sdi = map.sdo = uint8_t(w.data);
  if (w.gnd) {
    SetPins(map.low, {w.vcc, w.gnd});
  } else {
    SetPins(map.low, {w.vcc});
  }
  return map;
}

std::vector<std::string> Sm59StartConfigurationNames() { return {std::begin(kStartNames), std::end(kStartNames)}; }

std::unique_ptr<SimConfiguration> MakeSm59StartConfiguration(const std::string& name) {
  // The name only labels the decoder and its errors; the pins are the same for either one.
  return std::make_unique<Sm59Start>(name);
}

SimPinMap Sm59StartPinMap() {
  SimPinMap map = EmptySimPinMap(0);
  const auto& p0 = kSm59StartPort0Pins;
  for (auto* row : {&map.out[0], &map.in[0]}) SetPins(*row, {p0[0], p0[1], p0[2], p0[3], p0[4], p0[5], p0[6], p0[7]});
  for (auto* row : {&map.out[1], &map.in[1]}) {
    // Position in the row is the line number less one, so the 0 keeps ALE in fourth place. The
    // order must match the switch in Sm59Start::RegisterWritten.
    SetPins(*row, {kSm59StartEa, kSm59StartStrobe, 0, kSm59StartAle, kSm59StartPsen, kSm59StartRst});
  }
  SetPins(map.low, {kSm59StartVcc, kSm59StartGnd});
  return map;
}
