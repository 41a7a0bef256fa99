#include "sim/config_at25spi.h"

#include <cstdio>
#include <string>

#include "sim/chips/spi_chip.h"

namespace {

constexpr uint8_t kShiftOut = 0x38;
constexpr uint8_t kShiftIn = 0x39;
constexpr uint8_t kControlRegister = 0x12;
constexpr uint8_t kClearLine = 0x80;
constexpr int kMaxFrameBits = 8;
constexpr int kChipSelectLine = 4;

std::string Hex(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

bool Tracing(const SimProgrammer& p) { return p.recording || p.traceLog != nullptr; }

int FrameBits(uint8_t bits) { return bits > kMaxFrameBits ? kMaxFrameBits : bits; }

// One FPGA control line: the socket pin it drives (0: nowhere) and whether
// setting it drives that pin low (an active-low strobe) or high.
struct Line {
  int pin = 0;
  bool setDrivesLow = false;
};

// Where the engine's lines reach the socket. Control line 4 is chip select.
struct Wiring {
  const char* name;
  int so, si, sck;
  Line lines[5];  // 1..4
  uint64_t halfNs = kSpiHalfClockNs;
  bool clockIdlesHigh = false;  // SCK rests high and each clock is a fall, then a rise
};

class At25Spi : public SimConfiguration {
 public:
  explicit At25Spi(Wiring wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }

  // A run of shifts the same way is taken as one command: nothing comes
  // between them, and the chip can be told the run at once.
  size_t CommandLength(const uint8_t* b, size_t available) const override {
    size_t n = 0;
    switch (b[0]) {
      case kShiftOut:
        if (available < 2) return 2;
        while (n + 2 <= available && n < 64 && b[n] == kShiftOut) n += 2;
        return n;
      case kShiftIn:
        while (n < available && n < 64 && b[n] == kShiftIn) ++n;
        return n;
      default:
        return 0;
    }
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t length) override {
    Start(p);
    if (b[0] == kShiftOut) {
      uint8_t bytes[32] = {};
      size_t frames = 0;
      for (size_t i = 1; i < length; i += 2) bytes[frames++] = b[i];
      if (!Frames(p, bytes, nullptr, frames, FrameBits(p.shiftOutBits))) {
        for (size_t i = 0; i < frames; ++i) ShiftOut(p, bytes[i]);
      }
      if (Tracing(p)) {
        for (size_t i = 0; i < frames; ++i) p.Trace("spi out " + Hex(bytes[i]));
      }
    } else {
      uint8_t bytes[64];
      if (!Frames(p, nullptr, bytes, length, FrameBits(p.shiftInBits))) {
        for (size_t i = 0; i < length; ++i) bytes[i] = ShiftIn(p);
      }
      for (size_t i = 0; i < length; ++i) {
        p.Latch(bytes[i]);
        if (Tracing(p)) p.Trace("spi in " + Hex(bytes[i]));
      }
    }
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kControlRegister) return;
    Start(p);
    const bool set = (value & kClearLine) == 0;
    const int number = value & ~kClearLine;
    if (number < 1 || number > 4) return;
    const Line& line = w_.lines[number];
    if (number == kChipSelectLine) p.Trace(set ? "spi select" : "spi release");
    if (line.pin == 0) return;
    p.pins[line.pin].driven = int8_t(set != line.setDrivesLow ? 1 : 0);
    p.PinsChanged();
  }

  void PinsChanged(SimProgrammer& p) override { Start(p); }

 private:
  // Once the configuration runs, it holds SCK at rest and SI low.
  void Start(SimProgrammer& p) {
    if (started_) return;
    started_ = true;
    p.pins[w_.sck].driven = w_.clockIdlesHigh ? 1 : 0;
    p.pins[w_.si].driven = 0;
  }

  void Clock(SimProgrammer& p, int level) const {
    p.pins[w_.sck].driven = int8_t(level);
    p.PinsChanged();
  }

  // Frames told to an SPI chip at once where nothing but the engine's own
  // lines can change on the way (a board in the socket, test mode, a short or
  // a supply on a line: edge by edge). This configuration keeps no time of
  // its own, so only the chip and the clock see the frames pass.
  bool Frames(SimProgrammer& p, const uint8_t* out, uint8_t* in, size_t frames, int count) const {
    auto* chip = dynamic_cast<SpiChip*>(p.chip());
    if (!chip || count < 1 || p.pins[w_.sck].driven != 0 || p.pins[w_.si].driven < 0) return false;
    const SpiPinout& pinout = chip->pinout();
    if (p.SocketPinOf(pinout.si) != w_.si || p.SocketPinOf(pinout.sck) != w_.sck ||
        p.SocketPinOf(pinout.so) != w_.so || !p.QuietLines({w_.si, w_.sck, w_.so})) {
      return false;
    }
    SpiChip::Frames f;
    f.out = out;
    f.in = in;
    f.frames = frames;
    f.count = count;
    f.halfNs = w_.halfNs;
    f.soIdle = p.ProgrammerLevel(w_.so);
    if (!chip->ClockFrames(p.ChipView(), f)) return false;
    if (out) p.pins[w_.si].driven = int8_t(out[frames - 1] & 1);
    p.FramePassed(2 * w_.halfNs * uint64_t(count) * frames);
    return true;
  }

  // Most significant bit first; SI is set at the start of the low half, half a
  // period before the rising edge.
  void ShiftOut(SimProgrammer& p, uint8_t byte) const {
    for (int k = FrameBits(p.shiftOutBits) - 1; k >= 0; --k) {
      if (w_.clockIdlesHigh) Clock(p, 0);
      const int8_t bit = int8_t((byte >> k) & 1);
      if (p.pins[w_.si].driven != bit) {
        p.pins[w_.si].driven = bit;
        p.PinsChanged();
      }
      p.Advance(w_.halfNs);
      Clock(p, 1);
      p.Advance(w_.halfNs);
      if (!w_.clockIdlesHigh) Clock(p, 0);
    }
  }

  // SO is taken at each rising edge: the chip changed it at the falling edge before.
  uint8_t ShiftIn(SimProgrammer& p) const {
    unsigned value = 0;
    for (int k = 0; k < FrameBits(p.shiftInBits); ++k) {
      if (w_.clockIdlesHigh) Clock(p, 0);
      p.Advance(w_.halfNs);
      value = (value << 1) | unsigned(p.PinLevel(w_.so));
      Clock(p, 1);
      p.Advance(w_.halfNs);
      if (!w_.clockIdlesHigh) Clock(p, 0);
    }
    return uint8_t(value);
  }

  Wiring w_;
  bool started_ = false;
};

// 25-series: line 1 WP#, line 2 HOLD#, both driven high when set.
constexpr Wiring kSocket{"at25spi", kSpiSoPin, kSpiSiPin, kSpiSckPin,
                         {{}, {kSpiWpPin, false}, {kSpiHoldPin, false}, {}, {kSpiCsPin, true}}};

// 16-bit 3-wire EEPROMs (AK6420-type, BR90-type) on the same engine, DI and
// DO apart. The bitstreams are made for the AK parts, whose instruction starts
// when CS falls while SK is high: the clock rests high, and setting line 4
// (chip select) drives CS low. Lines 2 and 3 reach the two package pins beside
// the bus (6 and 7 of the standard pin-out), driven high when set.
// Standard pin-out at the foot (CS 17, SK 18, DI 19, DO 20, GND 21, VCC 24).
constexpr Wiring kAk6420Std{
    "ak6420std", 20, 19, 18, {{}, {}, {22, false}, {23, false}, {17, true}}, kSpiHalfClockNs, true};
// The pin-out turned by two pins (VCC on chip pin 2), the chip end for end at
// row 12: CS 28, SK 29, DI 12, DO 13, GND 14, VCC 27.
constexpr Wiring kAk6420Af{
    "ak6420af", 13, 12, 29, {{}, {}, {15, false}, {26, false}, {28, true}}, kSpiHalfClockNs, true};
// The same pin-out at the foot on model 3100: CS 19, SK 20, DI 21, DO 22, GND 23, VCC 18.
constexpr Wiring kAk6420Af3100{
    "ak6420af3100", 22, 21, 20, {{}, {}, {24, false}, {17, false}, {19, true}}, kSpiHalfClockNs, true};

// A 20-pin AVR with its pin 1 in row 9 (chip pin n on socket pin 8 + n, pin 11
// on 23): MOSI 9, MISO 10, SCK 11, RESET 18 on line 3, set driving it low;
// line 2 reaches nothing. The clock serves a chip running at 1 MHz, whose SCK
// halves must outlast two of its cycles.
constexpr Wiring kAtDip20Spi{"ATdip20spi", 10, 9, 11, {{}, {}, {}, {18, true}, {}}, kAtDip20SpiHalfClockNs};
constexpr int kAtDip20SpiVcc = 13;
constexpr int kAtDip20SpiGnd = 14;

SimPinMap ThreeWireMap(const Wiring& w, int gnd, int vcc) {
  SimPinMap map = EmptySimPinMap(kSerialFunction);
  for (int k = 1; k <= 4; ++k) {
    if (w.lines[k].pin) SetControlLinePins(map, k, {w.lines[k].pin});
  }
  map.rst = uint8_t(w.lines[kChipSelectLine].pin);
  map.sck = uint8_t(w.sck);
  map.sdi = uint8_t(w.si);
  map.sdo = uint8_t(w.so);
  SetPins(map.low, {gnd, vcc});
  return map;
}

Wiring DataFlashWiring(const char* name, const DataFlashSocket& s) {
  return {name, s.so, s.si, s.sck, {{}, {}, {s.wp, false}, {s.reset, true}, {s.cs, true}}};
}

}  // namespace

