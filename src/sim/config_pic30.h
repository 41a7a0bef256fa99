// The dsPIC30 configurations of the simulated programmer ("pic30..."): an
// engine that turns port writes and control-line strobes into dsPIC30 ICSP
// frames on the clock (PGC) and data (PGD) socket pins of the configuration's
// package.
//
// A frame leaves when control line 1 falls: the low four bits of port 0 as the
// command, then ports 1, 3 and 4 (bits 0-7, 8-15, 16-23) as the 24-bit
// operand, all LSB first. Each bit is put on PGD as PGC rises and taken by the
// chip as PGC falls. A frame that leaves while control line 3 is high is a
// REGOUT: the engine drives the low eight operand bits, then releases PGD for
// sixteen clocks and keeps the bit it samples late in each high half; 0x03
// latches the low byte of those sixteen bits into the reply, 0x04 the high
// byte (our reading of the bitstream). Line 4 rising hands PGC and PGD to the
// engine, which holds them low between frames; line 2 carries nothing to the
// chip here and is kept for the trace.
//
// Wiring, from the dsPIC30F pin-outs (PGC/RF2 and PGD/RF3): 28 pins from row 7
// (chip pins 17/18), 40 pins from row 1 (25/26). The in-circuit cable
// ("pic30isp") carries MCLR/VPP, PGC and PGD on socket pins 22, 23 and 24 and
// VDD on 21, as the module routes VPP and VCC. The 44-pin adapters take VSS,
// VDD and MCLR/VPP to socket pins 10, 11 and 22 and PGC/PGD to 4/5, the pins of
// the QFP adapter's contact mask.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

constexpr uint64_t kPic30HalfClockNs = 500;
constexpr uint64_t kPic30FrameGapNs = 1'000;

struct Pic30Wiring {
  const char* name;
  int clockPin;  // socket pin of PGC
  int dataPin;   // socket pin of PGD
  int vddPin;    // socket pins of VDD, VSS (0: the board's own) and MCLR/VPP
  int vssPin;
  int mclrPin;
};

const std::vector<Pic30Wiring>& Pic30Wirings();
// The wiring of a configuration name; nullptr for another name.
const Pic30Wiring* FindPic30Wiring(std::string_view name);

// The function the programmer runs for the engine (firmware 5 and later), as
// the other PIC engines with one clock and one data line.
constexpr int kPic30Function = 22;
// The frame length in clocks the maps give as rx= (the PIC18 maps' 20 is their
// 4 + 16): 4 + 24.
constexpr int kPic30MapRx = 28;
// The built-in pin maps the simulator recognises as dsPIC30 configurations:
// "f=22,sck=PGC,sdi=PGD,gnd=VDD,VSS,MCLR,rx=28," (the cable: "gnd=VDD,MCLR,").
std::vector<std::pair<std::string, SimPinMap>> Pic30PinMaps();

// The engine under a configuration name of Pic30Wirings(); nullptr for another name.
std::unique_ptr<SimConfiguration> MakePic30Configuration(const std::string& name);
