// What the electrically erased EPROM modules (PW27, SST27SF) and the byte-write
// EEPROM modules (P2816, PTC28C) share: the guard of the erase that needs a
// second high-voltage pin, the read-back that proves an erase, and the read,
// verify and blank-check loops in the standard placement. No state of its own.
#pragma once

#include <cstdint>

#include "modules/memory/memory_frame.h"

constexpr int kPin35 = 35;  // A18 or PGM of 32-pin chips: high while reading
constexpr int kA9Pin = 30;  // A9 of 28- and 32-pin chips
// The VPP pin code that routes the voltage to a second pin beside the first.
constexpr int kSecondVppPin = 0x80;

using SetAddressFn = void (*)(MemoryState&, uint32_t);

// Whether the programmer can put VPP on a second pin; if not, the operation is
// refused with a message before anything is sent.
bool SecondHighVoltageServed();

// After an erase, with VPP off: every byte must read FF. The first that does
// not fails the erase at its chip address with the chip's byte; power is off
// after either result.
bool ErasedWhole(MemoryState& s, SetAddressFn setAddress);

// The in-range bytes of one block, each by one 100 us pulse of the row's
// program pin with CE low, the address stepped by the programmer; then the
// block goes out. Progress per byte where asked, else per block.
void PulseProgramBlock(MemoryState& s, const AddressRange& range, uint32_t block, bool progressPerByte);

// Read of blocks from 0 into the code buffer, stopping after the first block
// that starts above stopAbove; the word grid then shows the whole chip.
void ReadChip(MemoryState& s, SetAddressFn setAddress, uint32_t stopAbove);
// Compare of the range's bytes with the chip, block by block.
void VerifyChip(MemoryState& s, SetAddressFn setAddress);
// Blank check from `start` over as many blocks as the chip holds.
void BlankCheckChip(MemoryState& s, SetAddressFn setAddress, uint32_t start);
