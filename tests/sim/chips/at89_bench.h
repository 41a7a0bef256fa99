// An AT89 parallel-mode chip on the bench, driven pin by pin as its sheet's
// programming algorithm does; the mode levels are given in the order of the
// part's mode table.
#pragma once

#include <cstdint>

#include "sim/chips/at89_flash.h"
#include "sim/chips/chip_bench.h"

constexpr uint64_t kAt89Us = 1'000, kAt89Ms = 1'000'000;

class At89ChipBench {
 public:
  explicit At89ChipBench(const char* name, const Mcs51Package& package = Mcs51Dip40())
      : chip(*FindAt89Part(name), package), bench(chip) {
    for (int bit = 0; bit < 8; ++bit) p0[bit] = Pin(Mcs51Port(0, bit));
  }

  int Pin(Mcs51Signal s) const { return chip.package().pin[s]; }
  void Set(Mcs51Signal s, int level) { bench.Set(Pin(s), level); }
  void Vcc(int mv) { bench.Supply(Pin(kMcs51Vcc), mv); }
  void Ea(int mv) { bench.Supply(Pin(kMcs51Ea), mv); }

  // The sheet's power-up sequence: VCC, RST high, PSEN low, ALE and EA high,
  // then the wait before programming.
  void PowerUp(uint64_t wait = 10 * kAt89Ms) {
    bench.Ground(Pin(kMcs51Gnd));
    Vcc(5000);
    Set(kMcs51Psen, 0);
    Set(kMcs51Ale, 1);
    Set(kMcs51Ea, 1);
    Set(kMcs51Rst, 1);
    bench.Wait(wait);
  }
  void Mode(const char* levels) {
    const auto& pins = chip.part().table->modePins;
    for (size_t i = 0; i < pins.size(); ++i) Set(pins[i], levels[i] == 'H');
  }
  void Address(uint32_t a) {
    const auto& lines = chip.part().address;
    for (size_t i = 0; i < lines.size(); ++i) Set(lines[i], (a >> i) & 1);
  }
  void Data(uint8_t v) { bench.Bus(p0, 8, v); }
  // ALE/PROG low for `ns`.
  void Prog(uint64_t ns) {
    Set(kMcs51Ale, 0);
    bench.Wait(ns);
    Set(kMcs51Ale, 1);
  }
  // One programming step: mode, address, data, 12 V set up, one PROG pulse
  // of `prog`, then `after`.
  void Program(const char* mode, uint32_t a, uint8_t v, uint64_t prog, uint64_t after) {
    Mode(mode);
    Address(a);
    Data(v);
    Ea(12000);
    bench.Wait(10 * kAt89Us);
    Prog(prog);
    bench.Wait(after);
  }
  // P0 as the chip drives it in `mode` at address a; -1 while it floats.
  int Read(const char* mode, uint32_t a) {
    Mode(mode);
    Address(a);
    return bench.Driven(p0);
  }
  int Busy() const { return chip.Output(Pin(chip.part().table->busyPin)); }

  At89Flash chip;
  ChipBench bench;
  int p0[8];
};
