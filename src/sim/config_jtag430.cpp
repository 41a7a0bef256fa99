/*
 * Moves one socket pin for each control-line write and follows the port with a TAP model of its
 * own. After each write the engine passes the TCK and TMS levels to that model; on a rising TCK in
 * a shift state it adds the chip's TDO bit to a word, which the two latch commands read back byte
 * by byte. One wiring table serves the engine, the pin map and the placement of the part.
 */
#include "sim/config_jtag430.h"
#include "sim/jtag_board.h"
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

  // Reading leaves the word unchanged, so its halves can be fetched in either order: 0xA55A gives
  // 0x5A for 0x01 and 0xA5 for 0x02.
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
    // The model needs the TCK level from before the first write, or it could take a level already
    // there for an edge.
    if (!started_) {
      tap_.SetTck(p.PinLevel(w_.tck));
      started_ = true;
    }
    const int pin = PinOf(line);
    // Judged before the pin is driven, so writing high to a TCK that is already high is no rise
    // and takes no bit.
    const bool tckRises = line == 1 && level == 1 && p.PinLevel(w_.tck) == 0;
    // TDO as the chip leaves it before the edge moves its TAP.
    const int tdo = p.PinLevel(w_.tdo);
    const int tdi = p.PinLevel(w_.tdi);
    if (p.pins[pin].driven != level) {
      p.pins[pin].driven = int8_t(level);
      p.PinsChanged();
    }
    JtagTap::Edge edge{};
    // Pins() stands first so that it also runs for falling edges and TMS changes; testing tckRises
    // first would hide those from the model.
    if (!tap_.Pins(p.PinLevel(w_.tck), p.PinLevel(w_.tms), edge) || !tckRises) return;
    if (edge.from == TapState::kCaptureIr || edge.from == TapState::kCaptureDr) {
      tdo_ = 0;
      in_ = 0;
      bits_ = 0;
    }
    // The edge is judged by the state it leaves, so the last bit, clocked with TMS high into
    // Exit1, still counts. TDO bits 1, 0, 1 after a capture make the word 1, 2, then 5; past 16
    // bits the oldest fall off the top.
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

  // A reference, so the wiring must outlive the engine; entries of the static table do.
  const Jtag430Wiring& w_;
  JtagTap tap_;
  bool started_ = false;
  uint16_t tdo_ = 0;
  uint32_t in_ = 0;
  int bits_ = 0;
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
  // A ground of 0 is no socket pin, so it stays out of the low list.
  if (wiring.gnd != 0) {
    SetPins(map.low, {wiring.vcc, wiring.gnd});
  } else {
    SetPins(map.low, {wiring.vcc});
  }
  return map;
}

std::shared_ptr<SimChip> Msp430OnCable(std::shared_ptr<Msp430Jtag> chip, int boardSupplyMv) {
  const Jtag430Wiring& w = *FindJtag430Wiring(kJtag430CableConfiguration);
  // Refers to data reached through the chip, so the board is filled in before the chip is moved
  // away.
  const Msp430PinOut& pins = chip->part().pins;
  JtagBoardWiring board;
  board.lines = {{pins.tck, w.tck}, {pins.tdi, w.tdi}, {pins.tms, w.tms},
                 {pins.tdo, w.tdo}, {pins.rst, w.rst}, {pins.test, w.test}};
  board.vcc = {pins.vcc};
  board.gnd = {pins.vss};
  board.vccLine = w.vcc;
  board.gndLine = 0;  // the target board's own ground
  board.tdoPin = pins.tdo;
  board.tdoLine = w.tdo;
  board.pinCount = kBoardPins;
  return MakeJtagBoard(std::move(chip), std::move(board), boardSupplyMv);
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
