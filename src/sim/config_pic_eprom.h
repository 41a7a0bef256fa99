// The configurations of the parallel-mode EPROM microcontrollers. What the
// programmer does with its lines under these names is our own reading, made to
// agree with the command sequences the modules send.
//
// "pic16c54dip18", "pic16c57dip28" (12-bit words): control lines (register
// 0x12; n sets line n, n | 0x80 clears it): line 1 up, the programmer drives
// the chip's twelve data pins, RA0-RA3 from bits 0-3 of register 0x10 and
// RB0-RB7 from register 0x11; down, it releases them. Line 2 drives OSC1
// (PROG/VERIFY), line 3 drives T0CKI (the counter clock), line 4 frames the
// switching of the programming voltage and drives no pin. 0x01 latches bits 0-7
// of the data pins, 0x02 bits 8-11 (high nibble 0).
//
// "pic17dip40" (chip turned end for end in the socket), "pic17dip40std",
// "pic17TQFP44", "pic17PLCC44" (16-bit words): port 0 is AD15-AD8, port 1
// AD7-AD0; the programmer drives them while line 4 is up and releases them
// while it is down; 0x01 latches what port 0's pins read, 0x02 port 1's. Line
// 2 drives PPGM. Line 3's rising edge, with line 4 up, strobes PALE (the bus
// becomes the address); with line 4 down, its rising edges run a word cycle of
// three: the first lowers PVER (the chip drives the word), the second raises
// it, the third strobes PNEXT. Lowering line 4 starts a new cycle. TEST is held
// high. Line 5 down gives OSC1 the programmer's clock, up takes it away; a
// clock pin named with parameter 0x17 takes precedence (firmware 5 and later).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

// Where a 12-bit part's pins are in the socket.
struct Pic16c5xWiring {
  const char* name;
  int vdd, vss, mclr, t0cki, osc1;
  int data[12];  // RA0-RA3, RB0-RB7
};
const std::vector<Pic16c5xWiring>& Pic16c5xWirings();

// The socket pin each DIP40 pin of a PIC17C4x reaches under a configuration
// (index: chip pin - 1; 0: none), for SimProgrammer::InsertChipAt. Empty for
// another name.
std::vector<int> Pic17SocketPins(const std::string& configuration);
const std::vector<std::string>& Pic17ConfigurationNames();

// The built-in maps (firmware 5 and later), in the parallel-bus form (function
// 0): 12-bit parts: y0 = RA0-RA3, y1 = RB0-RB7, y2 = the pins of lines 1 to 4
// (0: none), the low list VDD, VSS, MCLR. PIC17: y0 = port 0's pins (AD8 up),
// y1 = port 1's (AD0 up), y2 = lines 1 to 5 (line 2 PPGM, line 3 PALE, line 4
// PVER, line 5 OSC1), y3 = PNEXT, the low list VDD, VSS (both on the DIP), MCLR,
// the high list TEST.
std::vector<std::pair<std::string, SimPinMap>> PicEpromPinMaps();

// The decoder of one of these names; nullptr for another name.
std::unique_ptr<SimConfiguration> MakePicEpromConfiguration(const std::string& name);
