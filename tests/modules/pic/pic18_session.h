// A PIC18 module driven as the shell drives it (the PIC session), with the
// PIC18 chip model in the socket where the module places it, or on a target
// board at the in-circuit cable or in a 44-pin adapter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "modules/pic/pic_session.h"
#include "sim/chips/pic18.h"

class Pic18Session : public PicSession {
 public:
  explicit Pic18Session(int32_t model = 3000, const std::string& firmware = "4.00") : PicSession(model, firmware) {}

  std::shared_ptr<Pic18> Insert18(const Pic18Part& part) {
    auto chip = std::make_shared<Pic18>(part);
    const SimSocketPlace place = SimChipPlace(*chip, sim.model);
    sim.InsertChip(chip, place.row, 0, place.turned);
    return chip;
  }
  std::shared_ptr<Pic18> Insert18(const std::string& name) {
    const Pic18Part* part = FindPic18Part(name);
    return part == nullptr ? nullptr : Insert18(*part);
  }

  // The chip on a target board at the in-circuit cable, or in a 44-pin adapter.
  std::shared_ptr<Pic18> InsertInCircuit(const std::string& name) {
    auto chip = std::make_shared<Pic18>(*FindPic18Part(name));
    sim.InsertChip(Pic18OnIspCable(chip), 1);
    return chip;
  }
  std::shared_ptr<Pic18> InsertInAdapter(const std::string& name, bool qfp) {
    auto chip = std::make_shared<Pic18>(*FindPic18Part(name));
    sim.InsertChip(Pic18InAdapter44(chip, qfp), 1);
    return chip;
  }

  // The line of a shown name in a list of this programmer.
  bool SelectIn(const std::string& name, const std::string& list) { return Select(name, ListedTail(name, list)); }
};
