// What the modules of the classic AVRs in high-voltage parallel mode share
// (AT90S8515, AT90S8535, AT90S2333, ATTINY28): one state and one set of
// handlers on the bus of modules/avr/avr_hv.h. These chips program flash byte
// by byte (a /WR pulse writes the loaded byte, BS choosing its low or high
// half), the EEPROM byte by byte, hold one fuse byte read with the lock bits
// LB1/LB2 in bits 7 and 6, and want a wide /WR pulse (no RDY/BSY) for chip
// erase and the fuse byte. A module file keeps its chip table, its wirings, its
// selection, its directive texts and an AvrHvClassic of what else differs.
//
// A row may name a paged chip (the ATmega8 in the AT90S2333 table): it then
// runs on the paged passes of modules/avr/avr_hv_passes.h with its two fuse
// bytes. Erase, write, fuse write and lock first compare the signature with
// the device line's. Every write is read back; every path ends VPP, then VCC,
// off.
#pragma once

#include <cstdint>
#include <span>

#include "modules/avr/avr_hv.h"
#include "modules/avr/avr_hv_passes.h"
#include "modules/family_frame.h"

// A chip row (row 0 the placeholder).
struct AvrHvClassicRow {
  char name[20];
  AvrHvSupply pins;  // {VCC, GND, /RESET}; the package may move them
  uint32_t lastCode;
  uint32_t lastEeprom;  // 0 with eepromBytes false: no EEPROM
  uint64_t contacts;
  uint32_t flashPage;   // bytes; 0 = byte by byte
  uint32_t eepromPage;  // bytes of a paged chip's EEPROM page
  int32_t xtalPulses;   // before 12 V (a paged chip's entry rule)
  bool eeprom = true;
};

// What differs between the modules, apart from the rows.
struct AvrHvClassic {
  // XTAL1 toggled with the chip powered, two samples of its oscillator
  // output (command 0x02) read: `probe` sends it; `probeDecides` fails the
  // entry when the samples agree (no chip answers).
  bool probe;
  bool probeDecides;
  uint32_t flushWords;         // progress and flush every that many flash words
  bool eepromHighAlways;       // the EEPROM address high byte even below 256 bytes
  bool readFuseBs;             // BS at 1 while the fuse and lock byte is read
  bool lockChoiceBack;         // read configuration puts the lock choice in Options[128]
  bool calibration;            // operation 30 copies the calibration byte
  AvrHvWait eraseTail;         // after the erase pulse
  const char* const* gridSets;
};

struct AvrHvClassicState : FrameState {
  const AvrHvClassic* module = nullptr;
  AvrHvClassicRow row{};
  AvrHvBus bus;
  const char* configuration = nullptr;
  void (*showPicture)() = nullptr;
  std::span<const char* const> gridRows;
  AvrHvImage image;
};

// The AT90S wirings: lines 1 to 8, no PAGEL or BS2; the paged row also has
// PAGEL on line 9 and BS2 on line 10.
AvrHvBus AvrHvClassicBus(const AvrHvClassicRow& row);

// Takes the row and the grid set of cfg= into the state; false (refused) when
// cfg= names no set. The configuration, pins and picture are the caller's.
bool AvrHvClassicTake(AvrHvClassicState& s, const AvrHvClassic& module, const AvrHvClassicRow& row);

void AvrHvClassicInit(AvrHvClassicState& s);
ChipDescription AvrHvClassicChip(const AvrHvClassicState& s);
extern const FamilyOp<AvrHvClassicState> kAvrHvClassicOps[12];

// Socket pins of a 40-pin chip in the 44-pin adapter.
constexpr uint64_t kAvrHvAdapter44 =
    SocketPins(1, 9) | SocketPins(11, 20) | SocketPins(22, 31) | SocketPins(33, 42) | SocketPins(48, 48);

// The lock byte of a protection choice (bit 1 LB1, bit 2 LB2; 0 programs):
// choice bit 1 leaves LB1, bit 0 LB2 unprogrammed, as read configuration
// gives it back from bits 7 (LB1) and 6 (LB2); another value locks both.
uint8_t AvrHvClassicLockByte(int32_t choice);
