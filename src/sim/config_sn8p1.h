// The configurations of the Sonix SN8P1 one-time-programmable writer, one
// wiring per package name ("sn8p1602", "sn8p1702", "sn8p1702a",
// "sn8p1602pin20", "sn8p1604"). The maker's bitstreams are not described
// anywhere we can read; this is our reading of what the writer sends.
//
// Port 0 drives the chip's eight data pins D0..D7 (bit k on D k) while line 1
// is low; with line 1 high it releases them and the chip may drive them.
// Port 2 drives the chip's writer signals: writing n OR 0x80 puts line n high,
// writing n puts it low; lines rest low until first written. Lines 1 (R/W), 3
// (the byte select), 5 (the writer enable), 7 (the address step), 8 (the
// output enable) and 9 (the program pulse) each reach one pin; any other line
// number, another port, or register 0x12 is reported as not wired.
//   0x01  the levels of D0..D7 become the next reply byte
// 0x19 and 0x1A are the programmer's waits (core).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

constexpr uint64_t kSn8p1LineNs = 1'000;  // one port write
constexpr int kSn8p1Lines = 9;

struct Sn8p1Wiring {
  const char* name;
  std::array<int, 8> data;                 // socket pins of D0..D7
  std::array<int, kSn8p1Lines + 1> lines;  // socket pin of line n (0: none)
  int vpp, vcc, gnd;
};

const std::vector<Sn8p1Wiring>& Sn8p1Wirings();
const Sn8p1Wiring* FindSn8p1Wiring(const std::string& name);

// The decoder of one of these names (any case); nullptr for another name.
std::unique_ptr<SimConfiguration> MakeSn8p1Configuration(const std::string& name);

// The built-in maps recognised as these configurations (firmware 5 and
// later), in the parallel bus's form (function 0, as em78p451): y0= D0..D7
// (read back on the same pins), bx= the pins of lines 0 to 9 (0 for a line
// without one), the low list VPP and VCC, the high list ground.
std::vector<std::pair<std::string, SimPinMap>> Sn8p1PinMaps();
