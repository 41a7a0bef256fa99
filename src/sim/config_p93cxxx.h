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

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

constexpr int kP93DoPin = 20;
// The rest of the DIP8 at the socket's foot: CS, SK, DI, and the supply pins.
constexpr int kP93CsPin = 17;
constexpr int kP93SkPin = 18;
constexpr int kP93DiPin = 19;
constexpr int kP93GndPin = 21;
constexpr int kP93VccPin = 24;

// The built-in pin map that loads "p93cxxx": the serial function with chip
// select, clock, data in and data out on the chip's pins, its supply pins low.
SimPinMap P93cxxxPinMap();

std::unique_ptr<SimConfiguration> MakeP93cxxxConfiguration();

// A configuration whose one command, a single byte, latches the levels of
// `pins` into the next reply byte, pins[k] in bit k.
std::unique_ptr<SimConfiguration> MakePinLatchConfiguration(std::string name, uint8_t command,
                                                            std::vector<int> pins);
