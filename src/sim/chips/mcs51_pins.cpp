/*
 * Maps 8051 signals to chip pins for three packages and lists the address lines used in parallel
 * programming. The two larger packages share a builder fed from a layout table, while the 20-pin
 * one fills its map directly. Each map is built on first use and returned by reference to a
 * static, so callers may keep the reference.
 */
#include "sim/chips/mcs51_pins.h"

#include <utility>

namespace {

// Where a package puts each signal: ports 0 to 2 run in steps of one pin from
// their bit 0 (port 0 downward), port 3 pin by pin.
struct Layout {
  const char* name;
  int pinCount;
  int p0Bit0, p1Bit0, p2Bit0;
  int p3[8];
  int rst, xtal2, xtal1, gnd, psen, ale, ea, vcc;
};

constexpr Layout kDip40 = {"DIP40", 40, 39, 1, 21, {10, 11, 12, 13, 14, 15, 16, 17}, 9, 18, 19, 20, 29, 30, 31, 40};
// The DIP40 order around the square, with pins 1, 12, 23 and 34 not connected.
constexpr Layout kPlcc44 = {"PLCC44", 44, 43, 2, 24, {11, 13, 14, 15, 16, 17, 18, 19}, 10, 20, 21, 22, 32, 33, 35, 44};

Mcs51Package Build(const Layout& l) {
  Mcs51Package p{l.name, l.pinCount, {}};
  for (int bit = 0; bit < 8; ++bit) {
    // Port 0 counts down: on the DIP40 P0.0 is pin 39 and P0.7 pin 32.
    p.pin[Mcs51Port(0, bit)] = int8_t(l.p0Bit0 - bit);
    p.pin[Mcs51Port(1, bit)] = int8_t(l.p1Bit0 + bit);
    p.pin[Mcs51Port(2, bit)] = int8_t(l.p2Bit0 + bit);
    p.pin[Mcs51Port(3, bit)] = int8_t(l.p3[bit]);
  }
  const std::pair<Mcs51Signal, int> others[] = {
      {kMcs51Rst, l.rst},   {kMcs51Xtal2, l.xtal2}, {kMcs51Xtal1, l.xtal1}, {kMcs51Gnd, l.gnd},
      {kMcs51Psen, l.psen}, {kMcs51Ale, l.ale},     {kMcs51Ea, l.ea},       {kMcs51Vcc, l.vcc}};
  for (const auto& [signal, pin] : others) p.pin[signal] = int8_t(pin);
  return p;
}

}  // namespace

const Mcs51Package& Mcs51Dip40() {
  static const Mcs51Package package = Build(kDip40);
  return package;
}

const Mcs51Package& Mcs51Plcc44() {
  static const Mcs51Package package = Build(kPlcc44);
  return package;
}

const Mcs51Package& Mcs51Dip20() {
  static const Mcs51Package package = [] {
    // The zeroed map leaves absent signals at pin 0; P3.6 gets its 0 from the list below.
    Mcs51Package p{"DIP20", 20, {}};
    const int p3[8] = {2, 3, 6, 7, 8, 9, 0, 11};
    for (int bit = 0; bit < 8; ++bit) {
      p.pin[Mcs51Port(1, bit)] = int8_t(12 + bit);
      p.pin[Mcs51Port(3, bit)] = int8_t(p3[bit]);
    }
    const std::pair<Mcs51Signal, int> others[] = {
        {kMcs51Rst, 1}, {kMcs51Xtal2, 4}, {kMcs51Xtal1, 5}, {kMcs51Gnd, 10}, {kMcs51Vcc, 20}};
    for (const auto& [signal, pin] : others) p.pin[signal] = int8_t(pin);
    return p;
  }();
  return package;
}

// Counts above 16 are cut to 16, and zero or less gives an empty list; 12 gives P1.0 to P1.7 and
// P2.0 to P2.3.
std::vector<Mcs51Signal> Mcs51AddressLines(int count) {
  std::vector<Mcs51Signal> lines;
  for (int i = 0; i < count && i < 16; ++i) lines.push_back(i < 8 ? Mcs51Port(1, i) : Mcs51Port(2, i - 8));
  return lines;
}
