// A 25-series SPI module driven as the shell drives it, against the simulated
// programmer with a chip model at the socket's foot (chip pin 1 on socket pin 17):
// the chip chosen by its line in the built device list, then single operations.
#pragma once

#include <memory>
#include <string>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "modules/memory/memory_session.h"

constexpr int kSpiSocketRow = 17;

// Below firmware 5 the modules load their configuration files, which the
// simulator recognises.
class SpiSession : public MemorySession {
 public:
  explicit SpiSession(int32_t model = 3000) : MemorySession(model) {
    scope.Assume(model, "4.00");
    savedFolder_ = ProgramFolder;
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  }
  ~SpiSession() { ProgramFolder = savedFolder_; }

  bool SelectListed(const std::string& name) { return Select(name, ListedTail(name)); }

 private:
  std::string savedFolder_;
};
