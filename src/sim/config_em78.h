// The EM78 writer configurations of the simulated programmer.
//
// Serial engine ("em78p458", "em78p447", "em78p156", "em78p153",
// "em78p153std"): auxiliary switches 1 to 8 (register 0x1D: n sets line n, n
// OR 0x80 clears it) each drive one socket pin; a line rests low until first
// written. Line 1 is the serial clock and line 2 the data line; line 5 turns
// the data line around (set: the programmer releases it and the chip answers).
//   0x35 v n   shifts out the n most significant bits of v, bit 7 first: each
//              bit is put on the data line, then the clock goes low and high
//   0x36 n     shifts n bits in, first bit highest: each bit is sampled, then
//              the clock goes low and high; the n bits, right-aligned, are the
//              next reply byte
// The clock and data pins return to their lines' levels after a shift. A
// shift out with line 5 set, or in with it clear, finds the data line the
// wrong way round and is reported. The other lines belong to the chip (see
// sim/chips/em78_otp.h): line 3 the program strobe (0x19 times it), line 4 the
// logic level of /RESET, line 5 also the chip's read pin, line 6 (line 8
// under em78p153 and em78p153std) the address clock; lines 6 and 7 of the
// em78p153 configurations reach chip pins the writer mode does not use.
//
// Port engine ("em78p451"): port 0 bits 0 to 6 drive socket pins 28 to 34
// (D0..D6; bit 7 reaches no pin and reads 0); FPGA control lines 1 to 4
// (register 0x12) drive pins 13 (address clock), 14 (half select), 36 (read;
// set: port 0 is released and read) and 40 (program strobe). 0x01 samples
// port 0 into the next reply byte.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

constexpr uint64_t kEm78HalfClockNs = 500;
constexpr int kEm78Lines = 8;

struct Em78SerialWiring {
  const char* name;
  int linePins[kEm78Lines + 1];  // socket pin of line k (0: none)
  // The supply pins of its placements, which its pin map lists: VPP and VCC
  // (low list), ground (high list), as the maker's em78p458 map does.
  std::vector<int> supplyPins;
  std::vector<int> groundPins;
};

const std::vector<Em78SerialWiring>& Em78SerialWirings();
const Em78SerialWiring* FindEm78SerialWiring(const std::string& name);

// The port engine's pins.
constexpr int kEm78PortPins[7] = {28, 29, 30, 31, 32, 33, 34};
constexpr int kEm78PortLinePins[5] = {0, 13, 14, 36, 40};

std::unique_ptr<SimConfiguration> MakeEm78Configuration(const std::string& name);
std::unique_ptr<SimConfiguration> MakeEm78PortConfiguration();

// The built-in pin maps recognised as these configurations (firmware 5 and
// later). Serial: function 9 as the maker's em78p458 map, bx= the pins of
// lines 0 to 8, dir13= the pin of line 5, sdo= the data pin, gnd= VPP and VCC,
// hi= ground. Port: function 0 as vtm2003, y0= D0..D6, y1= control lines 1 to
// 4, gnd= VPP and VCC, hi= ground.
std::vector<std::pair<std::string, SimPinMap>> Em78PinMaps();
