// The firmware-hub configuration "i82802": the bitstream makes the programmer
// the bus master of a firmware-hub or LPC flash in its parallel-programming
// (address/address multiplexed) mode. The part sits in a PLCC32-to-DIP32
// adapter with pin 1 in socket row 5: chip pin p on socket pin p + 4. The
// multiplexed row and column cycles are the bitstream's own; the simulator
// takes the module's commands at address and command level and hands each bus
// cycle to the part (FirmwareHubChip::BusWrite, BusRead).
//
// Module commands and the core commands it hears:
//   port 3, 4, 5        bits 0-7, 8-15, 16-23 of the bus address counter
//                       (each write loads its own byte of the counter)
//   port 2 n / n|0x80   signal n (1..7) low / high: 1 the data lines' direction
//                       (low: driven, for write cycles; high: released, for
//                       reads), 2 R/C# (socket 35), 3 OE# (28), 4 WE# (27),
//                       6 RST# (6); 5 and 7 reach nothing
//   0x4C b              one write cycle of b at the counter's address
//   0x3D b              program b (status-register parts): write cycles 40H
//                       and b at the address, then the status read until
//                       bit 7 is set
//   0x3C b              program b (JEDEC parts): AAH at 5555H, 55H at 2AAAH,
//                       A0H at 5555H, b at the address, then reads until DQ6
//                       stops toggling
//   0x37                1024 read cycles from the address on, sent as one IN
//                       transfer of 1024 bytes
//   older command cycle register 0x12 = 39H or 59H puts the row half of 5555H
//                       or 2AAAH on the address lines, 29H or 49H the column
//                       half; signal 2 falling latches the row, rising the
//                       column; port 0 holds the data; signal 4 low, then
//                       high, is the write cycle at the latched address
// The counter advances by one after each program (0x3D, 0x3C) and past the
// bytes of each 0x37; a command cycle (0x4C) leaves it. A program waits for
// the part at most kHubProgramLimitNs and then moves on, ready or not: a
// module learns of a part that never gets ready from its status.
//
// A write cycle needs signal 1 low and OE# high, a read signal 1 high and OE#
// low (else the programmer and the part drive the data lines together); the
// older write also needs a latched row and column. What breaks these, any
// other register 0x12 value, port 1 and port-2 values naming no signal are
// simulator errors, and the cycle is not made. With no firmware hub in the
// socket nothing answers: reads give FFH. Contact faults on the bus lines are
// not modelled (the contact check finds them).
//
// Times: a write cycle 250 ns, a read cycle 250 ns; a program's wait runs to
// the part's own end (1 us at least), then one read cycle: the reads a real
// poll makes in between change nothing and are skipped.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

class FirmwareHubChip;

constexpr uint64_t kHubProgramLimitNs = 1'000'000;
// Pin 1 of the part in socket row 5 (the standard place of a 32-pin part).
constexpr int kFirmwareHubRow = 5;
// The socket pins a firmware-hub part reaches that the contact check senses
// (bit k-1 = socket pin k): 6-25, 27-28, 32-36.
constexpr uint64_t kFirmwareHubContactMask = 0xF8DFFFFE0ull;

std::unique_ptr<SimConfiguration> MakeFirmwareHubConfiguration();

// The built-in pin map of "i82802" as the simulator reads it: function 17,
// y0 the data lines DQ0..DQ7, y1 and on the address lines A0..A10, bx= the
// signals 1 to 8 (1 the direction, dir0=), hi= the pin the bitstream holds high.
SimPinMap FirmwareHubPinMap();

// Puts the part in its adapter in the socket (pin 1 in row 5).
void InsertFirmwareHub(SimProgrammer& sim, std::shared_ptr<FirmwareHubChip> chip, uint64_t badSocketPins = 0);
