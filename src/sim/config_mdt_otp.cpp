/*
 * Simulates two ways of reaching one-time-programmable parts and builds their pin maps.
 * Mdt10pEngine collects a frame in ports 0 and 1, shifts it out when its frame line falls, and
 * holds the sampled byte for a later fetch. SplitWordEngine instead moves whole bytes over two
 * overlapping sets of pins, with one control line as their direction. The wiring tables feed both
 * the maps and MakeMdtOtpConfiguration, which picks the engine by the table that holds the name.
 */
#include "sim/config_mdt_otp.h"

#include <cstdio>

namespace {

constexpr uint8_t kControlLines = 0x12;
constexpr uint8_t kFetch = 0x01;
constexpr uint8_t kCapturePort1 = 0x02;
constexpr uint8_t kLineClear = 0x80;
constexpr int kFrameLine = 2;
constexpr int kResetLine = 3;
constexpr int kBareLine = 5;
constexpr int kCommandBits = 5;
constexpr int kFrameBits = 13;
constexpr int kDirectionLine = 1;
constexpr uint8_t kDirectionSlot = 49;  // the map's mark of a line without a pin

std::string Hex(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

class Mdt10pEngine : public SimConfiguration {
 public:
  explicit Mdt10pEngine(const Mdt10pWiring& wiring) : wiring_(wiring) {}
  std::string Name() const override { return wiring_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == kFetch ? 1 : 0; }

  // Reading does not clear sampled_, so repeated fetches return the same byte until the next frame
  // with an operand.
  void Execute(SimProgrammer& p, const uint8_t*, size_t) override {
    p.Trace("mdt10p fetch " + Hex(sampled_));
    p.Latch(sampled_);
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kControlLines) return;
    // The low seven bits name the line and bit 7 clears it: 0x02 raises the frame line, 0x82 drops
    // it.
    const int line = value & ~kLineClear;
    const bool up = !(value & kLineClear);
    switch (line) {
      case kFrameLine:
        // Only a real fall sends. Clearing a line that is already down does nothing, and the ports
        // are read at this moment, so they must be loaded before it.
        if (!up && framing_) Send(p);
        framing_ = up;
        return;
      case kResetLine:
        // Only the rise acts. It sets the two pins low but leaves bare_ and sampled_ as they were.
        if (!up) return;
        p.Trace("mdt10p reset");
        p.DrivePin(wiring_.clockPin, 0);
        p.DrivePin(wiring_.dataPin, 0);
        return;
      case kBareLine:
        bare_ = up;
        return;
      default:
        p.errors.push_back("control line " + std::to_string(line) + " not used by " + wiring_.name);
        return;
    }
  }

 private:
  void Send(SimProgrammer& p) {
    const int bits = bare_ ? kCommandBits : kFrameBits;
    const unsigned v = unsigned(p.ports[0]) | unsigned(p.ports[1]) << 8;
    unsigned code = 0;
    // Used for the trace only. The first bit sent becomes the top bit of the command number, so
    // the low bits 00011 in port 0 show as 16 + 8 = 24.
    for (int k = 0; k < kCommandBits; ++k) code |= ((v >> k) & 1) << (kCommandBits - 1 - k);
    p.Trace("mdt10p command " + std::to_string(code) + (bare_ ? "" : " operand " + Hex((v >> kCommandBits) & 0xFF)));
    unsigned sampled = 0;
    for (int k = 0; k < bits; ++k) {
      p.DrivePin(wiring_.dataPin, (v >> k) & 1);
      p.DrivePin(wiring_.clockPin, 1);
      p.Advance(kMdtHalfClockNs);
      // Sampled at the end of the high half, before the clock falls. Bit 5 of the frame lands in
      // bit 0 and bit 12 in bit 7; the five command bits are not sampled.
      if (k >= kCommandBits) sampled |= unsigned(p.PinLevel(wiring_.dataPin)) << (k - kCommandBits);
      p.DrivePin(wiring_.clockPin, 0);
      p.Advance(kMdtHalfClockNs);
    }
    p.DrivePin(wiring_.dataPin, 0);
    // A bare command keeps the earlier byte, so one may come between the operand frame and its
    // fetch.
    if (!bare_) sampled_ = uint8_t(sampled);
  }

  Mdt10pWiring wiring_;
  bool framing_ = false;
  bool bare_ = false;
  uint8_t sampled_ = 0;
};

class SplitWordEngine : public SimConfiguration {
 public:
  explicit SplitWordEngine(const SplitWordWiring& wiring) : wiring_(wiring) {}
  std::string Name() const override { return wiring_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    return b[0] == kFetch || b[0] == kCapturePort1 ? 1 : 0;
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    // CommandLength admits just 0x01 and 0x02, so whatever is not 0x01 means port 1.
    const int* pins = b[0] == kFetch ? kSplitWordPort0 : kSplitWordPort1;
    uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) byte = uint8_t(byte | p.PinLevel(pins[bit]) << bit);
    p.Trace("capture port " + std::to_string(b[0] == kFetch ? 0 : 1) + " " + Hex(byte));
    p.Latch(byte);
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg == kControlLines && !wiring_.linesOnPort2) Line(p, value);
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    if (port == 2 && wiring_.linesOnPort2) {
      Line(p, value);
      return;
    }
    if (port != 0 && port != 1) {
      p.errors.push_back("port " + std::to_string(port) + " not wired in " + wiring_.name);
      return;
    }
    // Noted even while the ports are released, so that the value goes out when the direction line
    // rises. DrivePort takes it from p.ports, not from the argument.
    written_[size_t(port)] = true;
    if (writing_) DrivePort(p, port);
  }

 private:
  static const int* PortPins(int port) { return port == 0 ? kSplitWordPort0 : kSplitWordPort1; }

  void DrivePort(SimProgrammer& p, int port) {
    for (int bit = 0; bit < 8; ++bit) {
      // The two ports share socket pins 17 to 23, so the one driven last decides their levels.
      p.pins[PortPins(port)[bit]].driven = writing_ ? int8_t((p.ports[port] >> bit) & 1) : int8_t(-1);
    }
    p.PinsChanged();
  }

  void Line(SimProgrammer& p, uint8_t value) {
    const int line = value & ~kLineClear;
    const int level = value & kLineClear ? 0 : 1;
    if (line == kDirectionLine) {
      writing_ = level;
      // A port not written since the load is skipped, which keeps its stored value off the shared
      // pins. If both were written, port 1 comes second and wins on 17 to 23.
      for (int port = 0; port < 2; ++port) {
        if (written_[size_t(port)]) DrivePort(p, port);
      }
      return;
    }
    const int pin = size_t(line) < wiring_.linePins.size() ? wiring_.linePins[size_t(line)] : 0;
    if (pin == 0) {
      p.errors.push_back("line " + std::to_string(line) + " not wired in " + wiring_.name);
      return;
    }
    p.DrivePin(pin, level);
  }

  SplitWordWiring wiring_;
  bool writing_ = false;
  std::array<bool, 2> written_{};
};

}  // namespace

