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
// Page-mode wirings ("mx1611sop44", "mx1615dip42") take instead of 0x43:
//   0x43 b                      the byte into port 3 (D0..D7), as 0x45 b 0
//   port 0 or port 1 written    the address advances by one (a page load's
//                               next byte or word)
//   0x4F 0x17 ph pl             firmware 3 and later: the first 128 bytes of
//                               the block last uploaded as write cycles, one
//                               per byte (per word, low byte first, on
//                               16-bit wirings), from page p = ph * 256 + pl
//                               (bus address p * 128, or p * 64 words); the
//                               address register stays
// and "mx1615dip42", whose part has no WE, writes with CE: its cycles strobe
// CE, and signal 2 going high while a sequence is selected runs that
// sequence's cycle in place of the plain pulse, and ends the selection.
// Block-erase wirings (the 28F adapters "intel48tsop16", "intel40ts08",
// "intel44sop", "p28f001bxdip32", and those of the AND flash: "tsop29cmd2aa",
// "tsop29cmd2aaa", "mx44sop02", "mbm44sop08") add:
//   0x44 t                      program-time setting: recorded (traced) only;
//                               it drives nothing
//   0x47 lo hi, 0x48 b          program a word (byte): a write cycle of 0x40
//                               and one of the data at the current address,
//                               then the adapter reads the chip (OE low, data
//                               released) until DQ7 is high or 1 ms has
//                               passed, and the address advances by one
//
// Every wiring: port 2 value 0x80 / 0x00 sets / clears signal 0: while it is
// set, CE follows WE (low while WE is low, in the adapter's cycles too).
// "at29c040dip32" and the address-register wirings (the EPROM and EEPROM
// adapters below) add:
//   port 0 written              the address advances by one
// and the address-register wirings:
//   0x46                        the address advances by one (stand-in
//                               bitstreams; an error on firmware 5 and later,
//                               whose pin maps take the port-0 write)
//   register 0x12 = 7           (control line 7) drives nothing
// Their signal 4 is the part's program strobe (/PGM of the 27C1024/27C2048,
// WE of the EEPROMs); the other EPROMs program on CE (signal 2).
//
// Times: each write cycle the adapter makes (a sequence step, each cycle of
// 0x42/0x43/0x47/0x48, each byte or word of 0x4F 0x17) lasts 1 us with the
// strobe low for its first half; 0x41 takes 100 ns a read, so does each read
// of the 0x47/0x48 poll; samples, signals and data ports take no time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/chips/flash_29w.h"
#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

enum class AdapterBusKind { kSectorMap, kPageMode, kBlockErase, kAddressRegister };

