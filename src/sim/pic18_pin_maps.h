// The built-in pin maps the simulator takes for its PIC18 configurations: the
// maker's pic18dip40 (the ICSP engine's function with PGC and PGD, RB5/PGM held
// on the bus) and ours of the same form for the other placements, each from the
// engine's wiring of that name.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sim/sim_pin_map.h"

std::vector<std::pair<std::string, SimPinMap>> Pic18PinMaps();
