// The SyncMOS configurations.
//
// In-circuit programming, the byte engine of "i2c24c" (config_i2c24c.h) on the
// data and clock pins of each placement: 0x1E start, 0x3A b and 0x1F (a byte
// and its ninth clock), 0x3B (a byte in), 0x4A / 0x4B widths. Control line 1
// drives the data line and line 2 the clock, open-drain (set pulls low, clear
// releases); line 3, the old way of gating a chip clock, reaches no chip pin in
// these placements. 0x03 takes the data line's level into the reply, as 0x17 on
// its pin does. The lines have pull-ups of their own: where the pin option lets
// go of one, it reads high unless the chip pulls it low, whatever the socket's
// pull-ups are set to.
//   "sm39r24pin" data 18, clock 19; "sm39r28pin" 14, 15; "sm39r40pin" and
//   "sm59r09a5icp_40pin" 31, 29 (a DIP40's EA and PSEN); "sm59r09a5icp_44pin"
//   33, 30; "sm59r09a5icp_48pin" 34, 31; "SM39R4051(DIP20)" 22, 23 (P1.0 and
//   P1.1 of a 20-pin part from row 11); "sm39r_59r_icp" the cable, 23, 24.
//
// In-system start, "sm59r16a2isp" and "sm59d04isp40": a 40-pin 8051's signals
// in their DIP40 places (the 64-pin part on its adapter). Port 0 drives P0.0 to
// P0.7 (pins 39 down to 32); control lines drive, set high and clear low: line
// 1 EA (31), 2 P3.6 (16, the strobe the chip takes port 0 at), 4 ALE (30), 5
// PSEN (29), 6 RST (9). Other lines and ports reach nothing here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

struct SyncmosIcpWiring {
  const char* name;
  int data, clock;
  int vcc, gnd;  // for the pin map; gnd 0 on the cable (the board's ground)
};
const std::vector<SyncmosIcpWiring>& SyncmosIcpWirings();
std::unique_ptr<SimConfiguration> MakeSyncmosIcpConfiguration(const SyncmosIcpWiring& wiring);
// Their built-in pin maps (ours, as the maker's table lacks the names): the
// two-wire function, line 1 in row y0 and line 2 in y1, sck the clock, sdi and
// sdo the data line, the low list VCC and ground.
SimPinMap SyncmosIcpPinMap(const SyncmosIcpWiring& wiring);

constexpr int kSm59StartPort0Pins[8] = {39, 38, 37, 36, 35, 34, 33, 32};
constexpr int kSm59StartEa = 31;
constexpr int kSm59StartStrobe = 16;
constexpr int kSm59StartAle = 30;
constexpr int kSm59StartPsen = 29;
constexpr int kSm59StartRst = 9;
constexpr int kSm59StartVcc = 40;
constexpr int kSm59StartGnd = 20;

std::vector<std::string> Sm59StartConfigurationNames();
std::unique_ptr<SimConfiguration> MakeSm59StartConfiguration(const std::string& name);
// Their map (ours): the parallel function, row y0 port 0's pins, row y1 the
// pins of control lines 1 to 6 (0 for line 3, which reaches none), the supply
// pins in the low list.
SimPinMap Sm59StartPinMap();
