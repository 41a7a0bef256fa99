// Byte-wide static RAMs and battery-backed NVRAMs (24, 28 and 32 pins)
// modelled at their pins.
//
// A write is CE and WE low (OE does not matter): the byte on the data lines
// as the first of CE and WE rises is stored at once at the address, which must
// stay put while the write lasts. A read is CE and OE low with WE high. The
// chip works while VCC is within its window. A static RAM keeps its data while
// VCC stays at or above the retention voltage; below it the cells come up with
// whatever they settle to. An NVRAM switches to its own cell when VCC leaves
// the window and keeps the data without VCC; after VCC returns it stays
// write-protected, outputs off, for the recovery time.
//
// Breaches of the data sheet (a supply above the rating or a high voltage on
// any pin, the address changed during a write) are reported as violations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/byte_wide.h"
#include "sim/chips/chip_common.h"

struct StaticRamDescription {
  std::string name;
  uint32_t size = 0;            // bytes, a power of two
  int pinCount = 28;            // 24, 28 or 32
  bool batteryBacked = false;   // NVRAM: keeps its data without VCC
  int vccMinMv = 4500;          // VCC window the part works in
  int vccMaxMv = 5500;
  int retentionMv = 2000;       // static RAM: lowest VCC that keeps the data
  uint64_t recoveryNs = 0;      // NVRAM: write protection after VCC comes back (tREC)
  int absoluteMaxMv = 7000;     // on any pin
};

// The parts modelled, by name ("62256", "62512", "DS1220AB", "DS1230Y", ...).
const std::vector<StaticRamDescription>& StaticRamParts();
const StaticRamDescription* FindStaticRamPart(std::string_view name);

class StaticRam : public SimChip {
 public:
  // Throws std::invalid_argument for a description the pin-out cannot carry.
  explicit StaticRam(StaticRamDescription description);

  std::string Name() const override { return description_.name; }
  int PinCount() const override { return description_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override { return outputs_.Output(pin); }
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override {
    return {pins_.vcc, description_.vccMinMv, description_.vccMaxMv};
  }

  const StaticRamDescription& description() const { return description_; }
  // Reads and writes are served: VCC in the window and, on an NVRAM, recovered.
  bool Working() const;
  // Times the cells lost their data for want of VCC.
  int DataLosses() const { return losses_; }

  std::vector<uint8_t> memory;
  ChipFaults faults;

 private:
  void Refresh();
  void LoseData();

  StaticRamDescription description_;
  WritablePinout pins_;
  int lines_;
  DataOutputs outputs_;
  PinLevels levels_;
  SupplyGuard guard_;
  ChipClock clock_;

  bool inWindow_ = false;
  uint64_t windowSince_ = 0;
  bool retaining_ = false;  // VCC has been at or above the retention voltage
  int losses_ = 0;
  bool reading_ = false;
  uint32_t address_ = 0;
  bool writing_ = false;
  uint32_t writeAddress_ = 0;
  uint8_t writeData_ = 0xFF;
  bool addressMoved_ = false;
};
