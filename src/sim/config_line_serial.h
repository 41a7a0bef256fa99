// Serial chips clocked bit by bit on the FPGA control lines: each of lines 1 to
// 4 (register 0x12) drives one socket pin, high or low when set as the
// configuration wires it, and command 0x01 samples the chip's data output into
// bit 0 of the next reply byte. Until a line is first written it rests as if
// cleared; pins the configuration ties high are driven high from the start.
//   "x5045dip08", "x5045dip14": line 1 SCK (set: high), line 2 SI (set: low),
//     line 3 CS# (set: low, selected); SO sampled; WP# tied high.
//   "m6m80021_8pin", "m6m80021_10pin": line 4 CS (set: high, selected), line 2
//     SK (set: high), line 3 DI (set: low), line 1 the chip's control pin
//     (set: high); DO sampled.
#pragma once

#include <memory>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

std::unique_ptr<SimConfiguration> MakeX5045Dip08Configuration();
std::unique_ptr<SimConfiguration> MakeX5045Dip14Configuration();
std::unique_ptr<SimConfiguration> MakeM6m80021Pin8Configuration();
std::unique_ptr<SimConfiguration> MakeM6m80021Pin10Configuration();

// Their built-in pin maps (firmware 5 and later): function 15 with rst= the
// select pin, sck=, sdi= the data line to the chip and sdo= the sampled pin;
// output rows y0..y3 what lines 1 to 4 drive, the low list the supply pins and
// the high list the pins tied high.
SimPinMap X5045Dip08PinMap();
SimPinMap X5045Dip14PinMap();
SimPinMap M6m80021Pin8PinMap();
SimPinMap M6m80021Pin10PinMap();
