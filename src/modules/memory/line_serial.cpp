/*
 * Moves bits to and from a serial chip by switching control lines and queuing samples; nothing
 * here flushes or receives, so the reply must already be in ReplyBuffer when LineSamplesLsbFirst
 * gathers its bits.
 */
#include "modules/memory/line_serial.h"

#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"

void LineSerial::Select() const { SetControlLine(select); }

void LineSerial::Release() const { ClearControlLine(select); }

void LineSerial::Pulse() const {
  if (clockRestsHigh) {
    ClearControlLine(clock);
    SetControlLine(clock);
  } else {
    SetControlLine(clock);
    ClearControlLine(clock);
  }
}

void LineSerial::ShiftOut(uint32_t v, int n, bool lsbFirst) const {
  for (int i = 0; i < n; ++i) {
    const int bit = lsbFirst ? i : n - 1 - i;
    // The data line is set before the pulse. v = 6 with n = 3 sends 1, 1, 0: line clear, clear,
    // set.
    if ((v >> bit) & 1)
      ClearControlLine(data);
    else
      SetControlLine(data);
    Pulse();
  }
}

void LineSerial::SampledPulse() const {
  if (clockRestsHigh) {
    ClearControlLine(clock);
    PutCmd1(kCmdSampleLine);
    SetControlLine(clock);
  } else {
    Pulse();
    PutCmd1(kCmdSampleLine);
  }
}

uint32_t LineSamplesLsbFirst(size_t first, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(SampledBit(kLineSampler, first + static_cast<size_t>(i))) << i;
  return v;
}
