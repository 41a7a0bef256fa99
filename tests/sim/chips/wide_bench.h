// A bench for the flash models laid out on WideFlashPinout (the 29F parts of
// 8 and 16 bits, the page-mode parts, the block-erase parts): bus cycles at
// the pins, addresses as the bus width gives them.
#pragma once

#include "sim/chips/chip_bench.h"
#include "sim/chips/flash_29w.h"

template <typename Chip, typename Description>
class WideBenchOf {
 public:
  // On `pins`, or (nullptr) in the part's own package.
  WideBenchOf(const Description& part, const WideFlashPinout* pins, bool words = true)
      : chip(part, pins ? *pins : part.package ? *part.package : Tsop48FlashPins()), bench(chip), p(chip.pins()) {
    bench.Ground(p.gnd[0]);
    bench.Ground(p.gnd[1]);
    for (int pin : {p.ce, p.oe, p.we, p.reset}) {
      if (pin) bench.Set(pin, 1);
    }
    if (p.byteMode) bench.Set(p.byteMode, words ? 1 : 0);
    bench.Supply(p.vcc, chip.description().vccMinMv + 300);
  }
  // A bus address: a word address in word mode, a byte address (A-1 on DQ15)
  // in byte mode, a byte address on A0.. on byte-only parts.
  void Address(uint32_t a) {
    if (!chip.WordMode() && chip.description().wordWide) {
      bench.pins.level[p.data[15]] = int(a & 1);
      a >>= 1;
    }
    int lines = 0;
    while (lines < 22 && p.address[lines]) ++lines;
    bench.Bus(p.address, lines, a);
  }
  // WE low, or CE alone on a part without WE (OE stays high).
  void Write(uint32_t a, uint16_t data) {
    Address(a);
    bench.Bus(p.data, chip.WordMode() ? 16 : 8, data);
    bench.Set(p.ce, 0);
    if (p.we) {
      bench.Set(p.we, 0);
      bench.Set(p.we, 1);
    }
    bench.Set(p.ce, 1);
  }
  // CE rises before OE: on a part written by CE, OE first would write.
  int Read(uint32_t a) {
    Address(a);
    bench.Set(p.oe, 0);
    bench.Set(p.ce, 0);
    int value = 0;
    for (int b = 0; b < (chip.WordMode() ? 16 : 8); ++b) {
      int level = chip.Output(p.data[b]);
      if (level < 0) value = -1;
      if (value >= 0) value |= level << b;
    }
    bench.Set(p.ce, 1);
    bench.Set(p.oe, 1);
    return value;
  }
  void Command(uint32_t u1, uint32_t u2, uint8_t code) {
    Write(u1, 0xAA);
    Write(u2, 0x55);
    Write(u1, code);
  }

  Chip chip;
  ChipBench bench;
  const WideFlashPinout& p;
};
