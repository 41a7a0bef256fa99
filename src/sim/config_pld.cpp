#include "sim/config_pld.h"

#include <cstdio>
#include <iterator>

namespace {

constexpr uint8_t kControlLineRegister = 0x12;
constexpr uint8_t kFirstCapture = 0x01;

// The ATF16V8C in the 20-pin position at the socket's lower end (chip pin k on
// socket pin 10 + k): lines 1 to 4 are SCLK, SDIN, STB and P/V; port 0 puts
// the row address on RA0..RA5; capture 0x02 reads SDOUT into bit 0, and 0x01
// reads the address pins back.
PldWiring Atf16v8c() {
  PldWiring w;
  w.name = "atf16v8c";
  w.lines[1] = 18;
  w.lines[2] = 19;
  w.lines[3] = 21;
  w.lines[4] = 29;
  w.ports[0] = {28, 13, 14, 15, 16, 17, 0, 0};
  w.captures[0] = w.ports[0];
  w.captures[1] = {22, 0, 0, 0, 0, 0, 0, 0};
  return w;
}

// The PALCE parts' wiring: clock on chip pin 1 (line 2), data on pin 2 (line
// 1), line n on chip pin n from line 3 on; the outputs sampled by the captures.
// A 20-pin part from socket row `row` (pins 1-10 up the left side, 11-20 down
// the right): lines 1-9, capture 0x03 the outputs 12..19.
PldWiring Palce16v8(const char* name, int row) {
  auto socket = [row](int chip) { return uint8_t(chip <= 10 ? row + chip - 1 : 41 - row - (20 - chip)); };
  PldWiring w;
  w.name = name;
  w.lines[1] = socket(2);
  w.lines[2] = socket(1);
  for (int n = 3; n <= 9; ++n) w.lines[size_t(n)] = socket(n);
  for (int b = 0; b < 8; ++b) w.captures[2][size_t(b)] = socket(12 + b);
  w.low[0] = socket(10);
  w.low[1] = socket(11);
  w.low[2] = socket(20);
  return w;
}

// The 24-pin parts (PALCE20V8 and PALCE22V10) from socket row 9: lines 1-11;
// captures 0x01 and 0x02 the 22V10's outputs 14..21 and 22, 23 (a 16-bit
// sample), 0x03 the 20V8's outputs 15..22.
PldWiring Palce22v10() {
  auto socket = [](int chip) { return uint8_t(chip <= 12 ? 8 + chip : chip + 8); };
  PldWiring w;
  w.name = "Palce22v10";
  w.lines[1] = socket(2);
  w.lines[2] = socket(1);
  for (int n = 3; n <= 11; ++n) w.lines[size_t(n)] = socket(n);
  for (int b = 0; b < 8; ++b) w.captures[0][size_t(b)] = socket(14 + b);
  w.captures[1][0] = socket(22);
  w.captures[1][1] = socket(23);
  for (int b = 0; b < 8; ++b) w.captures[2][size_t(b)] = socket(15 + b);
  w.low[0] = socket(12);
  w.low[1] = socket(13);
  w.low[2] = socket(24);
  return w;
}

// The PEEL parts in the 24-pin position from socket row 9 (chip pin k on socket
// pin 8 + k up to 12, k + 8 from 13): lines 1, 2, 3, 5, 6 on chip pins 4, 2, 3,
// 5, 6; port 0 the group address on pins 7..11; port 1 the column address and
// the data on the I/O pins 16..23, its direction switched by line 0; capture
// 0x01 the same I/O pins, pin 16 (row 0 of the group) in bit 7.
PldWiring Peel22cv10() {
  PldWiring w;
  w.name = "Peel22cv10";
  w.dir1 = 49;
  w.lines[0] = 49;
  w.lines[1] = 12;
  w.lines[2] = 10;
  w.lines[3] = 11;
  w.lines[5] = 13;
  w.lines[6] = 14;
  w.ports[0] = {15, 16, 17, 18, 19, 0, 0, 0};
  w.listed[0] = 8;
  w.ports[1] = {24, 25, 26, 27, 28, 29, 30, 31};
  w.captures[0] = {31, 30, 29, 28, 27, 26, 25, 24};
  w.captures[1] = w.ports[1];  // the map's i1, copied from its y1
  w.low = {9, 20, 21, 22, 23, 32};
  return w;
}

// The 20-pin PEEL18CV8 from socket row 11 (chip pin k on socket pin 10 + k),
// wired the same way: lines 2, 3, 4, 6, 9 on chip pins 2, 3, 4, 6, 9; port 0
// the group address on pins 5, 7, 8, 11; port 1 on the I/O pins 12..19 with
// line 0 its direction; capture 0x01 those pins, pin 12 in bit 7. Lines 1 and
// 11 end on the socket pins just past the chip's ends, which it never sees.
PldWiring Peel18cv8() {
  PldWiring w;
  w.name = "Peel_18cv8";
  w.dir1 = 49;
  w.lines[0] = 49;
  w.lines[1] = 10;
  w.lines[2] = 12;
  w.lines[3] = 13;
  w.lines[4] = 14;
  w.lines[6] = 16;
  w.lines[9] = 19;
  w.lines[11] = 31;
  w.ports[0] = {15, 17, 18, 21, 0, 0, 0, 0};
  w.ports[1] = {22, 23, 24, 25, 26, 27, 28, 29};
  w.captures[0] = {29, 28, 27, 26, 25, 24, 23, 22};
  w.low = {11, 20, 30};
  return w;
}
// The 22V10-type parts with the byte engine, 24 pins from socket row 9:
// line 1 SDIN (chip pin 11), 2 SCLK (10), 3 P/V (3), 4 STB (13); lines 5 to 9
// the row-address pins RA0 (chip pin 4), RA4 (8), RA2 (6), RA3 (7) and RA5
// (9), so that the module's line use gives the edit mode's addresses (all low
// 0, line 6 alone 16, all five 61); RA1 (chip pin 5), which no line reaches,
// held low. SDOUT (chip pin 14) in capture 0 bit 0, where the engine samples it.
PldWiring Atf22v10b() {
  auto socket = [](int chip) { return uint8_t(chip <= 12 ? 8 + chip : chip + 8); };
  PldWiring w;
  w.name = "atf22v10b";
  const int chipPins[] = {0, 11, 10, 3, 13, 4, 8, 6, 7, 9};
  for (size_t n = 1; n < std::size(chipPins); ++n) w.lines[n] = socket(chipPins[n]);
  w.captures[0][0] = socket(14);
  w.low = {socket(12), socket(5)};
  w.held[0] = socket(5);
  w.byteEngine = true;
  return w;
}

constexpr uint8_t kShiftOut = 0x38;
constexpr uint8_t kShiftIn = 0x39;
constexpr uint64_t kEngineHalfClockNs = 500;

bool Wired(const std::array<uint8_t, 8>& row) {
  for (uint8_t pin : row) {
    if (pin) return true;
  }
  return false;
}

class PldConfiguration : public SimConfiguration {
 public:
  explicit PldConfiguration(const PldWiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    if (w_.byteEngine && b[0] == kShiftOut) return 2;
    if (w_.byteEngine && b[0] == kShiftIn) return 1;
    const int k = b[0] - kFirstCapture;
    return k >= 0 && size_t(k) < w_.captures.size() && Wired(w_.captures[size_t(k)]) ? 1 : 0;
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    if (w_.byteEngine && b[0] == kShiftOut) {
      ShiftOut(p, b[1]);
      return;
    }
    if (w_.byteEngine && b[0] == kShiftIn) {
      ShiftIn(p);
      return;
    }
    const auto& row = w_.captures[size_t(b[0] - kFirstCapture)];
    uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (row[size_t(bit)] && p.PinLevel(row[size_t(bit)])) byte = uint8_t(byte | 1 << bit);
    }
    p.Trace("capture " + std::to_string(b[0] - kFirstCapture));
    p.Latch(byte);
  }

