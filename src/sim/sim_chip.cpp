#include "sim/sim_chip.h"

#include <utility>

int DipSocketPin(int chipPin, int pinCount, int row, int socketPins) {
  if (chipPin < 1 || chipPin > pinCount || pinCount % 2) return 0;
  int half = pinCount / 2;
  int side = socketPins / 2;
  if (row < 1 || row + half - 1 > side) return 0;
  if (chipPin <= half) return row + chipPin - 1;
  // Right-hand side counts up from the bottom of the socket.
  return socketPins + 1 - row - (pinCount - chipPin);
}

namespace {

// Pin k of a turned DIP sits where pin k + n/2 (round the package) would.
int Turned(int pin, int count) { return (pin - 1 + count / 2) % count + 1; }

class TurnedChip : public SimChip {
 public:
  explicit TurnedChip(std::shared_ptr<SimChip> chip) : chip_(std::move(chip)) {}
  std::string Name() const override { return chip_->Name(); }
  int PinCount() const override { return chip_->PinCount(); }
  void Inputs(const SimChipPins& pins) override { chip_->Inputs(View(pins, PinCount())); }
  int Output(int pin) const override { return Valid(pin) ? chip_->Output(Turned(pin, PinCount())) : -1; }
  void Advance(uint64_t ns) override { chip_->Advance(ns); }

 private:
  bool Valid(int pin) const { return pin >= 1 && pin <= PinCount(); }

  // The chip's pins as the socket sees the turned package.
  class View : public SimChipPins {
   public:
    View(const SimChipPins& socket, int count) : socket_(socket), count_(count) {}
    int Level(int pin) const override { return socket_.Level(Map(pin)); }
    int Millivolts(int pin) const override { return socket_.Millivolts(Map(pin)); }
    bool Grounded(int pin) const override { return socket_.Grounded(Map(pin)); }
    uint64_t Now() const override { return socket_.Now(); }
    void Error(const std::string& what) const override { socket_.Error(what); }

   private:
    int Map(int pin) const { return pin >= 1 && pin <= count_ ? Turned(pin, count_) : 0; }
    const SimChipPins& socket_;
    int count_;
  };

  std::shared_ptr<SimChip> chip_;
};

}  // namespace

std::shared_ptr<SimChip> TurnedRound(std::shared_ptr<SimChip> chip) {
  if (!chip || chip->PinCount() < 2 || chip->PinCount() % 2) return chip;
  return std::make_shared<TurnedChip>(std::move(chip));
}
