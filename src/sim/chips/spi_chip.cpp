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

bool SpiChip::SettleBusy() {
  Settle();
  return cycle_.Running();
}

void SpiChip::PowerDown() {
  powered_ = false;
  cycle_.Abort();
  selected_ = driving_ = holding_ = false;
}

void SpiChip::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  seenMv_ = pins.Millivolts(pinout_.vcc);
  SupplySeen(seenMv_);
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
  if (sck != sck_) Clock(sck, pins.Level(pinout_.si));
  if (!sck_ && pinout_.hold) holding_ = !pins.Level(pinout_.hold);
}

void SpiChip::Clock(int sck, int si) {
  sck_ = sck;
  if (holding_) {
    // paused: the clock is not seen
  } else if (sck) {
    in_ = uint8_t(in_ << 1 | (si ? 1 : 0));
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

bool SpiChip::ClockFrames(const SimChipPins& pins, const Frames& f) {
  // What the last Inputs() saw must still hold: powered from the same VCC,
  // selected, SCK low, neither paused nor in reset. Nothing in the frames
  // can change that.
  if (!powered_ || !selected_ || holding_ || resetting_ || sck_ != 0 || cs_ != 0) return false;
  if (f.count < 1 || f.count > 8 || pins.Now() != clock_.Now()) return false;
  if (pins.Millivolts(pinout_.vcc) != seenMv_ || !pins.Grounded(pinout_.gnd)) return false;
  if (pins.Level(pinout_.cs) != 0 || pins.Level(pinout_.sck) != 0) return false;
  if (pinout_.reset && !pins.Level(pinout_.reset)) return false;
  if (pinout_.hold && !pins.Level(pinout_.hold)) return false;
  int si = pins.Level(pinout_.si);
  // Each step as Inputs() or Advance() takes it: settle the internal cycle,
  // then the edge. Settling does nothing while no cycle runs; only a byte
  // taken can start one.
  bool busy = cycle_.Running();
  for (size_t n = 0; n < f.frames; ++n) {
    unsigned sampled = 0;
    for (int k = f.count - 1; k >= 0; --k) {
      if (f.out && ((f.out[n] >> k) & 1) != si) {
        si = (f.out[n] >> k) & 1;
        if (busy) busy = SettleBusy();
      }
      clock_.Advance(f.halfNs);
      if (busy) busy = SettleBusy();
      // SO as Output() drives it: powered, selected and not paused throughout.
      sampled = sampled << 1 | unsigned(driving_ ? so_ : f.soIdle);
      if (busy) busy = SettleBusy();
      Clock(1, si);
      if (bits_ == 0) busy = cycle_.Running();
      clock_.Advance(f.halfNs);
      if (busy) busy = SettleBusy();
      if (busy) busy = SettleBusy();
      Clock(0, si);
    }
    if (f.in) f.in[n] = uint8_t(sampled);
  }
  return true;
}
