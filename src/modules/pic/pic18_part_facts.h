// What each PIC18 part has of its configuration bytes 0x300000..0x30000D:
// the bits it implements (the others read 0, so a configuration written and
// read back is compared under these) and which of them protect its memory,
// one code-protection bit for each block it has. Written from the
// assembler's per-part headers by scripts/pic18-config-facts.
#pragma once

#include <array>
#include <cstdint>
#include <span>

struct Pic18PartFacts {
  const char* name;
  uint16_t deviceId;  // DEVID2 << 8 | DEVID1, revision bits (4:0) clear
  std::array<uint8_t, 14> implemented;
  std::array<uint8_t, 14> codeProtection;  // CPn, CPB (or CP): active low
  std::array<uint8_t, 14> dataProtection;  // CPD: active low
};

std::span<const Pic18PartFacts> Pic18PartTable();
// The part whose device ID the chip reads (DEVID1, DEVID2); nullptr for one
// the table has not got (no chip, a part of another family).
const Pic18PartFacts* FindPic18PartFacts(uint8_t devid1, uint8_t devid2);
