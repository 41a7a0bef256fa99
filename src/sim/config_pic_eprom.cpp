/*
 * Decodes control-line writes to register 0x12 into pin levels for two families of parallel EPROM
 * parts, with one engine for each. Both engines keep a driving_ flag: while it is set, data writes
 * go straight to the chip's data pins, and when it clears the pins are released so that the chip's
 * output can be captured. The data comes from registers 0x10 and 0x11 in one engine and from ports
 * 0 and 1 in the other. The wiring functions feed both the engines and the built-in pin maps,
 * which keeps the two in agreement.
 */
#include "sim/config_pic_eprom.h"

#include <array>
#include <cstdio>

#include "sim/chips/pic17c4x.h"

namespace {

constexpr uint8_t kControlLines = 0x12;
constexpr uint8_t kLowDataRegister = 0x10;
constexpr uint8_t kHighDataRegister = 0x11;
constexpr uint8_t kCaptureLow = 0x01;   // 12-bit parts: bits 0-7; PIC17: port 0
constexpr uint8_t kCaptureHigh = 0x02;  // 12-bit parts: bits 8-11; PIC17: port 1
constexpr uint8_t kLineClear = 0x80;

constexpr int kDirectionLine = 1;
constexpr int kProgLine = 2;      // OSC1 / PPGM
constexpr int kCounterLine = 3;   // T0CKI / the PIC17 strobes
constexpr int kVppFrameLine = 4;  // 12-bit parts
constexpr int kBusLine = 4;       // PIC17: up, the programmer drives the bus
constexpr int kClockLine = 5;     // PIC17: down, the clock reaches OSC1
constexpr int kWordCycle = 3;     // PIC17 strobes of line 3 per word with the bus released

std::string Hex(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

class Pic16c5xEngine : public SimConfiguration {
 public:
  explicit Pic16c5xEngine(const Pic16c5xWiring& wiring) : w_(wiring) {}
  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    return b[0] == kCaptureLow || b[0] == kCaptureHigh ? 1 : 0;
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    // Both commands sample all twelve pins anew, so the chip must still hold its word for the
    // second one. A word 0xABC gives 0xBC for 0x01 and 0x0A for 0x02.
    unsigned word = 0;
    for (int bit = 0; bit < 12; ++bit) word |= unsigned(p.PinLevel(w_.data[bit])) << bit;
    const uint8_t byte = b[0] == kCaptureLow ? uint8_t(word & 0xFF) : uint8_t(word >> 8);
    p.Trace(std::string(b[0] == kCaptureLow ? "capture data low " : "capture data high ") + Hex(byte));
    p.Latch(byte);
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg == kLowDataRegister || reg == kHighDataRegister) {
      if (driving_) DriveData(p);
      return;
    }
    if (reg != kControlLines) return;
    const int line = value & ~kLineClear;
    const int level = value & kLineClear ? 0 : 1;
    switch (line) {
      case kDirectionLine:
        driving_ = level;
        DriveData(p);
        return;
      case kProgLine:
        p.DrivePin(w_.osc1, level);
        return;
      case kCounterLine:
        p.DrivePin(w_.t0cki, level);
        return;
      case kVppFrameLine:
        p.Trace(std::string("vpp frame ") + (level ? "up" : "down"));
        return;
      default:
        p.errors.push_back("control line " + std::to_string(line) + " not used by " + w_.name);
        return;
    }
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t) override {
    p.errors.push_back("port " + std::to_string(port) + " not wired in " + w_.name);
  }

 private:
  void DriveData(SimProgrammer& p) {
    // Register 0x10 at 0x0C and 0x11 at 0xAB give the word 0xABC; the upper half of 0x10 is
    // ignored.
    const unsigned word = (p.registers[kLowDataRegister] & 0x0Fu) | unsigned(p.registers[kHighDataRegister]) << 4;
    // The levels are set directly and announced once afterwards, so the twelve lines change
    // together instead of passing through half-updated words.
    for (int bit = 0; bit < 12; ++bit) p.pins[w_.data[bit]].driven = driving_ ? int8_t((word >> bit) & 1) : int8_t(-1);
    p.PinsChanged();
  }

  Pic16c5xWiring w_;
  bool driving_ = false;
};

// Socket pins of the PIC17 functions under one configuration.
struct Pic17Pins {
  std::array<int, 16> bus{};  // AD0-AD15
  int pale = 0, pnext = 0, pver = 0, ppgm = 0, test = 0, osc1 = 0, vdd = 0, vss = 0, mclr = 0;
};

// socketOf is indexed by chip pin - 1 without a check, so it must have an entry for each chip pin
// used here; the empty vector that Pic17SocketPins returns for an unknown name must not be passed.
Pic17Pins Pic17PinsOf(const std::vector<int>& socketOf) {
  auto at = [&](int chipPin) { return socketOf[size_t(chipPin - 1)]; };
  Pic17Pins p;
  for (size_t bit = 0; bit < 16; ++bit) p.bus[bit] = at(kPic17Bus[bit]);
  p.pale = at(kPic17Pale), p.pnext = at(kPic17Pnext), p.pver = at(kPic17Pver), p.ppgm = at(kPic17Ppgm);
  p.test = at(kPic17Test), p.osc1 = at(kPic17Osc1), p.vdd = at(kPic17Vdd), p.vss = at(kPic17Vss);
  p.mclr = at(kPic17Mclr);
  return p;
}

