// Passes of the AVR high-voltage parallel modules over a chip's flash and
// EEPROM, on the bus of modules/avr/avr_hv.h, and the read-backs that stand in
// for RDY/BSY, which no configuration reaches: every erase, page, fuse and lock
// write is followed by reading what the chip then holds. A module keeps its
// bus, its entry and the order of its operations.
//
// Each pass runs in a programming mode the caller entered; on a difference it
// switches VPP, then VCC, off and reports the address and the chip's byte
// (ErrorFlag, ErrorAddress, ErrorValue). On success the power stays on for the
// caller's next step or its end.
#pragma once

#include <cstdint>
#include <span>

#include "modules/avr/avr_hv.h"
#include "modules/family_frame.h"

// The chip's memories and where the buffer holds them: the flash from offset
// 0, the EEPROM right after it (the data area).
struct AvrHvImage {
  uint8_t* buffer = nullptr;
  uint32_t flashSize = 0;   // bytes, whole words
  uint32_t flashPage = 0;   // bytes
  uint32_t eepromSize = 0;
  uint32_t eepromPage = 0;
};

// Whether a page size serves a memory: whole words (flash) that tile it; an
// EEPROM page must not cross a 256-byte boundary, where its high address byte
// would change.
bool AvrHvPageTiles(uint32_t page, uint32_t size, bool words);

// DeviceInfo of a chip with this image: the EEPROM is the data area.
ChipDescription AvrHvChipOf(const AvrHvImage& image, int gndPin, uint64_t contacts);
// How an operation that went well ends: progress closed, VPP, then VCC, off.
void AvrHvEndOperation();

// What a pass does with each block the chip answers.
enum class AvrHvPass { kRead, kBlankCheck, kVerify };

// Flash in blocks of `block` bytes (at most 64: one reply each), one block at
// the start of each `stride` bytes (0: every block, every byte), the progress
// bar at each: copied into the buffer, or compared with 0xFF or with the
// buffer. Only the chip's bytes are copied or compared. False at the first
// difference: progress at its block, `mismatch` logged when given, power off,
// its address and the chip's byte.
bool AvrHvFlashPass(const AvrHvBus& bus, const AvrHvImage& image, uint32_t block, AvrHvPass pass,
                    const char* mismatch = nullptr, uint32_t stride = 0);
// Where an EEPROM pass puts the progress bar (the modules differ).
struct AvrHvEepromProgress {
  bool scaled = true;             // at the EEPROM address scaled to the flash's; else at the address
  bool againAtDifference = true;  // once more, at the block of a difference
  bool closeAtLast = false;       // at the last EEPROM address once the pass went well
};

// The EEPROM, 64 bytes to a reply, into or against the data area, progress at
// each block. A difference reports its buffer offset (data area start +
// address), `mismatch` logged when given.
bool AvrHvEepromPass(const AvrHvBus& bus, const AvrHvImage& image, AvrHvPass pass, const char* mismatch = nullptr,
                     AvrHvEepromProgress progress = {});

// How a flash write is read back.
enum class AvrHvFlashCheck {
  kWholeFlash,  // every byte, once every page is written
  // One programmed byte of each page (its first that is not 0xFF), once its
  // wait has passed, 32 word reads to a reply; then every byte as kWholeFlash.
  kBytePerPage,
};

// Every flash page loaded (PAGEL per word) and written, progress and one flush
// a page, read back as `check` says: false at the first byte that did not take
// its value (progress at it, `failed` logged, power off, its address and the
// chip's byte).
bool AvrHvProgramFlash(const AvrHvBus& bus, const AvrHvImage& image, const char* failed,
                       AvrHvFlashCheck check = AvrHvFlashCheck::kWholeFlash);
// Every EEPROM page loaded and written, then the EEPROM read back.
bool AvrHvProgramEeprom(const AvrHvBus& bus, const AvrHvImage& image, const char* failed);

// The lock byte, read in the mode entered (one reply).
uint8_t AvrHvReadLock(const AvrHvBus& bus);
// Before a pass: the lock byte read; false, with the protection's message and
// the power off, when LB1 and LB2 hide flash and EEPROM.
bool AvrHvReadable(const AvrHvBus& bus);
// Chip erase, then the lock bits read: a chip that still reads locked was not
// erased (`failed`, power off, address 0 and the lock byte).
bool AvrHvEraseChecked(const AvrHvBus& bus, const char* failed);

// Fuse bytes written (each after the programmer's pause 0x1C when `pause`),
// then read back: false at the first whose `named` bits kept other values
// (`failed`, power off, its index and the byte read).
bool AvrHvProgramFuses(const AvrHvBus& bus, std::span<const AvrHvFuse> fuses, const uint8_t* values,
                       const uint8_t* named, bool pause, const char* failed);
// The lock byte written, then read back: false when the lock-mode bits LB1
// and LB2 did not take their value (`failed`, power off, address 0 and the
// lock byte).
bool AvrHvProgramLock(const AvrHvBus& bus, uint8_t value, const char* failed);

// The three signature bytes, read in the mode entered (one reply), into `out`.
void AvrHvReadSignature(const AvrHvBus& bus, uint8_t* out);
// The three signature bytes, read in the mode entered, into LastReadId; VPP,
// then VCC, off; "ID: xx,xx,xx" logged.
void AvrHvReadId(const AvrHvBus& bus);
