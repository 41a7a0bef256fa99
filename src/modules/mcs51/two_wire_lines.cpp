/*
 * Turns two-wire steps into queued line commands, layering the acknowledged read on the frame and
 * the frame on the bare shift.
 */
#include "modules/mcs51/two_wire_lines.h"

#include "link/commands.h"

namespace {

constexpr uint8_t kShiftByte = 0x66;
constexpr uint8_t kCaptureByte = 0x01;
constexpr uint8_t kCaptureStatus = 0x02;

}  // namespace

void TwStart() {
  PutCmd1(kTwDataLow);
  PutCmd1(kTwClockLow);
}

void TwStop() {
  PutCmd1(kTwDataLow);
  PutCmd1(kTwClockHigh);
  PutCmd1(kTwDataHigh);
}

void TwShift(uint8_t b) { PutCmd2(kShiftByte, b); }

void TwFrame(uint8_t b, TwNinth ninth) {
  TwShift(b);
  PutCmd1(static_cast<uint8_t>(ninth));
}

void TwReadAcked() {
  // Shifting out 0xFF keeps the data line released, so the chip can drive its own bits.
  TwFrame(0xFF, TwNinth::kHoldLow);
  TwCapture();
}

void TwCapture() { PutCmd1(kCaptureByte); }

void TwCaptureStatus() { PutCmd1(kCaptureStatus); }

void TwWaits(uint8_t command, int n) {
  for (int i = 0; i < n; ++i) PutCmd1(command);
}