std::unique_ptr<SimConfiguration> MakeAtDip20SpiConfiguration() { return std::make_unique<At25Spi>(kAtDip20Spi); }
SimPinMap AtDip20SpiPinMap() {
  SimPinMap map = ThreeWireMap(kAtDip20Spi, kAtDip20SpiGnd, kAtDip20SpiVcc);
  map.rst = uint8_t(kAtDip20Spi.lines[3].pin);
  return map;
}

std::unique_ptr<SimConfiguration> MakeAt25SpiConfiguration() { return std::make_unique<At25Spi>(kSocket); }

// The other DIP8 configuration of the 25-series flash drives the same socket pins.
std::unique_ptr<SimConfiguration> MakeAc25Dip8Configuration() {
  Wiring wiring = kSocket;
  wiring.name = "ac25dip8";
  return std::make_unique<At25Spi>(wiring);
}

SimPinMap At25SpiPinMap() {
  SimPinMap map = EmptySimPinMap(kSerialFunction);
  SetControlLinePins(map, 1, {kSpiWpPin});
  SetControlLinePins(map, 2, {kSpiHoldPin});
  SetControlLinePins(map, 4, {kSpiCsPin});
  map.rst = kSpiCsPin;
  map.sck = kSpiSckPin;
  map.sdi = kSpiSiPin;
  map.sdo = kSpiSoPin;
  SetPins(map.low, {DipSocketPin(4, 8, kSpiCsPin), DipSocketPin(8, 8, kSpiCsPin)});
  return map;
}

