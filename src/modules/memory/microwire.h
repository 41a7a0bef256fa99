// What the Microwire EEPROM modules (P93, P93X16, P93C853, P93C853X16, ST93S)
// share: the chip row, the socket wiring of the two placements, the state, the
// power-up, the instructions clocked pin by pin, and the operations that differ
// between members only by the member's description.
//
// A location is 8 or 16 bits (the row's width; ORG on the chip's pin 6 follows
// it). Members with a word buffer keep a 16-bit location in two buffer bytes, low
// byte first; the others keep one buffer byte per location (the high byte of a
// 16-bit location written 0, dropped when read). Every write and erase reads the
// chip's ready signal at its end: CS high again shows busy (0) or ready (1) on DO.
#pragma once

#include <cstdint>

#include "ground/contract.h"
#include "modules/memory/memory_frame.h"
#include "modules/memory/pin_serial.h"

// Socket pins of the chip's eight pins in a placement.
struct MicrowirePins {
  int8_t cs, sk, di, dout, gnd, pin6, pin7, vcc;
};
// The DIP8 chip at the socket's foot: chip pins 1 to 4 on 17 to 20, 5 to 8 on 21 to 24.
constexpr MicrowirePins kMicrowireFootPins{17, 18, 19, 20, 21, 22, 23, 24};
// Model 853's placement: 15 to 18 and 23 to 26.
constexpr MicrowirePins kMicrowire853Pins{15, 16, 17, 18, 23, 24, 25, 26};

struct MicrowireRow {
  char name[20];
  int32_t addressBits;  // of a READ or WRITE
  int32_t width;        // 8 or 16 bits a location
  int32_t lastAddress;  // last location, or last buffer byte of a word-buffer member
  MicrowirePins pins;
};

constexpr MicrowireRow Microwire(const char* name, int32_t addressBits, int32_t width, int32_t last,
                                 const MicrowirePins& pins) {
  MicrowireRow row{};
  CopyName(row.name, name);
  row.addressBits = addressBits;
  row.width = width;
  row.lastAddress = last;
  row.pins = pins;
  return row;
}

// The rows of P93 and P93C853: the chips by 8 and by 16, one buffer byte a
// location, in a placement; row 9 differs between them.
struct P93RowSet {
  MicrowireRow rows[10];
};
constexpr P93RowSet P93Rows(const MicrowirePins& pins, const char* row9, int32_t bits9, int32_t width9,
                            int32_t last9) {
  return P93RowSet{{
      Microwire("Exit", 0, 8, 0, pins),
      Microwire("1: 93c46    128x8", 7, 8, 127, pins),
      Microwire("2: 93c56  256x8", 9, 8, 255, pins),
      Microwire("3: 93c66    512x8", 9, 8, 511, pins),
      Microwire("4: 93c46    64x16", 6, 16, 63, pins),
      Microwire("5: 93c56  128x16", 8, 16, 127, pins),
      Microwire("6: 93c66    256x16", 8, 16, 255, pins),
      Microwire("7: 93c57  256x8", 8, 8, 255, pins),
      Microwire("8: 93c86   2Kx8", 11, 8, 2047, pins),
      Microwire(row9, bits9, width9, last9, pins),
  }};
}

// How a member differs.
struct MicrowireMember {
  PinSampler sampler;
  bool wordBuffer = false;       // two buffer bytes a 16-bit location
  bool model853 = false;         // supply through the VPP routing, ground by a pin driven low
  bool protectRegister = false;  // pin 6 PE, pin 7 PRE (ST93S)
  bool orgEachAccess = false;    // ORG driven high again before every READ and WRITE
  bool supplyBox = false;        // option box 2 chooses the supply
};

struct MicrowireState : MemoryState {
  const MicrowireRow* row = nullptr;
  const MicrowireMember* member = nullptr;
  int32_t vccMv = 5000;    // the chip's supply in this operation
  int32_t writeWaits = 0;  // short waits after each programming instruction
};

// The row of ChipIndex (a row with a last address), and the member.
template <size_t N>
bool ChooseMicrowireRow(MicrowireState& s, MicrowireRow (&table)[N], const MicrowireRow (&rows)[N],
                        const MicrowireMember& member) {
  const MicrowireRow* row = SelectRow(s, table, rows, +[](const MicrowireRow& r) { return r.lastAddress > 0; });
  if (row == nullptr) return false;
  s.row = row;
  s.member = &member;
  s.lastAddress = static_cast<uint32_t>(row->lastAddress);
  return true;
}

