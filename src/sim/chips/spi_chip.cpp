#include "sim/chips/spi_chip.h"

SpiChip::SpiChip(uint32_t size, int minMv, int maxMv, SpiPinout pinout)
    : memory(size, 0xFF), minMv_(minMv), maxMv_(maxMv), pinout_(pinout) {}

int SpiChip::Output(int pin) const {
  return pin == pinout_.so && powered_ && selected_ && driving_ && !holding_ ? so_ : -1;
}

SimSupplyWindow SpiChip::SupplyWindow() const { return {pinout_.vcc, minMv_, maxMv_}; }

void SpiChip::Advance(uint64_t ns) {
  clock_.Advance(ns);
  if (powered_) Settle();
}

void SpiChip::Settle() {
  if (cycle_.Ended(clock_, faults)) CycleDone();
}

void SpiChip::PowerDown() {
  powered_ = false;
  cycle_.Abort();
  selected_ = driving_ = holding_ = false;
}

void SpiChip::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  SupplySeen(pins.Millivolts(pinout_.vcc));
  if (!SupplyGood(pins, pinout_.vcc, pinout_.gnd, minMv_, maxMv_)) {
    if (powered_) PowerDown();
    return;
  }
  int cs = pins.Level(pinout_.cs);
  int sck = pins.Level(pinout_.sck);
  if (!powered_) {
    powered_ = true;
    cs_ = cs;
    sck_ = sck;
    resetting_ = false;
    PowerUp();
  }
  if (pinout_.reset && !pins.Level(pinout_.reset)) {
    if (!resetting_) {
      resetting_ = true;
      cycle_.Abort();
      selected_ = driving_ = holding_ = false;
      Reset();
    }
    cs_ = cs;
    sck_ = sck;
    return;
  }
  if (resetting_) {
    // Out of reset: a selection needs a fresh fall of CS#.
    resetting_ = false;
    cs_ = cs;
    sck_ = sck;
    return;
  }
  Settle();
  if (cs != cs_) {
    cs_ = cs;
    sck_ = sck;
    if (cs) {
      if (selected_) {
        selected_ = driving_ = false;
        Deselect(bits_ == 0, pins);
      }
    } else {
      selected_ = true;
      bits_ = 0;
      next_ = -1;
      driving_ = false;
      holding_ = pinout_.hold && !sck && !pins.Level(pinout_.hold);
      Select(pins);
    }
    return;
  }
  if (!selected_) {
    sck_ = sck;
    return;
  }
  if (sck != sck_) {
    sck_ = sck;
    if (holding_) {
      // paused: the clock is not seen
    } else if (sck) {
      in_ = uint8_t(in_ << 1 | (pins.Level(pinout_.si) ? 1 : 0));
      if (++bits_ == 8) {
        bits_ = 0;
        next_ = Received(in_);
      }
    } else if (bits_ == 0) {
      // A byte boundary: the answer starts with its top bit.
      driving_ = next_ >= 0;
      out_ = uint8_t(next_);
      next_ = -1;
      so_ = out_ >> 7 & 1;
    } else if (driving_) {
      so_ = out_ >> (7 - bits_) & 1;
    }
  }
  if (!sck_ && pinout_.hold) holding_ = !pins.Level(pinout_.hold);
}
