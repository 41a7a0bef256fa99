// The configurations of the one-time-programmable 14-bit microcontrollers.
//
// "mdt10p...": a serial command engine. FPGA control lines (register 0x12):
// line 2 frames a command (the ports are loaded while it is up; its fall
// sends the frame), line 5 up makes the frame a bare 5-bit command, down a
// 13-bit one with its operand, line 3 up resets the engine, which from then
// on holds clock and data low between frames. A frame is the value
// port 0 | port 1 << 8, least significant bit first: each bit is put on the
// data pin, the clock raised for half a period, the data pin sampled, the
// clock lowered. Command 0x01 returns the eight bits sampled during the last
// operand, the first in bit 0: a part that answers in its operand gives its
// seven data bits in bits 7..1.
//
// "mdt2000" and "cr80px00": a split-word engine. Line 1 is the direction of
// the data ports (up: the programmer drives each port written since the load;
// down: it releases them); every other line drives one socket pin. mdt2000
// takes its lines from register 0x12, cr80px00 from writes to port 2 (n sets
// line n, n | 0x80 clears it). Port 0 is the 18-pin parts' data bus (socket
// pins 17..24), port 1 the 28-pin parts' (16..23); commands 0x01 and 0x02
// latch what ports 0 and 1 read.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

constexpr uint64_t kMdtHalfClockNs = 500;

struct Mdt10pWiring {
  const char* name;
  int clockPin, dataPin;
  int vddPin, vssPin, vppPin;  // listed in the built-in map's low list
};
const std::vector<Mdt10pWiring>& Mdt10pWirings();

struct SplitWordWiring {
  const char* name;
  bool linesOnPort2;
  std::array<int, 12> linePins;  // by line number; 0: not wired; line 1 is the direction
};
const std::vector<SplitWordWiring>& SplitWordWirings();
constexpr int kSplitWordPort0[8] = {17, 18, 19, 20, 21, 22, 23, 24};
constexpr int kSplitWordPort1[8] = {16, 17, 18, 19, 20, 21, 22, 23};

// The functions of the built-in maps (firmware 5 and later): the serial engine
// as the maker's serial OTP map (em78p458), the split-word engine as the
// parallel bus (vtm2003).
constexpr int kMdt10pFunction = 9;
constexpr int kSplitWordFunction = 0;
std::vector<std::pair<std::string, SimPinMap>> MdtOtpPinMaps();

// The decoder of one of these names; nullptr for another name.
std::unique_ptr<SimConfiguration> MakeMdtOtpConfiguration(const std::string& name);
