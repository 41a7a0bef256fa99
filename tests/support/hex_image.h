// A chip image and the Intel HEX file that describes it, written record by
// record here so that a test of loading never leans on our own writer. The file
// leaves gaps: they hold 0xFF in the image, as the load's fill leaves them.
// Chips of at most 64 KiB: no extended address records.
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

inline HexImage MakeHexImage(uint32_t size) {
  HexImage image{std::vector<uint8_t>(size, 0xFF), ""};
  struct Run {
    uint32_t start, length;
  };
  // The start, a stretch in the middle and the last bytes of the chip.
  const Run runs[] = {{0, 0x800}, {size / 2 + 0x123, 0x1F0}, {size - 0x40, 0x40}};
  uint32_t x = 0x2545F491;
  for (const Run& run : runs) {
    for (uint32_t a = run.start; a < run.start + run.length; ++a) {
      x = x * 1103515245u + 12345u;
      image.bytes[a] = uint8_t(x >> 16);
    }
    for (uint32_t a = run.start; a < run.start + run.length; a += 16) {
      uint32_t n = run.start + run.length - a < 16 ? run.start + run.length - a : 16;
      char line[64];
      std::snprintf(line, sizeof line, ":%02X%04X00", unsigned(n), unsigned(a & 0xFFFF));
      unsigned sum = n + ((a >> 8) & 0xFF) + (a & 0xFF);
      std::string record = line;
      for (uint32_t i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "%02X", image.bytes[a + i]);
        record += line;
        sum += image.bytes[a + i];
      }
      std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
      image.text += record + line;
    }
  }
  image.text += ":00000001FF\r\n";
  return image;
}
