#ifndef QUOLVENDER_SIM_JTAG_BOARD_H
#define QUOLVENDER_SIM_JTAG_BOARD_H

// A JTAG part on a target board (or an adapter) reached through the cable's
// lines: the part sees only the lines wired to it, its supply pins on the
// VCC line or the board's own supply, its ground pins on the GND line or the
// board's ground.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_programmer.h"

struct JtagBoardWiring {
  std::vector<std::pair<int, int>> lines;  // part pin -> programmer pin
  std::vector<int> vcc;                    // part's supply pins
  std::vector<int> gnd;                    // part's ground pins
  int vccLine = 0;                         // programmer pin feeding the supply
  int gndLine = 0;                         // 0: the board's own ground
  int tdoPin = 0;                          // part's TDO
  int tdoLine = 0;                         // programmer pin reading TDO
  int pinCount = 40;
};

// ownMv > 0: the board powers itself, and the programmer's supply on the
// VCC line is a violation.
std::shared_ptr<SimChip> MakeJtagBoard(std::shared_ptr<SimChip> chip, JtagBoardWiring wiring, int ownMv);

#endif
