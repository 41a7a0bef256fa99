// The configurations that reach 87LP76x one-time parts (sim/chips/p87lp76x.h):
// "lp76x" (14 pins from row 8, 16 from row 7, 20 from row 6), "lp76xp16"
// (16 pins from row 13), "lp76xp20" (20 pins from row 11) and "lp76xpIsp" (the
// in-circuit cable, see sim/config_lpc900.h). The programming voltage reaches
// the part's RST through the programmer's own VPP routing.
//
// Commands (clock and data push-pull, 500 kHz):
//   0x2F b   one interface byte: the 8 bits of b, least significant first, each
//            set up while the clock is low and taken on its rising edge
//   0x30     one byte from the part: the data line released, 8 clocks, the
//            line sampled while the clock is high, least significant bit
//            first; the byte joins the reply
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/chips/p87lp76x.h"
#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

struct Lp76xWiring {
  const char* name;
  int clock;
  int data;
  int rst;
  std::vector<int> supply;  // VDD, then VSS (none on the cable)
};

const std::vector<Lp76xWiring>& Lp76xWirings();
std::unique_ptr<SimConfiguration> MakeLp76xConfiguration(const Lp76xWiring& wiring);

// Built-in pin map: the serial function, RST in rst=, clock, data, supply pins low.
SimPinMap Lp76xPinMap(const Lp76xWiring& wiring);

constexpr uint64_t kLp76xHalfBitNs = 1'000;

// A part on a target board at the end of the in-circuit cable.
std::shared_ptr<SimChip> P87lp76xOnIspCable(std::shared_ptr<P87lp76x> chip);
