// The PIC configurations of the simulated programmer ("pic16dip..." and
// "pic10f..."): one ICSP engine that clocks command and data frames on the
// clock (PGC) and data (PGD) socket pins of the configuration's package.
//
// Engine commands:
//   0x31 c          the six low bits of c, LSB first: a command without data
//   0x32 c          the command, then a 16-clock read frame with PGD released;
//                   the 14 bits sampled at clocks 2 to 15 become two reply bytes,
//                   bits 0..7, then bits 8..13
//   0x33 c lo hi    the command, then the 16 bits lo | hi << 8, LSB first (bit 0
//                   and bit 15 are the frame's start and stop bits)
//   0x34            reset: PGC and PGD driven low
// Each bit is put on PGD as PGC rises and taken by the chip as PGC falls; PGC
// stays half a period high and half low, and frames are kIcspFrameGapNs apart.
// FPGA register 0x14 selects the engine's mode: 0x84, mid-range ICSP, is the
// one modelled.
//
// Wiring, from the placements the PIC modules show and the parts' pin-outs:
// 8 pins from row 17 (PGC on chip pin 6, PGD on 7); 14 pins from row 14 or 20
// pins from row 11 on models from 3100 (chip pins 12/13 and 18/19); below 3100
// "pic16dip14" takes both turned end for end from rows 8 and 5, which puts their
// PGC and PGD on socket pins 12 and 13; 18 pins from row 12 (RB6/RB7 on chip pins
// 12/13), the same parts in 20-pin SSOP from row 11; 28 pins from row 7 (27/28,
// or RB6/RB7 on 16/17 for "pic16dip29"); 40 pins from row 1 (39/40); the 10F
// parts in the 8-pin socket from row 17 (GP1/GP0 on chip pins 4/5) or in the
// SOT-23 adapter from row 18 (chip pins 3/1). The in-circuit cable's lines are
// placed by the simulator: VDD 21, MCLR/VPP 22, PGC 23, PGD 24, the target's
// own ground. The 44-pin adapters ("pic16plcc44", "pic16qfp44") take a 40-pin
// part's VSS, VDD and MCLR to socket pins 10, 11 and 22, PGC and PGD to 16 and
// 19 (PLCC) or 20 and 21 (QFP).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

constexpr uint64_t kIcspHalfClockNs = 500;
constexpr uint64_t kIcspFrameGapNs = 1'000;

struct PicIcspWiring {
  const char* name;
  int clockPin;  // socket pin of PGC
  int dataPin;   // socket pin of PGD
  // The chip's supply pins, which a built-in pin map of the configuration lists
  // in its low list (VDD, VSS, MCLR); 0 where no map is recognised. The
  // in-circuit cable has no VSS line: its map lists VDD and MCLR.
  int vddPin = 0;
  int vssPin = 0;
  int mclrPin = 0;
};

const std::vector<PicIcspWiring>& PicIcspWirings();
const PicIcspWiring* FindPicIcspWiring(const std::string& name);

// The function the programmer runs for the PIC ICSP engine (firmware 5 and later).
constexpr int kIcspFunction = 22;
// The built-in pin maps the simulator recognises as PIC configurations, by name:
// the engine's clock (sck=), its data line (sdi=) and the supply pins.
std::vector<std::pair<std::string, SimPinMap>> PicIcspPinMaps();

// The engine under a configuration name of PicIcspWirings(); nullptr for another name.
std::unique_ptr<SimConfiguration> MakePicIcspConfiguration(const std::string& name);
// The engine on the pins of `wiring`, for a configuration that carries its
// commands beside its own (the PIC18 44-pin adapters).
std::unique_ptr<SimConfiguration> MakePicIcspEngine(const PicIcspWiring& wiring);
