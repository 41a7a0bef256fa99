// High-voltage parallel programming of an AVR at its own pins, as the data
// sheets' parallel programming chapters give it, over the same core (and so
// the same memories) as the serial front end.
//
// - Entry: VCC on, RESET at 0, then 12 V (11.5 to 12.5 V) on RESET with the
//   prog-enable pins at 0. Three generations of the rule (AvrHvEntry): the
//   ATmega8/16/32/64/128/162/8515/8535 and ATtiny26 want at least six XTAL1
//   pulses with RESET at 0 before, and the prog-enable pins kept for 100 ns
//   after; the ATmega161/163 only BS1 at 0 and kept for 100 ns; the
//   ATmega48/88/168 and ATtiny2313 the prog-enable pins kept for 10 us after
//   12 V arrives and no command for 300 us. The ATtiny2313 also enters only
//   while the start-up delay its fuses select (counted from VCC) has not run
//   out: after it the chip runs its program. The classic parts (AT90S,
//   ATtiny28) want RESET and BS at 0 for 100 ns before 12 V and BS kept 100 ns
//   after. A missed rule leaves the chip out of programming mode (and is
//   reported); RESET below 12 V or VCC gone ends it.
// - XA1/XA0 choose what a positive XTAL1 pulse loads from the data pins:
//   00 address (BS1 0 low byte, 1 high byte), 01 data (BS1 0 low, 1 high),
//   10 command, 11 nothing.
// - A positive PAGEL pulse latches the data into the page buffer: with BS1 1
//   the flash word (low and high data bytes) at the low address byte, with
//   BS1 0 the EEPROM byte. Where one pin carries BS1 and PAGEL (ATtiny26,
//   ATtiny2313) its rise selects the high data byte, loaded after it, so the
//   buffer takes the word (or the EEPROM byte) when the pin falls.
// - A negative /WR pulse starts the loaded command's write: flash page (BS1
//   0), EEPROM page (or byte on the ATmega161/163), chip erase, fuse (BS1/BS2
//   choose low, high, extended), lock. RDY/BSY is low while the cycle runs.
// - /OE at 0 puts the byte the command, address and BS1/BS2 choose on the
//   data pins; at 1 they float.
// - The classic parts (byteWise) have one BS pin, no PAGEL and no page buffer:
//   XA1/XA0 01 loads the one data byte whatever BS says, and a /WR pulse with
//   command 0x10 programs it into the flash byte BS chooses (0 low, 1 high),
//   with 0x11 into the EEPROM byte; RDY/BSY follows. Chip erase and fuse
//   programming last as long as /WR stays low: a pulse shorter than the data
//   sheet's leaves the chip as it was (reported). Lock bits are written from
//   bits 1 (LB1) and 2 (LB2); command 0x04 reads the fuse byte with LB1 in bit
//   7 and LB2 in bit 6, at the BS level the part's sheet names (fuseReadBs).
// - XTAL2, the oscillator's output, is the inverted XTAL1 while VCC is on.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/chips/avr_core.h"

enum class AvrHvEntry : uint8_t {
  kXtalPulses,  // six XTAL1 pulses before 12 V; prog-enable pins kept 100 ns
  kBs1Low,      // BS1 at 0 before 12 V and kept 100 ns
  kQuiet,       // prog-enable pins kept 10 us; no command for 300 us
  kResetBsLow,  // RESET and BS at 0 for 100 ns before 12 V; BS kept 100 ns
};

// Package pins of the parallel interface, numbered as in the data sheet's
// pin-out. Two signals may share a pin (bs2 == xa1, pagel == bs1).
struct AvrParallelPins {
  std::array<int, 8> data{};  // DATA0..DATA7
  int rdy = 0, oe = 0, wr = 0, bs1 = 0, xa0 = 0, xa1 = 0, pagel = 0, bs2 = 0, xtal1 = 0;
  AvrHvEntry entry = AvrHvEntry::kXtalPulses;
  std::array<int, 4> progEnable{};  // pins at 0 when 12 V arrives; 0 = unused slot
  int agnd = 0;                     // analog ground, tied to GND inside: either grounds the chip
  bool startUpLimit = false;        // 12 V must come before the start-up delay runs out
  int xtal2 = 0;                    // the oscillator's output
  bool byteWise = false;            // the classic interface (see above)
  int fuseReadBs = 1;               // byteWise: BS level that reads fuse and lock bits
};

