// The device chosen from the device lists: its line, name, variant and
// identification bytes (catalogue/device_list.h reads and resets them).
#pragma once

#include <cstdint>
#include <string>

// The chosen line after its first ',': family key, a blank, the variant number,
// optionally '#' and four identification bytes, then key=value parameters.
extern std::string DeviceLine;
// Shown name of the chosen device.
extern std::string DeviceName;
// Variant number of the chosen line (row of the module's chip table); -1 while
// nothing is chosen.
extern int32_t ChipIndex;
// Identification bytes of the chosen line; 0 when it has none.
extern uint8_t ExpectedId[4];
// Identification bytes the last read-identification routine of any module
// stored (8051 signatures, PIC device IDs...), for comparison with ExpectedId;
// kept across selections until the next read.
extern uint8_t LastReadId[4];
// 0 the ordinary list, 1 the in-circuit list.
extern int32_t ListVariant;
