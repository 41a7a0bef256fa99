// The configurations of the Holtek one-time-programmable parts, "HoltekStd"
// and "Holtek2": one nibble engine, two wirings. The maker's writer protocol
// is not public; this is our reading of what the programmer sends.
//
// FPGA control lines 1 to 3 (register 0x12: n sets line n, n | 0x80 clears
// it) each drive one socket pin: the nibble clock, the mode pin and the
// direction pin. Line 3 is also the direction of the data pins: high, the
// programmer drives bits 0..3 of port 0 on them; low, it releases them for
// the chip. Command 0x01 latches the four data pins into bits 0..3 of a
// reply byte (bits 4..7 zero); 0x00 and 0x19 are the programmer's waits,
// and 0x19 is what the writer times its programming pulse with.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

struct HoltekWiring {
  const char* name;
  std::array<int, 4> data;   // socket pins of port 0 bits 0..3
  std::array<int, 4> lines;  // by line number (1..3); [0] unused
  int vss, vdd, vpp;         // listed in the built-in map's low list
};
const std::vector<HoltekWiring>& HoltekWirings();

// The built-in maps (firmware 5 and later), in the parallel bus's form.
std::vector<std::pair<std::string, SimPinMap>> HoltekPinMaps();

// The decoder of one of these names (any case); nullptr for another name.
std::unique_ptr<SimConfiguration> MakeHoltekConfiguration(const std::string& name);
