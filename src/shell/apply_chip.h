// Applying a chosen chip: the current module selects and describes it, and the
// shell takes over what it described.
#pragma once

#include <cstdint>

// Options cleared; operations 1, 2 and 3 of CurrentEntry; GndPin and PinMask
// from ChipInfo.
void ApplyChip();

// After a memory module's read: the word grid's range becomes the whole chip
// (Options [64] start 0, [65] last, [66] buffer start 0) and the grids show it.
void SetAddressRange(int32_t last);
