// Small ".OTP" images for the Holtek module's tests: a header record, the
// program record and the option record, built from their parts.
#pragma once

#include <cstdint>
#include <vector>

struct OtpParts {
  uint16_t headerBytes = 45;
  uint32_t programAddress = 0;
  std::vector<uint16_t> program;
  uint32_t optionAddress = 0;
  std::vector<uint16_t> options;  // as a read stores them: 32 words after a 37 length
  uint16_t optionLength = 0;      // 0: 5 + 2 x options
  uint8_t closing = 0xDC;
};

inline void PutLe(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) b.push_back(uint8_t(v >> (8 * k)));
}

inline std::vector<uint8_t> OtpImageBytes(const OtpParts& p) {
  std::vector<uint8_t> b{0xC0};
  PutLe(b, p.headerBytes, 2);
  for (uint16_t k = 0; k < p.headerBytes; ++k) b.push_back(uint8_t(0x40 + k % 26));
  b.push_back(0x65);
  PutLe(b, uint32_t(2 * p.program.size() + 5), 2);
  PutLe(b, p.programAddress, 4);
  for (uint16_t w : p.program) PutLe(b, w, 2);
  b.push_back(p.closing);
  b.push_back(0x65);
  PutLe(b, p.optionLength != 0 ? p.optionLength : uint32_t(2 * p.options.size() + 5), 2);
  PutLe(b, p.optionAddress, 4);
  for (uint16_t w : p.options) PutLe(b, w, 2);
  b.push_back(p.closing);
  return b;
}

// Offsets in an image of OtpImageBytes.
inline uint32_t OtpProgramOffset(const OtpParts& p) { return p.headerBytes + 10u; }
inline uint32_t OtpOptionOffset(const OtpParts& p) { return OtpProgramOffset(p) + 2u * uint32_t(p.program.size()) + 8u; }
