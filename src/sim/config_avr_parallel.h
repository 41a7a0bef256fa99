// The configurations of the AVR high-voltage parallel modules, one decoder for
// every wiring:
//   port 0 (0x10 v)   the chip's eight data pins, driven with v while line 1 is 0
//   register 0x12 n   line n (1 to 10) to 0; n | 0x80 to 1:
//                     1 the data bus direction (0 drive, 1 released for the chip),
//                     2 /OE, 3 /WR, 4 BS1, 5 XA0, 6 XA1, 7 XTAL1, 8 RESET's
//                     logic drive, 9 PAGEL, 10 BS2; the ATtiny26 wirings number
//                     them 2 /WR, 3 XA0, 4 XA1 (the chip's BS2 pin too), 5 BS1
//                     (and PAGEL), 6 XTAL1, 7 /OE, 8 RESET
//   0x01              the data pins' levels become the next byte of the reply
//   0x02              bit 0 of the next reply byte is the level of the chip's
//                     XTAL2 pin (its oscillator's output), the other bits 0
//   0x34              a settling step (0x19 and 0x1C are the programmer's waits)
// A line the wiring leaves unconnected, another register or port, a line
// number outside 1 to 10, or 0x02 where the wiring reaches no XTAL2 is an error.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "sim/chips/avr_parallel.h"
#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

// What a line drives on the chip.
enum class AvrLine : uint8_t { kNone, kOe, kWr, kBs1, kXa0, kXa1, kXtal1, kReset, kPagel, kBs2 };
constexpr std::array<AvrLine, 9> kAvrStandardLines = {AvrLine::kOe,   AvrLine::kWr,    AvrLine::kBs1,
                                                      AvrLine::kXa0,  AvrLine::kXa1,   AvrLine::kXtal1,
                                                      AvrLine::kReset, AvrLine::kPagel, AvrLine::kBs2};

struct AvrParallelWiring {
  const char* name;
  std::array<int, 8> data;  // socket pins of DATA0..DATA7
  // Socket pins of lines 2..10; 0 = not connected.
  std::array<int, 9> lines;
  // The signal of each of lines 2..10.
  std::array<AvrLine, 9> signals = kAvrStandardLines;
  int xtal2 = 0;  // socket pin of the chip's XTAL2, sampled by 0x02; 0 none
};

const std::vector<AvrParallelWiring>& AvrParallelWirings();
std::unique_ptr<SimConfiguration> MakeAvrParallelConfiguration(const AvrParallelWiring& wiring);

// Length of the settling step 0x34.
constexpr uint64_t kAvrSettleNs = 1'000;

const AvrParallelWiring* FindAvrParallelWiring(const std::string& name);

// The built-in pin map of a wiring (function 0, the parallel bus): output row
// y0 the data pins DATA0..DATA7, y1 lines 2 to 9, y2 line 10; 0 for a line the
// wiring leaves unconnected.
SimPinMap AvrParallelPinMap(const AvrParallelWiring& wiring);

// Where a parallel-programmed AVR's pins land: chip pin k (numbered as the
// model numbers them) on socket pin result[k-1], 0 for none. Each signal goes
// where `wiring` takes it, VCC and GND to the given socket pins; RDY/BSY and
// the pins the wiring has no line for reach nothing; XTAL2 goes where the
// wiring samples it. For InsertChipAt.
std::vector<int> AvrParallelPlacement(const AvrParallel& chip, const AvrParallelWiring& wiring, int vccSocket,
                                      int gndSocket);
// The adapters: an ATmega8 (or ATmega48 family) in LQFP32, VCC 12, GND 13; a
// part with the ATmega8515 pin-out (ATmega8515, 161, 162) in PLCC44, VCC 42,
// GND 20; an ATmega8535 (or 16, 32, 163) in PLCC44, VCC 42, GND 10. A 44-pin
// QFP sits in an adapter that presents it as the PLCC44 one does: the same
// placement serves both.
std::vector<int> AvrLqfp32Placement(const AvrParallel& chip);
std::vector<int> AvrPlcc44Placement(const AvrParallel& chip);

// Our adapter for the ATmega64/128 in TQFP64: its plug fills the 40-pin socket
// from row 1 and takes each programming pin of the chip to the socket pin the
// DIP40 wiring `wiring` (at90s8535dip40std, at90s8535dip40 or at90s8515dip40)
// gives that signal, all VCC pins (AVCC too) to the wiring's VCC pin and all
// GND pins to its ground pin. Insert with InsertChip(adapter, 1). nullptr for
// another wiring.
std::shared_ptr<SimChip> AvrTqfp64Adapter(std::shared_ptr<AvrParallel> chip, const std::string& wiring);