  void PinsChanged(SimProgrammer& p) override {
    for (uint8_t pin : w_.held)
      if (pin) p.pins[pin].driven = 0;
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    if (port < 0 || size_t(port) >= w_.ports.size() || !Wired(w_.ports[size_t(port)])) {
      p.errors.push_back("port " + std::to_string(port) + " not wired in " + w_.name);
      return;
    }
    written_[size_t(port)] = true;
    values_[size_t(port)] = value;
    DrivePort(p, port);
    p.PinsChanged();
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kControlLineRegister) return;
    const int line = value & 0x7F;
    const int pin = line < int(w_.lines.size()) ? w_.lines[size_t(line)] : 0;
    if (!pin) {
      p.errors.push_back("control line " + std::to_string(line) + " not wired in " + w_.name);
      return;
    }
    if (w_.dir1 && pin == w_.dir1) {
      port1Drives_ = !(value >> 7);
      DrivePort(p, 1);
    } else {
      p.pins[pin].driven = int8_t(value >> 7);
    }
    p.PinsChanged();
  }

 private:
  void DrivePort(SimProgrammer& p, int port) {
    const bool drives = written_[size_t(port)] && (port != 1 || !w_.dir1 || port1Drives_);
    for (int bit = 0; bit < 8; ++bit) {
      if (int pin = w_.ports[size_t(port)][size_t(bit)]) {
        p.pins[pin].driven = drives ? int8_t((values_[size_t(port)] >> bit) & 1) : int8_t(-1);
      }
    }
  }
  void Drive(SimProgrammer& p, int line, int level) {
    p.pins[w_.lines[size_t(line)]].driven = int8_t(level);
    p.PinsChanged();
    p.Advance(kEngineHalfClockNs);
  }
  void EngineClock(SimProgrammer& p) {
    Drive(p, 2, 1);
    Drive(p, 2, 0);
  }
  bool Width(SimProgrammer& p, int bits, const char* command) {
    if (bits >= 1 && bits <= 8) return true;
    p.errors.push_back(std::string(command) + " with a frame of " + std::to_string(bits) + " bits under " + w_.name);
    return false;
  }
  void ShiftOut(SimProgrammer& p, uint8_t b) {
    char text[24];
    std::snprintf(text, sizeof text, "shift out 0x%02X", b);
    p.Trace(text);
    if (!Width(p, p.shiftOutBits, "0x38")) return;
    for (int k = 0; k < p.shiftOutBits; ++k) {
      Drive(p, 1, (b >> (7 - k)) & 1);
      EngineClock(p);
    }
  }
  void ShiftIn(SimProgrammer& p) {
    p.Trace("shift in");
    if (!Width(p, p.shiftInBits, "0x39")) return;
    uint8_t byte = 0;
    for (int k = 0; k < p.shiftInBits; ++k) {
      if (p.PinLevel(w_.captures[0][0])) byte = uint8_t(byte | 1 << (p.shiftInBits - 1 - k));
      EngineClock(p);
    }
    p.Latch(byte);
  }

  PldWiring w_;
  std::array<bool, 6> written_{};
  std::array<uint8_t, 6> values_{};
  bool port1Drives_ = true;
};

}  // namespace

