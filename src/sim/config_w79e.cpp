/*
 * Drives and reads socket pins for wirings that differ only in their table row. Writes to the line
 * register and the data port set pin levels and then announce them through PinsChanged(); the
 * sample command packs the data pins' levels into a byte and latches it. The handlers share a
 * one-time start that puts the routed pins low. The pin map comes from the same row.
 */
#include "sim/config_w79e.h"

#include <string>
#include <utility>

namespace {

constexpr uint8_t kLineRegister = 0x12;
constexpr uint8_t kClearLine = 0x80;

std::string HexByte(uint8_t v) {
  static const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[v >> 4] + digits[v & 0x0F];
}

class W79eLines : public SimConfiguration {
 public:
  explicit W79eLines(const W79eLineWiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == w_.sample ? 1 : 0; }

  void Execute(SimProgrammer& p, const uint8_t*, size_t) override {
    Start(p);
    uint8_t value = 0;
    // A bit without a pin stays 0. With data pins 22 to 25, high levels on 22 and 24 give 0x05.
    for (int bit = 0; bit < 8; ++bit) {
      const int pin = w_.data[size_t(bit)];
      if (pin && p.PinLevel(pin)) value = uint8_t(value | (1u << bit));
    }
    p.Trace("sample " + HexByte(value));
    p.Latch(value);
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kLineRegister) return;
    Start(p);
    const int line = value & ~kClearLine;
    if (line >= int(w_.lines.size())) {
      p.errors.push_back("control line " + std::to_string(line) + " is none of " + w_.name + "'s");
      return;
    }
    const int pin = w_.lines[size_t(line)];
    if (pin == 0) return;  // a line this bitstream routes nowhere
    p.pins[pin].driven = int8_t((value & kClearLine) ? 0 : 1);
    p.PinsChanged();
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    Start(p);
    if (port != w_.dataPort) {
      p.errors.push_back("port " + std::to_string(port) + " reaches nothing in " + w_.name);
      return;
    }
    for (int bit = 0; bit < 8; ++bit) {
      const int pin = w_.data[size_t(bit)];
      if (pin) p.pins[pin].driven = int8_t((value >> bit) & 1);
    }
    p.PinsChanged();
  }

  void PinsChanged(SimProgrammer& p) override { Start(p); }

 private:
  // Must run before a handler sets its own level, or the lows would overwrite it; the flag makes
  // later calls leave the pins alone.
  void Start(SimProgrammer& p) {
    if (started_) return;
    started_ = true;
    for (int pin : w_.lines) {
      if (pin) p.pins[pin].driven = 0;
    }
    for (int pin : w_.data) {
      if (pin) p.pins[pin].driven = 0;
    }
  }

  // A reference, so the row must outlive the configuration, as the static table's rows do.
  const W79eLineWiring& w_;
  bool started_ = false;
};

// Entries left out of a shorter list are zero, which means no pin.
std::vector<W79eLineWiring> BuildWirings() {
  // Lines 0..10 by number; data by port bit.
  return {
      {"W78e366dip40", 0, {1, 2, 3, 4}, {5, 9, 6, 10, 11, 12, 15, 19}, 0x01, 20, 40, 0},
      {"W78e366_44pin", 0, {1, 2, 3, 4}, {5, 9, 8, 10, 11, 15, 48, 0}, 0x01, 20, 42, 0},
      {"W78e366_48pin", 0, {1, 3, 6, 7}, {9, 10, 13, 45, 46, 47, 48, 0}, 0x01, 19, 43, 0},
      {"w79e2051dip20", 1, {22, 23, 24, 25}, {0, 12, 13, 16, 17, 18, 19, 21, 15}, 0x02, 20, 30, 11},
      {"w79e2051dip16", 1, {23, 24, 25, 26}, {0, 12, 13, 14, 15, 16, 17, 27, 28}, 0x02, 18, 30, 11},
      {"w79e2051dip14", 1, {24, 25, 26, 27}, {0, 12, 13, 14, 15, 16, 0, 28, 29}, 0x02, 17, 30, 11},
      {"w79e82xp20", 1, {21, 22, 23, 24, 26, 27, 28, 29}, {0, 11, 18, 19, 20, 13, 16, 30, 12}, 0x02, 15, 25, 14},
      {"w79e82x", 1, {26, 27, 28, 29, 31, 32, 33, 34}, {0, 6, 13, 14, 15, 8, 11, 35, 7}, 0x02, 10, 30, 9},
      {"w79e225p44", 1, {7, 8, 9, 10, 11, 12, 13, 14}, {0, 17, 18, 19, 28, 29, 30, 31, 32, 33, 34}, 0x02, 15, 27, 0},
  };
}

}  // namespace

const std::vector<W79eLineWiring>& W79eLineWirings() {
  static const std::vector<W79eLineWiring> wirings = BuildWirings();
  return wirings;
}

std::unique_ptr<SimConfiguration> MakeW79eLineConfiguration(const W79eLineWiring& wiring) {
  return std::make_unique<W79eLines>(wiring);
}

SimPinMap W79eLinePinMap(const W79eLineWiring& w) {
  SimPinMap map = EmptySimPinMap(0);
  size_t slot = 0;
  for (int pin : w.data) {
    // Unrouted bits take no slot, whereas unrouted lines below keep theirs as 0.
    if (pin == 0) continue;
    map.out[0][slot] = map.in[0][slot] = uint8_t(pin);
    ++slot;
  }
  size_t highest = 0;
  for (size_t line = 0; line < w.lines.size(); ++line) {
    if (w.lines[line]) highest = line;
  }
  // For w79e2051dip14 the highest routed line is 8, so slots 0 to 8 are filled, with 0 in slots 0
  // and 6.
  for (size_t line = 0; line <= highest; ++line) map.bus[line] = uint8_t(w.lines[line]);
  if (w.vpp) {
    SetPins(map.low, {w.gnd, w.vcc, w.vpp});
  } else {
    SetPins(map.low, {w.gnd, w.vcc});
  }
  return map;
}

void InsertW79eOnAdapter(SimProgrammer& sim, std::shared_ptr<SimChip> chip, uint64_t badSocketPins) {
  // Entry 0 is chip pin 1, placed in the socket pin of the same number.
  std::vector<int> socketOf;
  for (int pin = 1; pin <= chip->PinCount() && pin <= kSocketPins; ++pin) socketOf.push_back(pin);
  sim.InsertChipAt(std::move(chip), socketOf, badSocketPins);
}
