#include "sim/chips/c8051f_jtag.h"

#include <utility>

namespace {
const JtagPinOut kAdapterPins = {6, 1, 2, 3, 4, {6}, {5}};
}

C8051fJtag::C8051fJtag(std::string name, uint32_t idcode)
    : JtagDevice(std::move(name), kAdapterPins, 16, 2700, 3600), idcode_(idcode) {}

int C8051fJtag::DrLength(uint64_t instruction) const {
  if (instruction == 0x0004) return 32;
  if (instruction <= 0x0002 || (instruction >= 0x0082 && instruction <= 0x0085)) return 1;
  return 0;
}

JtagBits C8051fJtag::CaptureDr(uint64_t instruction) {
  if (instruction == 0x0004) return JtagBitsOf(idcode_, 32);
  Violation("data scan under instruction " + Hex(uint32_t(instruction), 4) + " (not modelled)");
  return JtagBits{0};
}
