/*
 * Lets a chip with its own pin numbering sit behind programmer pins. Each Inputs() call wraps the
 * socket in a view that translates the chip's pin numbers, and the chip's output comes back
 * through the TDO pair alone. Time passes straight through, and broken rules of board and chip are
 * collected together.
 */
#include "sim/jtag_board.h"

#include <algorithm>

namespace {

bool Holds(const std::vector<int>& pins, int pin) {
  return std::find(pins.begin(), pins.end(), pin) != pins.end();
}

// Holds references to the socket and the wiring, so it must not be kept after the Inputs() call
// that builds it.
class BoardView : public SimChipPins {
 public:
  BoardView(const SimChipPins& socket, const JtagBoardWiring& w, int ownMv) : socket_(socket), w_(w), ownMv_(ownMv) {}
  int Level(int pin) const override {
    if (Holds(w_.vcc, pin)) return Millivolts(pin) > 0 ? 1 : 0;
    const int line = Line(pin);
    return line ? socket_.Level(line) : 0;
  }
  int Millivolts(int pin) const override {
    // The board's own supply wins, even while the programmer also feeds the VCC line.
    if (Holds(w_.vcc, pin)) return ownMv_ > 0 ? ownMv_ : socket_.Millivolts(w_.vccLine);
    const int line = Line(pin);
    return line ? socket_.Millivolts(line) : 0;
  }
  bool Grounded(int pin) const override {
    if (Holds(w_.gnd, pin)) return w_.gndLine == 0 || socket_.Grounded(w_.gndLine);
    const int line = Line(pin);
    return line && socket_.Grounded(line);
  }
  uint64_t Now() const override { return socket_.Now(); }

 private:
  // Gives 0 for an unwired pin, which then reads low, unpowered and ungrounded unless listed as
  // supply or ground.
  int Line(int pin) const {
    if (pin == 0) return 0;
    for (const auto& [partPin, line] : w_.lines) {
      if (partPin == pin) return line;
    }
    return 0;
  }
  const SimChipPins& socket_;
  const JtagBoardWiring& w_;
  int ownMv_;
};

class JtagBoard : public SimChip {
 public:
  JtagBoard(std::shared_ptr<SimChip> chip, JtagBoardWiring w, int ownMv)
      : chip_(std::move(chip)), w_(std::move(w)), ownMv_(ownMv) {}

  std::string Name() const override { return chip_->Name(); }
  int PinCount() const override { return w_.pinCount; }
  void Inputs(const SimChipPins& socket) override {
    const bool fed = socket.Millivolts(w_.vccLine) > 0;
    // Reported once as the feed begins; it must drop to 0 mV before another report.
    if (ownMv_ > 0 && fed && !backFed_) Violation("the programmer's supply on the VCC line of a board that powers itself");
    backFed_ = fed;
    chip_->Inputs(BoardView(socket, w_, ownMv_));
  }
  int Output(int pin) const override { return pin == w_.tdoLine ? chip_->Output(w_.tdoPin) : -1; }
  void Advance(uint64_t ns) override { chip_->Advance(ns); }
  void TakeViolations(std::vector<std::string>& into) override {
    SimChip::TakeViolations(into);
    chip_->TakeViolations(into);
  }
  SimSupplyWindow SupplyWindow() const override {
    // The empty window has pin 0, so it states no range for the programmer's VCC.
    if (ownMv_ > 0) return {};
    SimSupplyWindow window = chip_->SupplyWindow();
    window.pin = w_.vccLine;
    return window;
  }

 private:
  std::shared_ptr<SimChip> chip_;
  JtagBoardWiring w_;
  int ownMv_;
  bool backFed_ = false;
};

}  // namespace

std::shared_ptr<SimChip> MakeJtagBoard(std::shared_ptr<SimChip> chip, JtagBoardWiring wiring, int ownMv) {
  return std::make_shared<JtagBoard>(std::move(chip), std::move(wiring), ownMv);
}
