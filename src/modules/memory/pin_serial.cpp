#include "modules/memory/pin_serial.h"

#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/pictures.h"

namespace {

constexpr int kRelease = 1;
constexpr int kDrive = 0;

}  // namespace

void ShiftOutPins(uint32_t v, int n, int dataPin, int clockPin) {
  for (int b = n - 1; b >= 0; --b) {
    SetPin(static_cast<int>((v >> b) & 1), dataPin);
    ClockPulse(clockPin);
  }
}

void ClockPulse(int clockPin) {
  SetPinHigh(clockPin);
  SetPinLow(clockPin);
}

void Sample(const PinSampler& sampler) { PutCmd1(sampler.command); }

int SampledBit(const PinSampler& sampler, size_t k) { return (ReplyBuffer[k] >> sampler.bit) & 1; }

uint32_t SampledValue(const PinSampler& sampler, size_t first, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | static_cast<uint32_t>(SampledBit(sampler, first + static_cast<size_t>(i)));
  return v;
}

// From the idle bus (after a stop) or with SCL low alike; no empty start and
// stop on the way.
void BitI2c::Start() const {
  SetPinHigh(sda);
  SetPinHigh(scl);
  SetPinLow(sda);
  SetPinLow(scl);
}

void BitI2c::Stop() const {
  SetPinLow(sda);
  SetPinHigh(scl);
  SetPinHigh(sda);
}

void BitI2c::Acknowledge(bool sampled) const {
  // Driven again later, the pin comes back high: the idle level of the bus.
  SetPinHigh(sda);
  SetPinOption(sda, kRelease);
  SetPinHigh(scl);
  if (sampled) Sample(sampler);
  SetPinLow(scl);
  SetPinOption(sda, kDrive);
}

void BitI2c::Receive() const {
  SetPinHigh(sda);
  SetPinOption(sda, kRelease);
  for (int b = 0; b < 8; ++b) {
    SetPinHigh(scl);
    Sample(sampler);
    SetPinLow(scl);
  }
  SetPinOption(sda, kDrive);
  ClockPulse(scl);  // SDA high: no acknowledge, the chip lets go of the bus
}

void FlushAndFetchReply() {
  FlushCommands();
  ReadReply64(ReplyBuffer);
}

void BitI2cSetUp() {
  LoadFpgaBitstream("vtm2003.bit");
  ShowChipPins(8);
  SetVccLevel(5000);
  ShowChipInSocket(17, 8, 0, 0);
}
