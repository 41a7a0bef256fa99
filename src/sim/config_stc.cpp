/*
 * Models two families of parallel modules as pin drivers: one with whole ports for data, control,
 * mode and address, the other with a single port whose direction a control line switches. In both,
 * a write updates the pins first and then notifies the chip once, so it sees complete values.
 * Captures read the pin levels, not the last written value, so the chip's answer shows only where
 * the programmer has released the pins. The wiring builders translate chip signals to socket pins,
 * and the pin map functions publish the same numbers.
 */
#include "sim/config_stc.h"

#include <string>

#include "sim/adapter_mcs51.h"
#include "sim/chips/mcs51_pins.h"

namespace {

constexpr uint8_t kCapturePort0Byte = 0x01;
constexpr uint8_t kCapturePort1Byte = 0x02;
constexpr uint8_t kLineRegister = 0x12;
constexpr uint8_t kLineClear = 0x80;
constexpr int kLines = 11;

// The socket pin of a signal: its DIP40 place, or on the adapter the wire
// that stands in for it (P0.6 on pin 40).
int SocketPin(Mcs51Signal s, bool adapter) {
  // Without the adapter the chip's DIP40 pin number is also its socket pin number.
  const int dip = Mcs51Dip40().pin[s];
  if (!adapter) return dip;
  const std::vector<int> wired = Mcs51AdapterPins(s);
  // The adapter may carry a signal on several wires; the one on the usual DIP40 pin wins,
  // otherwise the first is taken, and 0 means there is none.
  for (int pin : wired) {
    if (pin == dip) return pin;
  }
  return wired.empty() ? 0 : wired.front();
}

Stc2009Wiring Wiring(const char* name, bool adapter) {
  Stc2009Wiring w{};
  w.name = name;
  for (int bit = 0; bit < 8; ++bit) {
    w.data[bit] = SocketPin(Mcs51Port(0, bit), adapter);
    w.control[bit] = SocketPin(Mcs51Port(3, bit), adapter);
    w.addressLow[bit] = SocketPin(Mcs51Port(1, bit), adapter);
    w.addressHigh[bit] = SocketPin(Mcs51Port(2, bit), adapter);
  }
  // This order fixes the bits of port 2: a value of 0x05 puts RST and PSEN high and ALE and EA
  // low.
  const Mcs51Signal mode[4] = {kMcs51Rst, kMcs51Ale, kMcs51Psen, kMcs51Ea};
  for (int bit = 0; bit < 4; ++bit) w.mode[bit] = SocketPin(mode[bit], adapter);
  w.gnd = 20;
  // at(0) throws if the adapter lists no supply wire, so the table cannot be built with a missing
  // VCC.
  w.vcc = adapter ? Mcs51AdapterPins(kMcs51Vcc).at(0) : 40;
  return w;
}

// Entries of 0 are skipped. Nothing is notified here, so the caller must call PinsChanged once all
// its pins are set.
void Drive(SimProgrammer& p, const int* pins, int count, uint32_t value) {
  for (int bit = 0; bit < count; ++bit) {
    if (pins[bit] > 0) p.pins[pins[bit]].driven = int8_t((value >> bit) & 1);
  }
}

// Unlike Drive this does not skip entries of 0, so all eight pins must be wired; the 0x02 command
// checks that before calling.
uint8_t Levels(const SimProgrammer& p, const int (&pins)[8]) {
  uint8_t byte = 0;
  for (int bit = 0; bit < 8; ++bit) byte = uint8_t(byte | (p.PinLevel(pins[bit]) & 1) << bit);
  return byte;
}

class Stc2009Configuration : public SimConfiguration {
 public:
  explicit Stc2009Configuration(const Stc2009Wiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }
  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == kCapturePort0Byte ? 1 : 0; }
  void Execute(SimProgrammer& p, const uint8_t*, size_t) override {
    p.Trace("capture P0");
    p.Latch(Levels(p, w_.data));
  }
  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    switch (port) {
      // For example, 0xFE drives P0.0 low and releases the other seven. The programmer must write
      // 0xFF before a capture, or its own zeros are read back.
      case 0:
        // Open drain: the chip answers on the released pins.
        for (int bit = 0; bit < 8; ++bit) p.pins[w_.data[bit]].driven = int8_t((value >> bit) & 1 ? -1 : 0);
        break;
      case 1:
        Drive(p, w_.control, 8, value);
        break;
      case 2:
        // The count of 4 drops the upper half of the value.
        Drive(p, w_.mode, 4, value);
        break;
      case 3:
        // Only the low half is replaced: 0x1234 with 0x56 written becomes 0x1256.
        address_ = uint16_t((address_ & 0xFF00) | value);
        DriveAddress(p);
        break;
      case 4:
        // The shift is done before the OR, so 0xAB turns 0x1256 into 0xAB56.
        address_ = uint16_t((address_ & 0x00FF) | value << 8);
        DriveAddress(p);
        break;
      case 5:
        // The written value is ignored. The carry reaches P2, as in 0x12FF to 0x1300, and 0xFFFF
        // wraps to 0.
        ++address_;
        DriveAddress(p);
        break;
      default:
        // Other ports change no pin, so the chip is not notified.
        return;
    }
    p.PinsChanged();
  }

 private:
  void DriveAddress(SimProgrammer& p) {
    Drive(p, w_.addressLow, 8, address_ & 0xFF);
    Drive(p, w_.addressHigh, 8, address_ >> 8);
  }

  // A reference, so the wiring handed to the factory must outlive the configuration; an element of
  // the static list does.
  const Stc2009Wiring& w_;
  uint16_t address_ = 0;
};

