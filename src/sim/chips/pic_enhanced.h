// Enhanced mid-range flash PIC microcontrollers (PIC16F1xxx, PIC12F1822/1840)
// in program/verify mode: the mid-range ICSP engine of pic_midrange.h with
// configuration memory from 0x8000 (IDs 0x8000-0x8003, device ID 0x8006 with
// the revision in bits 4:0, configuration words 0x8007 and 0x8008, the
// factory's read-only calibration words 0x8009 and 0x800A), which
// Load Configuration (0x00) enters and only a new entry or Reset Address
// (0x16) leaves.
//
// Commands (bit 5 don't-care): 0x02/0x03 loads, 0x04/0x05 reads, 0x06
// Increment, 0x08 Begin Internally Timed Programming, 0x18 Begin Externally
// Timed Programming ended by 0x0A, 0x09/0x0B bulk erases, 0x11 Row Erase,
// 0x16 Reset Address. Program memory takes the block of write latches the PC
// is in, over what is there (erase first), and the latches are 0x3FFF again
// after each cycle; a configuration word or ID is erased and written at once;
// a data byte likewise. Bulk Erase Program takes the configuration words and
// IDs only with the PC in configuration memory.
//
// Supply 1.8-5.5 V; MCLR at 8-9 V enters program mode, either supply first,
// and the first clock comes at least 250 us later. Figures are from memory of
// the maker's programming sheets.
#pragma once

#include <string_view>
#include <vector>

#include "sim/chips/pic_midrange.h"

// Every enhanced part modelled ("PIC16F1937", "PIC16F1827", "PIC12F1840", ...);
// a PicMidrange runs each.
const std::vector<PicMidrangePart>& PicEnhancedParts();
const PicMidrangePart* FindPicEnhancedPart(std::string_view name);
