// The control-line configurations of the Winbond writer modes: FPGA control
// lines (register 0x12, line k set / k|0x80 cleared, set drives the pin high)
// and one programmer data port wired to socket pins; the sample command takes
// the levels of the data pins into the next reply byte (port bit i into bit i).
// Wiring only: what the lines mean is the chip's (sim/chips/w79e_core.h).
//   "W78e366dip40", "W78e366_44pin", "W78e366_48pin": port 0 bits 0..3, lines
//     0..7, sample 0x01;
//   "w79e2051dip20", "w79e2051dip16", "w79e2051dip14": port 1 bits 0..3, lines
//     1..8, sample 0x02 (the chip from row 11);
//   "w79e82xp20" (DIP20 from row 11), "w79e82x" (DIP20 from row 6, DIP28 from
//     row 4), "w79e225p44" (the 44-pin adapter): port 1 bits 0..7, lines 1..8
//     (the W79E225's 1..10), sample 0x02.
// Lines a bitstream does not route may be set and cleared; they reach nothing.
// Until the first command after loading, every routed line and data pin rests
// low.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

struct W79eLineWiring {
  const char* name;
  int dataPort;
  std::array<int, 8> data;    // socket pin of each port bit (0: none)
  std::array<int, 11> lines;  // socket pin of each control line 0..10 (0: none)
  uint8_t sample;
  int gnd, vcc, vpp;  // the chip's supplies, for the pin map (vpp 0: none)
};

const std::vector<W79eLineWiring>& W79eLineWirings();
std::unique_ptr<SimConfiguration> MakeW79eLineConfiguration(const W79eLineWiring& wiring);

// The built-in pin map of such a configuration (firmware 5 and later): the
// parallel function 0, output and input row 0 the data pins in bit order, the
// bus slots the pins of lines 0 up to the highest routed one (0 for a line
// routed nowhere), the low list ground, VCC and VPP.
SimPinMap W79eLinePinMap(const W79eLineWiring& wiring);

// A W78E366 on the 44- or 48-pin adapter (W78e366On44Pin(), W78e366On48Pin()):
// its pins are the socket pins, beyond the 40-pin rows.
void InsertW79eOnAdapter(SimProgrammer& sim, std::shared_ptr<SimChip> chip, uint64_t badSocketPins = 0);
