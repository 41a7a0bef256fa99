// Small routines several parallel-memory families share: a settling gap after a
// program command, the start-address check before a write, and the bus-mode
// preset of the adapter configurations. They keep no state.
#pragma once

#include <cstdint>

// Queues n zero bytes (a gap the programmer spends idle), two more from
// firmware 3 on. A negative n counts as 0.
void PadZeroBytes(int n);

// Whether a write may start at the range's start address (range points at
// Options [64], [65], [66]): unit 2 wants start and buffer start even, any other
// unit a start that is a multiple of it. False logs why and sets ErrorFlag; the
// caller then writes nothing.
bool CheckStartAlignment(const int32_t* range, int unit);

// Picks the adapter configuration's preset bus sequence `code`; firmware 5 and
// later need nothing for code 0.
void SelectBusMode(uint8_t code);
