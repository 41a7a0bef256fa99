// A byte-wide flash chip on the bench: bus cycles on its JEDEC pins, its
// supplies, and time, without the simulated programmer in between.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/chips/chip_bench.h"
#include "sim/chips/flash_bus.h"

constexpr uint64_t kUs = 1'000, kMs = 1'000'000, kS = 1'000'000'000;

class FlashBench {
 public:
  FlashBench(SimChip& chip, const FlashPinout& pins, uint32_t size) : bench(chip), pins_(pins) {
    while ((uint32_t(1) << lines_) < size) ++lines_;
    bench.Ground(pins_.gnd);
    for (int pin : {pins_.ce, pins_.oe, pins_.we}) bench.Set(pin, 1);
    Vcc(5000);
  }

  void Vcc(int mv) { bench.Supply(pins_.vcc, mv); }
  void Supply(int pin, int mv) { bench.Supply(pin, mv); }
  void Wait(uint64_t ns) { bench.Wait(ns); }
  void Address(uint32_t a) { bench.Bus(pins_.address, lines_, a); }

  // One /WE-controlled write cycle; the bus then rests `after` (the programmer's
  // strobe command lasts 10 us).
  void Write(uint32_t a, uint8_t data, uint64_t after = 10 * kUs) {
    Address(a);
    bench.Bus(pins_.data, 8, data);
    bench.Set(pins_.ce, 0);
    bench.Set(pins_.we, 0);
    bench.Set(pins_.we, 1);
    bench.Set(pins_.ce, 1);
    Wait(after);
  }
  void Command(uint8_t command, uint32_t a = 0) { Write(a, command); }
  // JEDEC unlock cycles, then the command at 5555.
  void Jedec(std::vector<uint8_t> commands) {
    for (uint8_t c : commands) {
      Write(0x5555, 0xAA);
      Write(0x2AAA, 0x55);
      Write(0x5555, c);
    }
  }
  // One read cycle (OE falls and rises); -1 when the outputs float.
  int Read(uint32_t a) {
    Address(a);
    bench.Set(pins_.ce, 0);
    bench.Set(pins_.oe, 0);
    int value = bench.Driven(pins_.data);
    bench.Set(pins_.oe, 1);
    bench.Set(pins_.ce, 1);
    return value;
  }

  ChipBench bench;

 private:
  const FlashPinout& pins_;
  int lines_ = 0;
};
