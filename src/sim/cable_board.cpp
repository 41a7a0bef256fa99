/*
 * Lets a chip model run on a target board while the simulator sees a 40-pin socket part. The
 * constructor turns the wiring into two lookup tables, roles_ by chip pin and chipOfLine_ by
 * socket pin. Inputs hands the chip a BoardView, which answers its pin queries through roles_, and
 * Output goes the other way through chipOfLine_. Both tables are filled once and have to agree.
 */
#include "sim/cable_board.h"

#include <algorithm>
#include <utility>

namespace {

// The chip's pins as the board leaves them.
class BoardView : public SimChipPins {
 public:
  BoardView(const SimChipPins& socket, const std::vector<CableBoard::Role>& roles, int vccSocketPin)
      : socket_(socket), roles_(roles), vccSocketPin_(vccSocketPin) {}
  int Level(int pin) const override {
    const CableBoard::Role* role = Of(pin);
    // Ground is tested before VCC, so a pin listed as both reads 0.
    if (!role || role->gnd) return 0;
    if (role->vcc) return socket_.Millivolts(vccSocketPin_) > 0 ? 1 : 0;
    return role->socketPin ? socket_.Level(role->socketPin) : 0;  // not wired: it floats
  }
  // A line carries whatever the socket pin carries, a programming voltage too.
  int Millivolts(int pin) const override {
    const CableBoard::Role* role = Of(pin);
    if (!role) return 0;
    if (role->vcc) return socket_.Millivolts(vccSocketPin_);
    return role->socketPin ? socket_.Millivolts(role->socketPin) : 0;
  }
  bool Grounded(int pin) const override {
    const CableBoard::Role* role = Of(pin);
    return role && (role->gnd || (role->socketPin && socket_.Grounded(role->socketPin)));
  }
  uint32_t ClockHz(int pin) const override {
    const CableBoard::Role* role = Of(pin);
    return role && role->socketPin ? socket_.ClockHz(role->socketPin) : 0;
  }
  uint64_t Now() const override { return socket_.Now(); }

 private:
  const CableBoard::Role* Of(int pin) const {
    return pin >= 1 && size_t(pin) < roles_.size() ? &roles_[size_t(pin)] : nullptr;
  }
  const SimChipPins& socket_;
  const std::vector<CableBoard::Role>& roles_;
  int vccSocketPin_;
};

}  // namespace

CableBoard::CableBoard(std::shared_ptr<SimChip> chip, CableWiring wiring)
    : chip_(std::move(chip)), wiring_(std::move(wiring)) {
  int last = 0;
  for (const CableLine& line : wiring_.lines) last = std::max(last, line.chipPin);
  for (int pin : wiring_.vccChipPins) last = std::max(last, pin);
  for (int pin : wiring_.gndChipPins) last = std::max(last, pin);
  // Pins count from 1, so entry 0 stays unused: a highest pin of 20 gives 21 entries.
  roles_.resize(size_t(last) + 1);
  for (const CableLine& line : wiring_.lines) {
    if (line.chipPin < 1) continue;
    roles_[size_t(line.chipPin)].socketPin = line.socketPin;
    if (line.socketPin >= 1 && size_t(line.socketPin) < chipOfLine_.size()) {
      chipOfLine_[size_t(line.socketPin)] = line.chipPin;
    }
  }
  for (int pin : wiring_.vccChipPins) {
    if (pin >= 1) roles_[size_t(pin)].vcc = true;
  }
  for (int pin : wiring_.gndChipPins) {
    if (pin >= 1) roles_[size_t(pin)].gnd = true;
  }
}

// The view is a temporary that only holds references, so the chip must read what it needs before
// Inputs returns.
void CableBoard::Inputs(const SimChipPins& socket) { chip_->Inputs(BoardView(socket, roles_, wiring_.vccSocketPin)); }

int CableBoard::Output(int pin) const {
  // An entry of 0 means no line ends on this socket pin; the caller then gets -1, as for a pin
  // outside 1 to 40.
  const int chipPin = pin >= 1 && size_t(pin) < chipOfLine_.size() ? chipOfLine_[size_t(pin)] : 0;
  return chipPin ? chip_->Output(chipPin) : -1;
}

SimSupplyWindow CableBoard::SupplyWindow() const {
  SimSupplyWindow window = chip_->SupplyWindow();
  if (window.pin != 0) window.pin = wiring_.vccSocketPin;  // the board's pin k is socket pin k
  return window;
}
