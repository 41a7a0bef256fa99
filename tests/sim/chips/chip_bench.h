// A chip on the bench: its pins set by hand, time moved by hand, without the
// simulated programmer in between.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_chip.h"

class BenchPins : public SimChipPins {
 public:
  int Level(int pin) const override {
    if (!Valid(pin) || gnd[pin]) return 0;
    return mv[pin] > 0 ? 1 : level[pin];
  }
  int Millivolts(int pin) const override { return Valid(pin) && !gnd[pin] ? mv[pin] : 0; }
  bool Grounded(int pin) const override { return Valid(pin) && gnd[pin]; }
  uint32_t ClockHz(int pin) const override { return Valid(pin) ? clockHz[pin] : 0; }
  uint64_t Now() const override { return now; }

  // Up to the 64 pins of a TQFP64 part on the bench.
  static constexpr int kPins = 64;
  int level[kPins + 1] = {};
  int mv[kPins + 1] = {};
  bool gnd[kPins + 1] = {};
  uint32_t clockHz[kPins + 1] = {};  // a clock fed to the pin
  uint64_t now = 0;

 private:
  static bool Valid(int pin) { return pin >= 1 && pin <= kPins; }
};

class ChipBench {
 public:
  explicit ChipBench(SimChip& chip) : chip_(chip) {}

  // Each setter tells the chip at once, as the socket does after every change.
  void Set(int pin, int level) {
    pins.level[pin] = level;
    Tell();
  }
  void Supply(int pin, int mv) {
    pins.mv[pin] = mv;
    Tell();
  }
  void Ground(int pin, bool on = true) {
    pins.gnd[pin] = on;
    Tell();
  }
  // Several pins in one change.
  void Bus(const int* pinList, int count, uint32_t value) {
    for (int i = 0; i < count; ++i) pins.level[pinList[i]] = (value >> i) & 1;
    Tell();
  }
  void Wait(uint64_t ns) {
    pins.now += ns;
    chip_.Advance(ns);
    Take();
  }
  // The byte on `pinList` (8 pins) as the chip drives it; -1 when any pin floats.
  int Driven(const int* pinList) const {
    int value = 0;
    for (int i = 0; i < 8; ++i) {
      int level = chip_.Output(pinList[i]);
      if (level < 0) return -1;
      value |= level << i;
    }
    return value;
  }

  BenchPins pins;
  // The chip's broken rules, taken after every change and wait as the socket
  // takes them (without the chip's name, as many as the simulator keeps); a
  // test clears what it has checked.
  std::vector<std::string> violations;

 private:
  void Tell() {
    chip_.Inputs(pins);
    Take();
  }
  void Take() { KeepViolationsOf(chip_, violations); }

  SimChip& chip_;
};
