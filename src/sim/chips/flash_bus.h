// What the byte-wide flash models of the command-register, status-register and
// page-write kinds share: the JEDEC 28- and 32-pin flash pin-outs, bus cycles
// taken from CE, OE and WE, the VCC window, the pins rated for a high voltage,
// and the breaches of the data sheet that a model reports.
//
// A write cycle is CE and WE low with OE high (OE at a high voltage counts as
// high): the address is taken when the later of CE and WE falls, the data as
// they stood before the earlier of them rises. A read cycle is CE and OE low
// with WE high; it begins when the last of them reaches its level.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/chips/byte_wide.h"
#include "sim/chips/chip_common.h"
#include "sim/sim_chip.h"

// The flash pin-outs are those of the EEPROMs written by /WE cycles.
using FlashPinout = WritablePinout;

// JEDEC 28-pin flash and EEPROM: A14 on pin 1, /WE on pin 27.
const FlashPinout& FlashPins28();
// JEDEC 32-pin flash: A17 on pin 30, A18 on pin 1 (VPP on the 28F parts), /WE on pin 31.
const FlashPinout& FlashPins32();

// A pin rated for a high voltage: up to maxMv, and, where the data sheet asks
// for it, only while VCC is up.
struct HighVoltagePin {
  int pin;
  int maxMv;
  bool afterVcc;
};

// The supply a part works at and what its pins stand.
struct FlashSupply {
  int vccMinMv = 4500;  // the VCC window of reads, writes and internal operations
  int vccMaxMv = 5500;
  int vccAbsoluteMaxMv = 7000;
  std::vector<HighVoltagePin> highVoltagePins;  // every other pin takes logic levels only
};

inline FlashSupply VccWindow(int minMv, int maxMv, std::vector<HighVoltagePin> highVoltagePins) {
  FlashSupply s;
  s.vccMinMv = minMv;
  s.vccMaxMv = maxMv;
  s.highVoltagePins = std::move(highVoltagePins);
  return s;
}

class FlashBusChip : public SimChip {
 public:
  // Throws std::invalid_argument for a size the pin-out cannot address.
  FlashBusChip(std::string name, uint32_t size, int pinCount, FlashSupply supply);

  std::string Name() const override { return name_; }
  int PinCount() const override { return pins_.pinCount; }
  void Inputs(const SimChipPins& pins) final;
  int Output(int pin) const final { return outputs_.Output(pin); }
  void Advance(uint64_t ns) final;

  uint32_t Size() const { return size_; }
  const FlashSupply& supply() const { return supply_; }

  // Breaches of the maker's rules (a high voltage on a pin that takes none,
  // power lost in an internal operation, a command the part does not know, ...)
  // go to Violation(); the VCC window is the part's read and write window.
  SimSupplyWindow SupplyWindow() const override;

 protected:
  // A write cycle ended with this address and data.
  virtual void Write(uint32_t address, uint8_t data) = 0;
  // The byte the chip drives while it is read, -1 when its outputs stay off.
  virtual int Read(uint32_t address) const = 0;
  // A read cycle began (toggle bits, read sequences).
  virtual void ReadCycle(uint32_t address) {}
  // Time moved on: finish what is due by Now().
  virtual void Settle() {}
  // VCC entered (true) or left the window, or ground came or went.
  virtual void PowerChanged(bool up) {}
  // The pins changed while powered, before any cycle they make is taken.
  virtual void PinsChanged() {}

  uint64_t Now() const { return now_; }
  bool Powered() const { return powered_; }
  uint64_t PoweredSince() const { return poweredSince_; }
  // Supply on a pin at the last change (0 on pins that read low).
  int Mv(int pin) const { return pin >= 1 && pin <= 32 ? mv_[pin] : 0; }
  int Level(int pin) const { return pin >= 1 && pin <= 32 ? level_[pin] : 0; }
  const FlashPinout& pins() const { return pins_; }
  // The part's address lines as the pins show them.
  uint32_t PinAddress() const { return address_; }

 private:
  void Guard();
  void Refresh();

  std::string name_;
  uint32_t size_;
  FlashPinout pins_;
  int lines_;
  FlashSupply supply_;
  DataOutputs outputs_;

  uint64_t now_ = 0;
  int8_t level_[33] = {};
  int mv_[33] = {};
  uint64_t breached_ = 0;  // bit p-1: a supply breach on pin p stands
  bool powered_ = false;
  uint64_t poweredSince_ = 0;
  bool reading_ = false;
  bool writing_ = false;
  bool writeInhibit_ = false;  // the write cycle was under way as power came up
  uint32_t address_ = 0;
  uint32_t writeAddress_ = 0;
  uint8_t writeData_ = 0xFF;
};
