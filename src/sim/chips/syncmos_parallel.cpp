/*
 * Gives the parallel-mode chip models their common pin reading, supply checks, P0 output and code
 * erase. A derived model works out its cycle from the pins, then calls Drive or Float, and Output
 * answers from that stored state until the next such call. The supply checks report violations but
 * leave it to the caller to stop the cycle.
 */
#include "sim/chips/syncmos_parallel.h"

#include <algorithm>
#include <utility>

SyncmosChip::SyncmosChip(std::string name, uint32_t codeSize, const Mcs51Package& package)
    : code(codeSize, 0xFF), name_(std::move(name)), package_(package) {}

uint32_t SyncmosChip::Lines(const SimChipPins& pins, int port, int count) const {
  uint32_t value = 0;
  for (int bit = 0; bit < count; ++bit) value |= uint32_t(Level(pins, Mcs51Port(port, bit)) & 1) << bit;
  return value;
}

bool SyncmosChip::Powered(const SimChipPins& pins) const {
  return SupplyGood(pins, package_.pin[kMcs51Vcc], package_.pin[kMcs51Gnd], kReadMinMv, kVccMaxMv);
}

void SyncmosChip::CheckVcc(const SimChipPins& pins) {
  const int vcc = Mv(pins, kMcs51Vcc);
  if (vcc > kVccAbsMaxMv) {
    if (!vccOverNoted_) Violation("VCC at " + std::to_string(vcc) + " mV, above its absolute maximum rating");
    vccOverNoted_ = true;
  } else {
    vccOverNoted_ = false;
  }
}

bool SyncmosChip::ProgramSupply(const SimChipPins& pins, const std::string& what) {
  const int vcc = Mv(pins, kMcs51Vcc);
  if (vcc >= kProgramMinMv) return true;
  Violation(what + " with VCC at " + std::to_string(vcc) + " mV, below 4.5 V");
  return false;
}

int SyncmosChip::Output(int pin) const {
  if (!driving_) return -1;
  for (int bit = 0; bit < 8; ++bit) {
    if (package_.pin[Mcs51Port(0, bit)] == pin) return (out_ >> bit) & 1;
  }
  return -1;
}

void SyncmosChip::EraseCode(uint32_t first, uint32_t length) {
  if (first >= code.size()) return;
  // Cut to the end of the array: with 0x10000 cells, first 0xFF00 and length 0x200 erase 0x100
  // cells.
  length = std::min<uint32_t>(length, uint32_t(code.size()) - first);
  std::fill(code.begin() + first, code.begin() + first + length, uint8_t(0xFF));
  faults.ApplyStuck(code, first, length);
}
