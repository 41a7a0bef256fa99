// The SPI configurations of the simulated programmer: the serial byte engine on
// an 8-pin chip at the foot of the socket (chip pin n on socket pin 16 + n), as
// "at25spi" and "ac25dip8" load it, or on the in-circuit cable ("at25isp"). It
// shifts bytes out on SI and in from SO in SPI mode 0 (SCK idles low, SI changes
// while SCK is low, both sides sample on the rising edge). FPGA control line 4
// set asserts chip select (CS# low). In the socket lines 1 and 2 set drive WP#
// and HOLD# high, cleared drive them low; until first set or cleared they are
// left to the pull-ups. On the cable they reach nothing: the board ties WP# and
// HOLD# high.
//
// "ATdip20spi" runs the engine on a 20-pin AVR (ATtiny26) whose pin 1 sits in
// socket row 9: MOSI on 9, MISO on 10, SCK on 11; line 3 set holds RESET (18)
// low, cleared drives it high; lines 1, 2 and 4 reach nothing. Its clock is
// slower (kAtDip20SpiHalfClockNs).
//
// The DataFlash configurations ("at45dip8", "at45dip8rote", "at45Vtm2011") run
// the same engine on the DataFlash pin-out (1 SI, 2 SCK, 3 RESET#, 4 CS#,
// 5 WP#, 6 VCC, 7 GND, 8 SO) where each puts the chip. Line 4 set asserts CS#
// (low), line 3 set asserts RESET# (low), line 2 set drives WP# high and
// cleared low; line 1 reaches nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/cable_board.h"
#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

constexpr int kSpiCsPin = 17;    // chip pin 1
constexpr int kSpiSoPin = 18;    // chip pin 2
constexpr int kSpiWpPin = 19;    // chip pin 3
constexpr int kSpiSiPin = 21;    // chip pin 5
constexpr int kSpiSckPin = 22;   // chip pin 6
constexpr int kSpiHoldPin = 23;  // chip pin 7

// The cable's lines as the simulator places them; its VCC leaves on socket pin 22.
constexpr int kSpiIspCsPin = 17;
constexpr int kSpiIspSoPin = 18;
constexpr int kSpiIspSiPin = 21;
constexpr int kSpiIspSckPin = 23;
constexpr int kSpiCableVccPin = 22;

// Half a period of the engine's clock: 250 kHz, 32 µs a byte. The programmer's
// real rate is its own. The modules' byte auto-increment step (two no-ops, then
// the next opcode, taken at its eighth rising edge) must outlast a 20 µs byte
// program, which an engine faster than about 400 kHz would not.
constexpr uint64_t kSpiHalfClockNs = 2'000;
constexpr uint64_t kAtDip20SpiHalfClockNs = 4'000;  // 125 kHz

// Socket pins of the DataFlash's lines in each placement.
struct DataFlashSocket {
  int si, sck, reset, cs, wp, vcc, gnd, so;
};
// At the socket's foot: chip pin 1 on socket pin 17 (row 17).
constexpr DataFlashSocket kAt45Dip8{17, 18, 19, 20, 21, 22, 23, 24};
// The same rows turned round: chip pin 1 on socket pin 21, pin 5 on 17.
constexpr DataFlashSocket kAt45Dip8Turned{21, 22, 23, 24, 17, 18, 19, 20};
// Model 2011: chip pins 1 to 4 on socket pins 15 to 18, 5 to 8 on 23 to 26 (row 15).
constexpr DataFlashSocket kAt45Vtm2011{15, 16, 17, 18, 23, 24, 25, 26};
constexpr int kAt45Dip8Row = 17;
constexpr int kAt45Vtm2011Row = 15;
// A DataFlash on a target board, reached through the cable: SI, SCK, CS# and SO
// on the cable's lines, RESET# and WP# tied to the board's VCC.
CableWiring DataFlashOnCable();

std::unique_ptr<SimConfiguration> MakeAtDip20SpiConfiguration();
// Firmware 5: line 3 and rst= on RESET, the chip's GND and VCC in the low list.
SimPinMap AtDip20SpiPinMap();

std::unique_ptr<SimConfiguration> MakeAt25SpiConfiguration();
std::unique_ptr<SimConfiguration> MakeAc25Dip8Configuration();
std::unique_ptr<SimConfiguration> MakeAt25IspConfiguration();
std::unique_ptr<SimConfiguration> MakeAt45Dip8Configuration();
std::unique_ptr<SimConfiguration> MakeAt45Dip8TurnedConfiguration();
std::unique_ptr<SimConfiguration> MakeAt45Vtm2011Configuration();

// Their built-in pin maps (firmware 5 and later): the serial function with
// chip select on rst, clock, data to the chip (sdi) and from it (sdo), control
// lines 1, 2 and 4 in the output rows, and the chip's supply pins in the low
// list, which the function leaves undriven. "ac25dip8" drives the same pins as
// "at25spi", so its map is the same.
SimPinMap At25SpiPinMap();
SimPinMap At25IspPinMap();
// The DataFlash maps: line 2 WP#, line 3 RESET#, line 4 CS# in the output rows,
// VCC and ground in the low list.
SimPinMap At45PinMap(const DataFlashSocket& socket);

std::unique_ptr<SimConfiguration> MakeAk6420StdConfiguration();
std::unique_ptr<SimConfiguration> MakeAk6420AfConfiguration();
std::unique_ptr<SimConfiguration> MakeAk6420Af3100Configuration();
// Their maps: rst= CS, sck=, sdi= DI, sdo= DO, lines 2 to 4 in the output
// rows, ground and VCC in the low list.
SimPinMap Ak6420StdPinMap();
SimPinMap Ak6420AfPinMap();
SimPinMap Ak6420Af3100PinMap();
