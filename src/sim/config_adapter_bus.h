// The adapter-bus configurations: bitstreams that run a parallel flash's bus
// cycles themselves on an adapter (or the 32-pin socket position).
//
// Module commands and core commands they hear:
//   register 0x15, 0x16, 0x17   address a0, a1, a2 (a word address on 16-bit
//                               wirings); the address lines follow at once
//   port 2 n / n | 0x80         signal n (1..6) low / high: 2 CE, 3 OE, 4 WE
//                               (the socket pins), 1 direction (low: the data
//                               lines are driven from ports 3 and 4; high:
//                               released for reading), 5 and 6 reach nothing
//   port 2 code * 16 + 7        selects bus sequence `code` (low nibble 7)
//   register 0x12 = 4           (control line 4 set) runs the selected
//                               sequence: one write cycle (WE low, then high;
//                               CE and OE as the signals leave them) of the
//                               flash command table's entry `code` (address,
//                               data); code 0 runs none
//   port 3, port 4              data D0..D7, D8..D15
//   0x45 lo hi                  the word into ports 3 and 4 (driven while
//                               signal 1 is low)
//   0x42 lo hi                  program a word: the table's entries 1, 2, 3
//                               (unlock, unlock, program) as write cycles,
//                               then the word at the current address, then
//                               the address advances by one
//   0x43 b                      the same for one byte
//   0x41 n                      n x 64 bytes read from consecutive addresses
//                               from the current one (16-bit: each word low
//                               byte first), as one IN transfer; the address
//                               advances past them
//   0x01, 0x03                  sample the data lines: the low and the high
//                               byte join the pending reply (0x07 sends it)
// The flash command table: the programmer's, as 0x4F 0x1A j filled it after a
// pin map; else, for a stand-in bitstream, the row the wiring names (the rows
// of the pin-map table's gpio= key).
//
// Times: each write cycle the adapter makes (a sequence step, each cycle of
// 0x42/0x43) lasts 1 us with WE low for its first half; 0x41 takes 100 ns a
// read; samples, signals and data ports take no time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

struct AdapterBusWiring {
  std::string name;            // as the bitstream or pin map is named
  int width = 8;               // 8 or 16
  std::vector<int> address;    // socket pins of A0.. (word lines on 16-bit wirings)
  std::vector<int> data;       // D0.. (8 or 16)
  int ce = 0, oe = 0, we = 0;  // signals 2, 3, 4
  std::vector<int> heldHigh;   // pins the adapter holds high (BYTE#, RESET#, WP#)
  int commandRow = 0;          // row of the flash command table for stand-ins
  // Where the chip sits: chip pin k on socket pin placement[k - 1].
  std::vector<int> placement;
  // The firmware-5 pin map's "hi=" and "pkg=" (the map names what the
  // bitstream holds; the decoder holds heldHigh whatever the map says).
  std::vector<int> mapHigh;
  int mapPkg = 0;
  // Sockets the adapter puts the chip's supply pins on; two chip pins may
  // share one (the part joins them inside).
  std::vector<int> supply;
};

// "at29c040dip32" and "sst39xx040dip32": the 32-pin socket position (pin 1
// in row 5 of the 40-pin field), 8-bit; "tsop48at49f321", "tsop48p29" and
// "tsop48s29gl": a 48-pin TSOP on the adapter (flash_29w.h pin-out), 16-bit,
// BYTE#, RESET# and WP#/ACC held high. Byte-only parts (flash_29w.h pin-outs)
// on 8-bit adapters: "mbm29f008tsop40", "mbm29f080tsop40" and
// "mbm29f008dip34" take the 40-pin TSOP, "mbm29f016tsop48" and
// "mbm29f008tsop48" the 48-pin one, "mbm29f080sop44" the 44-pin SO; the
// 16-bit 44-pin SO sits on "sop44p29" and "Am29lv160sop44". RESET# is held
// high on every one of them (a VPP routed there lifts it to 12 V).
const std::vector<AdapterBusWiring>& AdapterBusWirings();
// nullptr for a name no wiring has (case is ignored).
const AdapterBusWiring* FindAdapterBusWiring(const std::string& name);

// Puts `chip` where the wiring `name` expects it. Throws std::invalid_argument
// for an unknown name.
void InsertOnAdapterBus(SimProgrammer& sim, std::shared_ptr<SimChip> chip, const std::string& name,
                        uint64_t badSocketPins = 0);

std::unique_ptr<SimConfiguration> MakeAdapterBusConfiguration(const AdapterBusWiring& wiring);

// The firmware-5 pin map of a wiring, as its text and as the simulator reads
// it: f=14, y0 D0..D7, y1 D8..D15 (16-bit), y2 A0..A7, y3 A8..A15, y4 A16..,
// bx=0,49,CE,OE,WE, dir0=49, hi=, pkg=; the text ends with gpio=ROW (the
// command table row). For "at29c040dip32" this is the table's own text.
std::string AdapterBusPinMapText(const AdapterBusWiring& wiring);
SimPinMap AdapterBusPinMap(const AdapterBusWiring& wiring);

// The flash command table rows (index 1..8 of each; 0 is no cycle).
struct AdapterBusCommand {
  uint32_t address;
  uint16_t data;
};
const AdapterBusCommand (&AdapterBusCommandRow(int row))[9];
