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
// bytes stay where they are. Below it, the PICs' configuration words and IDs,
// which a HEX save writes beside the code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ground/scratch_image.h"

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

// What a PIC's HEX file carries beside its code and data, at the buffer offsets
// its module's operation 4 takes it back from after a load: the module sets it
// as it describes its chip, and every selection clears it. A save writes these
// places from Options (and the buffer), so the file programs the same chip.
// No configuration place: a save writes code and data only, as for any chip.
struct HexConfigLayout {
  int64_t configAt = -1;    // Options [0] on, one word each; -1: none
  int32_t configWords = 0;
  int32_t bytesEach = 2;    // file bytes a word: its value (at most two bytes, low first), then zeros
  uint32_t factoryBits = 0; // bits of Options [0] that are the chip's own (band-gap): written as 1
  int64_t idAt = -1;        // the four user ID words of Options [64]; -1: none
  int64_t keptAt = -1;      // buffer bytes that travel as they lie (IDs kept in the buffer); -1: none
  int32_t keptBytes = 0;
};
extern HexConfigLayout HexConfig;

// The four ID words of a user ID as the PIC modules program them: each digit in
// the low four bits of its word (the first word the most significant digit),
// the next higher digit above it (0x1234: 0x01, 0x12, 0x23, 0x34).
std::array<uint16_t, 4> UserIdWords(uint32_t id);

// The places of HexConfig that lie past `last` (the code's last offset) with
// the bytes a save writes there, in address order; the data area travels with
// them where it lies when the toolchains do not spread it. Nothing for a chip
// without configuration places.
struct HexPlace {
  int64_t offset;
  std::vector<uint8_t> bytes;
};
std::vector<HexPlace> HexConfigPlaces(int64_t last);
