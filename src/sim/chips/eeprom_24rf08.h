// AT24RF08-type dual-interface EEPROMs at their serial pins: 1 KiB of memory
// and a 32-byte ID and application area, both on one I2C bus (4 GND, 5 SDA,
// 6 SCL, 8 VCC; pins 1 to 3 belong to the coil and are no bus inputs).
//
// The memory answers device code 1010 with A2 strapped high inside (0xA8; the
// block bits 1 and 2 carry address bits 8 and 9) and takes 16-byte pages; the
// ID and application area answers 1011 with the same strap (0xB8), one word
// address byte, 8-byte pages. Each array ends a write in its own internal cycle
// of 5 ms, during which it acknowledges nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/chips/eeprom_24c.h"

const Eeprom24Part& At24rf08MemoryPart();
const Eeprom24Part& At24rf08IdAreaPart();

class At24rf08 : public SimChip {
 public:
  At24rf08();

  std::string Name() const override { return "AT24RF08"; }
  int PinCount() const override { return 8; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  // One supply feeds both arrays; either may report a broken rule.
  SimSupplyWindow SupplyWindow() const override { return memory.SupplyWindow(); }
  void TakeViolations(std::vector<std::string>& into) override;

  // The two arrays; a test plants faults and reads cells through them.
  Eeprom24C memory;
  Eeprom24C idArea;
};