const std::vector<Mdt10pWiring>& Mdt10pWirings() {
  // Clock and data where the parts in the placements the program shows have
  // them; the 14-, 16- and 18-pin parts of the "fan" placement share theirs.
  static const std::vector<Mdt10pWiring> wirings = {
      {"mdt10p8pin", 22, 23, 17, 24, 20},
      {"mdt10p73", 33, 34, 26, 14, 7},
      {"mdt10p40pin", 39, 40, 32, 31, 1},
      {"mdt10p14_16_18fan", 14, 15, 25, 16, 28},
      {"mdt10p18pin", 23, 24, 25, 16, 15},
      {"mdt10p14_18std", 25, 26, 14, 27, 17},
      {"mdt10p16std", 22, 23, 17, 24, 20},  // mdt10p8pin's pins: the same map
  };
  return wirings;
}

const std::vector<SplitWordWiring>& SplitWordWirings() {
  // Line k drives linePins[k]. The 18-pin parts use lines 3 and 6..9, the
  // 28-pin ones 3..5, 10 and 11 (CR80P: 2..8, and 2, 3, 5, 6, 10, 11).
  static const std::vector<SplitWordWiring> wirings = {
      {"mdt2000", false, {0, kDirectionLine, 0, 12, 13, 14, 26, 27, 28, 29, 33, 32}},
      {"cr80px00", true, {0, kDirectionLine, 34, 12, 26, 13, 15, 27, 28, 0, 33, 32}},
  };
  return wirings;
}

std::vector<std::pair<std::string, SimPinMap>> MdtOtpPinMaps() {
  std::vector<std::pair<std::string, SimPinMap>> maps;
  for (const Mdt10pWiring& w : Mdt10pWirings()) {
    SimPinMap map = EmptySimPinMap(kMdt10pFunction);
    map.sck = uint8_t(w.clockPin);
    map.sdi = map.sdo = uint8_t(w.dataPin);
    SetPins(map.low, {w.vddPin, w.vssPin, w.vppPin});
    maps.emplace_back(w.name, map);
  }
  for (const SplitWordWiring& w : SplitWordWirings()) {
    SimPinMap map = EmptySimPinMap(kSplitWordFunction);
    for (size_t k = 0; k < 8; ++k) {
      map.out[0][k] = map.in[0][k] = uint8_t(kSplitWordPort0[k]);
      map.out[1][k] = map.in[1][k] = uint8_t(kSplitWordPort1[k]);
    }
    for (size_t line = 0; line < w.linePins.size(); ++line) {
      map.bus[line] = line == size_t(kDirectionLine) ? kDirectionSlot : uint8_t(w.linePins[line]);
    }
    map.dir0 = kDirectionSlot;
    maps.emplace_back(w.name, map);
  }
  return maps;
}

// The engines copy their wiring, so they do not depend on the tables afterwards.
std::unique_ptr<SimConfiguration> MakeMdtOtpConfiguration(const std::string& name) {
  for (const Mdt10pWiring& w : Mdt10pWirings()) {
    if (name == w.name) return std::make_unique<Mdt10pEngine>(w);
  }
  for (const SplitWordWiring& w : SplitWordWirings()) {
    if (name == w.name) return std::make_unique<SplitWordEngine>(w);
  }
  return nullptr;
}
