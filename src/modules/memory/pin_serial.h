// Serial chips clocked pin by pin, without a byte engine: bits leave most
// significant first as pin commands on a data and a clock pin, and every read bit
// is one sample command that puts the level of the chip's output into one bit of
// the next reply byte (which command and which bit depend on the programmer).
// The Microwire EEPROMs and the 24-series EEPROMs driven by hand are built on it;
// the I2C conditions are made here too, with the data pin released while the chip
// answers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "modules/family_frame.h"

// Where a sample lands: the command that takes it and the reply bit it sets.
struct PinSampler {
  uint8_t command;
  uint8_t bit;
};
// The Microwire configuration: the chip's DO (socket pin 20) in bit 0.
constexpr PinSampler kP93Sampler{0x01, 0};
// Model 853's data port: socket pin 18 in bit 1.
constexpr PinSampler kModel853Sampler{0x03, 1};
// The data port of vtm2003 and of model 853: socket pin 21 in bit 3.
constexpr PinSampler kDataPin21Sampler{0x03, 3};

// A sample lands in one reply byte; a reply carries at most this many.
constexpr size_t kSamplesPerReply = 64;

// Data pin to the bit, then one clock pulse (high, low), for each of the n low
// bits of v, most significant first.
void ShiftOutPins(uint32_t v, int n, int dataPin, int clockPin);
void ClockPulse(int clockPin);
void Sample(const PinSampler& sampler);
// The bit of reply byte k (ReplyBuffer).
int SampledBit(const PinSampler& sampler, size_t k);
// n samples from reply byte `first` on, the first the most significant bit.
uint32_t SampledValue(const PinSampler& sampler, size_t first, int n);

// Selection of the 8-pin two-wire chips at the socket's foot (pin 1 on socket pin
// 17): the general configuration "vtm2003" (model 853 loads none), 5 V, the picture.
void BitI2cSetUp();

// The I2C conditions made by hand on the data and clock pins.
struct BitI2c {
  int sda;
  int scl;
  PinSampler sampler;

  // SDA falls while SCL is high.
  void Start() const;
  // SDA rises while SCL is high.
  void Stop() const;
  // Eight bits of b.
  void Send(uint8_t b) const { ShiftOutPins(b, 8, sda, scl); }
  // The chip's acknowledge clock with SDA released, sampled when `sampled`:
  // its bit is 0 when the chip acknowledged.
  void Acknowledge(bool sampled = false) const;
  // Eight samples of the chip's byte, then the clock of a missing acknowledge
  // that ends a read.
  void Receive() const;
};

// A whole-chip read (into buffer) or verify (against it) of bytes 0..last,
// queue(a) queuing the transfer of byte a: progress by reply, the first
// difference reported at its address with the chip's byte, power off at the end.
template <class Queue>
bool ReadOrVerifyBytes(const PinSampler& sampler, uint8_t* buffer, uint32_t last, bool compare, Queue queue);
// A whole-chip write of bytes 0..last by WriteBytesPolled: the first byte not
// taken is reported ("Ошибка записи!") with power off.
template <class Write>
void WriteAllBytes(const PinSampler& sampler, const uint8_t* buffer, uint32_t last, Write write);
constexpr const char* kPinSerialWriteNotTaken = "Ошибка записи!*出错！";

// Reads chip bytes 0..last eight to a reply (64 samples): queue(a) queues the
// transfer of byte a, whose eight samples land in the reply in turn; take(a,
// byte) gets each byte read and returns false to stop.
template <class Queue, class Take>
bool ReadByteGroups(const PinSampler& sampler, uint32_t last, Queue queue, Take take);

// Writes chip bytes 0..last one flush each: write(a) queues the write of byte a
// and one sampled acknowledge after its wait (0 = the chip took the poll, its
// write cycle done); the samples are read a reply's worth at a time. The first
// byte whose poll was not acknowledged, or last + 1 when all were.
template <class Write>
uint32_t WriteBytesPolled(const PinSampler& sampler, uint32_t last, Write write);

// --- templates ---------------------------------------------------------------

// Flushes and reads the reply of the samples queued into ReplyBuffer.
void FlushAndFetchReply();
constexpr uint32_t kBytesPerReply = kSamplesPerReply / 8;

template <class Queue, class Take>
bool ReadByteGroups(const PinSampler& sampler, uint32_t last, Queue queue, Take take) {
  for (uint64_t i = 0; i <= last; i += kBytesPerReply) {
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(kBytesPerReply, uint64_t{last} + 1 - i));
    for (uint32_t k = 0; k < count; ++k) queue(static_cast<uint32_t>(i + k));
    FlushAndFetchReply();
    for (uint32_t k = 0; k < count; ++k) {
      if (!take(static_cast<uint32_t>(i + k), static_cast<uint8_t>(SampledValue(sampler, 8 * k, 8)))) return false;
    }
  }
  return true;
}

template <class Write>
uint32_t WriteBytesPolled(const PinSampler& sampler, uint32_t last, Write write) {
  uint64_t first = 0;
  for (uint64_t a = 0; a <= last; ++a) {
    write(static_cast<uint32_t>(a));
    FlushCommands();
    if (a + 1 - first < kSamplesPerReply && a != last) continue;
    FlushAndFetchReply();
    for (uint64_t k = first; k <= a; ++k) {
      if (SampledBit(sampler, static_cast<size_t>(k - first)) != 0) return static_cast<uint32_t>(k);
    }
    first = a + 1;
  }
  return last + 1;
}

template <class Queue>
bool ReadOrVerifyBytes(const PinSampler& sampler, uint8_t* buffer, uint32_t last, bool compare, Queue queue) {
  const bool same = ReadByteGroups(
      sampler, last,
      [&](uint32_t a) {
        if (a % kBytesPerReply == 0) ShowProgress(static_cast<int32_t>(a));
        queue(a);
      },
      [&](uint32_t a, uint8_t b) {
        if (!compare) buffer[a] = b;
        if (b == buffer[a]) return true;
        FailAt(a, b);
        return false;
      });
  if (!same) return false;
  ShowProgress(-1);
  PowerDown();
  return true;
}

template <class Write>
void WriteAllBytes(const PinSampler& sampler, const uint8_t* buffer, uint32_t last, Write write) {
  const uint32_t failed = WriteBytesPolled(sampler, last, [&](uint32_t a) {
    ShowProgress(static_cast<int32_t>(a));
    write(a);
  });
  if (failed <= last) {
    LogLine(kPinSerialWriteNotTaken);
    FailAt(failed, buffer[failed]);
    return;
  }
  PowerDown();
  ShowProgress(-1);
}
