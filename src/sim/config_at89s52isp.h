// The serial programming engine of the simulated programmer, for chips that
// take four-byte instructions on MOSI and SCK while a RESET line holds them
// (AVR serial downloading, AT89S serial programming). One decoder, loaded as:
// - "at89s52isp": the in-circuit cable; its lines on socket pins kIspCable*,
//   its supply (the modules' VCC pin) on socket pin 21;
// - "at89s52dip40": an 8051 in the socket from row 1, SCK on P1.7, MOSI on
//   P1.5, MISO on P1.6, RST on pin 9, VCC on pin 40;
// in both the programmer's clock, while parameter 0x17 names any pin, feeds
// XTAL1: the cable's line kIspCableXtalPin, socket pin 19;
// - "AtIspdip8", "AtIspdip28", "AtIspdip40", "AtIspdip41": a chip in the socket in its
//   standard placement (8 and 28 pins with the ground corner on socket pin 20,
//   40 pins from row 1), the lines on its own RESET, MOSI, MISO and SCK pins.
//
// Commands:
// - port 0 := v: RESET high (v not 0) or low;
// - port 5 := v: MOSI from bit 7; port 3 := v: SCK high; port 2 := v: SCK low;
//   ports 1 and 4 and the other bits of port 5 reach nothing here (an error);
// - 0x65 / 0x64: MOSI high / low; 0x63 / 0x62: SCK high / low; 0x66 b: the
//   engine shifts b out by itself, most significant bit first. These are the
//   commands of programmers above model 2049; older ones know only the ports.
// - 0x01 and 0x02: the byte taken from MISO at the last eight rising SCK edges
//   joins the reply; 0x00: a delay unit; 0x18: a pause of kIspPauseNs (0x19 is
//   the programmer's own shortest wait). Captures and pauses work on every
//   model.
// MISO is taken at each rising SCK edge, however it was made.
//
// The Winbond in-circuit configurations take one data line both ways, on the
// socket pins (clock, data): "w79e82iw" the cable (kIspCableSckPin,
// kIspCableMosiPin; its supply on kIspCableVccPin, VPP routed to kW79eCableVppPin),
// "w79e82iw20" (26, 27), "w79e82iw40" and "w79e82iw366dip40" (8, 7),
// "w79e82iw44" (7, 6), "w79e875iw48" (25, 26). They know 0x66 b, 0x60 / 0x61
// (one bit 0 / 1, clocked as a bit of 0x66), 0x62..0x65, 0x01 (the byte taken
// at the last eight rising edges joins the reply) and 0x4A 8 (8-bit frames,
// any other length is an error); nothing else.
//
// The two-wire configurations (a data and a clock line, byte frames with a
// ninth acknowledge clock between start and stop conditions): "stk6000_isp",
// "stk6000dip40", "stk6000_44pin", "stk6000_48pin", "stk6000_20pin",
// "Megawin_icp_x", "Megawin_icp_40pin", "Megawin_icp_44pin", "Megawin_icp_48pin"
// and "Megawin_icp_28pin" (pins in kTwoWire). Port 0 bit 1 turns the line
// drivers on (0: both lines released, the pull-ups hold them high), with them
// the pins the placement holds low (an 8051's RST and EA in the STK6000
// sockets); bit 0 puts the frame byte and status at rest (0xFF, no
// acknowledge); other bits and ports reach nothing. 0x64 / 0x65 data low /
// released, 0x62 / 0x63 clock low / high (start and stop are these line changes
// with the clock high); 0x66 b clocks the eight bits of b out, most significant
// first, and takes the data line at each rising edge into the frame byte; 0x60
// is a ninth clock with the data line held low (we acknowledge), 0x61 one with
// it released, the line taken at its rising edge as the frame status (bit 0 set:
// no acknowledge); 0x01 / 0x02 put the frame byte / status into the reply.
// A released data line reads the chip's level: the chip only ever pulls it low.
//
// Timing, as the simulator gives it (the real figures are the firmware's):
// every command of the engine (lines, 0x01) lasts kIspCommandNs and the delay
// unit kIspDelayNs; 0x66 clocks with half-periods of kIspByteHalfNs.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "sim/cable_board.h"
#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

