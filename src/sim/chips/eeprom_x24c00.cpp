/*
 * Simulates a 16-byte two-wire EEPROM from its SCL and SDA levels. Inputs sorts changes into clock
 * edges, starts and stops: Rising samples bits, Falling changes what the chip drives and moves the
 * phase on, and Take judges each full byte. A data byte waits in data_ until Stop starts the timed
 * cycle, and Advance stores it when that ends.
 */
#include "sim/chips/eeprom_x24c00.h"

namespace {

constexpr int kGnd = 4;
constexpr int kSda = 5;
constexpr int kScl = 6;
constexpr int kVcc = 8;
constexpr uint8_t kInstruction = 0xC0;
constexpr uint8_t kReadCommand = 0x80;
constexpr uint8_t kWriteCommand = 0x40;

}  // namespace

EepromX24C00::EepromX24C00() : memory(kSize, 0xFF) {}

int EepromX24C00::Output(int pin) const { return pin == kSda && powered_ && pullLow_ ? 0 : -1; }

void EepromX24C00::Advance(uint64_t ns) {
  clock_.Advance(ns);
  if (powered_ && cycle_.Ended(clock_, faults)) {
    // address_ and data_ are used directly without copies; they hold still because Take refuses
    // commands while Busy.
    memory[address_] = faults.Programmed(address_, data_);
    loaded_ = false;
  }
}

void EepromX24C00::PowerDown() {
  powered_ = false;
  cycle_.Abort();
  phase_ = Phase::Idle;
  pullLow_ = inAck_ = loaded_ = false;
  bits_ = sent_ = 0;
}

void EepromX24C00::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  if (!SupplyGood(pins, kVcc, kGnd, kMinMv, kMaxMv)) {
    if (powered_) PowerDown();
    return;
  }
  // Advancing by zero reuses the end-of-cycle check after Sync, so a finished write is stored
  // before the bus is looked at.
  Advance(0);
  const int scl = pins.Level(kScl);
  const int master = pins.Level(kSda);
  if (!powered_) {
    powered_ = true;
    scl_ = scl;
    sda_ = master;
    return;
  }
  if (scl != scl_) {
    scl_ = scl;
    if (scl) {
      sda_ = master && !pullLow_;
      Rising();
    } else {
      Falling();
      // Computed after Falling, which may change pullLow_; otherwise the chip's own drive would
      // later look like an SDA edge.
      sda_ = master && !pullLow_;
    }
    return;
  }
  const int sda = master && !pullLow_;
  if (sda == sda_) return;
  sda_ = sda;
  if (!scl_) return;
  if (sda) {
    Stop();
  } else {
    // Accepted from any phase, so a repeated start drops an unfinished byte or read.
    phase_ = Phase::Command;  // start
    bits_ = sent_ = 0;
    inAck_ = pullLow_ = false;
  }
}

void EepromX24C00::Stop() {
  // The stop's own clock counts as the first bit of a next byte.
  const bool wholeBytes = bits_ <= 1 && !inAck_;
  if (phase_ == Phase::Wait && loaded_ && wholeBytes && !Busy()) {
    cycle_.Start(clock_, kWrite.Of(timing));
  } else if (!Busy()) {
    loaded_ = false;
  }
  phase_ = Phase::Idle;
  bits_ = sent_ = 0;
  inAck_ = pullLow_ = false;
}

void EepromX24C00::Rising() {
  switch (phase_) {
    case Phase::Idle:
    case Phase::Wait:
      return;
    case Phase::Send:
      if (sent_ == 9) masterAck_ = sda_ == 0;
      return;
    default:
      if (!inAck_ && bits_ < 8) {
        shift_ = uint8_t(shift_ << 1 | sda_);
        ++bits_;
      }
      return;
  }
}

void EepromX24C00::Falling() {
  switch (phase_) {
    case Phase::Idle:
    case Phase::Wait:
      // Take enters Wait as soon as the data byte is in, so the end of its acknowledge is handled
      // here and not below.
      if (inAck_) {
        inAck_ = pullLow_ = false;
        bits_ = 0;
      }
      return;
    case Phase::Send:
      if (sent_ < 8) {
        // LoadSendByte has already driven bit 7 and set sent_ to 1, so the next falling edge puts
        // out bit 6.
        pullLow_ = !((out_ >> (7 - sent_)) & 1);
        ++sent_;
      } else if (sent_ == 8) {
        pullLow_ = false;  // the master's acknowledge slot
        sent_ = 9;
      } else if (masterAck_) {
        LoadSendByte();
      } else {
        phase_ = Phase::Idle;  // no acknowledge: the read is over
      }
      return;
    default:
      if (inAck_) {
        inAck_ = pullLow_ = false;
        bits_ = 0;
        phase_ = next_;
        // The first data bit must go out on the same falling edge that ends the acknowledge.
        if (phase_ == Phase::Send) LoadSendByte();
      } else if (bits_ == 8) {
        if (Take(shift_)) {
          pullLow_ = inAck_ = true;
        } else {
          phase_ = Phase::Idle;
          bits_ = 0;
        }
      }
      return;
  }
}

bool EepromX24C00::Take(uint8_t byte) {
  if (phase_ == Phase::Data) {
    data_ = byte;
    loaded_ = true;
    next_ = Phase::Wait;
    phase_ = Phase::Wait;
    return true;
  }
  if (Busy()) return false;  // writing: no acknowledge
  const uint8_t instruction = byte & kInstruction;
  if (instruction != kReadCommand && instruction != kWriteCommand) return false;
  // Command 0x94 is a read and 0x54 a write, both of address 5.
  address_ = uint32_t(byte >> 2) & (kSize - 1);
  loaded_ = false;
  next_ = instruction == kReadCommand ? Phase::Send : Phase::Data;
  return true;
}

void EepromX24C00::LoadSendByte() {
  out_ = faults.Read(address_, memory[address_]);
  address_ = (address_ + 1) & (kSize - 1);
  pullLow_ = !(out_ & 0x80);
  sent_ = 1;
}
