// Serial chips clocked bit by bit on the configuration's control lines rather
// than on socket pins or the byte engine: one line selects the chip, one clocks
// it, one carries its data in (inverted: a set line sends a 0 bit), and the
// sample command puts the chip's output into bit 0 of the next reply byte.
// Each configuration gives its own lines and clock polarity.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/memory/pin_serial.h"

constexpr uint8_t kCmdSampleLine = 0x01;
// Where the sample lands, for the reply loops of pin_serial.h.
constexpr PinSampler kLineSampler{kCmdSampleLine, 0};

struct LineSerial {
  uint8_t select;       // set = chip selected
  uint8_t clock;
  uint8_t data;         // set = a 0 bit
  bool clockRestsHigh;  // a pulse falls then rises; else rises then falls

  void Select() const;
  void Release() const;
  void Pulse() const;
  // The n low bits of v, each on the data line and one pulse: from the most
  // significant bit, or from bit 0 when lsbFirst.
  void ShiftOut(uint32_t v, int n, bool lsbFirst = false) const;
  // One clock pulse with the chip's output sampled: a clock that rests high is
  // sampled while low (the chip shifts out on the falling edge), one that rests
  // low after its pulse.
  void SampledPulse() const;
};

// n samples from reply byte `first` of ReplyBuffer on, the first bit 0 (the
// chips that send their least significant bit first).
uint32_t LineSamplesLsbFirst(size_t first, int n);
