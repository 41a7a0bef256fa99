// A PIC18 module driven as the shell drives it (the PIC session), with the
// PIC18 chip model in the socket where the module places it, or on a target
// board at the in-circuit cable's lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "modules/pic/pic_session.h"
#include "sim/chips/pic18.h"

// The cable's lines as the pic18isp configuration places them on the socket.
constexpr int kPic18IspVpp = 22;
constexpr int kPic18IspVcc = 21;
constexpr int kPic18IspClock = 23;
constexpr int kPic18IspData = 24;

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

  // The chip on a target board: MCLR, VDD, PGC and PGD on the cable's lines.
  std::shared_ptr<Pic18> InsertInCircuit(const std::string& name) {
    const Pic18Part* part = FindPic18Part(name);
    if (part == nullptr) return nullptr;
    auto chip = std::make_shared<Pic18>(*part);
    std::vector<int> lines(size_t(part->pinCount), 0);
    lines[size_t(part->mclrPin - 1)] = kPic18IspVpp;
    lines[size_t(part->vddPin - 1)] = kPic18IspVcc;
    lines[size_t(part->clockPin - 1)] = kPic18IspClock;
    lines[size_t(part->dataPin - 1)] = kPic18IspData;
    sim.InsertChipAt(chip, lines);
    return chip;
  }

  // The line of a shown name in a list of this programmer.
  bool SelectIn(const std::string& name, const std::string& list) { return Select(name, ListedTail(name, list)); }
};
