// The configurations of the Sonix SN8P2 flash writer: one serial engine, one
// wiring per name ("sn8p2000isp" for the in-circuit cable, the others for the
// socket placements). The maker's bitstreams are not described anywhere we
// can read; this is our reading of what the writer sends.
//
// FPGA control lines (register 0x12: value n puts line n at logic 0, n OR 0x80
// at logic 1) each have one role; every line rests at 0 until first written:
//   line 1  SDI, the data pin to the chip
//   line 2  CLK, the serial clock
//   line 3  a mode line that reaches no pin: the writer keeps it at 0, and a 1
//           on it is reported as not modelled
//   line 4  SDO's direction: 0 the programmer drives SDO with line 5's level,
//           1 it lets the chip drive SDO
//   line 5  the level the programmer drives on SDO (the second unlock data
//           line, and the program pulse)
// The programmer samples SDO at every rising edge of CLK, whether a line-2
// write or a shift makes it, before the edge reaches the chip.
//   0x38 b  shifts b out on SDI, bit 7 first: each bit is put on line 1, then
//           CLK goes high and low (line 2 must be at 0); line 1 keeps the last bit
//   0x01    the last eight SDO samples, the first taken highest, become the
//           next reply byte (with line 4 at 0 it would only capture the
//           programmer's own level: reported)
// 0x19, 0x1A and 0x1B are the programmer's waits (core).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

constexpr uint64_t kSn8p2HalfClockNs = 500;
constexpr uint64_t kSn8p2LineNs = 1'000;  // one line write

struct Sn8p2Wiring {
  const char* name;
  int sdi, clk, sdo;  // socket pins of lines 1, 2 and 5
  // VPP and VCC of the rows that load it (the pin map's low list) and their
  // ground pins (its high list).
  std::vector<int> supplyPins;
  std::vector<int> groundPins;
};

const std::vector<Sn8p2Wiring>& Sn8p2Wirings();
const Sn8p2Wiring* FindSn8p2Wiring(const std::string& name);

// The in-circuit cable's lines: connector pin 1 CLK, 3 SDO, 9 SDI, 7 VDD, 8 RST.
constexpr int kSn8p2CableClkPin = 23;
constexpr int kSn8p2CableSdoPin = 18;
constexpr int kSn8p2CableSdiPin = 19;
constexpr int kSn8p2CableVddPin = 21;
constexpr int kSn8p2CableRstPin = 22;

// The decoder of one of these names (any case); nullptr for another name.
std::unique_ptr<SimConfiguration> MakeSn8p2Configuration(const std::string& name);

// The built-in maps recognised as these configurations (firmware 5 and
// later), in the form of the maker's em78p458 map: function 9, bx= the pins of
// lines 0 to 5 (0 for a line without one), dir13= and sdo= SDO, the low list
// the VPP and VCC pins, the high list ground.
std::vector<std::pair<std::string, SimPinMap>> Sn8p2PinMaps();