class Stc12c5xConfiguration : public SimConfiguration {
 public:
  explicit Stc12c5xConfiguration(const Stc12c5xWiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }
  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == kCapturePort1Byte ? 1 : 0; }
  void Execute(SimProgrammer& p, const uint8_t*, size_t) override {
    // The first entry stands for the whole port, since the builders fill all eight or none. 0xFF
    // is latched along with the error so that the reply still gets its byte.
    if (w_.port1[0] == 0) {
      p.errors.push_back(std::string("0x02 in ") + w_.name + ": the wiring of port 1 is not modelled");
      p.Latch(0xFF);
      return;
    }
    p.Trace("capture P1");
    p.Latch(Levels(p, w_.port1));
  }
  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    if (port != 1) return;
    port1_ = value;
    FollowPort1(p);
  }
  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kLineRegister) return;
    const int line = value & ~kLineClear;
    if (line >= kLines) {
      p.errors.push_back("control line " + std::to_string(line) + " in " + w_.name);
      return;
    }
    const bool set = !(value & kLineClear);
    lines_[line] = set;
    if (line == 0) {
      FollowPort1(p);
    } else if (w_.lines[line] > 0) {
      p.pins[w_.lines[line]].driven = int8_t(set);
      p.PinsChanged();
    }
  }

 private:
  // Line 0 set: port 1 drives P1; clear: P1 is released for the chip.
  void FollowPort1(SimProgrammer& p) {
    if (w_.port1[0] == 0) return;
    for (int bit = 0; bit < 8; ++bit) p.pins[w_.port1[bit]].driven = int8_t(lines_[0] ? (port1_ >> bit) & 1 : -1);
    p.PinsChanged();
  }

  const Stc12c5xWiring& w_;
  uint8_t port1_ = 0;
  bool lines_[kLines] = {};
};

Stc12c5xWiring Dip20() {
  Stc12c5xWiring w{};
  w.name = "stc12c5xdip20";
  constexpr int kRow = 11;
  for (int bit = 0; bit < 8; ++bit) w.port1[bit] = DipSocketPin(12 + bit, 20, kRow);
  const int linePins[kLines] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
  for (int line = 1; line < kLines; ++line) w.lines[line] = DipSocketPin(linePins[line], 20, kRow);
  w.gnd = 20;
  w.vcc = 30;
  return w;
}

Stc12c5xWiring Unmapped(const char* name, int vcc) {
  // The braces zero every pin, and those zeros are what make the engine keep state without driving
  // anything.
  Stc12c5xWiring w{};
  w.name = name;
  w.gnd = 20;
  w.vcc = vcc;
  return w;
}

}  // namespace

const std::vector<Stc2009Wiring>& Stc2009Wirings() {
  static const std::vector<Stc2009Wiring> wirings = {Wiring("stc2009dip40", false), Wiring("stc2009p44", true)};
  return wirings;
}

std::unique_ptr<SimConfiguration> MakeStc2009Configuration(const Stc2009Wiring& wiring) {
  return std::make_unique<Stc2009Configuration>(wiring);
}

SimPinMap Stc2009PinMap(const Stc2009Wiring& w) {
  SimPinMap map = EmptySimPinMap(0);
  for (size_t bit = 0; bit < 8; ++bit) {
    map.out[0][bit] = map.in[0][bit] = uint8_t(w.data[bit]);
    map.out[1][bit] = uint8_t(w.control[bit]);
    map.out[3][bit] = uint8_t(w.addressLow[bit]);
    map.out[4][bit] = uint8_t(w.addressHigh[bit]);
  }
  // Port 2 has four wired bits; the rest of the row keeps the empty map's values.
  for (size_t bit = 0; bit < 4; ++bit) map.out[2][bit] = uint8_t(w.mode[bit]);
  // The map's input rows i0..i3 repeat its output rows y0..y3.
  for (size_t row = 0; row < 4; ++row) map.in[row] = map.out[row];
  SetPins(map.low, {w.gnd, w.vcc});
  return map;
}

const std::vector<Stc12c5xWiring>& Stc12c5xWirings() {
  static const std::vector<Stc12c5xWiring> wirings = {Dip20(), Unmapped("stc12c5xdip28", 34),
                                                      Unmapped("stc12c5xPlcc32", 36)};
  return wirings;
}

std::unique_ptr<SimConfiguration> MakeStc12c5xConfiguration(const Stc12c5xWiring& wiring) {
  return std::make_unique<Stc12c5xConfiguration>(wiring);
}

SimPinMap Stc12c5xPinMap(const Stc12c5xWiring& w) {
  SimPinMap map = EmptySimPinMap(0);
  // An unmapped wiring publishes just its ground and supply pins.
  if (w.port1[0] > 0) {
    for (size_t bit = 0; bit < 8; ++bit) map.out[0][bit] = map.in[0][bit] = uint8_t(w.port1[bit]);
    for (size_t line = 0; line < size_t(kLines); ++line) map.bus[line] = uint8_t(w.lines[line]);
  }
  SetPins(map.low, {w.gnd, w.vcc});
  return map;
}
