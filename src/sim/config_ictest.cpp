/*
 * Drives and reads logic levels on a DIP chip through three ports. A write to register 0x15 puts
 * the staged ports on the pins, and a command reads one port's pins back. Both go through
 * IcTestSocketPin, so they agree on the pins.
 */
#include "sim/config_ictest.h"

namespace {

constexpr uint8_t kLatchRegister = 0x15;

class IcTestConfiguration : public SimConfiguration {
 public:
  std::string Name() const override { return "ictest"; }

  size_t CommandLength(const uint8_t* bytes, size_t) const override {
    return bytes[0] >= 0x02 && bytes[0] <= 0x04 ? 1 : 0;
  }

  void Execute(SimProgrammer& programmer, const uint8_t* bytes, size_t) override {
    int port = bytes[0] - 1;  // 0x02 reads port 1 ... 0x04 port 3
    uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit) {
      int pin = IcTestSocketPin(port, bit);
      // A bit with no pin reads as 0, so bit 7 of port 3 is clear in each reply.
      if (pin && programmer.PinLevel(pin)) value |= uint8_t(1 << bit);
    }
    programmer.Latch(value);
  }

  void RegisterWritten(SimProgrammer& programmer, uint8_t reg, uint8_t) override {
    // The value written does not matter; the write itself is the trigger.
    if (reg != kLatchRegister) return;
    for (int port = 1; port <= 3; ++port) {
      for (int bit = 0; bit < 8; ++bit) {
        int pin = IcTestSocketPin(port, bit);
        if (pin) programmer.pins[pin].driven = (programmer.ports[port] >> bit) & 1;
      }
    }
    programmer.PinsChanged();  // the chip sees the whole pattern change at once
  }
};

}  // namespace

int IcTestSocketPin(int port, int bit) {
  if (bit < 0 || bit > 7) return 0;
  switch (port) {
    case 1: return 9 + bit;
    // Steps over the ground on pin 20: bit 2 is pin 19 and bit 3 is pin 21.
    case 2: return bit < 3 ? 17 + bit : 18 + bit;
    case 3: return bit < 7 ? 26 + bit : 0;
    default: return 0;
  }
}

std::unique_ptr<SimConfiguration> MakeIcTestConfiguration() { return std::make_unique<IcTestConfiguration>(); }
