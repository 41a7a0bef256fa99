// Programmers without an FPGA (model 853 and the older models below 800) load
// no configuration: they answer with the logic they were built with, which the
// simulator installs with their identity.
//
// Model 853: its data port sits on the data pins of the byte-wide placement
// (socket pins 17, 18, 19, 21 to 25 for bits 0 to 7), and 0x03 latches it into
// the next reply byte (bit 1 = socket pin 18). It powers an 8-pin chip from its
// pin drivers: its VPP switches carry the VCC level while the VPP level is set
// to 0 V, and a pin it drives low sinks the chip's supply current as ground.
// That is how its Microwire modules power the chip, with VPP at 0 V routed to
// the chip's supply pin and its ground pin driven low.
//
// Models below 800: the in-circuit cable's SPI byte engine, wired as "at25isp".
#pragma once

#include <cstdint>
#include <memory>

#include "sim/sim_programmer.h"

constexpr int32_t kModel853 = 853;
constexpr int32_t kCableModelsBelow = 800;

// The level a routed VPP switch puts on its pin.
int VppSwitchMillivolts(int32_t model, int vppMv, int vccMv);
// A pin the programmer drives low grounds the chip on it.
bool LowPinGroundsChip(int32_t model);

// The built-in logic of the model, nullptr for models that load configurations.
std::unique_ptr<SimConfiguration> MakeFixedLogic(int32_t model);
