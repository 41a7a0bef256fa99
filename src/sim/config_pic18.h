// The PIC18 configurations of the simulated programmer ("pic18..."): an engine
// that turns port writes and control-line strobes into PIC18 serial frames on
// the clock (PGC) and data (PGD) socket pins of the configuration's package.
//
// A frame leaves when control line 1 falls: the low four bits of port 0 as the
// command, then port 1 (low byte) and port 3 (high byte) as the 16-bit operand,
// all LSB first. Each bit is put on PGD as PGC rises and taken by the chip as
// PGC falls. Commands 2 and 8 to 11 are reads: after the command the engine
// gives eight clocks with PGD low and eight with PGD released, and keeps the
// byte sampled late in each high half; 0x03 latches it into the reply.
//
// The programming hold: a frame that leaves while control line 4 is low holds
// PGC high at its fourth command clock. Below firmware 5 the hold lasts until
// line 4 rises again (the module spends its waits meanwhile); 0x44 n arms the
// next held frame with a hold of n x kPic18HoldUnitNs, timed by the engine, and
// the later rise of line 4 only ends the held state. Lines 2 and 3 carry nothing
// to the chip here; they are kept for the trace.
//
// Wiring, from the packages the PIC18 modules place and the parts' pin-outs
// (PGC/PGD on RB6/RB7): 40 pins from row 1 (chip pins 39/40); 28 pins from row 7
// (27/28), also "pic18f2331dip28"; 18 pins from row 12 (12/13). The in-circuit
// cable's lines are placed by the simulator. The 44-pin adapters are not modelled.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/sim_programmer.h"

constexpr uint64_t kPic18HalfClockNs = 500;
constexpr uint64_t kPic18FrameGapNs = 1'000;
// Our reading of the count that 0x44 takes: one unit per millisecond.
constexpr uint64_t kPic18HoldUnitNs = 1'000'000;

struct Pic18Wiring {
  const char* name;
  int clockPin;  // socket pin of PGC
  int dataPin;   // socket pin of PGD
};

const std::vector<Pic18Wiring>& Pic18Wirings();

// The engine under a configuration name of Pic18Wirings(); nullptr for another name.
std::unique_ptr<SimConfiguration> MakePic18Configuration(const std::string& name);