SimPinMap At25IspPinMap() {
  SimPinMap map = EmptySimPinMap(kSerialFunction);
  SetControlLinePins(map, 4, {kSpiIspCsPin});
  map.rst = kSpiIspCsPin;
  map.sck = kSpiIspSckPin;
  map.sdi = kSpiIspSiPin;
  map.sdo = kSpiIspSoPin;
  SetPins(map.low, {kSpiCableVccPin});
  return map;
}

std::unique_ptr<SimConfiguration> MakeAt25IspConfiguration() {
  return std::make_unique<At25Spi>(
      Wiring{"at25isp", kSpiIspSoPin, kSpiIspSiPin, kSpiIspSckPin, {{}, {}, {}, {}, {kSpiIspCsPin, true}}});
}

CableWiring DataFlashOnCable() {
  CableWiring w;
  w.lines = {{1, kSpiIspSiPin}, {2, kSpiIspSckPin}, {4, kSpiIspCsPin}, {8, kSpiIspSoPin}};
  w.vccSocketPin = kSpiCableVccPin;
  w.vccChipPins = {3, 5, 6};
  w.gndChipPins = {7};
  return w;
}

SimPinMap At45PinMap(const DataFlashSocket& s) {
  SimPinMap map = EmptySimPinMap(kSerialFunction);
  SetControlLinePins(map, 2, {s.wp});
  SetControlLinePins(map, 3, {s.reset});
  SetControlLinePins(map, 4, {s.cs});
  map.rst = uint8_t(s.cs);
  map.sck = uint8_t(s.sck);
  map.sdi = uint8_t(s.si);
  map.sdo = uint8_t(s.so);
  SetPins(map.low, {s.vcc, s.gnd});
  return map;
}

std::unique_ptr<SimConfiguration> MakeAt45Dip8Configuration() {
  return std::make_unique<At25Spi>(DataFlashWiring("at45dip8", kAt45Dip8));
}

std::unique_ptr<SimConfiguration> MakeAt45Dip8TurnedConfiguration() {
  return std::make_unique<At25Spi>(DataFlashWiring("at45dip8rote", kAt45Dip8Turned));
}

std::unique_ptr<SimConfiguration> MakeAt45Vtm2011Configuration() {
  return std::make_unique<At25Spi>(DataFlashWiring("at45Vtm2011", kAt45Vtm2011));
}

std::unique_ptr<SimConfiguration> MakeAk6420StdConfiguration() { return std::make_unique<At25Spi>(kAk6420Std); }
std::unique_ptr<SimConfiguration> MakeAk6420AfConfiguration() { return std::make_unique<At25Spi>(kAk6420Af); }
std::unique_ptr<SimConfiguration> MakeAk6420Af3100Configuration() {
  return std::make_unique<At25Spi>(kAk6420Af3100);
}
SimPinMap Ak6420StdPinMap() { return ThreeWireMap(kAk6420Std, 21, 24); }
SimPinMap Ak6420AfPinMap() { return ThreeWireMap(kAk6420Af, 14, 27); }
SimPinMap Ak6420Af3100PinMap() { return ThreeWireMap(kAk6420Af3100, 23, 18); }
