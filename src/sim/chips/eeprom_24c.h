// 24C-series I2C serial EEPROMs in 8-pin packages, modelled at their pins:
// 1 A0, 2 A1, 3 A2, 4 GND, 5 SDA (open drain), 6 SCL, 7 WP, 8 VCC.
// The X24C00 (16 x 8) has only GND, SDA, SCL and VCC and begins each transfer
// with a command byte: two instruction bits (10 read, 01 write, others not
// acknowledged), the word address A3..A0, two bits it ignores; it writes one
// byte at a time.
//
// Start and stop are SDA edges while SCL is high. When SCL and SDA change in
// one socket update, data is taken as set up before a rising clock and changed
// after a falling one, so such a change is never a start or a stop.
//
// The data sheets keep the address counter only while power lasts: after
// power-up it holds no promised value, and here it comes up somewhere else at
// every power-up, so a current-address read needs an address set first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"

struct Eeprom24Part {
  std::string name;
  uint32_t size;      // bytes, a power of two
  uint16_t pageSize;  // bytes, a power of two, at most 256
  // Word-address bytes after the device byte; 0 for the early 128-byte parts
  // whose first byte carries the word address and the read bit.
  uint8_t addressBytes;
  // Bits of the device byte, from bit 1 up, that carry memory address bits
  // above the word address (the block bits).
  uint8_t blockBits;
  // Bits of the device byte compared with pins A0 (bit 1), A1 (bit 2), A2 (bit 3).
  uint8_t pinBits;
  bool commandByte = false;  // the X24C00's first byte
  // Pin 7 is WP; on the X24C00 and X24C01 it is not connected (their data
  // sheets name only VSS, SDA, SCL and VCC).
  bool writeProtectPin = true;
  int minMv = 1800;
  int maxMv = 5500;
  uint64_t writeNs = 5'000'000;  // internal write cycle
  // The bits of the device byte under codeMask that the part answers: 1010 for
  // the memories; parts that hold an address pin strapped inside, or a second
  // array at another code, say so here.
  uint8_t deviceCode = 0xA0;
  uint8_t codeMask = 0xF0;
};

// Every 24C part the program supports, by name ("24C02", "X24C01", "X24C00", ...).
const std::vector<Eeprom24Part>& Eeprom24Parts();
const Eeprom24Part* FindEeprom24Part(std::string_view name);

class Eeprom24C : public SimChip {
 public:
  explicit Eeprom24C(const Eeprom24Part& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return 8; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override;

  const Eeprom24Part& part() const { return part_; }
  bool Busy() const { return cycle_.Running(); }
  uint32_t AddressCounter() const { return counter_; }

  std::vector<uint8_t> memory;  // erased to 0xFF
  ChipFaults faults;

 private:
  enum class Phase { Idle, Device, WordHigh, WordLow, Data, Send };

  void PowerDown();
  void Settle();
  void Rising();
  void Falling(const SimChipPins& pins);
  void Start();
  void Stop(const SimChipPins& pins);
  // A whole byte came in: take it and say whether to acknowledge it.
  bool Take(uint8_t byte, const SimChipPins& pins);
  bool DeviceMatches(uint8_t byte, const SimChipPins& pins) const;
  void LoadSendByte();
  void Commit();

  Eeprom24Part part_;
  ChipClock clock_;
  InternalCycle cycle_;
  bool powered_ = false;
  int scl_ = 0;
  int sda_ = 0;  // the wire: the programmer's level and our pull-down
  bool pullLow_ = false;

  Phase phase_ = Phase::Idle;
  Phase next_ = Phase::Idle;  // phase after the acknowledge clock
  int bits_ = 0;               // bits of the incoming byte so far
  uint8_t shift_ = 0;
  bool inAck_ = false;         // we hold the acknowledge clock
  int sent_ = 0;               // bits of the outgoing byte driven; 9 = master's acknowledge slot
  uint8_t out_ = 0;
  bool masterAck_ = false;

  uint32_t counter_ = 0;  // the chip's address counter
  uint32_t powerUps_ = 0;
  uint32_t block_ = 0;    // address bits from the device byte of a write
  uint8_t high_ = 0;      // high word-address byte

  // Page buffer of the write in progress or in its internal cycle.
  uint32_t pageBase_ = 0;
  int loaded_ = 0;
  std::array<uint8_t, 256> page_{};
  std::array<bool, 256> filled_{};
};
