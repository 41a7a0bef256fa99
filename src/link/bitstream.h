// Loading the programmer's FPGA with the configuration a chip family needs: a
// bitstream file from the folder of the model and firmware, or, from firmware 5
// on, the built-in pin map of the same name.
#pragma once

#include <string>

// Path of the bitstream last loaded successfully; "no_part" until then. A reload
// of the same path is skipped, and the contact check waits for a first load.
extern std::string LastBitstreamName;
constexpr const char* kNoBitstream = "no_part";

// Loads the configuration `name` (a file name without folder, e.g. "vtm2003.bit").
void LoadFpgaBitstream(const std::string& name);

// Folder below the program folder that holds the connected programmer's bitstream
// files ("BLib/" ... "BLib4/"), or "" when the programmer takes none.
std::string BitstreamFolder();

// Back to the start-up value (tests).
void ResetBitstream();
