// What the older AVR high-voltage parallel modules share (ATMEGAX, ATMEGA163,
// ATMEGA162, ATMEGA161): one state, one set of handlers, and a description per
// module of what differs between them: the bus (0x34 before each line change,
// wait counts), the supply levels, where the fuse and lock bytes sit in Options,
// how many calibration bytes there are, whether erase resets the fuses first,
// and the Go list and grid sets. A module file keeps its chip table, its
// packages, its key table and its selection; everything after the selection
// runs here on the bus layer of modules/avr/avr_hv.h.
//
// Erase, write, fuse write and lock first compare the signature with the
// device line's; blank check and verify compare every byte. Every write is
// read back (RDY/BSY reaches no configuration): a byte of each flash page as
// it is written and then the whole flash, the EEPROM, the fuse and lock
// bytes, the lock bits after erase.
#pragma once

#include <cstdint>
#include <span>

#include "modules/avr/avr_hv.h"
#include "modules/family_frame.h"

// Where a module keeps the fuses in Options and how it writes them.
enum class AvrHvFuseLayout {
  kLowHigh,          // [0] low, [1] high; both written in one power cycle
  kLowHighApart,     // [0] low, [1] high, [2] lock as read; each fuse in its own power cycle
  kPacked,           // [0]: low | high << 8 | extended << 16 | lock << 24; three power cycles
  kOne,              // [0] the fuse byte, [2] the lock byte as read
};

// A chip row of these modules (row 0 the placeholder).
struct AvrHvChipRow {
  char name[28];
  const char* configuration;  // nullptr: the package chooses
  AvrHvSupply pins;
  uint32_t lastCode;
  uint32_t lastEeprom;
  uint32_t eepromPage;  // 0: the EEPROM is written byte by byte
  uint32_t flashPage;
  uint64_t contacts;
  int32_t xtalPulses;  // before 12 V, where the chip's data sheet asks for them
};

struct AvrHvModule {
  AvrHvBus bus;  // the entry's XTAL1 pulses come from the row
  AvrHvFuseLayout fuses;
  int32_t lockWord;        // the Options word of the lock byte to write
  bool verifyRaisesSupply; // verify sets 5000 mV, kept until the next selection
  int32_t calibrationBytes;  // 0: no calibration operation
  const char* fuseLine;      // the read configuration's log line (printf, in the layout's order)
  const char* const* fixedList;
};

struct AvrHvModuleState : FrameState {
  const AvrHvModule* module = nullptr;
  AvrHvBus bus;
  AvrHvSupply pins;
  const char* configuration = nullptr;
  void (*showPicture)() = nullptr;
  uint64_t contacts = 0;
  uint32_t flashSize = 0;
  uint32_t flashPage = 0;
  uint32_t eepromSize = 0;
  uint32_t eepromPage = 0;
  int32_t writeMv = 5000;
  int32_t readMv = 5000;
  std::span<const char* const> gridRows;
};

// Takes a row into the state: sizes, pages, pins, contacts, entry pulses.
void AvrHvTakeRow(AvrHvModuleState& s, const AvrHvChipRow& row);
// Refuses a cfg= that names no set of `sets`; else the set's rows.
bool AvrHvTakeGridSet(AvrHvModuleState& s, const char* const* sets);

// The steps of the frame every module shares.
void AvrHvModuleInit(AvrHvModuleState& s);
ChipDescription AvrHvModuleChip(const AvrHvModuleState& s);
// The module's fixed list and the grid set, into `out` (kDirectiveCount entries).
const char* const* AvrHvModulePickList(const AvrHvModuleState& s, const AvrHvModule& module, const char** out);
extern const FamilyOp<AvrHvModuleState> kAvrHvModuleOps[12];

// The calibration-copy log line of four bytes by frequency, and of one byte.
constexpr const char* kAvrHvFourCalibrationsRead = "Чтение калибровки: 1M=0x%02X, 2M=0x%02X, 4M=0x%02X, 8M=0x%02X";
constexpr const char* kAvrHvOneCalibrationRead = "Чтение калибровки: 0x%02X";

// The selection of the ATMEGA162 and ATMEGA161 modules (one chip table): the
// ATmega161 or ATmega162 row as a DIP40 in the socket, or a PLCC44 or QFP44 in
// the 44-pin adapter when the shown name holds "*P44" or "*Q44"; the ATmega163
// row (its 8535 pin-out, which the 8515 wirings would drive wrong) is refused:
// ATMEGA163 serves it. Then the grid set of cfg=.
bool AvrHvChooseMega16x(AvrHvModuleState& s, const char* const* gridSets);
constexpr int32_t kAvrHvMega16xRows = 4;
