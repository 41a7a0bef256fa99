// The programmer's side of the PIC ICSP wires on the bench: a 1 MHz clock, data
// set while the clock rises and taken by the chip as it falls, 1 µs between
// frames; supplies switched by hand.
#pragma once

#include <cstdint>

#include "sim/chips/chip_bench.h"

struct IcspPins {
  int vdd, vss, mclr, clock, data;
};

class IcspBench {
 public:
  static constexpr uint64_t kMicro = 1'000;
  static constexpr uint64_t kMilli = 1'000'000;

  IcspBench(SimChip& chip, IcspPins pins) : bench(chip), pins(pins), chip_(chip) { bench.Ground(pins.vss); }

  // Clock and data low, then VDD and MCLR at VIHH in the order given.
  void Enter(bool vddFirst, int vddMv = 5000, int vppMv = 12500) {
    bench.Set(pins.clock, 0);
    bench.Set(pins.data, 0);
    bench.Supply(vddFirst ? pins.vdd : pins.mclr, vddFirst ? vddMv : vppMv);
    bench.Wait(10 * kMicro);
    bench.Supply(vddFirst ? pins.mclr : pins.vdd, vddFirst ? vppMv : vddMv);
    bench.Wait(10 * kMicro);
  }
  void Exit() {
    bench.Supply(pins.mclr, 0);
    bench.Supply(pins.vdd, 0);
    bench.Wait(kMilli);
  }

  void Command(uint8_t command) { Shift(command, 6); }
  // The command, then its data frame: a start bit, the word, stop bits.
  void Load(uint8_t command, uint16_t word) {
    Command(command);
    Shift(uint32_t(word) << 1, 16);
  }
  // A read frame: bits taken at clocks 2 to 15; a released line reads 1, as the
  // programmer's pull-up leaves it.
  uint16_t Read(uint8_t command) {
    Command(command);
    uint16_t word = 0;
    for (int clock = 1; clock <= 16; ++clock) {
      bench.Set(pins.clock, 1);
      bench.Wait(500);
      const int level = chip_.Output(pins.data);
      if (clock >= 2 && clock <= 15 && level != 0) word = uint16_t(word | 1 << (clock - 2));
      bench.Set(pins.clock, 0);
      bench.Wait(500);
    }
    bench.Wait(kMicro);
    return word;
  }
  void Repeat(uint8_t command, int times) {
    for (int k = 0; k < times; ++k) Command(command);
  }

  ChipBench bench;
  IcspPins pins;

 private:
  void Shift(uint32_t bits, int count) {
    for (int k = 0; k < count; ++k) {
      bench.Set(pins.data, (bits >> k) & 1);
      bench.Set(pins.clock, 1);
      bench.Wait(500);
      bench.Set(pins.clock, 0);
      bench.Wait(500);
    }
    bench.Wait(kMicro);
  }

  SimChip& chip_;
};
