// The configurations of the AVR high-voltage parallel modules, one decoder for
// every wiring:
//   port 0 (0x10 v)   the chip's eight data pins, driven with v while line 1 is 0
//   register 0x12 n   line n (1 to 10) to 0; n | 0x80 to 1:
//                     1 the data bus direction (0 drive, 1 released for the chip),
//                     2 /OE, 3 /WR, 4 BS1, 5 XA0, 6 XA1, 7 XTAL1, 8 RESET's
//                     logic drive, 9 PAGEL, 10 BS2
//   0x01              the data pins' levels become the next byte of the reply
//   0x34              a settling step (0x19 and 0x1C are the programmer's waits)
// A line the wiring leaves unconnected, another register or port, or a line
// number outside 1 to 10 is an error.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_programmer.h"

struct AvrParallelWiring {
  const char* name;
  std::array<int, 8> data;  // socket pins of DATA0..DATA7
  // Socket pins of lines 2..10 (/OE, /WR, BS1, XA0, XA1, XTAL1, RESET, PAGEL,
  // BS2); 0 = not connected.
  std::array<int, 9> lines;
};

const std::vector<AvrParallelWiring>& AvrParallelWirings();
std::unique_ptr<SimConfiguration> MakeAvrParallelConfiguration(const AvrParallelWiring& wiring);

// Length of the settling step 0x34.
constexpr uint64_t kAvrSettleNs = 1'000;
