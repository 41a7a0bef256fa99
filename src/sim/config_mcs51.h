// The 40-pin 8051 configurations of the parallel-mode modules: "p51dip40" and
// "vtm2003" for a DIP40 in the socket (pin 1 in row 1, socket pin = chip pin),
// "vtm2003at51plcc44" and "p51plcc44" for the 44-pin adapter (adapter_mcs51.h).
//
// Module commands:
//   port 0 (0x10 v)  the address port, P1.0..P1.7, driven with v
//   0x21 b           the data port, P0: driven with b in port mode 15,
//                    released in 7
//   0x22             the data port's levels become the next byte of the reply
//   0x20             a 256-byte reply of the data port's levels at the address
//                    on the pins and the 255 above it: only the address port
//                    steps, and it ends where it began
// Port modes 0 and 1 turn the ports round for parts that take their data on
// P1 and the low address on P0: port 0 drives P1 in mode 0 and releases it in
// mode 1, 0x21 drives P0 in both, and
//   0x01             P1's levels become the next byte of the reply.
// Ports 1 and 2 reach nothing here. 0x18 is a 50 us pause; 0x21, 0x22, 0x01
// and port writes each last 10 us, the bitstream's bus cycle.
//
// "vtm2003sm59" is the DIP40 wiring with the SyncMOS key opener on port 5
// (below firmware 5), see config_mcs51.cpp.
//
// "vtm2003" serves the memory modules' wiring as well (config_vtm2003.h). The
// two share socket pins, so only the wiring that the last of its own commands
// came from follows the port mode; 0x20 always answers as above.
//
// "tp2804" (DIP40) and "tp2804p44" (the adapter) drive the chip through whole
// ports, a wiring of ours read from the modules' wire behaviour: the data port
// and port 0 as above, port 1 A8..A15 on P2.0..P2.7, port 2 eight control
// lines on P3.0..P3.7 (bit k on P3.k).
#pragma once

#include <memory>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

struct Mcs51Wiring {
  int addressPins[8];      // port 0 bits 0..7: P1.0..P1.7
  int dataPins[8];         // P0.0..P0.7
  int highAddressPins[8];  // port 1: P2.0..P2.7 on the control-port wiring, else 0
  int controlPins[8];      // port 2: P3.0..P3.7 likewise
  int gnd;
  int vcc;
};

const Mcs51Wiring& Mcs51SocketWiring();
const Mcs51Wiring& Mcs51AdapterWiring();

std::unique_ptr<SimConfiguration> MakeP51Dip40Configuration();
std::unique_ptr<SimConfiguration> MakeVtm2003At51Plcc44Configuration();
std::unique_ptr<SimConfiguration> MakeP51Plcc44Configuration();
std::unique_ptr<SimConfiguration> MakeVtm2003Sm59Configuration();
// "vtm2003" with both wirings, as the programmer loads it.
std::unique_ptr<SimConfiguration> MakeVtm2003BothWiringsConfiguration();
std::unique_ptr<SimConfiguration> MakeTp2804Configuration();
std::unique_ptr<SimConfiguration> MakeTp2804P44Configuration();

// The built-in pin map of the adapter's configuration: the parallel function
// (0, as "vtm2003"), output row y0 the data port P0.0..P0.7, y1 the address
// port P1.0..P1.7 (read back on the same pins), the low list the chip's ground
// and VCC. DIP40 takes the maker's "vtm2003" map.
SimPinMap Mcs51AdapterPinMap();
// The same for "p51dip40", a DIP40 in the socket: a name the maker's table
// lacks, so the map is ours.
SimPinMap Mcs51SocketPinMap();
// "vtm2003sm59" from firmware 5 on: the DIP40 map with the key's clock (pin 1)
// and data (pin 3) in its sck= and sdi= slots. Our map, as the maker's table
// names the configuration without its text.
SimPinMap Vtm2003Sm59PinMap();
// The maps of ours for "tp2804" and "tp2804p44": rows y0..y3 the data port and
// ports 0, 1 and 2 (read back on the same pins), the low list ground and VCC.
SimPinMap Tp2804PinMap();
SimPinMap Tp2804P44PinMap();
