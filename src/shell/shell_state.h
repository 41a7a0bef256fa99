// State the operator shell owns: the code buffer, the option words and the
// ranges of the chosen chip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kCodeBufferSize = 0x2000001;  // 32 MiB plus one
constexpr size_t kOptionCount = 144;

extern uint8_t CodeBuffer[kCodeBufferSize];
extern int32_t Options[kOptionCount];

// Last code-buffer offset of the chip's code area; the end of the progress range.
extern int32_t CodeEnd;

// Folder of the program's own files, ending with '/'.
extern std::string ProgramFolder;

// Back to the start-up values (tests): buffer all 0xFF, options cleared, CodeEnd 0xFFFF.
void ResetShellState();
