/*
 * Simulates an adapter board that sits in the programmer's socket and carries a PLCC44 8051. One
 * wire table, built from the DIP40 pin-out with a few exceptions, gives the board its two maps:
 * chip pin to socket pins and socket pin to chip pin. Inputs reach the chip through a BoardView
 * that merges the socket pins of each node, and outputs go back through the second map. Time and
 * violations pass straight to the chip, while its supply window is moved to the matching socket
 * pin.
 */
#include "sim/adapter_mcs51.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

std::vector<AdapterWire> Wires() {
  std::vector<AdapterWire> wires;
  const Mcs51Package& dip = Mcs51Dip40();
  for (int s = 0; s < kMcs51Signals; ++s) {
    auto signal = Mcs51Signal(s);
    if (signal == kMcs51Vcc) {
      // VCC leaves its DIP40 place, pin 40, which frees that pin for P0.6 below.
      wires.push_back({42, signal});
    } else if (signal == Mcs51Port(0, 6)) {
      wires.push_back({40, signal});
    } else {
      wires.push_back({dip.pin[size_t(s)], signal});
    }
    // Added after the signal's own pin, so that pin stays first in the node, and OnSocket reports
    // the first.
    if (signal == kMcs51Ea) wires.push_back({33, signal});
  }
  return wires;
}

// Several socket pins on one chip pin form one node: a supply on any of them
// sets it, then ground, then a low driven on any.
class BoardView : public SimChipPins {
 public:
  BoardView(const SimChipPins& socket, const std::vector<std::vector<int>>& socketPins)
      : socket_(socket), socketPins_(socketPins) {}
  // For EA/VPP on pins 31 and 33: a supply on 33 gives 1 even with 31 grounded; with no supply or
  // ground, 31 high and 33 low give 0. A chip pin without wires reads 0.
  int Level(int pin) const override {
    const std::vector<int>* node = Node(pin);
    if (!node) return 0;
    bool grounded = false;
    int level = 1;
    for (int s : *node) {
      if (socket_.Millivolts(s) > 0) return 1;
      grounded = grounded || socket_.Grounded(s);
      level &= socket_.Level(s);
    }
    return grounded ? 0 : level;
  }
  // The highest supply on the node counts: 5000 mV on one pin and 12000 mV on the other give
  // 12000.
  int Millivolts(int pin) const override {
    const std::vector<int>* node = Node(pin);
    int mv = 0;
    if (node) {
      for (int s : *node) mv = std::max(mv, socket_.Millivolts(s));
    }
    return mv;
  }
  // Can be true while Level gives 1, since a supply on another pin of the node wins there.
  bool Grounded(int pin) const override {
    const std::vector<int>* node = Node(pin);
    return node && std::any_of(node->begin(), node->end(), [&](int s) { return socket_.Grounded(s); });
  }
  // The programmer's clock reaches the chip through the board as well.
  uint32_t ClockHz(int pin) const override {
    const std::vector<int>* node = Node(pin);
    uint32_t hz = 0;
    if (node) {
      for (int s : *node) hz = std::max(hz, socket_.ClockHz(s));
    }
    return hz;
  }
  uint64_t Now() const override { return socket_.Now(); }

 private:
  // Pins count from 1, so entry 0 stays unused. Pins out of range and pins without wires both give
  // null, which the callers treat as no connection.
  const std::vector<int>* Node(int pin) const {
    if (pin < 1 || size_t(pin) >= socketPins_.size() || socketPins_[size_t(pin)].empty()) return nullptr;
    return &socketPins_[size_t(pin)];
  }
  // Both references are borrowed: the view is a temporary that lasts for one Inputs call, so the
  // chip must not keep it.
  const SimChipPins& socket_;
  const std::vector<std::vector<int>>& socketPins_;
};

// The board in the socket: its pins are the socket pins.
class AdapterBoard : public SimChip {
 public:
  explicit AdapterBoard(std::shared_ptr<SimChip> chip) : chip_(std::move(chip)) {
    const Mcs51Package& plcc = Mcs51Plcc44();
    socketPins_.resize(size_t(plcc.pinCount) + 1);
    // A chip pin may have several socket pins, but a socket pin has one chip pin. A socket pin
    // listed twice in the table would keep just the last wire here, so added wires need a free
    // pin.
    for (const AdapterWire& wire : Mcs51AdapterWires()) {
      int chipPin = plcc.pin[wire.signal];
      socketPins_[size_t(chipPin)].push_back(wire.socketPin);
      chipPinOf_[size_t(wire.socketPin)] = chipPin;
    }
  }
  std::string Name() const override { return chip_->Name() + " on the 44-pin adapter"; }
  int PinCount() const override { return kSocketPins; }
  void Inputs(const SimChipPins& pins) override { chip_->Inputs(BoardView(pins, socketPins_)); }
  int Output(int pin) const override {
    // Unwired socket pins give -1, as do numbers outside the socket. Pins that share a node report
    // the same chip output.
    if (pin < 1 || pin > kSocketPins || !chipPinOf_[size_t(pin)]) return -1;
    return chip_->Output(chipPinOf_[size_t(pin)]);
  }
  void Advance(uint64_t ns) override { chip_->Advance(ns); }
  void TakeViolations(std::vector<std::string>& into) override { chip_->TakeViolations(into); }
  // The chip's window, measured on the socket pin that feeds its VCC pin.
  SimSupplyWindow SupplyWindow() const override {
    SimSupplyWindow window = chip_->SupplyWindow();
    // Pin 0 stays 0; the chip's VCC pin becomes socket pin 42.
    if (window.pin != 0) window.pin = OnSocket(window.pin);
    return window;
  }

  // No range check: the caller passes 1 to kSocketPins.
  bool Wired(int socketPin) const { return chipPinOf_[size_t(socketPin)] != 0; }

 private:
  // The first socket pin wired to a chip pin (the board's pins are the socket's), 0 for none.
  int OnSocket(int chipPin) const {
    if (chipPin < 1 || size_t(chipPin) >= socketPins_.size() || socketPins_[size_t(chipPin)].empty()) return 0;
    return socketPins_[size_t(chipPin)].front();
  }

  std::shared_ptr<SimChip> chip_;
  std::vector<std::vector<int>> socketPins_;  // chip pin -> socket pins
  // 0 marks a socket pin that reaches nothing.
  int chipPinOf_[kSocketPins + 1] = {};
};

}  // namespace

const std::vector<AdapterWire>& Mcs51AdapterWires() {
  // Built on the first call and kept, so the returned reference stays valid for later callers.
  static const std::vector<AdapterWire> wires = Wires();
  return wires;
}

// EA/VPP gives two pins, its DIP40 place first and then 33.
std::vector<int> Mcs51AdapterPins(Mcs51Signal signal) {
  std::vector<int> pins;
  for (const AdapterWire& wire : Mcs51AdapterWires()) {
    if (wire.signal == signal) pins.push_back(wire.socketPin);
  }
  return pins;
}

void InsertOnMcs51Adapter(SimProgrammer& sim, std::shared_ptr<SimChip> chip, uint64_t badSocketPins) {
  auto board = std::make_shared<AdapterBoard>(std::move(chip));
  std::vector<int> socketOf(kSocketPins, 0);
  // Board pin k maps to socket pin k, stored at k - 1, so unwired pin 41 leaves 0 at index 40.
  // This has to come before the board is moved into the simulator below.
  for (int pin = 1; pin <= kSocketPins; ++pin) socketOf[size_t(pin - 1)] = board->Wired(pin) ? pin : 0;
  sim.InsertChipAt(std::move(board), socketOf, badSocketPins);
}
