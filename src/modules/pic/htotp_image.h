// The ".OTP" image the Holtek OTP module takes from the buffer and builds on a
// read: a header record (0xC0, its 16-bit length, its contents), the program
// record and the option record (0x65, a 16-bit length L that counts the 4-byte
// start address, the data and one closing byte, then those). Multi-byte fields
// are little-endian; words are two bytes, low byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct OtpImage {
  uint32_t programAddress = 0;  // word address of the first program word
  uint32_t programEnd = 0;      // programAddress + the record's data bytes
  uint32_t programOffset = 0;   // buffer offset of the program data
  uint32_t programBytes = 0;    // the record's data bytes (L1 - 5)
  uint32_t optionAddress = 0;
  uint32_t optionEnd = 0;
  uint32_t optionOffset = 0;
};

constexpr uint8_t kOtpHeaderRecord = 0xC0;
constexpr uint8_t kOtpDataRecord = 0x65;

// Whether `buffer` holds an image from offset 0: the record types where the
// lengths put them, every record inside `buffer`, lengths of at least the
// address and closing bytes, and whole words of program data. `image` is set
// only when it does.
bool HTOTP_ParseOtpImage(std::span<const uint8_t> buffer, OtpImage& image);

// The 32 option words that follow the option record's address (as a read
// stores them), each 0 where the buffer ends first.
void HTOTP_OptionWords(std::span<const uint8_t> buffer, const OtpImage& image, uint16_t (&words)[32]);
