// A parallel 8051 module driven as the shell drives it, against the simulated
// programmer with an AT89 flash model in the 40-pin socket or on the 44-pin
// adapter: the chip chosen by its line in the built device list, then single
// operations. Below firmware 5 the modules load our stand-in configuration
// files; from firmware 5 on, the built-in pin maps.
#pragma once

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "modules/memory/memory_session.h"
#include "sim/adapter_mcs51.h"
#include "sim/chips/at89_flash.h"

class Mcs51Session : public MemorySession {
 public:
  // A model with the 48-pin socket, which can feed the adapter's pin 42.
  explicit Mcs51Session(const std::string& firmware = "4.00", int32_t model = 3000) : MemorySession(model) {
    scope.Assume(model, firmware);
    savedFolder_ = ProgramFolder;
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  }
  ~Mcs51Session() { ProgramFolder = savedFolder_; }

  // An AT89 part in the socket (pin 1 in row 1), or in PLCC44 on the adapter.
  std::shared_ptr<At89Flash> Insert(const std::string& part, bool onAdapter = false) {
    const At89Part* found = FindAt89Part(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<At89Flash>(*found, onAdapter ? Mcs51Plcc44() : Mcs51Dip40());
    if (onAdapter) {
      InsertOnMcs51Adapter(sim, chip);
    } else {
      sim.InsertChip(chip, 1);
    }
    return chip;
  }

 private:
  std::string savedFolder_;
};

// What the code operations of a row reach in the chip: its flash, then its data
// EEPROM, which the parallel modes address right above it.
inline std::vector<uint8_t> ChipImage(const At89Flash& chip, size_t size) {
  std::vector<uint8_t> image(chip.code);
  image.insert(image.end(), chip.data.begin(), chip.data.end());
  image.resize(size, 0xFF);
  return image;
}

// Lines of a trace that start with `prefix`.
inline size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
  return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

// Byte strobes (PROG low, then the 0x19 wait) in each bulk write that has any.
inline std::vector<size_t> StrobesPerWrite(const std::vector<std::vector<uint8_t>>& writes) {
  const uint8_t strobe[] = {0x09, 30, 0x19};
  std::vector<size_t> counts;
  for (const auto& w : writes) {
    size_t n = 0;
    for (auto it = w.begin(); (it = std::search(it, w.end(), std::begin(strobe), std::end(strobe))) != w.end(); ++it)
      ++n;
    if (n > 0) counts.push_back(n);
  }
  return counts;
}

inline void Load(const std::vector<uint8_t>& bytes) { std::copy(bytes.begin(), bytes.end(), CodeBuffer); }
