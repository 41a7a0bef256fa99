// The configurations of the AVR high-voltage serial modules, one decoder for
// every wiring of an 8-pin AVR in the socket:
//   register 0x12 n   line n to 0; n | 0x80 to 1: 4 the /RESET pin's logic
//                     drive, 5 starts a frame on its rise; lines 1 to 3 reach
//                     no pin of the chip
//   port 0, port 1    the next frame's SII (instruction) and SDI (data) bytes
//   0x02              the byte SDO gave during the last frame becomes the next
//                     byte of the reply (0x19 and 0x1C are the programmer's waits)
// A frame clocks 11 bits on SCI: a 0, the byte most significant bit first, two
// 0s, on SII and SDI together; SDO is sampled before each rising edge, its
// first eight samples making the byte. Between frames SCI, SII and SDI are
// held at 0; from /RESET's logic drive going to 0 until the next frame the
// engine also holds SDO at 0 (the prog-enable pins), then lets the chip drive it.
#pragma once

#include <memory>
#include <vector>

#include "sim/chips/avr_hvsp.h"
#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

struct AvrHvspWiring {
  const char* name;
  int reset, sci, sii, sdi, sdo;  // socket pins
  int vcc, gnd;                   // where the chip's supply pins land
  int row;                        // socket pin of the chip's pin 1
};

const std::vector<AvrHvspWiring>& AvrHvspWirings();
const AvrHvspWiring* FindAvrHvspWiring(const std::string& name);
std::unique_ptr<SimConfiguration> MakeAvrHvspConfiguration(const AvrHvspWiring& wiring);

// SCI runs at 1 MHz.
constexpr uint64_t kAvrHvspBitNs = 1'000;

// The built-in pin map of a wiring, in the form of the maker's map of the
// same engine (function 7): bus slot 4 the /RESET pin, slot 5 and the mode
// slot 49, sck SCI, sdi SII, sdi2 SDI, sdo SDO, the chip's VCC pin held low
// until switched.
SimPinMap AvrHvspPinMap(const AvrHvspWiring& wiring);

