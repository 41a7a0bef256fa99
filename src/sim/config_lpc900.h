// The configurations that reach LPC900-type flash 8051s (sim/chips/lpc900.h).
//
// In-circuit ("lpc901", "lpc910", "lpc910p14", "lpc910p16", "lpc910pIsp"): the
// I2C byte engine of "i2c24c" (0x3A sends, 0x3B receives into the reply, both
// most significant bit first, so a module reverses each byte for a part that
// shifts least significant bit first), with control line 1 on the part's clock
// P0.5, line 2 on its data line P0.4 and line 3 on its RST; set pulls a line
// low, clear releases it.
//
// Register bridge ("p89lpc932", "p89lpc932p28", "p89lpc932p20"): the FPGA
// presents the part's four flash registers and speaks the serial frames to the
// part itself (clock and data push-pull, 1 MHz). Programmer port 0 selects a
// register (0 FMADRL, 1 FMADRH, 2 FMDATA, 3 FMCON), port 1 holds a value,
// control line 3 is the strobe (cleared, then set), line 1 set means write and
// cleared read, line 2 is the part's RST (set pulls it low). A strobe in write
// mode sends the value last put on port 1 to the selected register, once (the
// later strobes without a new value are idle clocks); a strobe in read mode
// fetches the selected register, once until 0x02 captures the fetched byte into
// the reply. FMDATA goes through the part's moving data frames (0x04/0x05).
// Register 3 reads as the bridge's status: bit 7 set while the part is busy,
// the low nibble the part's error bits. Line 4 reaches no pin.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/chips/lpc900.h"
#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

struct LpcSerialWiring {
  const char* name;
  int clock;
  int data;
  int rst;
  std::vector<int> supply;  // VDD, then VSS (none on the cable)
};

struct LpcBridgeWiring {
  const char* name;
  int clock;
  int data;
  int rst;
  int vdd;
  int vss;
};

const std::vector<LpcSerialWiring>& LpcSerialWirings();
const std::vector<LpcBridgeWiring>& LpcBridgeWirings();

std::unique_ptr<SimConfiguration> MakeLpcSerialConfiguration(const LpcSerialWiring& wiring);
std::unique_ptr<SimConfiguration> MakeLpcBridgeConfiguration(const LpcBridgeWiring& wiring);

// Their built-in pin maps: the two-wire function; the serial ones list control
// lines 1 to 3 in the output rows, the bridge the part's RST in rst=; clock in
// sck, data in sdi and sdo, the supply pins in the low list.
SimPinMap LpcSerialPinMap(const LpcSerialWiring& wiring);
SimPinMap LpcBridgePinMap(const LpcBridgeWiring& wiring);

// The in-circuit cable under "lpc910pIsp" and "lp76xpIsp": connector pin 1
// (clock) on socket pin 23, 9 (data) on 19, 8 (RST, VPP) on 22, 7 (VDD) on 21.
constexpr int kLpcCableClockPin = 23;
constexpr int kLpcCableDataPin = 19;
constexpr int kLpcCableRstPin = 22;
constexpr int kLpcCableVddPin = 21;

constexpr uint64_t kLpcBridgeHalfBitNs = 500;

// A part on a target board at the end of that cable.
std::shared_ptr<SimChip> Lpc900OnIspCable(std::shared_ptr<Lpc900Flash> chip);
