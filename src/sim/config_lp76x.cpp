/*
 * Clocks bytes to and from a part over one clock line and one shared data line. Both commands
 * first make sure the two pins are taken, then step them with a fixed wait after each change, so
 * simulated time advances with the signal. A receive releases the data line for the part and takes
 * it back low afterwards. RST is listed in the wirings and the pin map, but the engine itself
 * never drives it.
 */
#include "sim/config_lp76x.h"

#include <utility>

#include "sim/cable_board.h"
#include "sim/chips/chip_common.h"
#include "sim/config_lpc900.h"

namespace {

constexpr uint8_t kSendByte = 0x2F;
constexpr uint8_t kReceiveByte = 0x30;

class Lp76xEngine : public SimConfiguration {
 public:
  explicit Lp76xEngine(const Lp76xWiring& wiring) : wiring_(wiring) {}

  std::string Name() const override { return wiring_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    if (b[0] == kSendByte) return 2;
    if (b[0] == kReceiveByte) return 1;
    return 0;
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    TakePins(p);
    if (b[0] == kSendByte) {
      p.Trace("lp76x send " + Hex(b[1]));
      for (int bit = 0; bit < 8; ++bit) {
        // Data is set while the clock is low, then the clock rises and falls: 0x05 goes out as 1,
        // 0, 1 and five 0s.
        Drive(p, wiring_.data, (b[1] >> bit) & 1);
        Drive(p, wiring_.clock, 1);
        Drive(p, wiring_.clock, 0);
      }
      return;
    }
    // A level of -1 lets go of the line; otherwise the read below would see the programmer's own
    // level instead of the part's.
    Drive(p, wiring_.data, -1);
    uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
      Drive(p, wiring_.clock, 1);
      // Drive has already waited a half bit after the rising edge, so the part has had time to put
      // out its bit.
      byte = uint8_t(byte | p.PinLevel(wiring_.data) << bit);
      Drive(p, wiring_.clock, 0);
    }
    Drive(p, wiring_.data, 0);
    p.Trace("lp76x receive " + Hex(byte));
    p.Latch(byte);
  }

  void PinsChanged(SimProgrammer& p) override {
    if (taken_) return;
    // Set before the pins are touched, so a nested call returns at once and the levels are forced
    // low only the first time.
    taken_ = true;
    p.pins[wiring_.clock].driven = 0;
    p.pins[wiring_.data].driven = 0;
  }

 private:
  void TakePins(SimProgrammer& p) {
    if (taken_) return;
    PinsChanged(p);
    p.PinsChanged();
  }

  static void Drive(SimProgrammer& p, int pin, int level) {
    p.DrivePin(pin, level);
    p.Advance(kLp76xHalfBitNs);
  }

  Lp76xWiring wiring_;
  bool taken_ = false;
};

}  // namespace

const std::vector<Lp76xWiring>& Lp76xWirings() {
  static const std::vector<Lp76xWiring> wirings = {
      {"lp76x", 31, 32, 9, {30, 10}},
      {"lp76xp16", 25, 26, 15, {24, 16}},
      {"lp76xp20", 26, 27, 14, {25, 15}},
      {"lp76xpIsp", kLpcCableClockPin, kLpcCableDataPin, kLpcCableRstPin, {kLpcCableVddPin}},
  };
  return wirings;
}

std::unique_ptr<SimConfiguration> MakeLp76xConfiguration(const Lp76xWiring& wiring) {
  return std::make_unique<Lp76xEngine>(wiring);
}

SimPinMap Lp76xPinMap(const Lp76xWiring& wiring) {
  SimPinMap map = EmptySimPinMap(kSerialFunction);
  map.rst = uint8_t(wiring.rst);
  map.sck = uint8_t(wiring.clock);
  // One pin serves both directions, so sdi and sdo are the same.
  map.sdi = map.sdo = uint8_t(wiring.data);
  for (size_t i = 0; i < wiring.supply.size() && i < map.low.size(); ++i) map.low[i] = uint8_t(wiring.supply[i]);
  return map;
}

std::shared_ptr<SimChip> P87lp76xOnIspCable(std::shared_ptr<P87lp76x> chip) {
  // Refers to data reached through the chip, so the wiring is filled in before the chip is moved
  // into the board.
  const P87lp76xPart& p = chip->part();
  CableWiring wiring;
  wiring.lines = {{p.rst, kLpcCableRstPin}, {p.clock, kLpcCableClockPin}, {p.data, kLpcCableDataPin}};
  wiring.vccSocketPin = kLpcCableVddPin;
  wiring.vccChipPins = {p.vdd};
  wiring.gndChipPins = {p.vss};
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}
