// The PIC18 configurations of the simulated programmer ("pic18..."): an engine
// that turns port writes and control-line strobes into PIC18 serial frames on
// the clock (PGC) and data (PGD) socket pins of the configuration's package.
//
// A frame leaves when control line 1 falls: the low four bits of port 0 as the
// command, then port 1 (low byte) and port 3 (high byte) as the 16-bit operand,
// all LSB first. Each bit is put on PGD as PGC rises and taken by the chip as
// PGC falls. Commands 2 and 8 to 11 are reads: after the command the engine
// gives eight clocks with PGD low and eight with PGD released, and keeps the
// byte sampled late in each high half; 0x03 latches it into the reply.
//
// The programming hold: a frame that leaves while control line 4 is low holds
// PGC high at its fourth command clock. Below firmware 5 the hold lasts until
// line 4 rises again (the module spends its waits meanwhile); 0x44 n arms the
// next held frame with a hold of n x kPic18HoldUnitNs, timed by the engine, and
// the later rise of line 4 only ends the held state. Lines 2 and 3 carry nothing
// to the chip here; they are kept for the trace.
//
// Wiring, from the packages the PIC18 modules place and the parts' pin-outs
// (PGC/PGD on RB6/RB7, PGM on RB5): 40 pins from row 1 (chip pins 39/40); 28
// pins from row 7 (27/28), also "pic18f2331dip28"; 18 pins from row 12 (12/13).
// The in-circuit cable ("pic18isp") carries MCLR/VPP, PGC and PGD on socket
// pins 22, 23 and 24 and VDD on 21, as the modules route VPP and VCC. The
// 44-pin adapters take VSS, VDD and MCLR/VPP to socket pins 10, 11 and 22 and
// PGC/PGD to 16/19 (PLCC) or 20/21 (QFP, TQFP): the pins of the modules'
// contact masks, in our order. "pic18plcc44" and "pic18qfp44" also run the
// mid-range ICSP commands of the "pic16..." configurations (0x31-0x34).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/sim_pin_map.h"

#include "sim/sim_programmer.h"

constexpr uint64_t kPic18HalfClockNs = 500;
constexpr uint64_t kPic18FrameGapNs = 1'000;
// Our reading of the count that 0x44 takes: one unit per millisecond.
constexpr uint64_t kPic18HoldUnitNs = 1'000'000;

struct Pic18Wiring {
  const char* name;
  int clockPin;  // socket pin of PGC
  int dataPin;   // socket pin of PGD
  int pgmPin;    // socket pin of PGM (RB5), which the built-in map holds; 0: none
  // The 44-pin adapters also serve 40-pin mid-range parts: the configuration
  // takes the mid-range ICSP commands 0x31-0x34 on the same PGC and PGD.
  bool midrange = false;
};

const std::vector<Pic18Wiring>& Pic18Wirings();
// The wiring of a configuration name; nullptr for another name.
const Pic18Wiring* FindPic18Wiring(std::string_view name);

// The socket pins of the in-circuit cable and of the 44-pin adapters.
constexpr int kPic18CableVddPin = 21;
constexpr int kPic18CableMclrPin = 22;
constexpr int kPic18Adapter44VssPin = 10;
constexpr int kPic18Adapter44VddPin = 11;
constexpr int kPic18Adapter44MclrPin = 22;

// The function the programmer runs for the PIC18 engine (firmware 5 and later).
constexpr int kPic18Function = 22;
constexpr int kPic18MapRx = 20;
// The built-in pin maps the simulator recognises as PIC18 configurations, in the
// form of the maker's "pic18dip40" ("f=22,bx=0,0,38,0,0,sck=39,sdi=40,rx=20,"):
// PGM in the third bus slot where the package has it, PGC as sck=, PGD as sdi=.
std::vector<std::pair<std::string, SimPinMap>> Pic18PinMaps();

// The engine under a configuration name of Pic18Wirings(); nullptr for another name.
std::unique_ptr<SimConfiguration> MakePic18Configuration(const std::string& name);
