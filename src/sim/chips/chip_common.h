// What every memory-chip model shares: planted faults, the supply check and
// the internal program/erase cycle that runs in simulated time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/sim_chip.h"

// "0x1FFFF", "0xA0" for the texts of broken rules: at least `digits`
// hexadecimal digits.
inline std::string Hex(uint32_t value, int digits = 2) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, unsigned(value));
  return text;
}

// "2.5 ms", "5 us" for the texts of broken rules.
inline std::string Duration(uint64_t ns) {
  char text[32];
  if (ns >= 1'000'000) {
    std::snprintf(text, sizeof text, "%.3g ms", double(ns) / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.3g us", double(ns) / 1e3);
  }
  return text;
}

// Faults a test plants in a chip model.
struct ChipFaults {
  // Cells whose bits in `mask` keep `value` whatever is programmed or erased.
  struct Stuck {
    uint32_t address;
    uint8_t mask;
    uint8_t value;
  };
  // Cells that hold their data but read back with the bits of `flip` inverted.
  struct Misread {
    uint32_t address;
    uint8_t flip;
  };
  std::vector<Stuck> stuck;
  std::vector<Misread> misread;
  // Every internal cycle starts and never ends: the chip stays busy.
  bool neverReady = false;

  // The byte a cell ends up holding when `wanted` is programmed into it.
  uint8_t Programmed(uint32_t address, uint8_t wanted) const {
    for (const Stuck& s : stuck) {
      if (s.address == address) wanted = uint8_t((wanted & ~s.mask) | (s.value & s.mask));
    }
    return wanted;
  }
  // The byte a read of the cell returns.
  uint8_t Read(uint32_t address, uint8_t stored) const {
    for (const Misread& m : misread) {
      if (m.address == address) stored ^= m.flip;
    }
    return stored;
  }
  // Applies the stuck cells of [first, first + length) after a bulk erase or fill.
  void ApplyStuck(std::vector<uint8_t>& memory, uint32_t first, uint32_t length) const {
    for (const Stuck& s : stuck) {
      if (s.address >= first && s.address - first < length && s.address < memory.size()) {
        memory[s.address] = Programmed(s.address, memory[s.address]);
      }
    }
  }
};

// Which of the data sheet's busy times a model runs: the typical one, or the
// longest the data sheet allows.
enum class BusyTime { Typical, Worst };

// One busy time of a data sheet.
struct BusySpan {
  uint64_t typicalNs;
  uint64_t worstNs;
  uint64_t Of(BusyTime which) const { return which == BusyTime::Worst ? worstNs : typicalNs; }
};

// Sizes and pages of a description are powers of two; a careless one is rounded up
// so that address arithmetic stays inside the memory.
inline uint32_t PowerOfTwoAtLeast(uint32_t n) {
  uint32_t p = 1;
  while (p < n && p < (uint32_t(1) << 31)) p <<= 1;
  return p;
}

// The chip is powered: VCC within its window and ground connected.
inline bool SupplyGood(const SimChipPins& pins, int vccPin, int gndPin, int minMv, int maxMv) {
  int mv = pins.Millivolts(vccPin);
  return mv >= minMv && mv <= maxMv && pins.Grounded(gndPin);
}

// Simulated time as a chip sees it: the socket's clock, moved on by Advance
// between socket changes.
class ChipClock {
 public:
  void Sync(uint64_t socketNow) {
    if (socketNow > now_) now_ = socketNow;
  }
  void Advance(uint64_t ns) { now_ += ns; }
  uint64_t Now() const { return now_; }

 private:
  uint64_t now_ = 0;
};

// One internal cycle (write, program, erase, status write). Its effect is
// applied when it ends; power lost before then loses it, as a real chip leaves
// such cells undefined and a verify must see that.
class InternalCycle {
 public:
  void Start(const ChipClock& clock, uint64_t ns) {
    running_ = true;
    end_ = clock.Now() + ns;
  }
  bool Running() const { return running_; }
  // True once when the cycle has just ended (never with the never-ready fault).
  bool Ended(const ChipClock& clock, const ChipFaults& faults) {
    if (!running_ || faults.neverReady || clock.Now() < end_) return false;
    running_ = false;
    return true;
  }
  void Abort() { running_ = false; }

 private:
  bool running_ = false;
  uint64_t end_ = 0;
};
