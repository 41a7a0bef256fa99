// How the M4A5 module puts the chip's rows into scan texts and the image.
#pragma once

#include <cstdint>
#include <string>

// The value every row read shifts in: 95 digits, only bit 377 set.
std::string M4a5FillText();
// Row `row`'s one-hot address: 20 digits, bit 79 - row set.
std::string M4a5RowAddressText(int row);
// A captured row (48 bytes) into its 48 image bytes.
void M4a5ReorderRow(const uint8_t* captured, uint8_t* imageRow);
