// A bus probe for I2C tests, an 8-pin part at its pins (4 GND, 5 SDA, 6 SCL,
// 8 VCC): it notes every start, stop and byte it sees, acknowledges bytes sent to
// its device code (the upper four bits of the device byte), keeps the bytes
// written after a word address in a small memory and sends them back on reads
// from its address counter. It answers at once: no write cycle.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/sim_chip.h"

class I2cProbe : public SimChip {
 public:
  explicit I2cProbe(uint8_t deviceCode, size_t size = 256) : memory(size, 0xFF), code_(deviceCode & 0xF0) {}

  std::string Name() const override { return "i2c probe"; }
  int PinCount() const override { return 8; }

  void Inputs(const SimChipPins& pins) override {
    powered_ = pins.Millivolts(kVcc) > 0 && pins.Grounded(kGnd);
    if (!powered_) {
      phase_ = Phase::Idle;
      pull_ = false;
      return;
    }
    int scl = pins.Level(kScl);
    int sda = pins.Level(kSda);
    if (scl != scl_) {
      scl_ = scl;
      scl ? Rising(sda) : Falling();
    } else if (sda != sda_ && scl_) {
      Note(sda ? "stop" : "start");
      phase_ = sda ? Phase::Idle : Phase::Address;
      bits_ = 0;
      pull_ = false;
    }
    sda_ = sda;
  }

  int Output(int pin) const override { return pin == kSda && powered_ && pull_ ? 0 : -1; }

  // "start", "stop", "0xA0 ack" / "0xA0 nak" for bytes the master sent (as the
  // wire stood at their acknowledge clock), "sent 0x5A" for bytes the probe sent.
  std::vector<std::string> events;
  std::vector<uint8_t> memory;
  uint32_t counter = 0;

 private:
  enum class Phase { Idle, Address, Index, Data, Ignore, Send };
  static constexpr int kGnd = 4;
  static constexpr int kSda = 5;
  static constexpr int kScl = 6;
  static constexpr int kVcc = 8;

  static std::string Hex(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v);
    return text;
  }
  void Note(const std::string& event) { events.push_back(event); }

  void Rising(int sda) {
    if (phase_ == Phase::Idle) return;
    if (phase_ == Phase::Send) {
      if (bits_ == 9) masterAck_ = sda == 0;  // the master's acknowledge clock
      return;
    }
    if (bits_ < 8) {
      shift_ = uint8_t(shift_ << 1 | sda);
    } else {
      Note(Hex(shift_) + (sda && !pull_ ? " nak" : " ack"));
    }
    ++bits_;
  }

  void Falling() {
    if (phase_ == Phase::Idle) return;
    if (phase_ == Phase::Send) {
      if (bits_ < 8) {
        pull_ = !((out_ >> (7 - bits_)) & 1);
        ++bits_;
      } else if (bits_ == 8) {
        pull_ = false;
        ++bits_;
      } else if (masterAck_) {
        Load();
      } else {
        phase_ = Phase::Ignore;
        bits_ = 0;
      }
      return;
    }
    if (bits_ == 8) {
      pull_ = Take();
    } else if (bits_ == 9) {
      pull_ = false;
      bits_ = 0;
      phase_ = next_;
      if (phase_ == Phase::Send) Load();
    }
  }

  bool Take() {
    switch (phase_) {
      case Phase::Address:
        if ((shift_ & 0xF0) != code_) {
          next_ = Phase::Ignore;
          return false;
        }
        next_ = shift_ & 1 ? Phase::Send : Phase::Index;
        return true;
      case Phase::Index:
        counter = shift_;
        next_ = Phase::Data;
        return true;
      case Phase::Data:
        memory[counter++ % memory.size()] = shift_;
        next_ = Phase::Data;
        return true;
      default:
        next_ = Phase::Ignore;
        return false;
    }
  }

  void Load() {
    out_ = memory[counter++ % memory.size()];
    Note("sent " + Hex(out_));
    pull_ = !(out_ & 0x80);
    bits_ = 1;
  }

  uint8_t code_;
  bool powered_ = false;
  int scl_ = 0;
  int sda_ = 0;
  bool pull_ = false;
  Phase phase_ = Phase::Idle;
  Phase next_ = Phase::Idle;
  int bits_ = 0;
  uint8_t shift_ = 0;
  uint8_t out_ = 0;
  bool masterAck_ = false;
};
