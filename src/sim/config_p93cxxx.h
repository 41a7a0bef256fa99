// The Microwire configuration "p93cxxx". The modules clock the chip with pin
// commands (the core's 0x08 and 0x09); the configuration adds the sample
// command 0x01, which latches the level of the chip's DO, socket pin 20 (chip
// pin 4 of a DIP8 at the socket's foot), into bit 0 of the next reply byte.
// It drives no pin of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_programmer.h"

constexpr int kP93DoPin = 20;

std::unique_ptr<SimConfiguration> MakeP93cxxxConfiguration();

// A configuration whose one command, a single byte, latches the levels of
// `pins` into the next reply byte, pins[k] in bit k.
std::unique_ptr<SimConfiguration> MakePinLatchConfiguration(std::string name, uint8_t command,
                                                            std::vector<int> pins);
