// The JTAG scan-assist configurations of the simulated programmer: FPGA
// control lines 1, 2 and 3 (register 0x12, bit 7 the level) drive TCK, TDI
// and TMS; TDO comes back on a pin of its own. Besides the single lines the
// bitstream shifts whole bytes (our reading of it):
//   0x4F 0x0B      moves the TAP by the shortest TMS path to Shift-IR
//   0x4F 0x0C      the same to Shift-DR
//   0x4F 0x0D n    followed by n raw bytes (1 to 60, across packets if need
//                  be): each shifted bit 0 first with TMS low
//   0x4F 0x0E k    followed by one raw byte: its low k bits (1 to 8), TMS
//                  high on the last, so the TAP reaches Exit1
//   0x4F 0x0F s    from Exit1 through Update, then s TCK cycles in
//                  Run-Test/Idle
//   0x4E           drops the TDO bytes not yet replied
// Each byte shifted puts one TDO byte in the pending reply (0x07 sends it):
// TDO enters it from bit 7, so a last byte of k bits holds them in its top k
// bits over 1s. A TCK cycle lasts kJtagScanTckNs.
//
// Wirings (socket pins; ours, from the adapters' contact pins):
// - "jtag2", the in-circuit cable: TCK 23, TDI 19, TMS 17, TDO 18, the
//   cable's VCC line 21; the target board powers its chip and grounds it.
// - "jtag95p44to44", a PLCC44 CPLD on the 44-pin adapter: TDI 13, TMS 14,
//   TCK 15, TDO 28, VCC 19, GND 21.
// - "jtag95p44to40", the same on the 40-pin adapter: TDI 13, TMS 14, TCK 15,
//   TDO 27, VCC 19, GND 9.
// - "jtagC8051f32pin", the LQFP32 adapter: TCK 21, TMS 22, TDI 23, TDO 24,
//   GND 25, VCC 26.
// - "jtagM4a5P44to44": TDI 8, TCK 11, VCC 20, GND 21, TMS 30, TDO 33.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/chips/jtag_device.h"
#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

struct JtagScanWiring {
  const char* name;
  int tck, tdi, tms, tdo;
  int vcc;
  int gnd;  // 0: the target board's own ground (the cable)
};

constexpr uint64_t kJtagScanTckNs = 1'000;

const std::vector<JtagScanWiring>& JtagScanWirings();
// Case is ignored; nullptr for another name.
const JtagScanWiring* FindJtagScanWiring(const std::string& name);
std::unique_ptr<SimConfiguration> MakeJtagScanConfiguration(const JtagScanWiring& wiring);

// The built-in pin maps (firmware 5 and later): the serial function; output
// rows 0 to 2 the pins of control lines 1 to 3, sck= TCK, sdi= TDI, sdo= TDO,
// the low list the supply pins.
SimPinMap JtagScanPinMap(const JtagScanWiring& wiring);

// A JTAG part on the board `configuration` reaches: an adapter, its supply
// and ground pins on the adapter's, or a target board on the cable that feeds
// the part from a supply of its own at boardMv (0: from the cable's VCC
// line). The board fills the socket from row 1. nullptr for an unknown name.
std::shared_ptr<SimChip> JtagOnBoard(std::shared_ptr<JtagDevice> chip, const std::string& configuration,
                                     int boardMv = 0);
