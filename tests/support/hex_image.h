// A chip image and the Intel HEX file that describes it, written record by
// record here so that a test of loading never leans on our own writer. The file
// leaves gaps: they hold 0xFF in the image, as the load's fill leaves them.
// Chips of at most 64 KiB: no extended address records.
#pragma once

#include <cstdint>
#include <cstdio>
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
