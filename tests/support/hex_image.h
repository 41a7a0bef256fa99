// A chip image and the Intel HEX file that describes it, written record by
// record here so that a test of loading never leans on our own writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// One Intel HEX record, built here independently of the reader, with its checksum.
inline std::string IntelRecord(unsigned address, unsigned type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes = {uint8_t(data.size()), uint8_t(address >> 8), uint8_t(address), uint8_t(type)};
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  std::string text = ":";
  char pair[3];
  for (uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
    sum += b;
  }
  std::snprintf(pair, sizeof pair, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return text + pair + "\n";
}

// The bytes of an Intel HEX text by file address, read here independently of
// the program's reader (data and extended linear address records).
inline std::map<uint32_t, uint8_t> HexBytes(const std::string& text) {
  std::map<uint32_t, uint8_t> bytes;
  uint32_t upper = 0;
  size_t at = 0;
  while ((at = text.find(':', at)) != std::string::npos) {
    auto byte = [&](size_t k) { return uint8_t(std::stoul(text.substr(at + 1 + 2 * k, 2), nullptr, 16)); };
    const unsigned count = byte(0);
    const uint32_t address = uint32_t(byte(1)) << 8 | byte(2);
    const unsigned type = byte(3);
    if (type == 0)
      for (unsigned i = 0; i < count; ++i) bytes[upper + address + i] = byte(4 + i);
    if (type == 4) upper = (uint32_t(byte(4)) << 8 | byte(5)) << 16;
    ++at;
  }
  return bytes;
}

struct HexImage {
  std::vector<uint8_t> bytes;  // the whole chip
  std::string text;            // the file
};

// A pseudo-random image of a whole chip of `size` bytes and its Intel HEX file:
// 32-byte records and an extended linear address record before each 64 KiB,
// so that a chip past 64 KiB is written at its own addresses. No byte is 0xFF:
// every cell of the chip takes data, and a round trip shows each one.
inline HexImage MakeHexImage(uint32_t size) {
  HexImage image{std::vector<uint8_t>(size), ""};
  uint32_t x = 0x2545F491 ^ size;
  for (uint8_t& b : image.bytes) {
    x = x * 1103515245u + 12345u;
    b = uint8_t((x >> 16) % 0xFF);  // 0x00..0xFE
  }
  uint32_t upper = 0;
  for (uint32_t a = 0; a < size; a += 32) {
    if (a >> 16 != upper) {
      upper = a >> 16;
      image.text += IntelRecord(0, 4, {uint8_t(upper >> 8), uint8_t(upper)});
    }
    const uint32_t n = size - a < 32 ? size - a : 32;
    image.text += IntelRecord(a & 0xFFFF, 0, std::vector<uint8_t>(image.bytes.begin() + a, image.bytes.begin() + a + n));
  }
  image.text += ":00000001FF\n";
  return image;
}
