/*
 * Watches for the power-up sequence that starts a chip's service program: a long enough reset, a
 * level pattern as RST falls, then a key strobed in byte by byte on port 0. Inputs first updates
 * the supply and reset state and only then handles a strobe, so a byte is judged by the state its
 * own pin change led to.
 */
#include "sim/chips/sm59_isp_start.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

constexpr uint8_t kStartKey[8] = {0x55, 0xAA, 0x66, 0x99, 0x5A, 0xA5, 0x60, 0xFF};
constexpr int kVcc = 40, kGnd = 20, kRst = 9, kEa = 31, kAle = 30, kPsen = 29, kStrobe = 16;
constexpr int kPort0[8] = {39, 38, 37, 36, 35, 34, 33, 32};

}  // namespace

void Sm59IspStartChip::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  const bool powered = SupplyGood(pins, kVcc, kGnd, 2700, 5500);
  const int strobe = pins.Level(kStrobe);
  const bool fell = strobe_ == 1 && strobe == 0;
  strobe_ = strobe;
  if (!powered) {
    state_ = State::Off;
    accepted_ = false;
    return;
  }
  const int rst = pins.Level(kRst);
  if (state_ == State::Off) {
    poweredAt_ = clock_.Now();
    state_ = rst ? State::Reset : State::Running;
  }
  if (state_ == State::Reset && !rst) {
    // The levels count only at the moment RST falls. A failed try leaves the chip in Running until
    // another reset, whose hold time is measured from its own rising edge.
    const bool held = clock_.Now() - poweredAt_ >= kSm59StartResetNs;
    const bool pattern = pins.Level(kEa) == 1 && pins.Level(kAle) == 0 && pins.Level(kPsen) == 0;
    state_ = held && pattern ? State::Start : State::Running;
    if (state_ == State::Start) key_.clear();
  } else if (state_ != State::Reset && rst) {
    state_ = State::Reset;  // reset again: whatever ran stops
    poweredAt_ = clock_.Now();
  }
  if (!fell) return;
  if (state_ == State::Reset) {
    Violation("a byte strobed on P3.6 while RST holds the chip in reset");
    return;
  }
  if (state_ != State::Start || pins.Level(kAle) != 1 || pins.Level(kPsen) != 1) return;
  uint8_t byte = 0;
  for (int bit = 0; bit < 8; ++bit) byte = uint8_t(byte | (pins.Level(kPort0[bit]) & 1) << bit);
  key_.push_back(byte);
  const size_t n = std::size(kStartKey);
  // Only the last eight bytes are compared, so stray bytes before the key do not spoil it.
  if (key_.size() >= n && std::equal(key_.end() - std::ptrdiff_t(n), key_.end(), std::begin(kStartKey))) {
    state_ = State::Service;
    accepted_ = true;
    ++starts_;
  }
}
