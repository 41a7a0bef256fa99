// The MSP430 JTAG configurations of the simulated programmer: the FPGA puts
// five control lines (register 0x12, bit 7 the level) on a 4-wire JTAG port:
// line 1 TCK, line 2 TDI (the MSP430's TCLK between scans), line 3 TMS,
// line 4 the chip's RST/NMI, line 5 its TEST (our choice of wiring for 4 and
// 5). The configuration follows the TAP itself from TCK and TMS and takes TDO
// at each rising TCK edge while the TAP shifts, most significant bit first,
// into a 16-bit word that starts from 0 at each capture; 0x01 puts its low
// byte into the reply, 0x02 its high byte (our reading of the bitstream). Any
// other module command is unknown here (a simulator error); the frame lengths
// 0x4A/0x4B belong to the core.
//
// Wirings (socket pins):
// - "Jtag430isp", the in-circuit cable: connector 1 TCK on 23, 9 TDI on 19,
//   5 TMS on 17, 3 TDO on 18, 7 RESET on 22, 4 VCC on 21; TEST on 20; ground
//   the target board's. The board powers its chip, as JTAG cables assume.
// - "JtagMsp430Dip20", a 20-pin part in the socket from row 11 (chip pin k on
//   socket pin 10 + k; the SOWB/TSSOP 20 numbering): TEST 11, VCC 12, VSS 14,
//   RST 17, TCK 25, TMS 26, TDI 27, TDO 28.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/chips/msp430_jtag.h"
#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

struct Jtag430Wiring {
  const char* name;
  int tck, tdi, tms, tdo, rst, test;
  int vcc;
  int gnd;  // 0: the target board's own ground (the cable)
};

constexpr const char* kJtag430CableConfiguration = "Jtag430isp";
constexpr const char* kJtag430Dip20Configuration = "JtagMsp430Dip20";
// The target board's own supply on the cable.
constexpr int kMsp430BoardMv = 3300;

const std::vector<Jtag430Wiring>& Jtag430Wirings();
// Case is ignored; nullptr for another name.
const Jtag430Wiring* FindJtag430Wiring(const std::string& name);
std::unique_ptr<SimConfiguration> MakeJtag430Configuration(const Jtag430Wiring& wiring);

// The built-in pin maps (firmware 5 and later): the serial function; output
// rows 0 to 4 the pins of control lines 1 to 5 (input rows 0 to 3 those of
// lines 1 to 4), rst= RST, sck= TCK, sdi= TDI, sdo= TDO, the low list the
// supply pins (VCC and VSS in the socket, the cable's VCC line).
SimPinMap Jtag430PinMap(const Jtag430Wiring& wiring);

// A part on a target board at the end of the cable: its JTAG pins, RST and
// TEST on the cable's lines, its ground the board's. The board feeds VCC from
// a supply of its own at boardSupplyMv; with 0 the board takes VCC from the
// cable's VCC line (unpowered unless the programmer switches it). Routing the
// programmer's supply onto a board that powers itself breaks a rule.
std::shared_ptr<SimChip> Msp430OnCable(std::shared_ptr<Msp430Jtag> chip, int boardSupplyMv = kMsp430BoardMv);
// Puts the part where `configuration` reaches it: on the cable, or (20-pin
// parts) in the socket from row 11. False, with nothing inserted, for an
// unknown configuration or a part the socket wiring does not take.
bool PlaceMsp430(SimProgrammer& programmer, std::shared_ptr<Msp430Jtag> chip, const std::string& configuration,
                 int boardSupplyMv = kMsp430BoardMv);
