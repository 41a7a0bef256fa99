// Applying a chosen chip: the current module selects and describes it, and the
// shell takes over what it described.
#pragma once

// Options cleared; operations 1, 2 and 3 of CurrentEntry; GndPin and PinMask
// from ChipInfo.
void ApplyChip();
