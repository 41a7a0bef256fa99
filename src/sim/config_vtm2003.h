// The byte-wide memory configuration of the simulated programmer: the data port
// and the low address port wired to the standard placement at the socket's lower
// end, an address counter over A0..A19 that stops at the top, the 1024-byte
// block read, the write strobes, the JEDEC command cycles at the two unlock
// addresses (0x29, 0x2A), the page load (0x53, and 0x4F 0x19 n from the
// uploaded block on firmware 3 and later), the data-port latch, and 10 us for
// each 0x00. Port 3 drives socket pins 26 to 32 as the logic tester's does.
//
// Times: 0x00, 0x03, 0x28, each strobe, each unlock cycle and each byte of a
// page load last 10 us; a strobe holds its line low for the first 1 us of
// them. The 1024 reads of 0x27 and the port writes take no time of their own.
//
// 0x26 b puts b on a microcontroller's data pins, 0x25 latches them into the
// reply; from the first 0x26 on (until port 2 is written again) the port mode
// governs those pins instead of the bus: 15 drives them, any other releases
// them. Which pins depends on where VCC goes: socket pin 40 (a 40-pin chip
// filling the socket) gives pins 1 to 8, any other pin those of a 20-pin chip
// with pin 1 in socket pin 11, socket pins 22 to 29 (its pins 12 to 19). The
// bus's data lines never change with the port mode before port 2 is written
// or a bus command used: they stay as the pin commands set them, since a chip
// driven pin by pin may have its control pins there. A mode takes the pins
// when it is set: a pin command after it keeps the level it sets.
//
// 0x29 and 0x2A drive A0..A14 on the 32-pin placement's lines and strobe pin
// 35: they reach 32-pin chips. On a 28-pin chip at the lower end, that A14
// line (pin 33) is the chip's /WE and pin 35 is off the chip.
#pragma once

#include <memory>

#include "sim/sim_programmer.h"

// Socket pins of the bus. Port 1 carries A0..A7 bit-reversed (port bit b is
// socket pin 9 + b, so A0 is pin 16); port 2 carries D0..D7.
constexpr int kVtmDataPins[8] = {17, 18, 19, 21, 22, 23, 24, 25};
constexpr int kVtmHighAddressPins[12] = {31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 35, 5};  // A8..A19
constexpr int kVtmChipEnablePin = 26;
constexpr int kVtmWideChipDataPins[8] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kVtmNarrowChipDataPins[8] = {22, 23, 24, 25, 26, 27, 28, 29};
constexpr int kVtmWideChipVccPin = 40;

std::unique_ptr<SimConfiguration> MakeVtm2003Configuration();
