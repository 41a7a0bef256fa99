// The STM8 single-wire (SWIM) configurations "stm8swim*", as far as the wire
// shows them; the bitstream's timing is not published, so this is our reading:
//   0x4A 6 / 0x4A 11   the following 0x5C bytes are SWIM command codes / data
//   0x5C b             b on the SWIM line
//   0x64, 0x65         the line's two levels for the entry sequence
//   0x4F 0x20 hi lo    a timed pulse sequence of value hi lo
// SWIM commands traced with their arguments: 0 SRST, 1 ROTF (count, 24-bit
// address), 2 WOTF (count, address, data). Nothing is read back: the decoder
// drives no chip. The bridge's send and capture bytes that reach this
// configuration pass as no-ops (a capture latches 0x00, as nothing answers).
// Port 0 bit 0 drives the chip's reset where the wiring has one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

struct SwimWiring {
  const char* name;
  int swim;   // the SWIM line
  int reset;  // NRST, driven by port 0 bit 0
  int supply;  // the supply pin the module switches (0: none)
  int package;
};

const std::vector<SwimWiring>& SwimWirings();
std::unique_ptr<SimConfiguration> MakeSwimConfiguration(const SwimWiring& wiring);
// Its built-in pin map: function kSwimFunction, sdi and sdo the SWIM line, y0
// the reset, the low list the supply pin, pkg the adapter's package.
constexpr int kSwimFunction = 11;
SimPinMap SwimPinMap(const SwimWiring& wiring);
