// The C2 configurations of the simulated programmer: one engine that clocks a
// C8051F's two-wire C2 port, loaded under one name per socket package and one
// for the in-circuit cable. Each name places C2CK, C2D, VDD and GND on socket
// pins; the cable ("C8051c2isp") has C2CK on its connector pin 1 (socket pin
// kC2CableC2ckPin), C2D on 9 (kC2CableC2dPin), VDD on 4 (kC2CableVddPin), and
// the board's ground on 2.
//
// Commands (the programmer's FPGA has C2D as an open-drain line):
//   0x60 / 0x61  one strobe of C2CK (kC2StrobeHalfNs low, then as long high)
//                with C2D pulled low / released to its pull-up; just before
//                the falling edge C2D is sampled, which is how the bits a
//                chip sends are read
//   0x67         the wait field: strobes with C2D released until the sample
//                of one of them is 1 (after kC2WaitStrobes it gives up)
//   0x02         the last eight samples, the oldest as bit 0, become the next
//                reply byte
//   0x62         C2CK low, held kC2ResetPulseNs: with the pause 0x1D that
//                follows it, longer than a C2 reset needs
//   0x63         C2CK high, held kC2HoldNs (a reset ends; also ends a read)
//   0x64         C2CK high and C2D released: the lines at rest
// Any other command is unknown to this engine (a simulator error).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/chips/c8051f_c2.h"
#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

constexpr uint64_t kC2StrobeHalfNs = 250;
constexpr uint64_t kC2HoldNs = 2'000;
constexpr uint64_t kC2ResetPulseNs = 20'000;
constexpr int kC2WaitStrobes = 1000;

constexpr int kC2CableC2ckPin = 23;
constexpr int kC2CableC2dPin = 19;
constexpr int kC2CableVddPin = 21;

struct C2Wiring {
  const char* name;
  int c2ck;
  int c2d;
  int vdd;
  int gnd;  // 0: the board's own ground (the cable)
};

// The thirteen names, the in-circuit cable first.
const std::vector<C2Wiring>& C2Wirings();
// Case is ignored; nullptr for a name that is not a C2 configuration.
const C2Wiring* FindC2Wiring(const std::string& name);

std::unique_ptr<SimConfiguration> MakeC2Configuration(const C2Wiring& wiring);

// A C8051F on the board or socket adapter of `configuration`: a 40-pin carrier
// that sits in the socket from row 1, its pin k on socket pin k. In the socket
// the part's VDD and GND are the wiring's socket pins. On the cable the board
// has its own ground, which the cable shares; its VDD comes from the cable's
// VDD line, or from a supply of its own when ownSupplyMv is above 0.
std::shared_ptr<SimChip> C8051fOn(std::shared_ptr<C8051fC2> chip, const std::string& configuration,
                                  int ownSupplyMv = 0);
// The same, put into the socket of `programmer`.
void PlaceC8051f(SimProgrammer& programmer, std::shared_ptr<C8051fC2> chip, const std::string& configuration,
                 int ownSupplyMv = 0);

// The configuration of a part's package in the socket ("C8051F320" ->
// "C8051c2Pin32"), "" for none.
std::string C2SocketConfiguration(const std::string& part);
constexpr const char* kC2CableConfiguration = "C8051c2isp";

// The built-in pin map recognised as a C2 configuration (firmware 5 and
// later): the two-wire function, sck= C2CK, sdi= and sdo= C2D, gnd= VDD and
// GND (VDD alone on the cable).
SimPinMap C2PinMap(const C2Wiring& wiring);