class Pic17Engine : public SimConfiguration {
 public:
  Pic17Engine(std::string name, const Pic17Pins& pins) : name_(std::move(name)), pins_(pins) {}
  std::string Name() const override { return name_; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    return b[0] == kCaptureLow || b[0] == kCaptureHigh ? 1 : 0;
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    Start(p);
    // Port 0 is the upper half of the bus: with 0x1234 on it, 0x01 latches 0x12 and 0x02 latches
    // 0x34.
    const size_t first = b[0] == kCaptureLow ? 8 : 0;
    uint8_t byte = 0;
    for (size_t bit = 0; bit < 8; ++bit) byte = uint8_t(byte | p.PinLevel(pins_.bus[first + bit]) << bit);
    p.Trace("capture port " + std::to_string(b[0] == kCaptureLow ? 0 : 1) + " " + Hex(byte));
    p.Latch(byte);
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t) override {
    Start(p);
    if (port != 0 && port != 1) {
      p.errors.push_back("port " + std::to_string(port) + " not wired in " + name_);
      return;
    }
    if (driving_) DriveBus(p);
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kControlLines) return;
    Start(p);
    const int line = value & ~kLineClear;
    const int level = value & kLineClear ? 0 : 1;
    switch (line) {
      case kProgLine:
        p.DrivePin(pins_.ppgm, level);
        return;
      case kCounterLine:
        // Only a rise strobes, so the line must be cleared before the next strobe can count.
        if (level && !counterLine_) Strobe(p);
        counterLine_ = level;
        return;
      case kBusLine:
        // PVER goes high before the bus is driven, so that the chip lets go first even if the word
        // cycle was left after its first strobe, with PVER still low.
        if (level && !driving_) p.DrivePin(pins_.pver, 1);
        if (!level) phase_ = 0;
        driving_ = level;
        DriveBus(p);
        return;
      case kClockLine:
        clockLine_ = !level;
        // ClockPin can answer differently from here on although no pin was driven, so the change
        // has to be announced.
        p.PinsChanged();
        return;
      default:
        p.errors.push_back("control line " + std::to_string(line) + " not used by " + name_);
        return;
    }
  }

  int ClockPin(const SimProgrammer& p) const override {
    if (p.clockPin) return p.clockPin;
    return clockLine_ ? pins_.osc1 : 0;
  }

 private:
  // The bitstream's idle levels, set once it first acts.
  void Start(SimProgrammer& p) {
    // Each entry point calls this before it acts; the flag keeps later calls from resetting PVER
    // or PPGM in the middle of a sequence.
    if (started_) return;
    started_ = true;
    p.pins[pins_.test].driven = 1;
    p.pins[pins_.pale].driven = 0;
    p.pins[pins_.pnext].driven = 0;
    p.pins[pins_.pver].driven = 1;
    p.pins[pins_.ppgm].driven = 1;
    p.PinsChanged();
  }

  void Strobe(SimProgrammer& p) {
    if (driving_) {
      Pulse(p, pins_.pale);
      return;
    }
    switch (phase_) {
      case 0: p.DrivePin(pins_.pver, 0); break;
      case 1: p.DrivePin(pins_.pver, 1); break;
      default: Pulse(p, pins_.pnext); break;
    }
    phase_ = (phase_ + 1) % kWordCycle;
  }

  void Pulse(SimProgrammer& p, int pin) {
    p.DrivePin(pin, 1);
    p.DrivePin(pin, 0);
  }

  void DriveBus(SimProgrammer& p) {
    // Ports 0 and 1 at 0x12 and 0x34 put 0x1234 on the bus.
    const unsigned word = unsigned(p.ports[1]) | unsigned(p.ports[0]) << 8;
    for (size_t bit = 0; bit < 16; ++bit) {
      p.pins[pins_.bus[bit]].driven = driving_ ? int8_t((word >> bit) & 1) : int8_t(-1);
    }
    p.PinsChanged();
  }

  std::string name_;
  Pic17Pins pins_;
  bool started_ = false;
  bool driving_ = false;
  bool counterLine_ = false;
  bool clockLine_ = false;
  int phase_ = 0;
};

