// What the 8-pin AVR modules share (AT90S2323HI, ATTINY1, ATTINY25): the chip
// is powered, 12 V put on its /RESET pin, and every chip instruction is one
// frame of the high-voltage serial protocol: the module puts the instruction
// byte (SII) on port 0 and the data byte (SDI) on port 1, and control line 5
// starts the configuration's serial engine, which clocks both into the chip and
// keeps the byte the chip shifted out on SDO for the capture 0x02. The
// instruction sequences are one table (kHvsp... below) run by one interpreter;
// a module file keeps its chip table, its module description and its selection.
//
// Erase, write, fuse write and lock first compare the signature with the
// device line's. RDY/BSY on SDO is not polled: each programming step is followed by the row's
// waits, and its effect is read back (flash and EEPROM after writing them, the
// flash after erase, the lock bits, the fuses).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "modules/family_frame.h"

// A chip row (row 0 and row 10 the placeholders "Exit"). Rows whose name is
// empty name no chip.
struct HvspRow {
  char name[20];
  int vpp;  // socket pin of /RESET
  int vcc;
  int gnd;
  uint32_t lastCode;    // inclusive
  uint32_t lastEeprom;  // inclusive; 0 = no EEPROM
  int32_t writeWait;    // short waits (0x1A) after each programming step
  uint64_t contacts;
  int32_t frameWait;  // 0x19 bytes while each frame runs
  const char* bitstream;
  uint32_t flashPage;   // bytes; 0 = flash and EEPROM written byte by byte
  uint32_t eepromPage;  // bytes
  int32_t fuseBytes;    // 1 (one fuse byte), 2 (low, high), 3 (low, high, extended)
};

// How the modules differ.
struct HvspModule {
  int32_t lockWord;             // Options word of the lock byte
  bool fuseReadTwoCaptures;     // a capture after each of the fuse read's last two frames
  bool lockInFuseRead;          // the lock bits come with the fuse read
  bool frameWaitBelowFirmware5; // the 0x19 bytes only below firmware 5
  bool entryLinesLow;           // lines 1, 2 and 3 to 0 on entry
  bool entryShortWait;          // one short wait after 12 V
  uint32_t flashBlock;          // bytes to a reply in read, blank check (verify: half, at most 32)
  uint32_t verifyBlock;
  const char* calibrationCopied;  // the log line of a copied calibration byte; nullptr: none
  const char* const* list;        // the fixed list
  const char* const* listOfCfg1;  // the fixed list of cfg=1; nullptr: `list` for every cfg=
  const char* const* configSets;
};

struct HvspState : FrameState {
  const HvspModule* module = nullptr;
  const HvspRow* row = nullptr;
  // The fixed list without the lock, where the grid set has no lock bits.
  mutable std::array<const char*, kDirectiveCount> noLockList{};
  mutable std::string noLockDisabled;
};

// Row choice of the three modules: ChipIndex + 10 on models 3100 and up.
const HvspRow* HvspChoose(HvspState& s, std::span<HvspRow> table, std::span<const HvspRow> rows);
// Configuration, picture, ground and levels.
void HvspInit(HvspState& s);
ChipDescription HvspChip(const HvspState& s);
// The fixed list cfg= chooses, without the lock where the grid set names no
// lock bit; the frame appends the grid set.
const char* const* HvspPickList(const HvspState& s);

extern const FamilyOp<HvspState> kHvspOps[12];

// --- Primitives (queued) -----------------------------------------------------

// One frame: SII `instr`, SDI `data`.
void HvspFrame(const HvspRow& row, bool frameWaits, uint8_t data, uint8_t instr);

// A step of an instruction sequence: a frame whose SDI byte comes from `data`,
// or a capture, the row's write wait, a flush.
enum class HvspData : uint8_t {
  kConst,      // `value`
  kAddrLow,
  kAddrHigh,
  kValueLow,
  kValueHigh,
  kCapture,    // no frame: 0x02
  kWriteWait,  // no frame: the row's waits
  kFlush,      // no frame: the queue sent
};
struct HvspStep {
  HvspData data;
  uint8_t instr;
  uint8_t value;
};