struct AdapterBusWiring {
  std::string name;            // as the bitstream or pin map is named
  AdapterBusKind kind = AdapterBusKind::kSectorMap;
  int width = 8;               // 8 or 16
  std::vector<int> address;    // socket pins of A0.. (word lines on 16-bit wirings)
  std::vector<int> data;       // D0.. (8 or 16)
  int ce = 0, oe = 0, we = 0;  // signals 2, 3, 4 (we 0: the part writes on CE)
  std::vector<int> heldHigh;   // pins the adapter holds high (BYTE#, RESET#, WP#)
  std::vector<int> heldLow;    // and low (BYTE# of a byte-mode wiring, WP#)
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
  const WideFlashPinout* chip = nullptr;  // the pin-out the placement is for
  bool advanceOnPort0 = false;            // a port-0 write steps the address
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
// Page-mode parts (flash_29w.h pin-outs): "mx1611sop44" carries the 44-pin SO
// in byte mode (BYTE# held low; A-1, A0..A19 from bus line 0; VCC 21, VSS 11
// and 30), "mx1615dip42" the 42-pin DIP in word mode (VCC 21, VSS 11 and 30,
// VPP 31). Block-erase parts (flash_status.h pin-outs): "intel48tsop16" the
// 16-bit TSOP48 (VCC and VCCQ 21, VSS 11 and 30, VPP 45, RP# held high on 44,
// WP# held low on 43, A16..A21 on 1, 42, 48, 47, 46 as the rows' contact
// masks grow), "intel40ts08" the 8-bit TSOP40 (VCC 21 and 20, VSS 13 and 29,
// VPP 1, RP# and WP# held high), "intel44sop" the 16-bit 44-pin SO of the
// 5 V boot-block parts (VCC 21, VSS 11 and 30, VPP 47, BYTE# and RP# held
// high), "p28f001bxdip32" the 32-pin socket position with A0..A16 only and
// RP# (pin 30) held high. The AND-flash adapters put VCC on socket 34 and
// VSS on 31: "tsop29cmd2aa" and "tsop29cmd2aaa" carry the 48-pin TSOP of
// the block-erase parts, "mx44sop02" and "mbm44sop08" the 44-pin SO of the
// 29F parts.
// Address-register adapters (chip pin -> socket in `placement`):
// "at27c2048dip40" and "at27c4096dip40" the 40-pin DIP of the 27C1024/2048
// (/PGM on 39) and of the 27C4096 (A17 on 39) with pin k on socket k (VCC 40,
// VPP 1, VSS 11 and 30, A9 31); "at27c2048p44" and "at27c4096p44" the same
// parts in the 44-pin PLCC, each pin where the DIP's would be but VCC on 42
// and VPP on 48 (the 4096's VSS both on 12, Q7 on 11); "m27c160dip42" and
// "m27c322dip42" the 42-pin DIP with pin 1 on 48 and pin k on k - 1 (VCC 21,
// VSS 11 and 30, BYTE#/VPP 31 held high, or OE/VPP 12); "m27v320sop44" the
// 44-pin SO with pins 2..43 where the DIP42's 1..42 are; "w27c512dip28" the
// 28-pin W27C512 in rows 7-20 (VCC 34, OE/VPP 28, A9 30), "w27c512dip32" the
// same part in the 32-pin PLCC on the 32-pin position (VCC 36, OE/VPP 29, A9
// 32); "x28hc256p28" and "Hn58c1001p28" the 28-pin EEPROM in rows 7-20,
// "x28hc256p32" and "Hn58c1001p32" its 32-pin PLCC on the 32-pin position,
// "x28c010dip32", "x28c020dip32" and "hn58c1001dip32" the 32-pin EEPROM in
// rows 5-20. The EEPROM adapters take command row 4 (code 8 = 0x20).
const std::vector<AdapterBusWiring>& AdapterBusWirings();
// nullptr for a name no wiring has (case is ignored).
const AdapterBusWiring* FindAdapterBusWiring(const std::string& name);

// Puts `chip` where the wiring `name` expects it. Throws std::invalid_argument
// for an unknown name.
void InsertOnAdapterBus(SimProgrammer& sim, std::shared_ptr<SimChip> chip, const std::string& name,
                        uint64_t badSocketPins = 0);

std::unique_ptr<SimConfiguration> MakeAdapterBusConfiguration(const AdapterBusWiring& wiring);

// The chip pin-out a wiring is laid out for (nullptr for the 32-pin socket
// position): put a part of that pin-out on it.
const WideFlashPinout* AdapterBusChipPins(const std::string& name);

// The firmware-5 pin map of a wiring, as its text and as the simulator reads
// it: f=14, y0 D0..D7, y1 D8..D15 (16-bit), y2 A0..A7, y3 A8..A15, y4 A16..,
// bx=0,49,CE,OE,WE, dir0=49, hi=, pkg=; the text ends with gpio=ROW (the
// command table row). For "at29c040dip32" this is the table's own text.
std::string AdapterBusPinMapText(const AdapterBusWiring& wiring);
SimPinMap AdapterBusPinMap(const AdapterBusWiring& wiring);

// The flash command table rows (index 1..8 of each; 0 is no cycle). Row 5
// is the simulator's own, for "mx1611sop44": the page-mode parts' 0x5555
// and 0x2AAA as byte addresses (A-1 low); a pin map naming it fills the
// programmer's table with nothing, and the adapter keeps its own row.
struct AdapterBusCommand {
  uint32_t address;
  uint16_t data;
};
const AdapterBusCommand (&AdapterBusCommandRow(int row))[9];
