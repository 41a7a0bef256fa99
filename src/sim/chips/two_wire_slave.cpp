/*
 * Clocks bits in and out for a chip on a two-wire bus. Update compares the new levels with the
 * last ones: rising clock edges sample bits and report events, and falling edges go to Fall, which
 * sets the data output for the next bit. The chip has to call Acknowledge or Transmit after the
 * event and before the next falling edge.
 */
#include "sim/chips/two_wire_slave.h"

TwoWireSlave::Event TwoWireSlave::Update(int data, int clock) {
  Event event = Event::None;
  if (data != data_) {
    data_ = data;
    // A data change while the clock is high frames the bytes.
    if (clock_ && clock) {
      low_ = false;
      hasNext_ = false;
      if (data_ == 0) {
        state_ = State::Receive;
        bits_ = 0;
        clocks_ = 0;
        byte_ = 0;
        return Event::Start;
      }
      state_ = State::Idle;
      return Event::Stop;
    }
  }
  if (clock == clock_) return event;
  clock_ = clock;
  if (!clock_) {
    Fall();
    return event;
  }
  ++clocks_;
  switch (state_) {
    case State::Receive:
      byte_ = uint8_t(byte_ << 1 | (data_ ? 1 : 0));
      if (++bits_ == 8) {
        // Cleared for each byte, so one the chip does not acknowledge before the clock falls
        // leaves the line released.
        ack_ = false;
        hasNext_ = false;
        return Event::Byte;
      }
      return event;
    case State::Send:
      ++bits_;
      return event;
    case State::HostAckSlot:
      hostAck_ = data_ == 0;
      hasNext_ = false;
      return Event::Ninth;
    case State::AckSlot:
    case State::Idle:
      return event;
  }
  return event;
}

void TwoWireSlave::Fall() {
  switch (state_) {
    case State::Receive:
      if (bits_ == 8) {
        state_ = State::AckSlot;
        low_ = ack_;
      }
      return;
    case State::AckSlot:
    case State::HostAckSlot:
      low_ = false;
      bits_ = 0;
      if (hasNext_) {
        state_ = State::Send;
        sending_ = next_;
        hasNext_ = false;
        low_ = !(sending_ & 0x80);
      } else if (state_ == State::AckSlot) {
        state_ = State::Receive;
        byte_ = 0;
      } else {
        state_ = State::Idle;  // the host ended the read: only a start or stop follows
      }
      return;
    case State::Send:
      // bits_ already counts the rises: after the first it is 1, so this fall puts out bit 6. Bit
      // 7 went out at the end of the ninth clock.
      if (bits_ < 8) {
        low_ = !((sending_ >> (7 - bits_)) & 1);
      } else {
        state_ = State::HostAckSlot;
        low_ = false;
      }
      return;
    case State::Idle:
      return;
  }
}

void TwoWireSlave::Release() {
  state_ = State::Idle;
  low_ = false;
  hasNext_ = false;
}
