// State the operator shell owns: the code buffer, the option words, the chosen
// chip's description and the ranges and file names of the main window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ground/contract.h"  // DeviceInfo words

constexpr size_t kCodeBufferSize = 0x2000001;  // 32 MiB plus one
constexpr size_t kOptionCount = 144;

extern uint8_t CodeBuffer[kCodeBufferSize];
extern int32_t Options[kOptionCount];

// The shell's copy of the chosen chip's description.
extern int32_t ChipInfo[kDeviceInfoWords];

// Last code-buffer offset of the chip's code area; the end of the progress range
// and of what the savers write.
extern int32_t CodeEnd;
// First and last offset of the buffer view.
extern int32_t ViewStart;
extern int32_t ViewEnd;
// Device address of buffer offset 0 (boot-loader modules set it).
extern int32_t AddressBase;
// Caption of the data area in the buffer view; modules may set their own at selection.
extern std::string DataAreaLabel;
// Buffer offset at which a file load starts, and the highest offset the last load wrote.
extern int32_t LoadOffset;
extern int32_t LoadedEnd;

// Folder of the program's own files, ending with '/'.
extern std::string ProgramFolder;
// The data file and the project file of the main window ("No" when none).
extern std::string DataFileName;
extern std::string ProjectFileName;
// What changed since the project was opened or saved, one bit each: 1 buffer,
// 2 configuration, 4 chip applied or settings, 8 chip chosen, 16 read from the
// chip, 32 self-test.
extern int32_t ProjectChangeFlags;

// Back to the start-up values (tests): buffer all 0xFF, options cleared,
// CodeEnd, ViewEnd and ChipInfo[0] 0xFFFF, offsets 0, file names "No",
// DataAreaLabel "Данн:", no project changes.
void ResetShellState();
