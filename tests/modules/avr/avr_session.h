// An AVR serial programming module driven as the shell drives it, against the
// simulated programmer with an AVR model in the socket or on a target board at
// the end of the in-circuit cable; chips chosen by their lines in the built
// device lists (the socket lines of the MPU list, the cable lines of the
// in-circuit list).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "modules/memory/memory_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/avr_serial.h"

enum class AvrPlace { kSocket, kCable };

class AvrSession : public MemorySession {
 public:
  // Below firmware 5 the module loads configuration files, which the simulator
  // recognises by our stand-ins beside the program; from 5 on, pin maps.
  AvrSession(int32_t model, const std::string& firmware) : MemorySession(model) {
    scope.Assume(model, firmware);
    savedFolder_ = ProgramFolder;
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  }
  ~AvrSession() { ProgramFolder = savedFolder_; }

  // The device line of a shown name: the socket line (MPU list) or the cable line.
  static std::string TailOf(const std::string& name, AvrPlace place) {
    const char* file = place == AvrPlace::kSocket ? "device3000.lst" : "device3100isp.lst";
    const std::optional<std::vector<std::string>> lines =
        ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + file);
    if (lines) {
      for (const auto& line : *lines) {
        auto device = ParseListedDevice(line);
        if (device && device->name == name) return device->tail;
      }
    }
    return "";
  }

  // A fresh model of the part where the line puts it.
  std::shared_ptr<AvrSerial> Insert(const std::string& part, AvrPlace place) {
    auto chip = std::make_shared<AvrSerial>(*FindAvrPart(part));
    if (place == AvrPlace::kCable) {
      sim.InsertChip(AvrOnIspCable(chip), 1);
    } else {
      sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    }
    return chip;
  }

  // The last log line, or "" when nothing was logged.
  std::string LastLog() const { return ui.log.empty() ? "" : ui.log.back().text; }

 private:
  std::string savedFolder_;
};
