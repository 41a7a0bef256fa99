#include "sim/cable_board.h"

#include <algorithm>
#include <utility>

namespace {

bool Lists(const std::vector<int>& pins, int pin) { return std::find(pins.begin(), pins.end(), pin) != pins.end(); }

// The chip's pins as the board leaves them.
class BoardView : public SimChipPins {
 public:
  BoardView(const SimChipPins& socket, const CableWiring& wiring) : socket_(socket), wiring_(wiring) {}
  int Level(int pin) const override {
    if (Grounded(pin)) return 0;
    if (Millivolts(pin) > 0) return 1;
    for (const CableLine& line : wiring_.lines) {
      if (line.chipPin == pin) return socket_.Level(line.socketPin);
    }
    return 0;  // not wired: it floats
  }
  int Millivolts(int pin) const override {
    return Lists(wiring_.vccChipPins, pin) ? socket_.Millivolts(wiring_.vccSocketPin) : 0;
  }
  bool Grounded(int pin) const override { return Lists(wiring_.gndChipPins, pin); }
  uint64_t Now() const override { return socket_.Now(); }

 private:
  const SimChipPins& socket_;
  const CableWiring& wiring_;
};

}  // namespace

CableBoard::CableBoard(std::shared_ptr<SimChip> chip, CableWiring wiring)
    : chip_(std::move(chip)), wiring_(std::move(wiring)) {}

void CableBoard::Inputs(const SimChipPins& socket) { chip_->Inputs(BoardView(socket, wiring_)); }

int CableBoard::Output(int pin) const {
  for (const CableLine& line : wiring_.lines) {
    if (line.socketPin == pin) {
      int level = chip_->Output(line.chipPin);
      if (level >= 0) return level;
    }
  }
  return -1;
}
