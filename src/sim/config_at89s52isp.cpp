#include "sim/config_at89s52isp.h"

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

namespace {

constexpr uint8_t kCapture = 0x01;
constexpr uint8_t kBitZero = 0x60;
constexpr uint8_t kBitOne = 0x61;
constexpr uint8_t kFrameOut = 0x4A;
constexpr uint8_t kByteFrame = 8;
constexpr uint8_t kCaptureToo = 0x02;
constexpr uint8_t kPause = 0x18;
constexpr uint8_t kSckLow = 0x62;
constexpr uint8_t kSckHigh = 0x63;
[[maybe_unused]] constexpr uint8_t kMosiLow = 0x64;  // within the kSckLow..kMosiHigh range
constexpr uint8_t kMosiHigh = 0x65;
constexpr uint8_t kShiftByte = 0x66;
// The last programmer model whose engine knows only the ports.
constexpr int32_t kPortsOnlyModel = 2049;

constexpr int kResetPort = 0;
constexpr int kSckFallPort = 2;
constexpr int kSckRisePort = 3;
constexpr int kMosiPort = 5;
constexpr uint8_t kMosiBit = 0x80;

std::string Hex(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

struct Wiring {
  const char* name;
  int reset, mosi, miso, sck;
  int xtal = 0;  // where the programmer's clock goes, whatever pin 0x17 names (0: that pin)
  // One data line both ways (mosi == miso), single bits 0x60/0x61, 8-bit
  // frames only; no RESET line, no ports, no 0x02 or 0x18.
  bool oneLine = false;
  int vcc = 0, gnd = 0, vpp = 0;  // for the pin map
};

class SerialIsp : public SimConfiguration {
 public:
  explicit SerialIsp(Wiring wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }
  uint64_t FillByteNs() const override { return kIspDelayNs; }
  int ClockPin(const SimProgrammer& p) const override { return p.clockPin && w_.xtal ? w_.xtal : p.clockPin; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    if (w_.oneLine) {
      if (b[0] == kCapture || b[0] == kBitZero || b[0] == kBitOne || (b[0] >= kSckLow && b[0] <= kMosiHigh)) return 1;
      return b[0] == kShiftByte || b[0] == kFrameOut ? 2 : 0;
    }
    if (b[0] == kCapture || b[0] == kCaptureToo || b[0] == kPause || (b[0] >= kSckLow && b[0] <= kMosiHigh)) {
      return 1;
    }
    return b[0] == kShiftByte ? 2 : 0;
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    if (b[0] == kFrameOut) {
      // The core keeps the length; this engine shifts whole bytes only.
      if (b[1] != kByteFrame) p.errors.push_back("frame of " + std::to_string(b[1]) + " bits in " + w_.name);
      return;
    }
    if (b[0] == kCapture || b[0] == kCaptureToo) {
      p.Latch(in_);
      p.Trace("isp in " + Hex(in_));
      p.Advance(kIspCommandNs);
      return;
    }
    if (b[0] == kPause) {
      p.Advance(kIspPauseNs);
      return;
    }
    // The line and shift commands came to the AVR and AT89S engine only above
    // model 2049; the Winbond engine has them wherever it is loaded.
    if (!w_.oneLine && p.model <= kPortsOnlyModel) {
      p.errors.push_back(Hex(b[0]) + " is not a command of model " + std::to_string(p.model) + "'s " + w_.name);
      return;
    }
    switch (b[0]) {
      case kShiftByte:
        ShiftByte(p, b[1]);
        p.Trace("isp out " + Hex(b[1]));
        return;
      case kBitZero:
      case kBitOne:
        ShiftBit(p, b[0] == kBitOne);
        p.Trace(b[0] == kBitOne ? "isp bit 1" : "isp bit 0");
        return;
      case kSckLow:
      case kSckHigh:
        Sck(p, b[0] == kSckHigh);
        break;
      default:
        p.DrivePin(w_.mosi, b[0] == kMosiHigh);
        break;
    }
    p.Advance(kIspCommandNs);
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    if (w_.oneLine) {
      p.errors.push_back("port " + std::to_string(port) + " reaches nothing in " + w_.name);
      return;
    }
    switch (port) {
      case kResetPort:
        p.DrivePin(w_.reset, value != 0);
        break;
      case kMosiPort:
        if (value & ~kMosiBit) {
          p.errors.push_back("port 5 bits " + Hex(value & ~kMosiBit) + " reach nothing in " + w_.name);
        }
        p.DrivePin(w_.mosi, value & kMosiBit);
        break;
      case kSckRisePort:
      case kSckFallPort:
        Sck(p, port == kSckRisePort);
        break;
      default:
        p.errors.push_back("port " + std::to_string(port) + " reaches nothing in " + w_.name);
        return;
    }
    p.Advance(kIspCommandNs);
  }

 private:
  // MISO is taken as SCK rises.
  void Sck(SimProgrammer& p, bool high) {
    const bool rising = high && p.ProgrammerLevel(w_.sck) == 0;
    p.DrivePin(w_.sck, high);
    if (rising) in_ = uint8_t(in_ << 1 | (p.PinLevel(w_.miso) ? 1 : 0));
  }

  // MOSI set half a period before each rising edge; SCK ends low.
  void ShiftByte(SimProgrammer& p, uint8_t byte) {
    for (int k = 7; k >= 0; --k) ShiftBit(p, (byte >> k) & 1);
  }

  void ShiftBit(SimProgrammer& p, bool bit) {
    if (p.ProgrammerLevel(w_.sck) != 0) {
      p.DrivePin(w_.sck, false);
      p.Advance(kIspByteHalfNs);
    }
    p.DrivePin(w_.mosi, bit);
    p.Advance(kIspByteHalfNs);
    Sck(p, true);
    p.Advance(kIspByteHalfNs);
    Sck(p, false);
  }

  Wiring w_;
  uint8_t in_ = 0xFF;
};

// Byte frames on a data and a clock line, acknowledged at a ninth clock.
class TwoWire : public SimConfiguration {
 public:
  explicit TwoWire(const TwoWireWiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }
  uint64_t FillByteNs() const override { return kIspDelayNs; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    if (b[0] == kCapture || b[0] == kCaptureToo || b[0] == kBitZero || b[0] == kBitOne ||
        (b[0] >= kSckLow && b[0] <= kMosiHigh)) {
      return 1;
    }
    return b[0] == kShiftByte ? 2 : 0;
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    if (b[0] == kCapture || b[0] == kCaptureToo) {
      const uint8_t v = b[0] == kCapture ? byte_ : status_;
      p.Latch(v);
      p.Trace(std::string(b[0] == kCapture ? "two-wire byte " : "two-wire status ") + Hex(v));
      p.Advance(kIspCommandNs);
      return;
    }
    switch (b[0]) {
      case kShiftByte:
        for (int k = 7; k >= 0; --k) byte_ = uint8_t(byte_ << 1 | Clock(p, (b[1] >> k) & 1));
        p.Trace("two-wire out " + Hex(b[1]) + " in " + Hex(byte_));
        return;
      case kBitZero:
      case kBitOne:
        status_ = Clock(p, b[0] == kBitOne);
        p.Trace(b[0] == kBitOne ? (status_ ? "two-wire ninth: no ack" : "two-wire ninth: ack") : "two-wire ninth: we ack");
        return;
      case kSckLow:
      case kSckHigh:
        clock_ = b[0] == kSckHigh;
        break;
      default:
        data_ = b[0] == kMosiHigh;
        break;
    }
    Lines(p);
    p.Advance(kIspCommandNs);
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    if (port != kResetPort || (value & ~(kDriveBit | kRestBit))) {
      p.errors.push_back("port " + std::to_string(port) + " value " + Hex(value) + " reaches nothing in " + w_.name);
      return;
    }
    if (value & kRestBit) {
      byte_ = 0xFF;
      status_ = 1;
    }
    driving_ = value & kDriveBit;
    Lines(p);
    for (int pin : w_.holdLow) {
      if (pin) p.DrivePin(pin, driving_ ? 0 : -1);
    }
    p.Advance(kIspCommandNs);
  }

 private:
  static constexpr uint8_t kDriveBit = 0x02;
  static constexpr uint8_t kRestBit = 0x01;

  // The latched levels reach the lines while the drivers are on. Data changes
  // first when both change: the order a start or stop needs is the caller's.
  void Lines(SimProgrammer& p) {
    p.DrivePin(w_.data, driving_ ? int8_t(data_) : int8_t(-1));
    p.DrivePin(w_.clock, driving_ ? int8_t(clock_) : int8_t(-1));
  }
  // One bit: clock low, data set, clock high (the line taken), clock low.
  int Clock(SimProgrammer& p, bool bit) {
    if (clock_) {
      clock_ = false;
      Lines(p);
      p.Advance(kIspByteHalfNs);
    }
    data_ = bit;
    Lines(p);
    p.Advance(kIspByteHalfNs);
    clock_ = true;
    Lines(p);
    const int level = driving_ ? p.PinLevel(w_.data) : 1;
    p.Advance(kIspByteHalfNs);
    clock_ = false;
    Lines(p);
    return level;
  }

  const TwoWireWiring& w_;
  bool driving_ = false;
  bool data_ = true, clock_ = true;
  uint8_t byte_ = 0xFF;
  uint8_t status_ = 1;
};

// Chip pins by placement: the STK6000 with data on P3.0 and clock on P3.1 (RST
// and EA held low in the sockets, 44-pin adapter = PLCC44 pin - 2); the
// Megawin parts with SDA and SCL on their PSEN and ALE pins.
constexpr TwoWireWiring kTwoWire[] = {
    {"stk6000_isp", kTwoWireCablePin1, kTwoWireCablePin9, kIspCableVccPin, 0, {}},
    {"stk6000dip40", 10, 11, 40, 20, {9, 31}},
    {"stk6000_44pin", 9, 11, 42, 20, {8, 33}},
    {"stk6000_48pin", 7, 9, 43, 19, {6, 33}},
    {"stk6000_20pin", 29, 30, 23, 16, {11, 0}},
    {"Megawin_icp_x", kTwoWireCablePin9, kTwoWireCablePin1, kIspCableVccPin, 0, {}},
    {"Megawin_icp_40pin", 29, 30, 40, 20, {}},
    {"Megawin_icp_44pin", 30, 31, 42, 20, {}},
    {"Megawin_icp_48pin", 31, 32, 43, 19, {}},
    {"Megawin_icp_28pin", 26, 27, 34, 20, {}},
};

// The Winbond in-circuit wirings: clock and the one data line.
constexpr Wiring W79eIcp(const char* name, int clock, int data, int vcc, int gnd, int vpp) {
  return Wiring{name, 0, data, data, clock, 0, true, vcc, gnd, vpp};
}
constexpr Wiring kW79eIcp[] = {
    W79eIcp("w79e82iw", kIspCableSckPin, kIspCableMosiPin, kIspCableVccPin, 0, kW79eCableVppPin),
    W79eIcp("w79e82iw20", 26, 27, 25, 15, 14),
    W79eIcp("w79e82iw40", 8, 7, 40, 20, 9),
    W79eIcp("w79e82iw366dip40", 8, 7, 40, 20, 9),
    W79eIcp("w79e82iw44", 7, 6, 42, 20, 8),
    W79eIcp("w79e875iw48", 25, 26, 38, 22, 17),
};

const Wiring* FindW79eIcp(const std::string& name) {
  for (const Wiring& w : kW79eIcp) {
    if (name == w.name) return &w;
  }
  return nullptr;
}

// The serial function's map of a wiring: RESET on rst, SCK, MOSI as sdi, MISO
// as sdo, and the chip's VCC pin in the low list, which the function leaves
// undriven.
SimPinMap SerialPinMap(const Wiring& w, std::initializer_list<int> vccPins) {
  SimPinMap map = EmptySimPinMap(kSerialFunction);
  map.rst = uint8_t(w.reset);
  map.sck = uint8_t(w.sck);
  map.sdi = uint8_t(w.mosi);
  map.sdo = uint8_t(w.miso);
  SetPins(map.low, vccPins);
  return map;
}

constexpr Wiring kIspCable{"at89s52isp", kIspCableResetPin, kIspCableMosiPin, kIspCableMisoPin, kIspCableSckPin,
                           kIspCableXtalPin};
// DIP8 with pin 4 on socket pin 20: chip pin n on socket pin 16 + n.
constexpr Wiring kIspDip8{"AtIspdip8", 17, 21, 22, 23};
constexpr int kIspDip8Vcc = 24;
// DIP28 with pin 14 on socket pin 20: chip pin n on socket pin 6 + n.
constexpr Wiring kIspDip28{"AtIspdip28", 7, 23, 24, 25};
constexpr int kIspDip28Vcc = 13;
// DIP40 from row 1: RESET 9, MOSI 6, MISO 7, SCK 8.
constexpr Wiring kIspDip41{"AtIspdip41", 9, 6, 7, 8};
constexpr int kIspDip41Vcc = 10;
// The same lines for the 40-pin parts of either supply corner (VCC on 10 or on
// 40): both supply pins are in the map's low list.
constexpr Wiring kIspDip40{"AtIspdip40", 9, 6, 7, 8};
// An 8051 in DIP40 from row 1: SCK P1.7, MOSI P1.5, MISO P1.6, RST 9, the
// clock on XTAL1 (19).
constexpr Wiring kAt89Dip40{"at89s52dip40", 9, 6, 7, 8, 19};
constexpr int kAt89Dip40Vcc = 40;

}  // namespace

std::unique_ptr<SimConfiguration> MakeAt89s52IspConfiguration() { return std::make_unique<SerialIsp>(kIspCable); }
std::unique_ptr<SimConfiguration> MakeAt89s52Dip40Configuration() { return std::make_unique<SerialIsp>(kAt89Dip40); }
std::unique_ptr<SimConfiguration> MakeAtIspDip8Configuration() { return std::make_unique<SerialIsp>(kIspDip8); }
std::unique_ptr<SimConfiguration> MakeAtIspDip28Configuration() { return std::make_unique<SerialIsp>(kIspDip28); }
std::unique_ptr<SimConfiguration> MakeAtIspDip41Configuration() { return std::make_unique<SerialIsp>(kIspDip41); }
std::unique_ptr<SimConfiguration> MakeAtIspDip40Configuration() { return std::make_unique<SerialIsp>(kIspDip40); }

SimPinMap At89s52IspPinMap() { return SerialPinMap(kIspCable, {kIspCableVccPin}); }
SimPinMap At89s52Dip40PinMap() { return SerialPinMap(kAt89Dip40, {kAt89Dip40Vcc}); }
SimPinMap AtIspDip8PinMap() { return SerialPinMap(kIspDip8, {kIspDip8Vcc}); }
SimPinMap AtIspDip28PinMap() { return SerialPinMap(kIspDip28, {kIspDip28Vcc}); }
SimPinMap AtIspDip41PinMap() { return SerialPinMap(kIspDip41, {kIspDip41Vcc}); }
SimPinMap AtIspDip40PinMap() { return SerialPinMap(kIspDip40, {kIspDip41Vcc, kAt89Dip40Vcc}); }

const std::vector<TwoWireWiring>& TwoWireWirings() {
  static const std::vector<TwoWireWiring> wirings(std::begin(kTwoWire), std::end(kTwoWire));
  return wirings;
}

const TwoWireWiring* FindTwoWireWiring(const std::string& name) {
  for (const TwoWireWiring& w : TwoWireWirings()) {
    if (name == w.name) return &w;
  }
  return nullptr;
}

std::unique_ptr<SimConfiguration> MakeTwoWireConfiguration(const TwoWireWiring& wiring) {
  return std::make_unique<TwoWire>(wiring);
}

SimPinMap TwoWirePinMap(const TwoWireWiring& w) {
  SimPinMap map = EmptySimPinMap(kTwoWireIcpFunction);
  map.sck = uint8_t(w.clock);
  map.sdi = map.sdo = uint8_t(w.data);
  if (std::string(w.name) == "stk6000_isp") {
    SetPins(map.low, {22});
    map.type = 1;
  } else if (w.gnd) {
    SetPins(map.low, {w.vcc, w.gnd});
  } else {
    SetPins(map.low, {w.vcc});
  }
  return map;
}

std::vector<std::string> W79eIcpConfigurationNames() {
  std::vector<std::string> names;
  for (const Wiring& w : kW79eIcp) names.emplace_back(w.name);
  return names;
}

std::unique_ptr<SimConfiguration> MakeW79eIcpConfiguration(const std::string& name) {
  const Wiring* w = FindW79eIcp(name);
  return w ? std::make_unique<SerialIsp>(*w) : nullptr;
}

SimPinMap W79eIcpPinMap(const std::string& name) {
  const Wiring* w = FindW79eIcp(name);
  SimPinMap map = EmptySimPinMap(kW79eIcpFunction);
  if (!w) return map;
  map.sck = uint8_t(w->sck);
  map.sdi = map.sdo = uint8_t(w->mosi);
  if (w->gnd) {
    SetPins(map.low, {w->vcc, w->gnd, w->vpp});
  } else {
    SetPins(map.low, {w->vcc, w->vpp});
  }
  return map;
}

CableWiring SerialIspCable(int reset, int mosi, int miso, int sck, std::vector<int> vcc, std::vector<int> gnd,
                           int xtal) {
  CableWiring wiring;
  wiring.lines = {{reset, kIspCableResetPin}, {mosi, kIspCableMosiPin}, {miso, kIspCableMisoPin},
                  {sck, kIspCableSckPin}, {xtal, kIspCableXtalPin}};
  wiring.vccSocketPin = kIspCableVccPin;
  wiring.vccChipPins = std::move(vcc);
  wiring.gndChipPins = std::move(gnd);
  return wiring;
}
