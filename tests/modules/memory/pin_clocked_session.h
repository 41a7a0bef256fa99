// The serial EEPROM modules clocked pin by pin, driven as the shell drives them
// against chip models in the simulated socket, and the wire they leave read back
// as the chip hears it: Microwire instructions (DI at each rising SK while CS is
// high) and I2C transfers (start, bytes, acknowledge clocks, stop).
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "modules/memory/memory_session.h"
#include "sim/chips/eeprom_24c.h"
#include "sim/chips/eeprom_93c.h"

class PinClockedSession : public MemorySession {
 public:
  // Firmware 4 loads our stand-in configuration files; 5 and up, pin maps.
  PinClockedSession(int32_t model, const char* firmware) {
    scope.Assume(model, firmware);
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  }

  std::shared_ptr<Eeprom93> Insert93(const char* part, int row) {
    const Eeprom93Part* found = FindEeprom93Part(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<Eeprom93>(*found);
    sim.InsertChip(chip, row);
    return chip;
  }
  std::shared_ptr<Eeprom24C> Insert24(const char* part, int row = 17) {
    const Eeprom24Part* found = FindEeprom24Part(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<Eeprom24C>(*found);
    sim.InsertChip(chip, row);
    return chip;
  }

  void Load(const std::vector<uint8_t>& bytes) { std::copy(bytes.begin(), bytes.end(), CodeBuffer); }
  bool BufferHolds(const std::vector<uint8_t>& bytes) const {
    return std::equal(bytes.begin(), bytes.end(), CodeBuffer);
  }
};

// The bits of each Microwire instruction on the wire, as '0' and '1' (CS high
// periods without a start bit left out: the chip takes no instruction there).
inline std::vector<std::string> MicrowireInstructions(const std::vector<std::string>& trace, int cs, int sk,
                                                      int di) {
  const std::string csHigh = "pin " + std::to_string(cs) + " high", csLow = "pin " + std::to_string(cs) + " low";
  const std::string skHigh = "pin " + std::to_string(sk) + " high";
  const std::string diHigh = "pin " + std::to_string(di) + " high", diLow = "pin " + std::to_string(di) + " low";
  std::vector<std::string> out;
  bool selected = false;
  char level = '0';
  std::string bits;
  for (const std::string& line : trace) {
    if (line == diHigh) level = '1';
    if (line == diLow) level = '0';
    if (line == csHigh) selected = true;
    if (line == skHigh && selected) bits += level;
    if (line == csLow) {
      if (bits.find('1') != std::string::npos) out.push_back(bits);
      bits.clear();
      selected = false;
    }
  }
  return out;
}

// The I2C transfers on the wire: one list per start, each byte the master sent
// in hex ("A6"), or "rd" for a byte clocked with SDA released.
inline std::vector<std::vector<std::string>> I2cTransfers(const std::vector<std::string>& trace, int sda, int scl) {
  const std::string pin = "pin " + std::to_string(sda), clock = "pin " + std::to_string(scl);
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", sda);
  const std::string release = std::string("param 0x1A = ") + hex, drive = std::string("param 0x1B = ") + hex;
  std::vector<std::vector<std::string>> out;
  int sdaLevel = 1, sclLevel = 0, bits = 0, value = 0;  // edges before the first clock are not a start
  bool released = false, read = false;
  for (const std::string& line : trace) {
    if (line == release) released = true;
    if (line == drive) released = false;
    if (line == pin + " high" || line == pin + " low") {
      const int level = line == pin + " high";
      if (sclLevel == 1 && level == 0 && sdaLevel == 1) {  // start
        out.emplace_back();
        bits = value = 0;
        read = false;
      }
      sdaLevel = level;
    }
    if (line == clock + " high" && sclLevel == 0 && !out.empty()) {
      if (bits < 8) {
        value = value << 1 | sdaLevel;
        read = read || released;
        ++bits;
      } else {
        std::snprintf(hex, sizeof hex, "%02X", value);
        out.back().push_back(read ? "rd" : hex);
        bits = value = 0;
        read = false;
      }
    }
    if (line == clock + " high") sclLevel = 1;
    if (line == clock + " low") sclLevel = 0;
  }
  return out;
}
