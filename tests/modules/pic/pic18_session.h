// A PIC18 module driven as the shell drives it (the PIC session), with the
// PIC18 chip model in the socket where the module places it, or on a target
// board at the in-circuit cable's lines (MCLR on the VPP line).
#pragma once

#include <algorithm>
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

// A target board at the cable: each wired chip pin sees its socket pin whole
// (level, supply, ground), so MCLR takes the programming voltage on its line;
// the chip's ground pins are the board's ground. The board fills the socket
// from row 1, so its pin k is socket pin k.
class Pic18Board : public SimChip {
 public:
  Pic18Board(std::shared_ptr<Pic18> chip, std::vector<int> socketOf, std::vector<int> grounds)
      : chip_(std::move(chip)), socketOf_(std::move(socketOf)), grounds_(std::move(grounds)) {}
  std::string Name() const override { return chip_->Name(); }
  int PinCount() const override { return 40; }
  void Inputs(const SimChipPins& socket) override { chip_->Inputs(View(*this, socket)); }
  int Output(int pin) const override {
    for (size_t k = 0; k < socketOf_.size(); ++k) {
      if (socketOf_[k] == pin) return chip_->Output(int(k) + 1);
    }
    return -1;
  }
  void Advance(uint64_t ns) override { chip_->Advance(ns); }
  void TakeViolations(std::vector<std::string>& into) override { chip_->TakeViolations(into); }
  SimSupplyWindow SupplyWindow() const override {
    SimSupplyWindow window = chip_->SupplyWindow();
    window.pin = SocketOf(window.pin);
    return window;
  }

 private:
  int SocketOf(int chipPin) const {
    return chipPin >= 1 && size_t(chipPin) <= socketOf_.size() ? socketOf_[size_t(chipPin - 1)] : 0;
  }
  bool Ground(int chipPin) const { return std::find(grounds_.begin(), grounds_.end(), chipPin) != grounds_.end(); }

  class View : public SimChipPins {
   public:
    View(const Pic18Board& board, const SimChipPins& socket) : board_(board), socket_(socket) {}
    int Level(int pin) const override {
      const int s = board_.SocketOf(pin);
      return s != 0 && !board_.Ground(pin) ? socket_.Level(s) : 0;
    }
    int Millivolts(int pin) const override {
      const int s = board_.SocketOf(pin);
      return s != 0 ? socket_.Millivolts(s) : 0;
    }
    bool Grounded(int pin) const override { return board_.Ground(pin); }
    uint64_t Now() const override { return socket_.Now(); }

   private:
    const Pic18Board& board_;
    const SimChipPins& socket_;
  };

  std::shared_ptr<Pic18> chip_;
  std::vector<int> socketOf_;  // by chip pin - 1; 0: not on the cable
  std::vector<int> grounds_;
};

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
    sim.InsertChip(std::make_shared<Pic18Board>(chip, lines, std::vector<int>{part->vssPin}), 1);
    return chip;
  }

  // The line of a shown name in a list of this programmer.
  bool SelectIn(const std::string& name, const std::string& list) { return Select(name, ListedTail(name, list)); }
};
