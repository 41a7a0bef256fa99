// The signals of an 8051 and where its DIP40, PLCC44 and (20-pin parts)
// DIP20 packages put them; every maker of the family uses these pin-outs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// P0.0..P0.7 are 0..7, P1.x 8 + x, P2.x 16 + x, P3.x 24 + x; then the others.
enum Mcs51Signal : uint8_t {
  kMcs51P0 = 0,
  kMcs51P1 = 8,
  kMcs51P2 = 16,
  kMcs51P3 = 24,
  kMcs51Rst = 32,
  kMcs51Psen,
  kMcs51Ale,  // ALE/PROG
  kMcs51Ea,   // EA/VPP
  kMcs51Xtal1,
  kMcs51Xtal2,
  kMcs51Vcc,
  kMcs51Gnd,
  kMcs51Signals
};

// Bit `bit` of port `port` (0..3).
constexpr Mcs51Signal Mcs51Port(int port, int bit) { return Mcs51Signal(port * 8 + bit); }

struct Mcs51Package {
  const char* name;
  int pinCount;
  std::array<int8_t, kMcs51Signals> pin;  // chip pin of each signal
};

const Mcs51Package& Mcs51Dip40();
const Mcs51Package& Mcs51Plcc44();
// The 20-pin parts' DIP20: RST/VPP on pin 1, P3.0..P3.5 and P3.7, XTAL1/2, P1
// on pins 12 to 19, VCC on 20. Signals the package lacks (P0, P2, P3.6, PSEN,
// ALE, EA) have pin 0.
const Mcs51Package& Mcs51Dip20();

// The address lines of the parallel programming modes: P1.0..P1.7, then P2.0 up.
std::vector<Mcs51Signal> Mcs51AddressLines(int count);
