// A 20-pin 8051 on the bench: its DIP20 pins set by hand, the programmer's
// clock on XTAL1 switched by hand, time moved by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

// Puts a SimChip on a 20-pin socket held in plain arrays: X051Pins answers the chip's questions
// about levels, supplies, clock and time, and X051Bench changes them. Each setter shows the chip
// the whole pin state at once, while Wait moves time in nanoseconds. Both then collect violations,
// so a test can check them at the end.
constexpr uint64_t kX051Us = 1'000, kX051Ms = 1'000'000;

class X051Pins : public SimChipPins {
 public:
  int Level(int pin) const override {
    // Ground wins, then a voltage reads as 1 whatever `level` holds: after Rst(12000), Set on RST
    // shows only once Rst(0) is called.
    if (!Valid(pin) || gnd[pin]) return 0;
    return mv[pin] > 0 ? 1 : level[pin];
  }
  int Millivolts(int pin) const override { return Valid(pin) && !gnd[pin] ? mv[pin] : 0; }
  bool Grounded(int pin) const override { return Valid(pin) && gnd[pin]; }
  uint32_t ClockHz(int pin) const override { return pin == clockPin ? 8'000'000 : 0; }
  uint64_t Now() const override { return now; }

  // Indexed by pin number, 1 to 20; Valid keeps slot 0 from being read.
  int level[21] = {};
  int mv[21] = {};
  bool gnd[21] = {};
  int clockPin = 0;
  uint64_t now = 0;

 private:
  static bool Valid(int pin) { return pin >= 1 && pin <= 20; }
};

class X051Bench {
 public:
  explicit X051Bench(SimChip& chip) : chip_(chip) {}

  static int Pin(Mcs51Signal s) { return Mcs51Dip20().pin[s]; }
  void Set(Mcs51Signal s, int level) {
    pins.level[Pin(s)] = level;
    Tell();
  }
  void Rst(int mv) {
    pins.mv[Pin(kMcs51Rst)] = mv;
    Tell();
  }
  void Vcc(int mv) {
    // GND stays tied after Vcc(0).
    pins.gnd[Pin(kMcs51Gnd)] = true;
    pins.mv[Pin(kMcs51Vcc)] = mv;
    Tell();
  }
  void Clock(bool on) {
    pins.clockPin = on ? Pin(kMcs51Xtal1) : 0;
    Tell();
  }
  // P3.3, P3.4, P3.5, P3.7 from "LHHH".
  void Mode(const char* levels) {
    const Mcs51Signal mode[4] = {Mcs51Port(3, 3), Mcs51Port(3, 4), Mcs51Port(3, 5), Mcs51Port(3, 7)};
    // All four pins change before the single Tell, so the chip sees no mixed mode; `levels` needs
    // four characters.
    for (int i = 0; i < 4; ++i) pins.level[Pin(mode[i])] = levels[i] == 'H';
    Tell();
  }
  void Data(uint8_t v) {
    for (int bit = 0; bit < 8; ++bit) pins.level[Pin(Mcs51Port(1, bit))] = (v >> bit) & 1;
    Tell();
  }
  void Pulse(Mcs51Signal s, uint64_t low, uint64_t after = 0) {
    Set(s, 0);
    Wait(low);
    Set(s, 1);
    Wait(after);
  }
  void Wait(uint64_t ns) {
    // Now() already gives the end of the step while Advance runs.
    pins.now += ns;
    chip_.Advance(ns);
    Take();
  }
  // P1 as the chip drives it; -1 while any bit floats.
  int P1() const {
    int value = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const int level = chip_.Output(Pin(Mcs51Port(1, bit)));
      if (level < 0) return -1;
      value |= level << bit;
    }
    return value;
  }

  X051Pins pins;
  std::vector<std::string> violations;

 private:
  void Tell() {
    chip_.Inputs(pins);
    Take();
  }
  void Take() { KeepViolationsOf(chip_, violations); }

  SimChip& chip_;
};
