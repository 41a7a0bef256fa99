// The serial EEPROM configurations "i2c24c" (an 8-pin chip at the socket's lower
// end, its pin 1 on socket pin 17) and "i2c24isp" (the same engine on the
// in-circuit cable): an I2C byte engine on two bus lines, and four control lines.
//
// Engine commands:
//   0x1E      start: SDA released, SCL released, SDA low, SCL low
//   0x3A b    send: the low `width` bits of b, most significant first, each set up
//             while SCL is low and clocked by one SCL pulse; SDA released after
//   0x1F      acknowledge clock: one SCL pulse with SDA released, so the chip
//             acknowledges what we sent, and we do not acknowledge what it sent
//   0x3B      receive: SDA released, `width` SCL pulses, SDA sampled while SCL is
//             high; the bits, right-aligned, become the next byte of the reply
//   0x4A n, 0x4B n   send and receive width in bits (1 to 8)
// Every line change is followed by half a bit time of a 100 kHz bus.
//
// Control lines (FPGA register 0x12: n sets line n, n | 0x80 clears it) are
// open-drain drivers: set pulls the line low, clear releases it. Line 1 drives
// SDA and line 2 SCL, the same lines the engine drives, so set 1, clear 2,
// clear 1 is a stop condition. In the socket line 3 is the chip's pin 7 and line
// 4 its pins 1 to 3 (A0..A2); on the cable they reach nothing. The lines come up
// set when the configuration loads.
//
// A released line is held high by the bus pull-ups; the simulator drives it high,
// and a chip pulling it low still wins.
#pragma once

#include <memory>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

constexpr int kI2cSocketSda = 21;
constexpr int kI2cSocketScl = 22;
constexpr int kI2cSocketPin7 = 23;
constexpr int kI2cSocketAddressPins[3] = {17, 18, 19};
// The cable's SDA and SCL as the simulator places them; its VCC leaves on socket pin 22.
constexpr int kI2cIspSda = 21;
constexpr int kI2cIspScl = 23;
constexpr int kI2cCableVccPin = 22;

constexpr uint64_t kI2cHalfBitNs = 5'000;

std::unique_ptr<SimConfiguration> MakeI2c24cConfiguration();
std::unique_ptr<SimConfiguration> MakeI2c24IspConfiguration();

// The same engine under another configuration name: where its data and clock
// lines reach the socket, which control lines drive them (1 and 2 as above,
// or the other way round), and the pins control lines 3 and 4 pull low.
struct I2cEngineWiring {
  const char* name;
  int sda;
  int scl;
  int sdaLine = 1;
  int sclLine = 2;
  std::vector<int> line3;
  std::vector<int> line4;
};
std::unique_ptr<SimConfiguration> MakeI2cEngineConfiguration(I2cEngineWiring wiring);

// Their built-in pin maps (firmware 5 and later): the two-wire function, clock
// on sck, the one data line as both sdi and sdo, control lines 1 to 4 in the
// output rows, and the chip's supply pins (ground and VCC) in the low list,
// which the function leaves undriven.
constexpr int kTwoWireFunction = 11;
SimPinMap I2c24cPinMap();
SimPinMap I2c24IspPinMap();
