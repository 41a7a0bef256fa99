// Chip models by name, for putting a chip in the simulated socket from the
// command line (QUOLVENDER_PROGRAMMER=sim:MODEL:FIRMWARE:CHIP).
#pragma once

#include <memory>
#include <string>

#include "sim/sim_chip.h"

// A fresh model of the named chip ("27C256", "29F040", "28F010", "28F001BX-T",
// "28SF040", "29C010A", "29EE010", "24C02", "W25Q16", "7400", ...), compared without regard to case; nullptr when none is known.
std::shared_ptr<SimChip> MakeSimChipByName(const std::string& name);

// The socket row of pin 1 in the program's standard placement: the chip's
// ground corner (its last left-hand pin) on socket pin 20.
int StandardSocketRow(int pinCount);
