// The 97C1051 and 97C2051, 20-pin 8051s whose code is programmed by pulse
// trains and never erased electrically. No programming guide of these parts
// is public: the engine here is our own reading of the wire sequences that
// program them, kept consistent with those, and the identification bytes
// are stand-ins (0x9C, then 0x11 or 0x21).
//
// Entry as the other 20-pin parts (x051_chip.h), VCC 5 V within 10 %, with
// P3.0 high while RST rises: the counter is cleared, and P3.0 falling then
// starts the programming mode at address 0. From there every edge of P3.0,
// rising or falling, advances the counter. The chip works only while the
// programmer's clock runs on XTAL1: without it, it neither answers nor
// programs. P3.3, P3.4, P3.5 and P3.7 pick the mode as on the other 20-pin
// parts (read L L H H, signature L L L L, write L H H H, lock bit 1 H H H H,
// lock bit 2 H H L L); reads need P3.2 high and drive P1 with the byte at the
// counter (signature: the two identification bytes at 0 and 1, 0xFF above).
//
// A cell, or a lock bit, is programmed by 25 low pulses of P3.2 with 12.5 V
// (12.0 to 13.0 V) on RST/VPP and the same mode, address and data for all of
// them; fewer leave it as it was, and the train starts again when any of
// those changes or the voltage goes. The pulses' width is not checked: the
// lock bits' pulses come with no wait of their own. Programming only clears
// bits. Lock bit 1 stops further programming; lock bit 2 also stops
// verification, every code read then answering 0xFF. A pulse that cannot
// count (no or the wrong voltage, no clock, the erase mode's levels) does
// nothing and is a violation.
#pragma once

#include <string_view>
#include <vector>

#include "sim/chips/x051_chip.h"

const std::vector<X051Part>& P97cX051Parts();
const X051Part* FindP97cX051Part(std::string_view name);

class P97cX051 : public X051Chip {
 public:
  explicit P97cX051(const X051Part& part);

  int Output(int pin) const override;

  bool LockBit(int n) const { return n >= 1 && n <= 2 && ((lockBits >> (n - 1)) & 1); }
  uint8_t lockBits = 0;  // bit n-1 set: lock bit n programmed
  // The next n lock bits whose pulse trains complete stay as they were.
  int lockWritesLost = 0;

  static constexpr int kPulsesPerCell = 25;
  static constexpr int kVppMinMv = 12000, kVppMaxMv = 13000;

 private:
  enum class Mode { kNone, kWrite, kRead, kSignature, kLock1, kLock2, kErase };

  bool EnterProgramming(const SimChipPins& pins) override;
  void LeaveProgramming(bool powerLost) override;
  void Update(const SimChipPins& pins) override;
  Mode ModeOf(const SimChipPins& pins) const;
  void ProgRises();
  void Count();
  uint8_t ReadCode(uint32_t address) const;

  bool armed_ = false;  // RST rose with P3.0 high; P3.0 falling starts programming
  int p30_ = 0;
  int prog_ = 1;
  bool clockOn_ = false;
  Mode mode_ = Mode::kNone;
  // The pulse under way: what stood when P3.2 fell, and whether it can count.
  bool pulseGood_ = false;
  Mode pulseMode_ = Mode::kNone;
  uint8_t pulseData_ = 0xFF;
  // The train being counted: its mode, address, data and pulses so far.
  Mode trainMode_ = Mode::kNone;
  uint32_t trainAddress_ = 0;
  uint8_t trainData_ = 0xFF;
  int trainPulses_ = 0;
  bool pulsing_ = false;
};
