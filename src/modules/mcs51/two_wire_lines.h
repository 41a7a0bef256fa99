// The two-wire frames of the in-circuit modules whose configurations clock a
// chip's data and clock lines with the serial line commands (STK6000 and the
// Megawin parts): start and stop conditions made from line changes, a byte
// shifted out whole with 0x66 and closed by a ninth clock, and the captures
// that put what the chip answered into the pending reply. All of it is queued;
// the callers flush.
#pragma once

#include <cstdint>

// Ninth clock of a frame: 0x60 holds the data line low (the programmer's
// acknowledge of a byte read), 0x61 releases it and samples the chip's.
enum class TwNinth : uint8_t { kHoldLow = 0x60, kSample = 0x61 };

constexpr uint8_t kTwDataLow = 0x64;
constexpr uint8_t kTwDataHigh = 0x65;
constexpr uint8_t kTwClockLow = 0x62;
constexpr uint8_t kTwClockHigh = 0x63;
constexpr uint8_t kTwPause = 0x19;      // the programmer's shortest pause
constexpr uint8_t kTwShortWait = 0x1A;
constexpr uint8_t kTwLongWait = 0x1B;

// Data falls while the clock is high, then the clock falls.
void TwStart();
// Data low, clock high, data rises.
void TwStop();
// Eight bits of b, most significant first, without the ninth clock.
void TwShift(uint8_t b);
// Eight bits of b, then the ninth clock.
void TwFrame(uint8_t b, TwNinth ninth);
// A byte written: the chip's acknowledge is sampled.
inline void TwWrite(uint8_t b) { TwFrame(b, TwNinth::kSample); }
// A byte read with the data line released, acknowledged by the programmer,
// and put into the pending reply.
void TwReadAcked();
// The byte of the last frame into the pending reply.
void TwCapture();
// The status of the last frame into the pending reply: bit 0 set when the chip
// did not acknowledge.
void TwCaptureStatus();
// n of the given wait command.
void TwWaits(uint8_t command, int n);
