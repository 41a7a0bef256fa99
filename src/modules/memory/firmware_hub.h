// What the firmware-hub flash families (I82802, SST49LF008) share: the PLCC32
// chip in its parallel-programming mode behind the "i82802" configuration,
// which is the bus master. The module gives a 24-bit address on ports 3 to 5,
// writes one command cycle at it, reads 1024 bytes from it on, and streams
// program cycles byte by byte (the configuration advancing the address).
// Here: the row core, the bus primitives, the power-up, the block loops of
// read, verify and blank check, and the two ways of reading a chip's status
// at the end of an erase or program (status register; DQ6 toggling).
//
// Chip address a is buffer byte [66] + (a - s) in every operation, s the
// range's start or, when higher, the chip's first address (the 3 Mbit part
// starts at 0x20000, which lands at buffer offset 0 by default).
#pragma once

#include <cstdint>

#include "modules/memory/memory_frame.h"

// Commands of the configuration.
constexpr uint8_t kHubCommandCycle = 0x4C;  // b: one command write at the address
constexpr uint8_t kHubRead = 0x37;          // 1024 bytes from the address on
constexpr uint8_t kHubProgram = 0x3D;       // b: program set-up and b, the address advancing
constexpr uint8_t kHubProgramJedec = 0x3C;  // b: unlock cycles, program command and b, the address advancing
constexpr uint8_t kHubStrobe = 0x1D;        // the program pulse after 0x3C
constexpr uint8_t kHubOlderCycleRegister = 0x12;

constexpr uint32_t kHubBlock = 1024;
constexpr uint32_t kHubStep = 256;  // program cycles queued between address loads

// The PLCC32 chip seen from the socket as a 32-pin part: ground 20, VCC 36,
// VPP on chip pin 1.
constexpr int kHubGroundPin = 20;
constexpr int kHubVccPin = 36;
constexpr int kHubVppPin = 5;
constexpr int32_t kHubVccMv = 3300;
constexpr int32_t kHubVppMv = 12000;
constexpr uint64_t kHubContactMask = SocketPins(6, 25) | SocketPins(27, 28) | SocketPins(32, 36);

// Control signals of the configuration (port 2: n low, n | 0x80 high).
constexpr int kHubSignalDirection = 1;  // low: the module drives the chip's data
constexpr int kHubSignalLatch = 2;
constexpr int kHubSignalOutputEnable = 3;
constexpr int kHubSignalWrite = 4;
constexpr int kHubSignalChip = 5;
constexpr int kHubSignalReset = 6;
constexpr int kHubSignalMode = 7;

constexpr int kHubMostBlocks = 16;

// The row core of both families.
struct HubRow {
  char name[16];
  uint32_t lastAddress;   // the window's last address
  uint32_t forcedHigh;    // the size's two's complement (not driven: the configuration masks)
  uint32_t firstAddress;  // where the array starts in the window
  int8_t vccPin;
  int8_t vppPin;
  int32_t vppMv;          // 0: the chip takes no high voltage
  uint32_t blockSize;     // of the uniform erase blocks
  int32_t blockCount;     // of `blocks` (0: uniform blocks of blockSize)
  int32_t boundary;       // blocks from here take the second erase set-up; -1 every block
  uint32_t blocks[kHubMostBlocks];
  uint64_t contactMask;
};

constexpr HubRow HubChipRow(const char* name, uint32_t last, uint32_t first, int32_t vppMv, uint32_t blockSize) {
  HubRow row{};
  CopyName(row.name, name);
  row.lastAddress = last;
  row.forcedHigh = last == 0 ? 0 : ~last;
  row.firstAddress = first;
  row.vccPin = kHubVccPin;
  row.vppPin = kHubVppPin;
  row.vppMv = vppMv;
  row.blockSize = blockSize;
  row.boundary = -1;
  row.contactMask = last == 0 ? 0 : kHubContactMask;
  return row;
}

// What both families keep.
struct HubState : MemoryState {
  const HubRow* hub = nullptr;
};

bool ServesHub(const HubRow& row);
// Choose of both families: the row of ChipIndex, its pins, its last address.
template <size_t N>
bool ChooseHubRow(HubState& s, HubRow (&table)[N], const HubRow (&rows)[N]) {
  const HubRow* row = SelectRow(s, table, rows, ServesHub);
  if (row == nullptr) return false;
  s.hub = row;
  s.lastAddress = row->lastAddress;
  s.pins = ChipPins{row->contactMask | SocketPins(row->vppPin, row->vppPin), kHubGroundPin, row->vccPin};
  return true;
}
// Set-up of both families: the configuration, the picture, the levels.
void HubSetUp(HubState& s);
ChipDescription HubChipInfo(const HubState& s);

// --- Bus primitives -----------------------------------------------------------

void HubSignalLow(int n);
void HubSignalHigh(int n);
// The module drives the data (outputs off first); the chip drives it.
void HubDrive();
void HubListen();
void HubSetAddress(uint32_t a);
// One command cycle at the address set.
void HubCommand(uint8_t b);
void HubCommandAt(uint32_t a, uint8_t b);
// The command cycle of the older configurations (firmware below 5): the
// register picks the unlock address (first form 0x5555, second 0x2AAA), the
// byte goes out on port 0 with a write strobe.
void HubOlderCommand(uint8_t b, bool secondForm);
void HubProgramByte(uint8_t b);       // I82802
void HubProgramJedecByte(uint8_t b);  // SST49LF008

// Switches the chip on, checks the supply (false: everything off again) and
// brings the bus to its rest: address 0, reading.
bool HubPowerUp(const HubState& s, bool portModeZero);
// VCC on and checked, then VPP on and the supply checked again; false with
// VPP, then VCC, off.
bool HubProgrammingVoltage(const HubState& s);

// The end of an operation: progress closed, VPP then VCC off; of a reading
// one: every pin low first.
void HubEnd();
void HubEndReading();
// After the identification command: the chip's first two bytes into
// LastReadId (maker, device, maker); power off. False at a lost link.
bool HubFetchIdentifier();
// The two bytes HubFetchIdentifier took, in the log.
void HubLogIdentifier();

// 0x37 and its 1024 bytes into dest; a short block ends the process as on
// every lost link.
bool HubFetch(uint32_t at, uint8_t* dest);

// The word grid's range for chip addresses from the row's first address: s
// is the range's start or the first address, whichever is higher.
bool TakeHubRange(const HubState& s, AddressRange& range);

// The chip from its first address to its last into the buffer from offset 0.
bool HubReadChip(HubState& s);
// Compares the range's chip bytes with their buffer bytes; the first
// difference, the range's last byte included, fails at its chip address.
bool HubCompareRange(HubState& s, const AddressRange& range);
// Every byte from the first address to the last must read 0xFF.
bool HubBlankCheck(HubState& s);

// --- Status at the end of an erase or program --------------------------------

// Both read the kilobyte that holds `at` (left in ReplyBuffer).
// Status-register chips (82802, AT49LL): after `wait` queued up to `polls`
// times, the status read must say ready with no error bit; else the failure
// (still busy, VPP low, erase or program error) is reported at `at`, power
// off.
bool HubStatusDone(uint32_t at, uint8_t wait, int polls);
// JEDEC chips (SST49LF): the byte at `at` must read `expected` (0xFF after
// an erase, the last byte programmed) within `polls` waits. A chip still
// toggling DQ6 then fails as busy, one that has stopped with another byte
// fails with `failure`; at `at`, power off.
bool HubToggleDone(uint32_t at, uint8_t expected, const char* failure, uint8_t wait, int polls);