// The parallel pins of the part's package; nullptr for a part the parallel
// interface does not serve (the 8-pin parts use high-voltage serial).
const AvrParallelPins* FindAvrParallelPins(const AvrPart& part);

// 12 V on RESET: the window the data sheets give.
constexpr int kAvrHvMinMv = 11'500;
constexpr int kAvrHvMaxMv = 12'500;
constexpr int kAvrEntryXtalPulses = 6;
constexpr uint64_t kAvrProgEnableHoldNs = 10'000;    // ATmega48/88/168
constexpr uint64_t kAvrOldProgEnableHoldNs = 100;   // the older parts
constexpr uint64_t kAvrFirstCommandNs = 300'000;

// The start-up delay the ATtiny2313's low fuse selects: the time-out SUT adds
// (0, 4 ms, 64 ms) and 20 oscillator cycles; none ends without a clock, and
// the socket feeds no crystal or external clock. Figures from memory of the
// data sheet's start-up tables.
uint64_t AvrStartUpNs(const AvrCore& core);
constexpr uint64_t kAvrNeverStarts = UINT64_MAX;

class AvrParallel : public SimChip {
 public:
  // The part must have parallel pins (FindAvrParallelPins): one of AvrParts() or
  // AvrClassicParts().
  explicit AvrParallel(const AvrPart& part);

  std::string Name() const override { return core.part().name; }
  int PinCount() const override { return core.part().pins.count; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override {
    return {core.part().pins.vcc, core.part().minMv, core.part().maxMv};
  }

  AvrCore core;
  const AvrParallelPins& pins() const { return pins_; }
  // In programming mode (12 V on RESET, entered by the rules).
  bool Programming() const { return mode_ == Mode::kProgramming; }

 private:
  enum class Mode { kOff, kRunning, kEntering, kProgramming, kRefused };
  struct Levels {
    int reset = 0, xtal1 = 0, pagel = 0, wr = 1, oe = 1, xa0 = 0, xa1 = 0, bs1 = 0, bs2 = 0;
    uint8_t data = 0;
    uint8_t enable = 0;  // prog-enable pins, one bit each
  };
  bool PagelShared() const { return pins_.pagel == pins_.bs1; }
  bool Powered(const SimChipPins& pins) const;
  Levels Read(const SimChipPins& pins) const;
  void PowerDown();
  void Entry(uint64_t now, bool hv, const Levels& l);
  uint64_t HoldNs() const;
  bool Early(uint64_t now, const char* what);  // a command before the chip takes one
  void Load(const Levels& l);
  void Latch(const Levels& l);
  void Write(const Levels& l);
  void WriteByteWise(const Levels& l);
  void EndPulse();  // /WR back at 1 after a timed pulse
  int ClassicFuseLock() const;
  int Driven();    // the byte /OE puts on the data pins; -1 none
  void Refresh();  // RDY/BSY and the data pins after a change or a wait

  const AvrParallelPins& pins_;
  Mode mode_ = Mode::kOff;
  Levels last_;
  bool hv_ = false;           // 12 V on RESET
  bool hvWithoutVcc_ = false;
  int xtalPulses_ = 0;        // with RESET at 0, since it went there
  bool busy_ = false;
  int out_ = -1;
  uint64_t hvAt_ = 0;       // 12 V arrived
  uint64_t vccAt_ = 0;      // VCC came
  uint64_t resetLowAt_ = 0;   // RESET went to 0 (kNotLow while at 1)
  uint64_t enableAt_ = 0;     // the prog-enable pins last changed
  uint8_t pulse_ = 0;         // command of the timed /WR pulse under way; 0 none
  uint64_t pulseAt_ = 0;
  uint8_t command_ = 0;
  uint8_t addressLow_ = 0, addressHigh_ = 0;
  uint8_t dataLow_ = 0xFF, dataHigh_ = 0xFF;
};