// DeviceInfo: the last address, a byte buffer, no ground pin and no contact mask.
ChipDescription MicrowireChip(const MicrowireState& s);

// Every pin to a known level, the chip powered and the supply checked; a weak
// supply ends with VPP, then VCC, off (false).
bool MicrowirePowerUp(MicrowireState& s);
// The waits of option box 1 (item k: 1, 2, 5, 10, 20 or 50 short waits) into
// writeWaits; false when the box holds no item.
bool TakeWriteDelay(MicrowireState& s);

// Instructions with CS high: the start bit, two opcode bits, then `fill` bits
// of `address` (or of a code); CS stays high.
void MicrowireInstruction(const MicrowireState& s, uint32_t opcode, uint32_t address);
// 1 00 cc and the rest of the address field (zeros): EWEN (3), ERAL (2), EWDS
// (0); CS stays high, or falls after it (MicrowireCommand).
void MicrowireCommandBits(const MicrowireState& s, uint32_t code);
void MicrowireCommand(const MicrowireState& s, uint32_t code);
constexpr uint32_t kMicrowireEwen = 3;
constexpr uint32_t kMicrowireEral = 2;
constexpr uint32_t kMicrowireEwds = 0;
// CS falls (the chip starts its cycle), the waits, then one sample of the ready
// signal with CS high.
void MicrowireEndProgramming(const MicrowireState& s, int32_t waits, uint8_t longWaits = 0);
// Reads the samples of `count` programming instructions (flushed); false after
// reporting the first one still busy at buffer offset offsetOf(first + k).
bool MicrowireAllReady(const MicrowireState& s, uint32_t first, uint32_t count);

// One location read (a reply of its own).
uint32_t MicrowireReadLocation(const MicrowireState& s, uint32_t location);

// Operations whose steps every member shares.
void MicrowireRead(MicrowireState& s);
void MicrowireVerify(MicrowireState& s);
void MicrowireBlankCheck(MicrowireState& s);
void MicrowireWrite(MicrowireState& s);
// The write's steps once the chip is powered: EWEN, every location, EWDS, every
// location read back, power off.
void MicrowireWritePowered(MicrowireState& s);
// Every location by its own instruction, one flush each, the ready samples read
// a reply's worth at a time: the buffer's values, ERASE, or all ones by WRITE.
enum class MicrowireProgram { kBuffer, kErase, kOnes };
bool MicrowireProgramAll(MicrowireState& s, MicrowireProgram what);
// ERAL and WRAL need this much.
constexpr int32_t kEraseAllMv = 4500;
// EWEN, ERAL (every location by ERASE below 4.5 V, where ERAL does not run), EWDS.
void MicrowireErase(MicrowireState& s);

// Locations of the chip and their buffer offsets.
uint32_t MicrowireLocations(const MicrowireState& s);
uint32_t MicrowireOffset(const MicrowireState& s, uint32_t location);

// The chip did not finish a write or erase: said in the log, power off.
constexpr const char* kMicrowireNotDone = kPinSerialWriteNotTaken;

// Set-up of the members on the "p93cxxx" configuration (level, configuration,
// picture), and of the model-853 members (no configuration; the VPP level at 0 mV).
void MicrowireSetUp(MicrowireState& s);
void Microwire853SetUp(MicrowireState& s);

// The operations of the P93 members.
inline constexpr FamilyOp<MicrowireState> kMicrowireOps[] = {{kOpErase, MicrowireErase},
                                                             {kOpBlankCheck, MicrowireBlankCheck},
                                                             {kOpWrite, MicrowireWrite},
                                                             {kOpVerify, MicrowireVerify},
                                                             {kOpRead, MicrowireRead}};

// Fixed lists: P93 and P93X16 (delay and supply boxes); P93C853 (delay box);
// P93C853X16 (its delay box says so in Chinese).
extern const char* const kMicrowireList[];
extern const char* const kMicrowire853List[];
extern const char* const kMicrowire853X16List[];
