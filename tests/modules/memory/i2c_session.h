// A 24-series I2C EEPROM module driven as the shell drives it, against a 24C
// model in the simulated socket (8 pins from socket row 17). The programmer has
// firmware 4, so the serial EEPROM configurations load from our stand-in files.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "modules/memory/memory_session.h"
#include "shell/operations.h"
#include "sim/chips/eeprom_24c.h"

class I2cSession : public MemorySession {
 public:
  I2cSession() {
    scope.Assume(2009, "4.00");
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  }

  std::shared_ptr<Eeprom24C> Insert(const char* part) {
    const Eeprom24Part* found = FindEeprom24Part(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<Eeprom24C>(*found);
    sim.InsertChip(chip, 17);
    return chip;
  }

  void Load(const std::vector<uint8_t>& bytes, uint32_t at = 0) {
    std::copy(bytes.begin(), bytes.end(), CodeBuffer + at);
  }
  bool BufferHolds(const std::vector<uint8_t>& bytes, uint32_t at = 0) const {
    return std::equal(bytes.begin(), bytes.end(), CodeBuffer + at);
  }

  // The shell's result line of the last operation.
  std::string ResultLine() {
    ui.log.clear();
    ReportResult(ErrorFlag);
    return ui.log.empty() ? "" : ui.log.back().text;
  }
};
