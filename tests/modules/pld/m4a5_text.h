// JEDEC texts of an M4A5-32/32: a random image of 80 rows of 378 cells (48
// bytes a row) written by the text view's own writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/jedec.h"

constexpr int kM4a5TextRows = 80;
constexpr int kM4a5TextRowBits = 378;
constexpr int kM4a5TextRowBytes = 48;

struct M4a5Text {
  std::vector<uint8_t> image;     // 80 x 48 bytes
  std::vector<std::string> lines;  // as the writer gives them, its own sum in the C field
  std::string jedecChecksumLine;  // the C field under the JEDEC fuse checksum
};

inline bool M4a5Cell(const std::vector<uint8_t>& image, int row, int cell) {
  return image[size_t(kM4a5TextRowBytes * row + cell / 8)] >> (cell % 8) & 1;
}

inline M4a5Text MakeM4a5Text(uint32_t seed) {
  M4a5Text text;
  text.image.assign(size_t(kM4a5TextRows * kM4a5TextRowBytes), 0);
  uint32_t x = seed;
  for (int row = 0; row < kM4a5TextRows; ++row) {
    for (int cell = 0; cell < kM4a5TextRowBits; ++cell) {
      x = x * 1664525u + 1013904223u;
      if ((x >> 27) % 3 != 0) text.image[size_t(kM4a5TextRowBytes * row + cell / 8)] |= uint8_t(1u << (cell % 8));
    }
  }
  TLargePldFileW file;
  FormatCpldJedec(file, text.lines, text.image, kM4a5TextRowBits, kM4a5TextRows);
  // Fuse 80 k + n is cell k of row n.
  unsigned sum = 0;
  for (int f = 0; f < kM4a5TextRows * kM4a5TextRowBits; ++f)
    if (M4a5Cell(text.image, f % kM4a5TextRows, f / kM4a5TextRows)) sum += 1u << (f % 8);
  char line[16];
  std::snprintf(line, sizeof line, "C%04X", sum & 0xFFFF);
  text.jedecChecksumLine = line;
  return text;
}

inline int M4a5FirstFuseLine(const std::vector<std::string>& lines) {
  for (size_t k = 0; k < lines.size(); ++k)
    if (lines[k].rfind("L0000", 0) == 0) return int(k);
  return -1;
}
