// A byte-wide chip written by WE cycles (an EEPROM or a static RAM) on the
// bench, wired by the JEDEC pin-outs of the makers' data sheets.
#pragma once

#include <cstdint>
#include <utility>

#include "sim/chips/chip_bench.h"

struct JedecPins {
  int address[19];
  int data[8];
  int ce, oe, we, vcc, gnd;
};

// 24 and 28 pins alike for EEPROMs and RAMs; on 32 pins EEPROMs have WE on 31,
// RAMs on 29 (with A14 and A15 elsewhere).
inline const JedecPins& JedecPinout(int pinCount, bool ram) {
  static const JedecPins k24 = {{8, 7, 6, 5, 4, 3, 2, 1, 23, 22, 19}, {9, 10, 11, 13, 14, 15, 16, 17}, 18, 20, 21, 24, 12};
  static const JedecPins k28 = {{10, 9, 8, 7, 6, 5, 4, 3, 25, 24, 21, 23, 2, 26, 1},
                                {11, 12, 13, 15, 16, 17, 18, 19}, 20, 22, 27, 28, 14};
  static const JedecPins k32Eeprom = {{12, 11, 10, 9, 8, 7, 6, 5, 27, 26, 23, 25, 4, 28, 29, 3, 2, 30, 1},
                                      {13, 14, 15, 17, 18, 19, 20, 21}, 22, 24, 31, 32, 16};
  static const JedecPins k32Ram = {{12, 11, 10, 9, 8, 7, 6, 5, 27, 26, 23, 25, 4, 28, 3, 31, 2, 30, 1},
                                   {13, 14, 15, 17, 18, 19, 20, 21}, 22, 24, 29, 32, 16};
  if (pinCount == 24) return k24;
  if (pinCount == 28) return k28;
  return ram ? k32Ram : k32Eeprom;
}

// The chip grounded, CE, OE and WE high, VCC at 5 V.
template <typename Chip>
class WritableBench {
 public:
  template <typename Description>
  WritableBench(Description d, bool ram)
      : chip(std::move(d)), bench(chip), pins(JedecPinout(chip.PinCount(), ram)) {
    while ((uint32_t(1) << lines) < chip.description().size) ++lines;
    bench.Ground(pins.gnd);
    bench.Set(pins.ce, 1);
    bench.Set(pins.oe, 1);
    bench.Set(pins.we, 1);
    bench.Supply(pins.vcc, 5000);
  }

  void Address(uint32_t a) { bench.Bus(pins.address, lines, a); }
  // A WE-controlled write cycle, OE at `oeDuringWrite`.
  void Write(uint32_t a, uint8_t data) {
    Address(a);
    bench.Bus(pins.data, 8, data);
    bench.Set(pins.oe, oeDuringWrite);
    bench.Set(pins.ce, 0);
    bench.Set(pins.we, 0);
    bench.Set(pins.we, 1);
    bench.Set(pins.ce, 1);
    bench.Set(pins.oe, 1);
  }
  // One read cycle; -1 while the outputs float.
  int Read(uint32_t a) {
    Address(a);
    bench.Set(pins.ce, 0);
    bench.Set(pins.oe, 0);
    int value = bench.Driven(pins.data);
    bench.Set(pins.oe, 1);
    bench.Set(pins.ce, 1);
    return value;
  }

  int oeDuringWrite = 1;
  Chip chip;
  ChipBench bench;
  const JedecPins& pins;
  int lines = 0;
};
