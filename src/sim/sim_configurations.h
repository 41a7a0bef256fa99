// How the simulated programmer learns which FPGA configuration is loaded: from
// the tag in our stand-in bitstream files, or from the content of a built-in pin
// map. Decoders of a configuration's module commands register under its name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_programmer.h"

using SimConfigurationFactory = std::function<std::unique_ptr<SimConfiguration>()>;

// Registers (or replaces) the decoder of a configuration name, e.g. "vtm2003".
// Call it from code that runs (the simulator's set-up, a test): a static
// registrar alone in an object file of the static library is never linked in.
void RegisterSimConfiguration(const std::string& name, SimConfigurationFactory factory);
void UnregisterSimConfiguration(const std::string& name);

// The decoder registered under name (case is ignored: modules spell some names
// differently from the pin-map table); without one, a configuration that only
// knows its name and decodes no module command.
std::unique_ptr<SimConfiguration> MakeSimConfiguration(const std::string& name);

// Our stand-in bitstreams: after their header, 0xFF, this tag, the name and a NUL.
constexpr char kStandInTag[] = "QVCFG:";

// The configuration name in the tag at the start of bitstream data ("" when the
// data carries no complete tag: a maker's bitstream, or not all of it arrived yet).
std::string StandInName(const std::vector<uint8_t>& data);

// The configuration whose built-in pin map these three blocks give, read with
// the simulator's own decoder ("" when it knows no such map).
std::string PinMapName(const std::vector<uint8_t>& blocks);
