// The Samsung S3 configurations of the simulated programmer: one engine that
// clocks a chip's tool-program interface bit by bit with FPGA control lines,
// loaded under one name per socket placement and one for the in-circuit cable.
//
// Control lines (register 0x12: n puts line n at level 0, n | 0x80 at level 1):
//   1  SDAT, open-drain: level 0 pulls it low, level 1 lets go and the line's
//      pull-up holds it high unless the chip pulls it low
//   2  SCLK; at each rise the line engine samples SDAT
//   3  the chip's RESET, where the placement reaches it
//   4, 5  the bitstream's own mode lines; they reach no chip pin
// Command 0x01: the SDAT samples of the last eight SCLK rises, the oldest as
// bit 7, become the next reply byte. The pauses 0x19 and 0x1D are the core's.
// Each line write lasts kSamsung3LineNs. Any other line, any port write and any
// other command is an error.
//
// The chip sees only SDAT, SCLK, RESET, VPP (its TEST pin), VCC and ground;
// each placement puts them on the socket pins of its wiring. A DIP part lies
// with its VDD pin on the wiring's VCC pin (the 20-pin wiring thus holds the
// 20-, 16- and 8-pin parts from row 11); the 42- and 44-pin parts sit on an
// adapter that takes their pin k to socket pin k. The 44-pin wiring has SDAT on
// two socket pins: the older QFP44 pin-out has it on 11, the later one on 7.
// On the cable ("Samsung3isp") the target board's lines end on socket pins 19
// (SDAT, connector pin 9), 23 (SCLK, 1), 20 (RESET, 5, optional) and 22 (VPP,
// 8); VCC comes from socket pin 21 (7) and ground is the board's (2).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/chips/samsung_s3.h"
#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

constexpr uint64_t kSamsung3LineNs = 500;

struct Samsung3Wiring {
  const char* name;
  std::array<int, 2> sdat;  // socket pins of line 1 (0: none)
  int sclk;                 // line 2
  int reset;                // line 3 (0: reaches no chip pin)
  int vpp, vcc, gnd;        // gnd 0: the board's own ground (the cable)
};

// The twelve names, the cable first.
const std::vector<Samsung3Wiring>& Samsung3Wirings();
// Case is ignored; nullptr for a name that is not a Samsung3 configuration.
const Samsung3Wiring* FindSamsung3Wiring(const std::string& name);
std::unique_ptr<SimConfiguration> MakeSamsung3Configuration(const Samsung3Wiring& wiring);
constexpr const char* kSamsung3CableConfiguration = "Samsung3isp";

// The built-in pin map recognised as such a configuration (firmware 5 and
// later): the two-wire function; output and input rows 0, 1 and 2 the pins of
// lines 1 (SDAT), 2 (SCLK) and 3 (RESET); sck= SCLK; sdi= and sdo= the SDAT
// pins (the first twice where there is one); the low list VPP, VCC, ground.
SimPinMap Samsung3PinMap(const Samsung3Wiring& wiring);

// The part where `configuration` reaches it: a DIP part itself (put it in the
// socket from Samsung3DipRow()), a 42/44-pin part on its adapter or any part on
// a target board at the end of the cable (boards and adapters fill the socket
// from row 1). On the cable, resetWired false leaves RESET to the board.
// nullptr when the part's tool-program pins do not land on the wiring's pins.
std::shared_ptr<SimChip> SamsungS3On(std::shared_ptr<SamsungS3> chip, const std::string& configuration,
                                     bool resetWired = true);
// The socket row of pin 1 of a DIP part under `configuration` (0: none).
int Samsung3DipRow(const SamsungS3Part& part, const std::string& configuration);
// Puts the part in the socket of `programmer` where `configuration` reaches
// it; false (the socket left empty) when it does not fit there.
bool PlaceSamsungS3(SimProgrammer& programmer, std::shared_ptr<SamsungS3> chip, const std::string& configuration,
                    uint64_t badPins = 0, bool resetWired = true);
