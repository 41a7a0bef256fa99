// The control-line configurations of the fuse-map PLDs. The programmer's FPGA
// runs one function for all of them; each configuration name wires it to the
// socket in its own way, and one record per name says how:
//
//   lines     FPGA control line n -> socket pin. Register 0x12 takes the line
//             in bits 0..6 and the level it goes to in bit 7.
//   ports     bit b of port k (command 0x10 + k) -> socket pin.
//   captures  capture command 0x01 + k keeps one reply byte whose bit b is the
//             level of socket pin captures[k][b].
//   low       the pins the map lists in its gnd= slots (the chip's ground,
//             supply and one more); the programmer's own routing decides them.
//   dir1      the pin number (past the socket's) that stands for port 1's
//             direction: a line wired to it makes port 1 drive while low and
//             lets its pins go, for the chip to answer on, while high.
//   listed    how many slots of port k's row the map text lists (0: up to its
//             last wired pin); listed slots past the wired ones are 0.
//
// Pin 0 is no pin. A line, port or capture that the name's record does not
// wire is a simulator error: the module drives something this wiring lacks.
// Lines and ports drive nothing until first written. New PLD configurations
// are new records here, not new decoders.
//
//   held      pins the configuration holds low while it is loaded (chip
//             inputs that no line reaches).
//   byteEngine  the bitstream's serial byte engine (widths 0x4A out, 0x4B in,
//             kept by the core): 0x38 b shifts the top bits of b out on line 1,
//             most significant first, a 1 as the line high, each followed by a
//             clock on line 2 (high, then low); 0x39 samples captures[0][0] before each of its clocks, the
//             first sample into the top bit of the next reply byte.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

struct PldWiring {
  std::string name;
  std::array<uint8_t, 16> lines{};
  std::array<std::array<uint8_t, 8>, 6> ports{};
  std::array<std::array<uint8_t, 8>, 3> captures{};
  std::array<uint8_t, 16> low{};
  std::array<uint8_t, 2> held{};
  uint8_t dir1 = 0;
  std::array<uint8_t, 6> listed{};
  bool byteEngine = false;
};

// Every control-line configuration the simulator knows, "atf16v8c" first, then
// the PALCE ones: "Palce16v8Vtm3000" (20-pin part from socket row 11),
// "Palce16v8Vtm2000" (the same part in the older adapter, from row 5) and
// "Palce22v10" (24-pin parts from row 9), then the PEEL ones: "Peel22cv10"
// (24-pin parts from row 9) and "Peel_18cv8" (20-pin parts from row 11), then
// "atf22v10b" (24-pin parts from row 9, with the byte engine).
const std::vector<PldWiring>& PldWirings();
// The record of a name, compared exactly; nullptr when none.
const PldWiring* FindPldWiring(std::string_view name);

std::unique_ptr<SimConfiguration> MakePldConfiguration(const PldWiring& wiring);

// The built-in pin map (firmware 5 and later) that loads a wiring: the PLD
// function, control line n in bus slot n, port k in output row k, capture k in
// input row k, the low pins in gnd=, each list ending at its last wired pin (a 0 before it is sent as
// 0, which wires nothing).
constexpr int kPldFunction = 2;
SimPinMap PldPinMap(const PldWiring& wiring);
