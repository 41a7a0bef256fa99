// 28C-series parallel EEPROMs (24, 28 and 32 pins) modelled at their pins.
//
// A write cycle is CE and WE low with OE high: the address is taken when the
// later of CE and WE falls, the data when the first of them rises. OE low
// inhibits writes. Parts with pages take further bytes of the same page while
// each follows the last within the byte-load time; when none follows, the
// internal write starts and writes the bytes loaded (only those). While a load
// or the internal write runs, a read gives DATA polling: DQ7 the complement of
// the last byte loaded, DQ6 toggling from one read cycle to the next; writes
// are ignored. After VCC comes up writes are ignored for the power-on delay.
//
// JEDEC software data protection: AA at 5555, 55 at 2AAA, A0 at 5555 at the
// start of a load protect the chip at the end of that write, and let the bytes
// that follow in the load be written; AA 55 80 AA 55 20 the same way end the
// protection. A protected chip takes a plain load as a write that writes
// nothing. Command addresses are compared on A0..A14 (fewer on smaller parts).
// The protection is non-volatile; chips ship unprotected. Some parts take AA 55
// 80 AA 55 10 the same way as an erase of the whole chip.
//
// Chip clear (parts that have it): with CE low and OE at 12 V, a WE pulse of at
// least the clear time sets every byte to FF.
//
// Breaches of the data sheet (high voltage before VCC or on a pin rated for
// none, bytes of two pages in one load, power lost during the internal write,
// a chip clear pulse too short) are reported as violations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/byte_wide.h"
#include "sim/chips/chip_common.h"

struct Eeprom28Description {
  std::string name;
  uint32_t size = 0;                    // bytes, a power of two
  int pinCount = 28;                    // 24, 28 or 32
  uint32_t pageSize = 64;               // bytes one internal write takes; 1: byte writes only
  uint64_t byteLoadNs = 150'000;        // a load ends when no byte follows within this (tBLC)
  uint64_t writeNs = 10'000'000;        // internal write, typical
  uint64_t writeMaxNs = 10'000'000;     // internal write, worst case (tWC)
  uint64_t powerOnDelayNs = 5'000'000;  // writes ignored this long after VCC comes up
  bool dataProtection = true;           // JEDEC software data protection
  bool softwareChipErase = false;       // AA 55 80 AA 55 10 erase the whole chip
  uint64_t chipEraseNs = 20'000'000;    // and take this long
  bool chipClear = false;               // 12 V on OE, CE low and a WE pulse clear the chip
  uint64_t chipClearNs = 10'000'000;    // shortest WE pulse of a chip clear
  int chipClearMinMv = 11500;           // OE level of a chip clear
  int chipClearMaxMv = 12500;
  int vccMinMv = 4500;                  // VCC window the part works in
  int vccMaxMv = 5500;
  int absoluteMaxMv = 6250;             // on VCC and every pin but OE
  int oeAbsoluteMaxMv = 13500;          // on OE of the parts with a chip clear
};

// The parts modelled, by name ("28C256", "28C040", "HN58C256", ...).
const std::vector<Eeprom28Description>& Eeprom28Parts();
const Eeprom28Description* FindEeprom28Part(std::string_view name);

class Eeprom28C : public SimChip {
 public:
  // Throws std::invalid_argument for a description the pin-out cannot carry.
  explicit Eeprom28C(Eeprom28Description description);

  std::string Name() const override { return description_.name; }
  int PinCount() const override { return description_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override { return outputs_.Output(pin); }
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override {
    return {pins_.vcc, description_.vccMinMv, description_.vccMaxMv};
  }

  const Eeprom28Description& description() const { return description_; }
  // A load or an internal write is under way: reads give DATA polling.
  bool Busy() const { return loadOpen_ || cycle_.Running(); }
  bool DataProtected() const { return protected_; }
  void SetDataProtected(bool on) { protected_ = on; }

  // Internal writes take the data sheet's worst-case time instead of the typical one.
  bool worstCase = false;
  std::vector<uint8_t> memory;  // shipped erased: FF
  ChipFaults faults;

 private:
  enum class Command { kNone, kProtect, kUnprotect, kErase };
  enum class Cycle { kNone, kWrite, kClear };
  struct Loaded {
    uint32_t address;
    uint8_t data;
  };

  void PowerDown();
  void Update();
  void Refresh();
  void EndCycle(bool risingEdge);
  void Take(uint32_t address, uint8_t data);
  void TakeData(uint32_t address, uint8_t data);
  bool TakeCommandByte(uint32_t address, uint8_t data);
  void PrefixIsData();
  void StartWrite(uint64_t at);
  void Commit();
  void ChipClear(uint64_t pulseNs);
  void Erase();
  uint8_t Status() const;

  Eeprom28Description description_;
  WritablePinout pins_;
  int lines_;
  uint32_t commandMask_;
  DataOutputs outputs_;
  PinLevels levels_;
  SupplyGuard guard_;
  ChipClock clock_;
  InternalCycle cycle_;

  bool powered_ = false;
  uint64_t poweredAt_ = 0;
  bool reading_ = false;
  bool toggle_ = false;
  uint32_t address_ = 0;

  // The write cycle on the pins.
  Cycle writing_ = Cycle::kNone;
  bool needEdge_ = false;  // CE and WE still low after a cycle ended otherwise
  uint32_t writeAddress_ = 0;
  uint8_t writeData_ = 0xFF;
  uint64_t writeSince_ = 0;

  // The page load.
  bool loadOpen_ = false;
  uint64_t loadEnd_ = 0;
  std::vector<Loaded> prefix_;  // bytes that may still turn out a protection command
  bool commandsOver_ = false;   // a data byte came: no command any more in this load
  Command command_ = Command::kNone;
  PageLoad page_;
  uint8_t last_ = 0xFF;

  // What the running internal write does when it ends.
  bool writesData_ = false;
  Command pendingCommand_ = Command::kNone;

  bool protected_ = false;
};
