/*
 * Provides a configuration with a single command that latches a list of socket pins into one reply
 * byte, and uses it for "p93cxxx" with the DO pin alone. The pin map for that name is built here
 * too.
 */
#include "sim/config_p93cxxx.h"

#include <utility>

namespace {

constexpr uint8_t kSampleDo = 0x01;

class PinLatch : public SimConfiguration {
 public:
  PinLatch(std::string name, uint8_t command, std::vector<int> pins)
      : name_(std::move(name)), command_(command), pins_(std::move(pins)) {}
  std::string Name() const override { return name_; }
  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == command_ ? 1 : 0; }
  void Execute(SimProgrammer& p, const uint8_t*, size_t) override {
    uint8_t byte = 0;
    // The first pin in the list gives bit 0. Pins after the eighth are ignored and unused bits
    // stay 0, so levels low, high from two pins give 2.
    for (size_t k = 0; k < pins_.size() && k < 8; ++k) byte = uint8_t(byte | p.PinLevel(pins_[k]) << k);
    p.Trace("latch " + std::to_string(byte));
    p.Latch(byte);
  }

 private:
  std::string name_;
  uint8_t command_;
  std::vector<int> pins_;
};

}  // namespace

std::unique_ptr<SimConfiguration> MakePinLatchConfiguration(std::string name, uint8_t command,
                                                            std::vector<int> pins) {
  return std::make_unique<PinLatch>(std::move(name), command, std::move(pins));
}

std::unique_ptr<SimConfiguration> MakeP93cxxxConfiguration() {
  return MakePinLatchConfiguration("p93cxxx", kSampleDo, {kP93DoPin});
}

SimPinMap P93cxxxPinMap() {
  SimPinMap map = EmptySimPinMap(kSerialFunction);
  // CS travels in the map's rst slot.
  map.rst = kP93CsPin;
  map.sck = kP93SkPin;
  map.sdi = kP93DiPin;
  map.sdo = kP93DoPin;
  SetPins(map.low, {kP93GndPin, kP93VccPin});
  return map;
}
