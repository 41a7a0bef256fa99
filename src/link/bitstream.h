// Loading the programmer's FPGA with the configuration a chip family needs: a
// bitstream file from the folder of the model and firmware, or, from firmware 5
// on, the built-in pin map of the same name.
#pragma once

#include <string>

// Path of the bitstream last loaded successfully ("pin map " and the name from
// firmware 5 on); "no_part" until then and after any load that failed. A
// reload of the same path is skipped, and the contact check refuses to let a
// chip's operations run while no configuration is loaded.
extern std::string LastBitstreamName;
constexpr const char* kNoBitstream = "no_part";
constexpr const char* kPinMapPrefix = "pin map ";

// Whether the connected programmer takes a configuration at all: every model
// above 853, and any model from firmware 5 on. The others answer with the
// logic they were built with.
bool TakesConfiguration();

// The logic a programmer that takes no configuration was built with. Model 853
// drives the socket pins one command at a time and samples its data pins with
// 0x03; the in-circuit cables (models below 800) carry the SPI byte engine of
// the in-circuit configuration. Every other engine (the byte-wide frame's block
// commands, the I2C byte engine, the PIC, AVR and 8051 engines) comes with a
// configuration.
enum class BuiltInLogic { kNone, kSocketPins, kSpiEngine };
// kNone on a programmer that takes configurations, and with none connected.
BuiltInLogic ProgrammerBuiltInLogic();
// Whether a module that runs on `builtIn` (kNone: it needs its configuration)
// can run on the connected programmer (true with none connected).
bool RunsOnProgrammer(BuiltInLogic builtIn);

// False while the connected programmer takes a configuration (a bitstream, or
// a pin map from firmware 5 on) and the last load did not give it one: nothing
// may run on the chip then.
bool ConfigurationLoaded();

// Loads the configuration `name` (a file name without folder, e.g. "vtm2003.bit").
void LoadFpgaBitstream(const std::string& name);

// Folder below the program folder that holds the connected programmer's bitstream
// files ("BLib/" ... "BLib4/"), or "" when the programmer takes none.
std::string BitstreamFolder();

// Back to the start-up value (tests).
void ResetBitstream();
