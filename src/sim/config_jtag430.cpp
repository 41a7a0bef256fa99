#include "sim/config_jtag430.h"
#include "sim/sim_text.h"

#include <cctype>
#include <utility>

#include "sim/chips/chip_common.h"
#include "sim/chips/jtag_tap.h"

namespace {

constexpr uint8_t kLatchLow = 0x01;
constexpr uint8_t kLatchHigh = 0x02;
constexpr uint8_t kControlLineRegister = 0x12;
constexpr int kLines = 5;
constexpr int kBoardPins = 40;
constexpr int kSocketRow20 = 11;

class Jtag430Engine : public SimConfiguration {
 public:
  explicit Jtag430Engine(const Jtag430Wiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    return b[0] == kLatchLow || b[0] == kLatchHigh ? 1 : 0;
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    p.Latch(b[0] == kLatchLow ? uint8_t(tdo_) : uint8_t(tdo_ >> 8));
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kControlLineRegister) return;
    const int line = value & 0x7F;
    const int level = (value & 0x80) ? 1 : 0;
    if (line < 1 || line > kLines) {
      p.errors.push_back("control line " + std::to_string(line) + " not wired in " + w_.name);
      return;
    }
    if (!started_) {
      tap_.SetTck(p.PinLevel(w_.tck));
      started_ = true;
    }
    const int pin = PinOf(line);
    const bool tckRises = line == 1 && level == 1 && p.PinLevel(w_.tck) == 0;
    // TDO as the chip leaves it before the edge moves its TAP.
    const int tdo = p.PinLevel(w_.tdo);
    const int tdi = p.PinLevel(w_.tdi);
    if (p.pins[pin].driven != level) {
      p.pins[pin].driven = int8_t(level);
      p.PinsChanged();
    }
    JtagTap::Edge edge{};
    if (!tap_.Pins(p.PinLevel(w_.tck), p.PinLevel(w_.tms), edge) || !tckRises) return;
    if (edge.from == TapState::kCaptureIr || edge.from == TapState::kCaptureDr) {
      tdo_ = 0;
      in_ = 0;
      bits_ = 0;
    }
    if (IsShiftState(edge.from)) {
      tdo_ = uint16_t(tdo_ << 1 | (tdo & 1));
      in_ = in_ << 1 | uint32_t(tdi & 1);
      ++bits_;
    }
    if (edge.to == TapState::kUpdateIr || edge.to == TapState::kUpdateDr) {
      const bool ir = edge.to == TapState::kUpdateIr;
      p.Trace(std::string("jtag430 ") + (ir ? "IR " : "DR ") + Hex(in_, ir ? 2 : 4) + " -> " +
              Hex(tdo_, ir ? 2 : 4) + (bits_ == (ir ? 8 : 16) ? "" : " (" + std::to_string(bits_) + " bits)"));
    }
  }

 private:
  int PinOf(int line) const {
    switch (line) {
      case 1: return w_.tck;
      case 2: return w_.tdi;
      case 3: return w_.tms;
      case 4: return w_.rst;
      default: return w_.test;
    }
  }

  const Jtag430Wiring& w_;
  JtagTap tap_;
  bool started_ = false;
  uint16_t tdo_ = 0;
  uint32_t in_ = 0;
  int bits_ = 0;
};

// The part's pins as the target board leaves them: JTAG, RST and TEST on the
// cable's lines, VSS on the board's ground, VCC from the board's supply or
// the cable's VCC line.
class BoardView : public SimChipPins {
 public:
  BoardView(const SimChipPins& socket, const Msp430PinOut& pins, const Jtag430Wiring& w, int ownMv)
      : socket_(socket), pins_(pins), w_(w), ownMv_(ownMv) {}
  int Level(int pin) const override {
    if (pin == pins_.vcc) return Millivolts(pin) > 0 ? 1 : 0;
    const int line = Line(pin);
    return line ? socket_.Level(line) : 0;
  }
  int Millivolts(int pin) const override {
    if (pin == pins_.vcc) return ownMv_ > 0 ? ownMv_ : socket_.Millivolts(w_.vcc);
    const int line = Line(pin);
    return line ? socket_.Millivolts(line) : 0;
  }
  bool Grounded(int pin) const override {
    if (pin == pins_.vss) return true;
    const int line = Line(pin);
    return line && socket_.Grounded(line);
  }
  uint64_t Now() const override { return socket_.Now(); }

