// An EM78 module driven as the shell drives it (the PIC session: firmware 4
// loads our stand-in configuration files, 5 and 6 our built-in pin maps), with
// the EM78 chip model seated where the module places the part.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "modules/pic/pic_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/em78_otp.h"

class Em78Session : public PicSession {
 public:
  explicit Em78Session(int32_t model = 3000, const std::string& firmware = "4.00") : PicSession(model, firmware) {}

  std::shared_ptr<Em78Otp> InsertEm78(const std::string& part) {
    auto chip = std::dynamic_pointer_cast<Em78Otp>(MakeSimChipByName(part));
    if (chip == nullptr) return nullptr;
    const SimSocketPlace place = SimChipPlace(*chip, sim.model);
    sim.InsertChip(chip, place.row, 0, place.turned);
    return chip;
  }

  // The last byte address the module reported at selection.
  int32_t LastAddress() const { return ChipInfo[0]; }

  // The option words as the main window makes them from the grid's shown
  // values, with the rows named in `cleared` set to 0.
  void OptionsFromGrid(const std::vector<std::string>& cleared = {}) {
    for (int32_t w = 0; w < 64; ++w) Options[w] = int32_t(0xFFFFFFFF);
    for (const ConfigRow& row : described.rows) {
      bool zero = row.value == 0;
      for (const std::string& name : cleared) zero = zero || row.name.starts_with(name);
      if (zero) Options[row.word] = int32_t(uint32_t(Options[row.word]) & ~(1u << row.bit));
    }
  }
};
