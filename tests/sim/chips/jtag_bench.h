// A JTAG part on the bench, driven pin by pin: supply, then whole scans.
#pragma once

#include <cstdint>
#include <vector>

#include "chip_bench.h"
#include "sim/chips/jtag_device.h"

// A JTAG part on the bench: supply, then whole scans bit by bit.
class JtagBench {
 public:
  explicit JtagBench(JtagDevice& chip, int mv) : chip_(chip), bench(chip) {
    for (int pin : chip.pins().gnd) bench.Ground(pin);
    for (int pin : chip.pins().vcc) bench.Supply(pin, mv);
  }
  int Clock(int tms, int tdi = 0) {
    const JtagPinOut& p = chip_.pins();
    bench.Set(p.tck, 0);
    bench.pins.level[p.tms] = tms;
    bench.Set(p.tdi, tdi);
    const int tdo = chip_.Output(p.tdo);
    bench.Set(p.tck, 1);
    bench.Set(p.tck, 0);
    return tdo;
  }
  // From Run-Test/Idle (or Test-Logic-Reset) back to Run-Test/Idle; TDO bits, bit 0 first.
  std::vector<int> Scan(bool ir, const std::vector<int>& bits) {
    Clock(0);
    Clock(1);
    if (ir) Clock(1);
    Clock(0);
    Clock(0);
    std::vector<int> out;
    for (size_t i = 0; i < bits.size(); ++i) out.push_back(Clock(i + 1 == bits.size() ? 1 : 0, bits[i]));
    Clock(1);
    Clock(0);
    return out;
  }
  uint64_t ScanValue(bool ir, uint64_t value, int length) {
    std::vector<int> bits;
    for (int i = 0; i < length; ++i) bits.push_back(int(value >> i & 1));
    uint64_t out = 0;
    const std::vector<int> tdo = Scan(ir, bits);
    for (int i = 0; i < length; ++i) out |= uint64_t(tdo[size_t(i)] == 1) << i;
    return out;
  }
  // A row frame: control bits, jbs data bits, the 16-bit address.
  std::vector<int> Frame(int control, const std::vector<int>& data, int address) {
    std::vector<int> bits = {control & 1, control >> 1 & 1};
    bits.insert(bits.end(), data.begin(), data.end());
    for (int i = 0; i < 16; ++i) bits.push_back(address >> i & 1);
    return bits;
  }

  JtagDevice& chip_;
  ChipBench bench;
};
