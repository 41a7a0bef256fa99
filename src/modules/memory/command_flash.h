// What the command-register flash modules (PI28F, PI28F001, SST28VF040) share:
// one command write at the driven address, and the read, verify and blank-check
// loops over the whole chip with write enable held high (the programmer's
// address counter takes its pin for A18, so a block read that ends at the
// chip's middle would leave it low).
#pragma once

#include <cstdint>

#include "modules/memory/memory_frame.h"

// One write cycle at the address the pins show (write mode, CE low, OE high):
// the byte on the data port, strobed by WE.
void CommandWrite(uint8_t byte);

// The address with WE high.
void CommandFlashReadAddress(MemoryState& s, uint32_t address);
// Write mode at the address, WE and OE high, CE low: ready for command writes.
void CommandFlashBus(MemoryState& s, uint32_t address);
// Moves the bus from `driven` to address a: a step of the programmer's
// counter to the next address, else the address driven whole. The counter's
// step past a multiple of 256 KiB changes its A18, which is the WE pin, so such
// an address is driven too.
void CommandFlashStepTo(MemoryState& s, uint32_t& driven, uint32_t a);
// The end of an erase or write: progress closed, VPP then VCC off, OE and CE low.
void CommandFlashEnd();
// Reads the block just written back (read mode, CE and OE low) and compares
// its in-range bytes; false after reporting the first difference. Ends with CE
// high.
bool CommandFlashReadBack(MemoryState& s, const AddressRange& range, uint32_t block);
// Verify of the in-range bytes (every block of the chip, or up to the block
// that holds the range's end), blank check and read of the whole chip.
void CommandFlashVerify(MemoryState& s, bool stopAtEnd);
void CommandFlashBlankCheck(MemoryState& s);
void CommandFlashRead(MemoryState& s);
