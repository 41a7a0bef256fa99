/*
 * Joins two independent 24C models into one chip on a shared bus: both see every pin update and
 * time step, and their outputs and violations are merged.
 */
#include "sim/chips/eeprom_24rf08.h"

namespace {

Eeprom24Part Part(const char* name, uint32_t size, uint16_t page, uint8_t blockBits, uint8_t code) {
  Eeprom24Part part;
  part.name = name;
  part.size = size;
  part.pageSize = page;
  part.addressBytes = 1;
  part.blockBits = blockBits;
  part.pinBits = 0;
  part.deviceCode = code;
  // Bits 7 to 3 must match, so 0xA8 to 0xAF select the memory and 0xB8 to 0xBF the ID area; no
  // device byte is acknowledged by both.
  part.codeMask = 0xF8;  // the A2 strap is compared; the block bits are address
  return part;
}

}  // namespace

const Eeprom24Part& At24rf08MemoryPart() {
  static const Eeprom24Part part = Part("AT24RF08", 1024, 16, 0x06, 0xA8);
  return part;
}

const Eeprom24Part& At24rf08IdAreaPart() {
  static const Eeprom24Part part = Part("AT24RF08 ID", 32, 8, 0x00, 0xB8);
  return part;
}

At24rf08::At24rf08() : memory(At24rf08MemoryPart()), idArea(At24rf08IdAreaPart()) {}

void At24rf08::Inputs(const SimChipPins& pins) {
  memory.Inputs(pins);
  idArea.Inputs(pins);
}

// SDA is open drain: either array pulls it low.
int At24rf08::Output(int pin) const { return memory.Output(pin) == 0 || idArea.Output(pin) == 0 ? 0 : -1; }

void At24rf08::Advance(uint64_t ns) {
  memory.Advance(ns);
  idArea.Advance(ns);
}

void At24rf08::TakeViolations(std::vector<std::string>& into) {
  SimChip::TakeViolations(into);
  memory.TakeViolations(into);
  idArea.TakeViolations(into);
}
