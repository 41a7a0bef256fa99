// The data area of a chip whose toolchains put it elsewhere in Intel HEX
// files than the buffer keeps it: the 14-bit PICs' assemblers and compilers
// give each data EEPROM byte a program word of its own, so data byte i lies at
// file address H + 2i with a zero byte after it; the PIC18 toolchains put it
// byte after byte at H (H = HexDataAddress and the step HexDataStep, which the
// chip's module sets). The buffer keeps the data packed in the chip's data
// area. A HEX load moves such a file's data there; a file that already holds
// it in the data area (as this program's own layout does) loads as before;
// either way a log line says which layout was read. A HEX save writes the data
// at H again. With no chip chosen, or a chip without such a layout, a file's
// bytes stay where they are.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/scratch_image.h"

// Where the chosen chip's toolchains put its data area in an Intel HEX file
// (data byte i at HexDataAddress + 2i, each followed by a zero byte): 0 after
// every selection, set by the module as it describes its chip. 0: the data
// area travels in a HEX file where it lies in the buffer.
extern int32_t HexDataAddress;
// File bytes per data byte at HexDataAddress: 2 (the byte, then a zero byte)
// or 1; set with HexDataAddress.
extern int32_t HexDataStep;
constexpr int32_t kHexDataSpread = 2;

struct HexDataLayout {
  uint32_t fileAddress;  // file address of data byte 0
  int64_t dataStart;     // the data area in the buffer
  int64_t bytes;
  int64_t step;          // file bytes per data byte: 1 or 2
};

// The chosen chip's layout; nothing when it has none.
std::optional<HexDataLayout> ChipHexDataLayout();

// After a HEX file was read into `image` with image offset = file address +
// shift: the toolchains' data moves into the data area (shifted alike).
void PackHexData(ScratchImage& image, int64_t shift);

// The data area as the toolchains write it: `step` file bytes a data byte.
std::vector<uint8_t> SpreadHexData(const HexDataLayout& layout);
