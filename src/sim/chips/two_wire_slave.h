// The bit level of a chip on a two-wire bus (a data and a clock line): start
// and stop conditions (the data line falling / rising while the clock is high),
// bytes taken most significant bit first at rising clock edges, and the ninth
// clock of each byte, where the receiver pulls the data line low to
// acknowledge. The chip decides what bytes mean; this part only clocks them.
//
// A byte the host sends ends with Event::Byte at its eighth rising edge; the
// chip then calls Acknowledge() (pull the line low through the ninth clock) and,
// to answer with data, Transmit() (its first bit goes out after the ninth clock).
// A byte the chip sends ends with Event::Ninth at the ninth rising edge, where
// hostAck tells whether the host held the line low; the chip calls Transmit()
// there to go on. The chip only ever pulls the line low: a 1 bit releases it.
#pragma once

#include <cstdint>

class TwoWireSlave {
 public:
  enum class Event { None, Start, Stop, Byte, Ninth };

  // The host's levels of the two lines; returns what their change completed.
  Event Update(int data, int clock);
  // After Event::Byte.
  uint8_t Received() const { return byte_; }
  void Acknowledge() { ack_ = true; }
  // After Event::Ninth: whether the host acknowledged the byte we sent.
  bool HostAck() const { return hostAck_; }
  // The next byte to send, from the next falling clock edge on.
  void Transmit(uint8_t byte) {
    next_ = byte;
    hasNext_ = true;
  }
  // Let go of the line and ignore everything up to the next start.
  void Release();

  // What the chip does to its data pin: -1 released, 0 pulled low.
  int Output() const { return low_ ? 0 : -1; }
  bool InFrame() const { return state_ != State::Idle; }
  // Rising clock edges since the last start (an empty frame has none).
  int ClocksSinceStart() const { return clocks_; }

 private:
  enum class State { Idle, Receive, AckSlot, Send, HostAckSlot };
  void Fall();

  State state_ = State::Idle;
  int data_ = 1, clock_ = 1;
  int bits_ = 0;
  int clocks_ = 0;
  uint8_t byte_ = 0;
  bool ack_ = false;
  bool hostAck_ = false;
  uint8_t sending_ = 0xFF;
  uint8_t next_ = 0xFF;
  bool hasNext_ = false;
  bool low_ = false;
};
