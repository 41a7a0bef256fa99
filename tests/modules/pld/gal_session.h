// A GAL fuse-map module driven as the shell drives it, against a 16V8/20V8
// model at the socket's lower end.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "modules/memory/memory_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/gal_v8.h"

class GalSession : public MemorySession {
 public:
  // Firmware 4 loads our stand-in configuration files; 5 and up, pin maps.
  explicit GalSession(const char* firmware = "4.00", int32_t model = 2009) {
    scope.Assume(model, firmware);
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  }

  std::shared_ptr<GalV8> Insert(const char* part) {
    const GalDescription* found = FindGalPart(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<GalV8>(*found);
    sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    return chip;
  }

  // The buffer's first n fuses as text.
  static std::string Fuses(int n) { return std::string(reinterpret_cast<const char*>(CodeBuffer), size_t(n)); }
  static void Load(const std::string& fuses) { std::copy(fuses.begin(), fuses.end(), CodeBuffer); }
};

// A map that tells rows, positions and the fuse groups apart: array fuses in a
// pattern that is not symmetric in rows and positions, a signature, the
// configuration fuses mixed, the product-term disables intact.
inline std::string GalPattern(const GalDescription& d, uint32_t seed) {
  std::string fuses(size_t(GalFuseCount(d)), '1');
  uint32_t x = seed;
  for (int f = 0; f < GalFirstAfterArray(d) + 80; ++f) {
    x = x * 1664525u + 1013904223u;
    fuses[size_t(f)] = (x >> 27) % 3 == 0 ? '0' : '1';
  }
  fuses[size_t(GalFirstAfterArray(d)) + 144] = '0';  // SYN
  fuses[size_t(GalFirstAfterArray(d)) + 145] = '1';  // AC0
  return fuses;
}

// The log line of the first failing fuse.
inline std::string FailedFuseLine(int fuse) {
  char text[32];
  std::snprintf(text, sizeof text, "Ошиб. на: L%04d", fuse);
  return text;
}

// Whether the trace routes VPP to a pin (parameter 0x14 other than 0).
inline bool RoutesVpp(const std::vector<std::string>& trace) {
  for (const std::string& line : trace) {
    if (line.rfind("param 0x14 = ", 0) == 0 && std::stoul(line.substr(13), nullptr, 16) != 0) return true;
  }
  return false;
}

// A JEDEC file of the fuses: QF, F0, one L field per R fuses, the fuse checksum.
inline std::string JedecFile(const std::string& fuses, int perLine) {
  std::string text = "\x02" "test map*\r\nQP20*\r\nQF" + std::to_string(fuses.size()) + "*\r\nF0*\r\n";
  for (size_t f = 0; f < fuses.size(); f += size_t(perLine)) {
    char label[32];
    std::snprintf(label, sizeof label, "L%04zu ", f);
    text += label + fuses.substr(f, size_t(perLine)) + "*\r\n";
  }
  unsigned sum = 0;
  for (size_t i = 0; i < fuses.size(); ++i)
    if (fuses[i] == '1') sum += 1u << (i % 8);
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "C%04X*\r\n", sum & 0xFFFF);
  return text + checksum + "\x03" "0000\r\n";
}
