#include "sim/config_at25spi.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint8_t kShiftOut = 0x38;
constexpr uint8_t kShiftIn = 0x39;
constexpr uint8_t kControlRegister = 0x12;
constexpr uint8_t kClearLine = 0x80;
constexpr int kMaxFrameBits = 8;

std::string Hex(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

int FrameBits(uint8_t bits) { return bits > kMaxFrameBits ? kMaxFrameBits : bits; }

class At25Spi : public SimConfiguration {
 public:
  std::string Name() const override { return "at25spi"; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    switch (b[0]) {
      case kShiftOut:
        return 2;
      case kShiftIn:
        return 1;
      default:
        return 0;
    }
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    Start(p);
    if (b[0] == kShiftOut) {
      ShiftOut(p, b[1]);
      Trace(p, "spi out " + Hex(b[1]));
    } else {
      uint8_t byte = ShiftIn(p);
      p.Latch(byte);
      Trace(p, "spi in " + Hex(byte));
    }
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kControlRegister) return;
    Start(p);
    const bool set = (value & kClearLine) == 0;
    switch (value & ~kClearLine) {
      case 4:
        p.pins[kSpiCsPin].driven = set ? 0 : 1;
        Trace(p, set ? "spi select" : "spi release");
        break;
      case 1:
        p.pins[kSpiWpPin].driven = set ? 1 : 0;
        break;
      case 2:
        p.pins[kSpiHoldPin].driven = set ? 1 : 0;
        break;
      default:
        return;
    }
    p.PinsChanged();
  }

  void PinsChanged(SimProgrammer& p) override { Start(p); }

 private:
  static void Trace(SimProgrammer& p, const std::string& line) { p.Trace(line); }

  // Once the configuration runs, it holds SCK and SI low.
  void Start(SimProgrammer& p) {
    if (started_) return;
    started_ = true;
    p.pins[kSpiSckPin].driven = 0;
    p.pins[kSpiSiPin].driven = 0;
  }

  // The high half of a clock period: the rising edge, then the falling edge.
  static void Pulse(SimProgrammer& p) {
    p.pins[kSpiSckPin].driven = 1;
    p.PinsChanged();
    p.Advance(kSpiHalfClockNs);
    p.pins[kSpiSckPin].driven = 0;
    p.PinsChanged();
  }

  // Most significant bit first; SI is set at the start of the low half, half a
  // period before the rising edge.
  static void ShiftOut(SimProgrammer& p, uint8_t byte) {
    for (int k = FrameBits(p.shiftOutBits) - 1; k >= 0; --k) {
      const int8_t bit = int8_t((byte >> k) & 1);
      if (p.pins[kSpiSiPin].driven != bit) {
        p.pins[kSpiSiPin].driven = bit;
        p.PinsChanged();
      }
      p.Advance(kSpiHalfClockNs);
      Pulse(p);
    }
  }

  // SO is taken at each rising edge: the chip changed it at the falling edge before.
  static uint8_t ShiftIn(SimProgrammer& p) {
    unsigned value = 0;
    for (int k = 0; k < FrameBits(p.shiftInBits); ++k) {
      p.Advance(kSpiHalfClockNs);
      value = (value << 1) | unsigned(p.PinLevel(kSpiSoPin));
      Pulse(p);
    }
    return uint8_t(value);
  }

  bool started_ = false;
};

}  // namespace

std::unique_ptr<SimConfiguration> MakeAt25SpiConfiguration() { return std::make_unique<At25Spi>(); }