 private:
  int Line(int pin) const {
    if (pin == 0) return 0;
    if (pin == pins_.tck) return w_.tck;
    if (pin == pins_.tdi) return w_.tdi;
    if (pin == pins_.tms) return w_.tms;
    if (pin == pins_.tdo) return w_.tdo;
    if (pin == pins_.rst) return w_.rst;
    if (pin == pins_.test) return w_.test;
    return 0;
  }
  const SimChipPins& socket_;
  const Msp430PinOut& pins_;
  const Jtag430Wiring& w_;
  int ownMv_;
};

class Msp430Board : public SimChip {
 public:
  Msp430Board(std::shared_ptr<Msp430Jtag> chip, int ownMv)
      : chip_(std::move(chip)), w_(*FindJtag430Wiring(kJtag430CableConfiguration)), ownMv_(ownMv) {}

  std::string Name() const override { return chip_->Name(); }
  int PinCount() const override { return kBoardPins; }
  void Inputs(const SimChipPins& socket) override {
    const bool fed = socket.Millivolts(w_.vcc) > 0;
    if (ownMv_ > 0 && fed && !backFed_) Violation("the programmer's supply on the VCC line of a board that powers itself");
    backFed_ = fed;
    chip_->Inputs(BoardView(socket, chip_->part().pins, w_, ownMv_));
  }
  int Output(int pin) const override { return pin == w_.tdo ? chip_->Output(chip_->part().pins.tdo) : -1; }
  void Advance(uint64_t ns) override { chip_->Advance(ns); }
  void TakeViolations(std::vector<std::string>& into) override {
    SimChip::TakeViolations(into);
    chip_->TakeViolations(into);
  }
  SimSupplyWindow SupplyWindow() const override {
    if (ownMv_ > 0) return {};
    SimSupplyWindow window = chip_->SupplyWindow();
    window.pin = w_.vcc;
    return window;
  }

 private:
  std::shared_ptr<Msp430Jtag> chip_;
  const Jtag430Wiring& w_;
  int ownMv_;
  bool backFed_ = false;
};

}  // namespace

const std::vector<Jtag430Wiring>& Jtag430Wirings() {
  static const std::vector<Jtag430Wiring> wirings = {
      {kJtag430CableConfiguration, 23, 19, 17, 18, 22, 20, 21, 0},
      {kJtag430Dip20Configuration, 25, 27, 26, 28, 17, 11, 12, 14},
  };
  return wirings;
}

const Jtag430Wiring* FindJtag430Wiring(const std::string& name) {
  const std::string wanted = Lower(name);
  for (const Jtag430Wiring& wiring : Jtag430Wirings()) {
    if (Lower(wiring.name) == wanted) return &wiring;
  }
  return nullptr;
}

std::unique_ptr<SimConfiguration> MakeJtag430Configuration(const Jtag430Wiring& wiring) {
  return std::make_unique<Jtag430Engine>(wiring);
}

SimPinMap Jtag430PinMap(const Jtag430Wiring& wiring) {
  SimPinMap map = EmptySimPinMap(kSerialFunction);
  SetControlLinePins(map, 1, {wiring.tck});
  SetControlLinePins(map, 2, {wiring.tdi});
  SetControlLinePins(map, 3, {wiring.tms});
  SetControlLinePins(map, 4, {wiring.rst});
  map.out[4][0] = uint8_t(wiring.test);
  map.rst = uint8_t(wiring.rst);
  map.sck = uint8_t(wiring.tck);
  map.sdi = uint8_t(wiring.tdi);
  map.sdo = uint8_t(wiring.tdo);
  if (wiring.gnd != 0) {
    SetPins(map.low, {wiring.vcc, wiring.gnd});
  } else {
    SetPins(map.low, {wiring.vcc});
  }
  return map;
}

std::shared_ptr<SimChip> Msp430OnCable(std::shared_ptr<Msp430Jtag> chip, int boardSupplyMv) {
  return std::make_shared<Msp430Board>(std::move(chip), boardSupplyMv);
}

bool PlaceMsp430(SimProgrammer& programmer, std::shared_ptr<Msp430Jtag> chip, const std::string& configuration,
                 int boardSupplyMv) {
  const Jtag430Wiring* wiring = FindJtag430Wiring(configuration);
  if (!wiring || !chip) return false;
  if (wiring->gnd == 0) {
    programmer.InsertChip(Msp430OnCable(std::move(chip), boardSupplyMv), 1);
    return true;
  }
  if (chip->part().pins.pinCount != 20) return false;
  programmer.InsertChip(std::move(chip), kSocketRow20);
  return true;
}
