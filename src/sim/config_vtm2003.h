// The byte-wide memory configuration of the simulated programmer: the data port
// and the low address port wired to the standard placement at the socket's lower
// end, an address counter over A0..A19 that stops at the top, the 1024-byte
// block read, the write strobes, the JEDEC command cycles at the two unlock
// addresses (0x29, 0x2A), the page load, the data-port latch, and 10 us for
// each 0x00. Port 3 drives socket pins 26 to 32 as the logic tester's does.
#pragma once

#include <memory>

#include "sim/sim_programmer.h"

// Socket pins of the bus. Port 1 carries A0..A7 bit-reversed (port bit b is
// socket pin 9 + b, so A0 is pin 16); port 2 carries D0..D7.
constexpr int kVtmDataPins[8] = {17, 18, 19, 21, 22, 23, 24, 25};
constexpr int kVtmHighAddressPins[12] = {31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 35, 5};  // A8..A19
constexpr int kVtmChipEnablePin = 26;

std::unique_ptr<SimConfiguration> MakeVtm2003Configuration();