// The 44-pin adapters take the chip's functions to these socket pins; only
// MCLR, VDD and VSS differ between them.
std::vector<int> Adapter44(int mclr, int vdd) {
  // Chip pins not set below keep 0, among them the second VSS, which PicEpromPinMaps tests for.
  std::vector<int> s(40, 0);
  auto set = [&](int chipPin, int socketPin) { s[size_t(chipPin - 1)] = socketPin; };
  // Socket pin 19 is skipped, so bit 15 lands on pin 20.
  constexpr int kHighBus[8] = {12, 13, 14, 15, 16, 17, 18, 20};
  for (size_t bit = 0; bit < 8; ++bit) set(kPic17Bus[bit], kPic17Bus[bit]);
  for (size_t bit = 0; bit < 8; ++bit) set(kPic17Bus[8 + bit], kHighBus[bit]);
  for (int pin : {kPic17Ppgm, kPic17Pver, kPic17Pnext, kPic17Pale, kPic17Test}) set(pin, pin);
  set(kPic17Osc1, 39);
  set(kPic17Mclr, mclr);
  set(kPic17Vdd, vdd);
  set(kPic17Vss, 31);
  return s;
}

}  // namespace

// The numbers follow the field order: the first row puts VDD on 25, VSS on 16, MCLR on 15, T0CKI
// on 14 and OSC1 on 27, then lists the data pins from bit 0 up.
const std::vector<Pic16c5xWiring>& Pic16c5xWirings() {
  // The DIP18 parts from row 12, the DIP28 ones from row 7: ground on socket
  // pins 16 and 10, as the parts' rows give them.
  static const std::vector<Pic16c5xWiring> wirings = {
      {"pic16c54dip18", 25, 16, 15, 14, 27, {28, 29, 12, 13, 17, 18, 19, 20, 21, 22, 23, 24}},
      {"pic16c57dip28", 8, 10, 34, 7, 33, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
  };
  return wirings;
}

const std::vector<std::string>& Pic17ConfigurationNames() {
  static const std::vector<std::string> names = {"pic17dip40", "pic17dip40std", "pic17TQFP44", "pic17PLCC44"};
  return names;
}

std::vector<int> Pic17SocketPins(const std::string& configuration) {
  std::vector<int> s;
  if (configuration == "pic17dip40std" || configuration == "pic17dip40") {
    const bool turned = configuration == "pic17dip40";
    for (int pin = 1; pin <= 40; ++pin) s.push_back(DipSocketPin(pin, 40, 1, 40, turned));
  } else if (configuration == "pic17TQFP44") {
    s = Adapter44(11, 21);
  } else if (configuration == "pic17PLCC44") {
    s = Adapter44(33, 42);
  }
  return s;
}

std::vector<std::pair<std::string, SimPinMap>> PicEpromPinMaps() {
  std::vector<std::pair<std::string, SimPinMap>> maps;
  for (const Pic16c5xWiring& w : Pic16c5xWirings()) {
    SimPinMap map = EmptySimPinMap(0);
    // The input and output lists name the same pins, since the data lines carry both directions.
    for (size_t k = 0; k < 4; ++k) map.out[0][k] = map.in[0][k] = uint8_t(w.data[k]);
    for (size_t k = 0; k < 8; ++k) map.out[1][k] = map.in[1][k] = uint8_t(w.data[4 + k]);
    const int lines[4] = {0, w.osc1, w.t0cki, 0};
    for (size_t k = 0; k < 4; ++k) map.out[2][k] = map.in[2][k] = uint8_t(lines[k]);
    SetPins(map.low, {w.vdd, w.vss, w.mclr});
    maps.emplace_back(w.name, map);
  }
  for (const std::string& name : Pic17ConfigurationNames()) {
    const Pic17Pins p = Pic17PinsOf(Pic17SocketPins(name));
    SimPinMap map = EmptySimPinMap(0);
    for (size_t k = 0; k < 8; ++k) {
      // The bus array starts at AD0 while port 0 is the high byte, hence the offset of 8 here and
      // none for port 1.
      map.out[0][k] = map.in[0][k] = uint8_t(p.bus[8 + k]);
      map.out[1][k] = map.in[1][k] = uint8_t(p.bus[k]);
    }
    const int lines[5] = {0, p.ppgm, p.pale, p.pver, p.osc1};
    for (size_t k = 0; k < 5; ++k) map.out[2][k] = map.in[2][k] = uint8_t(lines[k]);
    map.out[3][0] = map.in[3][0] = uint8_t(p.pnext);
    // The DIP's second VSS has a socket pin; the adapters tie both to one.
    const int vss2 = Pic17SocketPins(name)[size_t(kPic17Vss2 - 1)];
    // Zero stands for no socket pin, so the list of an adapter names only one ground.
    if (vss2) {
      SetPins(map.low, {p.vdd, p.vss, vss2, p.mclr});
    } else {
      SetPins(map.low, {p.vdd, p.vss, p.mclr});
    }
    SetPins(map.high, {p.test});
    maps.emplace_back(name, map);
  }
  return maps;
}

std::unique_ptr<SimConfiguration> MakePicEpromConfiguration(const std::string& name) {
  for (const Pic16c5xWiring& w : Pic16c5xWirings()) {
    if (name == w.name) return std::make_unique<Pic16c5xEngine>(w);
  }
  for (const std::string& known : Pic17ConfigurationNames()) {
    // Only a name from the list gets here, which guarantees Pic17PinsOf a full map of 40 entries.
    if (name == known) return std::make_unique<Pic17Engine>(name, Pic17PinsOf(Pic17SocketPins(name)));
  }
  return nullptr;
}
