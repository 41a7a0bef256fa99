// The 44-pin adapter of the 40-pin 8051 configurations ("vtm2003at51plcc44",
// "p51plcc44"): a PLCC44 socket on a board that plugs into the programmer's
// socket. The modules drive the DIP40 pin numbers for every signal, so the
// board takes each signal to the socket pin of its DIP40 place, except that
// - VCC comes from socket pin 42,
// - EA/VPP is reached from pin 33 as well as from its own pin 31: modules send
//   the programming voltage to either, and drive pin 31 high as a logic level,
// - P0.6 leaves pin 33 to EA/VPP and takes pin 40, where a DIP40 has VCC.
// Pins 41 and 43 to 48 reach nothing. The table is the whole map; a module
// that needs another placement adds its wires here.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"
#include "sim/sim_programmer.h"

struct AdapterWire {
  int socketPin;
  Mcs51Signal signal;
};

const std::vector<AdapterWire>& Mcs51AdapterWires();

// The socket pins wired to a signal, in the table's order (empty for none).
std::vector<int> Mcs51AdapterPins(Mcs51Signal signal);

// Puts a 44-pin 8051 with the PLCC44 pin-out (Mcs51Plcc44()) on the adapter in
// the simulated socket; `badSocketPins` are adapter pins without contact
// (bit k-1 = socket pin k). sim.chip() is then the adapter board.
void InsertOnMcs51Adapter(SimProgrammer& sim, std::shared_ptr<SimChip> chip, uint64_t badSocketPins = 0);