constexpr uint64_t kIspCommandNs = 1'000;
constexpr uint64_t kIspDelayNs = 2'000;
constexpr uint64_t kIspByteHalfNs = 2'500;  // 200 kHz
constexpr uint64_t kIspPauseNs = 10'000;

// The cable's lines on the socket under "at89s52isp".
constexpr int kIspCableResetPin = 17;
constexpr int kIspCableMisoPin = 18;
constexpr int kIspCableMosiPin = 19;
constexpr int kIspCableVccPin = 21;
constexpr int kIspCableSckPin = 23;
constexpr int kIspCableXtalPin = 20;
constexpr int kW79eCableVppPin = 22;

std::unique_ptr<SimConfiguration> MakeAt89s52IspConfiguration();
std::unique_ptr<SimConfiguration> MakeAt89s52Dip40Configuration();
std::unique_ptr<SimConfiguration> MakeAtIspDip8Configuration();
std::unique_ptr<SimConfiguration> MakeAtIspDip28Configuration();
std::unique_ptr<SimConfiguration> MakeAtIspDip41Configuration();
std::unique_ptr<SimConfiguration> MakeAtIspDip40Configuration();

struct TwoWireWiring {
  const char* name;
  int data, clock;
  int vcc, gnd;  // for the pin map; gnd 0 on a cable (the board's ground)
  std::array<int, 2> holdLow{};
};
const std::vector<TwoWireWiring>& TwoWireWirings();
const TwoWireWiring* FindTwoWireWiring(const std::string& name);
std::unique_ptr<SimConfiguration> MakeTwoWireConfiguration(const TwoWireWiring& wiring);
// Their built-in pin maps: function kTwoWireIcpFunction, sck the clock, sdi and
// sdo the data line, the low list VCC and ground ("stk6000_isp": the maker's).
constexpr int kTwoWireIcpFunction = 11;
SimPinMap TwoWirePinMap(const TwoWireWiring& wiring);
// The in-circuit cable's two lines under "stk6000_isp" and "Megawin_icp_x":
// connector pin 1 (the STK6000's P3.0, the Megawin's SCL) and pin 9.
constexpr int kTwoWireCablePin1 = 17;
constexpr int kTwoWireCablePin9 = 24;

std::vector<std::string> W79eIcpConfigurationNames();
std::unique_ptr<SimConfiguration> MakeW79eIcpConfiguration(const std::string& name);
// Their built-in pin maps: function kW79eIcpFunction, sck the clock, sdi and sdo
// the data line, the low list VCC, GND (in the socket) and the VPP pin.
constexpr int kW79eIcpFunction = 11;
SimPinMap W79eIcpPinMap(const std::string& name);

// The built-in pin maps of these configurations (firmware 5 and later): the
// serial function with RESET on rst, SCK, MOSI as sdi, MISO as sdo, and the
// chip's VCC pin in the low list, which the function leaves undriven.
SimPinMap At89s52IspPinMap();
SimPinMap At89s52Dip40PinMap();
SimPinMap AtIspDip8PinMap();
SimPinMap AtIspDip28PinMap();
SimPinMap AtIspDip41PinMap();
SimPinMap AtIspDip40PinMap();  // low list: both supply corners, pins 10 and 40

// A target board on the cable: the chip's RESET, MOSI, MISO and SCK pins (and
// its clock input xtal, 0 for a board with its own crystal) on the cable's
// lines, its supply pins on the cable's VCC, its ground pins on the board. A
// pin 0 is not wired: its line ends on the board.
CableWiring SerialIspCable(int reset, int mosi, int miso, int sck, std::vector<int> vcc, std::vector<int> gnd,
                           int xtal = 0);
