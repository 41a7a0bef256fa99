// What the byte-wide parallel chip models share: the JEDEC pin-outs of 24-, 28-
// and 32-pin memories, the data outputs, and the cell faults a test can plant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_chip.h"

// A supply at or above this on a pin is a programming or identification voltage,
// not a logic level.
constexpr int kHighVoltageMv = 7000;
// Lowest voltage at which A9, OE or RESET# switch to their high-voltage function.
constexpr int kIdVoltageMinMv = 11500;

struct ByteWidePinout {
  int pinCount;
  int vcc, gnd, ce, oe;
  int data[8];
  // A0.. as the EPROM of that size uses them (0 past the last one). Pins that other
  // parts use for VPP, /PGM or /WE sit among the high lines; each model picks its own.
  int address[20];
};

// The pin-out of a 24-, 28- or 32-pin part; nullptr for other counts.
const ByteWidePinout* ByteWidePins(int pinCount);

// Parts written by /WE cycles (EEPROMs, static RAMs). 24- and 28-pin ones and
// 32-pin EEPROMs keep the EPROM pin-out with /WE on the last programming pin and
// the top address line on pin 1 (A14 of 28-pin, A18 of 32-pin parts); 32-pin
// static RAMs have the JEDEC RAM pin-out: A14 on 3, A15 on 31, /WE on 29.
enum class WritableLayout { kEeprom, kRam };

struct WritablePinout {
  int pinCount = 0;
  int vcc = 0, gnd = 0, ce = 0, oe = 0, we = 0;
  int data[8] = {};
  int address[19] = {};  // A0..A18 (0 past the last one)
};

// The pin-out of the part `name` of `size` bytes. Throws std::invalid_argument
// for a pin count other than 24, 28 or 32, or a size its lines cannot address.
WritablePinout WritablePins(const std::string& name, uint32_t size, int pinCount, WritableLayout layout);

// Number of address lines of a part of `size` bytes; 0 unless size is a power of two.
int AddressLines(uint32_t size);

// The chip's data outputs: DQ0..DQ7 on their pins, driven or floating.
class DataOutputs {
 public:
  explicit DataOutputs(const int (&dataPins)[8]);
  void Drive(uint8_t value) {
    value_ = value;
    driving_ = true;
  }
  void Float() { driving_ = false; }
  bool driving() const { return driving_; }
  int Output(int pin) const {
    if (!driving_ || pin < 1 || pin > 32 || bitOf_[pin] < 0) return -1;
    return (value_ >> bitOf_[pin]) & 1;
  }

 private:
  int8_t bitOf_[33];
  uint8_t value_ = 0xFF;
  bool driving_ = false;
};

// Faults planted in the cell array: bits that will not program (they stay 1)
// and bits that read back inverted. Kept in short lists; reads check them only
// when there are any.
class CellFaults {
 public:
  void StickBits(uint32_t address, uint8_t bits);
  void CorruptRead(uint32_t address, uint8_t flip);
  void Clear();
  uint8_t Stuck(uint32_t address) const;
  uint8_t Read(uint32_t address, uint8_t value) const {
    return corrupt_.empty() ? value : ReadSlow(address, value);
  }

 private:
  struct Fault {
    uint32_t address;
    uint8_t bits;
  };
  uint8_t ReadSlow(uint32_t address, uint8_t value) const;
  std::vector<Fault> stuck_;
  std::vector<Fault> corrupt_;
};

// The bytes of one page load of a page-write part: the page its first byte
// falls in and which of that page's bytes came since. A byte of another page is
// not taken: the part holds the page of the first byte.
class PageLoad {
 public:
  explicit PageLoad(uint32_t pageSize) : data_(pageSize ? pageSize : 1, 0xFF), filled_(data_.size(), false) {}
  // A new load: no page, nothing loaded.
  void Clear();
  // Loads the byte; false, taking nothing, when it lies outside the load's page.
  bool Put(uint32_t address, uint8_t data);
  bool Started() const { return started_; }
  uint32_t PageStart() const { return start_; }  // address of the page's first byte
  uint32_t PageSize() const { return uint32_t(data_.size()); }
  bool Filled(uint32_t offset) const { return filled_[offset]; }
  uint8_t Data(uint32_t offset) const { return data_[offset]; }

 private:
  std::vector<uint8_t> data_;
  std::vector<bool> filled_;
  bool started_ = false;
  uint32_t start_ = 0;
};

// The levels of all of a chip's pins, read once per socket change.
class PinLevels {
 public:
  void Take(const SimChipPins& pins, int pinCount);
  int operator[](int pin) const { return level_[pin]; }
  // Levels of `count` pins in `pinList` as bits 0..count-1.
  uint32_t Bus(const int* pinList, int count) const;

 private:
  int pinCount_ = 0;
  int8_t level_[33] = {};
};

// Supplies that break a part's absolute maximum ratings: VCC above its limit, a
// high voltage on a pin rated for none, or on a pin rated for it (OE for a chip
// clear, VPP, A9 for the signature) while VCC is not up. A pin the part leaves
// unconnected takes anything. A breach is noted once, when it starts.
class SupplyGuard {
 public:
  struct HighVoltagePin {
    int pin = 0;  // 0: none
    int maxMv = 0;
  };
  struct Ratings {
    int pinCount;
    int vccPin;
    int absoluteMaxMv;       // every pin but the high-voltage ones
    int highVoltagePin;      // 0: none
    int highVoltageMaxMv;
    HighVoltagePin more[3] = {};  // further pins rated for a high voltage
    uint64_t unconnected = 0;     // bit p-1: pin p is not connected inside
  };
  // Only pins that read high can carry a supply: the others are not asked.
  // Returns the breaches that start now, as the chip reports them.
  std::vector<std::string> Check(const SimChipPins& pins, const PinLevels& levels, const Ratings& ratings,
                                 bool vccUp);

 private:
  uint64_t breached_ = 0;  // bit p-1: pin p has a breach standing
  // The supplies and VCC state last checked: the same again breaks nothing anew.
  uint64_t checkedSupply_ = 0;
  bool checkedVccUp_ = false;
};

// The programming levels a maker publishes for a high-voltage part: the VPP
// window and the VCC its algorithm raises for the pulses and their verify.
struct ProgramLevels {
  int vppMinMv, vppMaxMv;
  int vccMinMv, vccMaxMv;  // vccMaxMv 0: none published
};
// Why a program strobe at these supplies breaks the levels; empty when it does
// not, or when none are published.
std::string ProgramLevelFault(const ProgramLevels& levels, int vccMv, int vppMv);

// Levels of `count` pins in `pins` (1-based chip pins) as bits 0..count-1.
uint32_t ReadBus(const SimChipPins& chip, const int* pins, int count);
