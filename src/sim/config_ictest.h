// The logic-tester configuration ("ictest"): three 8-bit ports whose bits go to
// the socket pins a DIP chip of 14 to 24 pins covers when its ground pin sits on
// socket pin 20 (socket pins 9 to 32, pin 20 being the ground).
//
//   port 1 bits 0..7  -> socket pins  9..16
//   port 2 bits 0..2  -> socket pins 17..19
//   port 2 bits 3..6  -> socket pins 21..24
//   port 2 bit  7     -> socket pin  25
//   port 3 bits 0..6  -> socket pins 26..32   (bit 7: no pin)
//
// Port writes only stage a pattern; writing register 0x15 drives all three
// ports onto their pins at once. Commands 0x04, 0x03 and 0x02 latch the levels
// read back from the pins of ports 3, 2 and 1 into the reply. The tester's
// libraries are written for the same assignment (see data/README).
#pragma once

#include <memory>

#include "sim/sim_programmer.h"

// Socket pin of bit `bit` of port `port` (1..3), 0 when the bit has no pin.
int IcTestSocketPin(int port, int bit);

std::unique_ptr<SimConfiguration> MakeIcTestConfiguration();
