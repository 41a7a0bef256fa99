// The configurations of the STC parallel modules that reach the chip through
// whole programmer ports and control lines. Their bitstreams are not
// published; the wiring below is our reading of the modules' wire behaviour.
//
// "stc2009dip40" (a DIP40 in the socket) and "stc2009p44" (the 44-pin adapter,
// adapter_mcs51.h):
//   port 0   P0.0..P0.7, open drain: a 1 bit releases the pin, so the chip can
//            answer on it (the pins are pulled up), a 0 bit drives it low
//   0x01     P0's levels become the next byte of the pending reply
//   port 1   P3.0..P3.7 (bit k on P3.k)
//   port 2   bit 0 RST, bit 1 ALE, bit 2 PSEN, bit 3 EA; bits 4-7 reach nothing
//   port 3   A0-A7 on P1.0..P1.7
//   port 4   A8-A15 on P2.0..P2.7
//   port 5   any write steps the 16-bit address on P1 and P2 by one
// Register 0x16 is taken and changes nothing here.
//
// "stc12c5xdip20", "stc12c5xdip28", "stc12c5xPlcc32": port 1 is the chip's
// P1, driven while control line 0 is set and released while it is clear;
// 0x02 makes P1's levels the next byte of the pending reply; control lines
// 1..10 (register 0x12) drive the other signal pins. Only the 20-pin wiring
// is known (the 20-pin 8051 pin-out: P1 on chip pins 12-19, lines 1..10 on
// chip pins 1-9 and 11, the chip's pin 1 in socket row 11); the 28- and
// 32-pin ones keep the lines and port 1 as state and reach no pin.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

struct Stc2009Wiring {
  const char* name;
  int data[8];         // P0.0..P0.7
  int control[8];      // port 1: P3.0..P3.7
  int mode[4];         // port 2 bits 0..3: RST, ALE, PSEN, EA
  int addressLow[8];   // port 3: P1.0..P1.7
  int addressHigh[8];  // port 4: P2.0..P2.7
  int gnd;
  int vcc;
};

const std::vector<Stc2009Wiring>& Stc2009Wirings();
std::unique_ptr<SimConfiguration> MakeStc2009Configuration(const Stc2009Wiring& wiring);
SimPinMap Stc2009PinMap(const Stc2009Wiring& wiring);

struct Stc12c5xWiring {
  const char* name;
  int port1[8];   // P1.0..P1.7, 0 where unknown
  int lines[11];  // control lines 0..10, 0 for none
  int gnd;
  int vcc;
};

const std::vector<Stc12c5xWiring>& Stc12c5xWirings();
std::unique_ptr<SimConfiguration> MakeStc12c5xConfiguration(const Stc12c5xWiring& wiring);
SimPinMap Stc12c5xPinMap(const Stc12c5xWiring& wiring);
