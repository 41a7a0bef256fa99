// The text records of the SH88F serial boot loader (SH88FISP.cpp): Intel HEX
// records sent character by character over the programmer's UART bridge. Here
// for the tests that check them byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

constexpr size_t kSh88fRecordBytes = 64;

// Every record's checksum: the two's complement of the low byte of the sum of
// the bytes between ':' and the checksum.
uint8_t Sh88fChecksum(std::span<const uint8_t> bytes);
// ":40" offset "00", the 64 bytes, the checksum and '.'.
std::string Sh88fDataRecord(uint16_t offset, std::span<const uint8_t, kSh88fRecordBytes> data);
// ":04080610", the value least significant byte first, the checksum.
std::string Sh88fConfigRecord(uint32_t value);
// The configuration value: the grid word kept to the bits of grid set `set`,
// the oscillator choice in bits 0 to 2 and the warm-up choice in bits 3 and 4.
uint32_t Sh88fConfigValue(uint32_t gridWord, int32_t set, int32_t oscillator, int32_t warmUp);
// The device name in the second connect answer of `count` bytes: from byte 8,
// its '0' padding (bytes 13 on) and anything past a NUL or the count left out.
std::string Sh88fNameText(std::span<const uint8_t> reply);
