// High-voltage serial programming of the 8-pin AVRs at their own pins, as the
// data sheets' high-voltage serial chapters give it, over the same core (and
// so the same memories) as the other front ends.
//
// - Entry: VCC (4.5 to 5.5 V) on, the prog-enable pins SDI, SII and SDO at 0,
//   then 12 V (11.5 to 12.5 V) on RESET. The AT90S2323/2343 and ATtiny11/12/15
//   want the prog-enable pins kept 100 ns after and no instruction for 10 us;
//   the ATtiny13/25 want 12 V 20 to 60 us after VCC (later, the chip runs its
//   program), the pins kept 10 us and no instruction for 300 us. A missed rule
//   leaves the chip out of programming mode (and is reported); RESET below
//   12 V or VCC gone ends it.
// - Every instruction is an 11-bit frame clocked in on rising SCI edges: a 0,
//   the byte most significant bit first, two 0s, on SII (the instruction) and
//   SDI (the data) together. The SII byte carries the parallel interface's
//   control signals: bit 6 XA1, 5 XA0, 4 BS1, 3 /WR, 2 /OE, 1 BS2, 0 PAGEL.
//   XA1/XA0 other than 11 load the SDI byte (00 address, 01 data, 10 command;
//   BS1 picks the high byte); PAGEL rising latches the page buffer (paged
//   parts); /WR falling starts the loaded command's write; /OE at 0 loads the
//   byte read into SDO's shift register.
// - SDO: while a frame follows an /OE instruction it shifts that byte out,
//   most significant bit first, one bit per rising edge (bit 7 before the
//   first); otherwise it is RDY/BSY: low while a write cycle runs. An
//   instruction other than an idle one during a cycle is ignored (reported).
#pragma once

#include <cstdint>
#include <string>

#include "sim/chips/avr_core.h"

// Which generation of the entry rules the chip follows.
enum class AvrHvspEntry : uint8_t {
  kOlder,  // AT90S2323/2343, ATtiny11/12/15
  kNewer,  // ATtiny13, ATtiny25/45/85
};

// How fuse and lock bytes cross the data lines.
enum class AvrHvspLayout : uint8_t {
  kAt90s,  // one fuse byte; the read gives LB1 LB2 SPIEN x x x x FSTRT/RCEN; LB2/LB1 written in bits 2..1
  kTiny,   // one fuse byte; lock read x x x x x LB2 LB1 x; LB2/LB1 written in bits 2..1
  kNewer,  // fuses low, high, extended by BS1/BS2 as in parallel mode; LB2/LB1 in bits 1..0
};

// Package pins of the high-voltage serial interface, as in the data sheet's pin-out.
struct AvrHvspPins {
  int sci = 0, sdi = 0, sii = 0, sdo = 0;
  AvrHvspEntry entry = AvrHvspEntry::kOlder;
  AvrHvspLayout layout = AvrHvspLayout::kTiny;
};

// The serial pins of the part; nullptr for a part not programmed this way.
const AvrHvspPins* FindAvrHvspPins(const AvrPart& part);

constexpr int kAvrHvspFrameBits = 11;
constexpr int kAvrHvspMinVccMv = 4'500;
constexpr int kAvrHvspMaxVccMv = 5'500;
constexpr uint64_t kAvrHvspOldHoldNs = 100;
constexpr uint64_t kAvrHvspOldFirstNs = 10'000;
constexpr uint64_t kAvrHvspHoldNs = 10'000;
constexpr uint64_t kAvrHvspFirstNs = 300'000;
constexpr uint64_t kAvrHvspVccMinNs = 20'000;  // VCC to 12 V, the newer parts
constexpr uint64_t kAvrHvspVccMaxNs = 60'000;

class AvrHvsp : public SimChip {
 public:
  // The part must have serial pins (FindAvrHvspPins).
  explicit AvrHvsp(const AvrPart& part);

  std::string Name() const override { return core.part().name; }
  int PinCount() const override { return core.part().pins.count; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override {
    return {core.part().pins.vcc, core.part().minMv, core.part().maxMv};
  }

  AvrCore core;
  const AvrHvspPins& pins() const { return pins_; }
  bool Programming() const { return mode_ == Mode::kProgramming; }

 private:
  enum class Mode { kOff, kRunning, kProgramming, kRefused };
  bool Newer() const { return pins_.entry == AvrHvspEntry::kNewer; }
  int Enable(const SimChipPins& pins) const;  // prog-enable levels, one bit each
  void PowerDown();
  void Entry(const SimChipPins& pins, int resetMv);
  void Edge(const SimChipPins& pins);
  void Instruction(uint8_t sii, uint8_t sdi);
  static bool Idle(uint8_t sii, uint8_t last);
  void Load(uint8_t sii, uint8_t sdi);
  void Latch(uint8_t sii);
  void Write(uint8_t sii);
  int Driven(uint8_t sii);
  void Refresh();

  const AvrHvspPins& pins_;
  Mode mode_ = Mode::kOff;
  bool hv_ = false;
  bool hvWithoutVcc_ = false;
  uint64_t vccAt_ = 0, hvAt_ = 0;
  int enableAtHv_ = 0;
  int sci_ = 0;
  int bits_ = 0;  // rising edges of the frame so far
  uint16_t sii_ = 0, sdi_ = 0;
  uint8_t last_ = 0x6C;  // the control signals of the last instruction: idle
  int shift_ = -1;       // byte shifting out on SDO; -1 none (RDY/BSY), -2 nothing read
  int shiftLeft_ = 0;
  bool busy_ = false;
  uint8_t command_ = 0;
  uint8_t addressLow_ = 0, addressHigh_ = 0;
  uint8_t dataLow_ = 0xFF, dataHigh_ = 0xFF;
};