const std::vector<PldWiring>& PldWirings() {
  static const std::vector<PldWiring> wirings = {Atf16v8c(), Palce16v8("Palce16v8Vtm3000", 11),
                                                 Palce16v8("Palce16v8Vtm2000", 5), Palce22v10(),
                                                 Peel22cv10(), Peel18cv8(), Atf22v10b()};
  return wirings;
}

const PldWiring* FindPldWiring(std::string_view name) {
  for (const PldWiring& wiring : PldWirings()) {
    if (wiring.name == name) return &wiring;
  }
  return nullptr;
}

std::unique_ptr<SimConfiguration> MakePldConfiguration(const PldWiring& wiring) {
  return std::make_unique<PldConfiguration>(wiring);
}

namespace {

// The pins of `from` up to its last wired one, from the first slot of `to` on.
template <size_t N, size_t M>
void CopyWired(const std::array<uint8_t, N>& from, std::array<uint8_t, M>& to) {
  size_t last = 0;
  for (size_t i = 0; i < N && i < M; ++i) {
    if (from[i]) last = i + 1;
  }
  for (size_t i = 0; i < last; ++i) to[i] = from[i];
}

}  // namespace

SimPinMap PldPinMap(const PldWiring& wiring) {
  SimPinMap map = EmptySimPinMap(kPldFunction);
  CopyWired(wiring.lines, map.bus);
  for (size_t k = 0; k < wiring.ports.size(); ++k) {
    CopyWired(wiring.ports[k], map.out[k]);
    for (size_t b = 0; b < wiring.listed[k] && b < 8; ++b) map.out[k][b] = wiring.ports[k][b];
  }
  if (wiring.dir1) map.dir1 = wiring.dir1;
  for (size_t k = 0; k < wiring.captures.size(); ++k) CopyWired(wiring.captures[k], map.in[k]);
  CopyWired(wiring.low, map.low);
  return map;
}
