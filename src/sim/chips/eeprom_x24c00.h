// The X24C00, a 16 x 8 serial EEPROM on a two-wire bus, modelled at its pins:
// 4 GND, 5 SDA (open drain), 6 SCL, 8 VCC; pins 1, 2, 3 and 7 are not
// connected.
//
// Start and stop are SDA edges while SCL is high (a change of both in one
// socket update is data, never a start or a stop). After a start the chip
// takes one command byte, most significant bit first: two instruction bits
// (10 read, 01 write), the word address A3..A0, two bits it ignores. It
// acknowledges the command by pulling SDA low in the ninth clock. A read then
// shifts the byte out (SDA changes after SCL falls); an acknowledge from the
// master gives the next address, wrapping after 15, none ends the read. A
// write takes one data byte, acknowledges it, and the stop that follows starts
// the self-timed write; during it the chip acknowledges nothing. Any other
// instruction is not acknowledged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/chip_common.h"

class EepromX24C00 : public SimChip {
 public:
  EepromX24C00();

  std::string Name() const override { return "X24C00"; }
  int PinCount() const override { return 8; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;

  bool Busy() const { return cycle_.Running(); }

  static constexpr uint32_t kSize = 16;
  static constexpr int kMinMv = 4500;
  static constexpr int kMaxMv = 5500;
  static constexpr BusySpan kWrite{5'000'000, 10'000'000};

  std::vector<uint8_t> memory;  // erased to 0xFF
  ChipFaults faults;
  BusyTime timing = BusyTime::Typical;

 private:
  enum class Phase { Idle, Command, Data, Send, Wait };

  void PowerDown();
  void Rising();
  void Falling();
  void Stop();
  bool Take(uint8_t byte);
  void LoadSendByte();

  ChipClock clock_;
  InternalCycle cycle_;
  bool powered_ = false;
  int scl_ = 0;
  int sda_ = 0;
  bool pullLow_ = false;

  Phase phase_ = Phase::Idle;
  Phase next_ = Phase::Idle;
  int bits_ = 0;
  uint8_t shift_ = 0;
  bool inAck_ = false;
  int sent_ = 0;  // bits of the outgoing byte driven; 9 = the master's acknowledge slot
  uint8_t out_ = 0;
  bool masterAck_ = false;
  uint32_t address_ = 0;
  bool loaded_ = false;
  uint8_t data_ = 0;
};
