// Serial programming of an AVR at its own pins (RESET, MOSI, MISO, SCK; PDI and
// PDO on the ATmega64/128), as the data sheets' serial downloading chapter
// gives it, over the core's memories.
//
// - RESET held low with the supply on for 20 ms makes the chip listen; from
//   then on it takes MOSI at each rising SCK edge and changes MISO at each
//   falling edge, most significant bit first, four bytes an instruction.
// - While it listens it looks for AC 53 at its byte boundaries and answers
//   nothing else (MISO floats); found, it echoes 0x53 during the third byte of
//   Programming Enable (AC 53 xx yy) and takes instructions from then on,
//   four bytes each, echoing each byte during the next one; a read answers its
//   data during the fourth. A frame that is off by some bits finds no echo:
//   an extra SCK pulse per try, or a RESET pulse, brings it round. RESET high
//   or the supply gone ends it all.
// - Both halves of an SCK period must last more than 2 CPU clock cycles (3 at
//   12 MHz and above). The clock is what the fuses select (CKSEL, CKDIV8) when
//   RESET goes low; an external source is whatever the board feeds the clock
//   pins (externalClockHz), else the programmer's clock on the chip's clock
//   input (in the socket, where a module names that pin). An edge of a shorter
//   half-period is not seen, so a fast SCK is misread; without a clock the
//   chip sees nothing at all.
// - SPIEN unprogrammed, RSTDISBL programmed or debugWIRE on: RESET does not
//   take the chip into serial programming; it never listens.
// - SPIEN cannot be changed from here: a fuse write keeps it.
// - The AT90S parts take flash and EEPROM a byte at a time and their lock
//   bits in the second byte; their fuse instructions differ by part. The
//   ATtiny26 takes its lock bits in the second byte too (AC 1111 11ii).
// - A writing instruction the chip does not have (EEPROM pages on a part
//   without them, a fuse write the part lacks) is a violation. A read of a
//   byte the chip lacks, or of a lock mode 3 chip's flash or EEPROM, answers
//   nothing but the echo.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/avr_core.h"

// Supply and RESET low before the chip takes serial instructions.
constexpr uint64_t kAvrSerialEnableNs = 20'000'000;

class AvrSerial : public SimChip {
 public:
  explicit AvrSerial(const AvrPart& part);

  std::string Name() const override { return core.part().name; }
  int PinCount() const override { return core.part().pins.count; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override {
    return {core.part().pins.vcc, core.part().minMv, core.part().maxMv};
  }

  AvrCore core;
  // Frequency the board feeds the clock pins (0: nothing, as in the socket).
  uint32_t externalClockHz = 0;

  // Programming Enable has been received since RESET went low.
  bool Enabled() const { return enabled_; }

 private:
  bool Listening(uint64_t now) const;
  bool HalfPeriodOk(uint64_t ns) const;
  void Arm(uint64_t now, uint32_t fedHz);
  void Release();
  void PowerDown();
  void Shift(int bit);
  int Byte(uint8_t b);  // the byte to answer next, -1 to leave MISO floating
  int Answer();   // the read's data, after the third byte
  void Execute(); // after the fourth byte
  int At90sAnswer(uint8_t op) const;
  void At90sExecute(uint8_t op, uint8_t b2, uint32_t address);
  void NotInTheSet();

  bool powered_ = false;
  int reset_ = 1;
  int sck_ = 0;
  bool armed_ = false;     // powered with RESET low
  uint64_t armedAt_ = 0;
  bool refused_ = false;   // latched with the reset
  uint32_t clockHz_ = 0;
  uint64_t lastRise_ = 0;
  uint64_t lastFall_ = 0;
  bool riseOk_ = false;
  int mosi_ = 0;           // MOSI taken at the last rising edge

  int bits_ = 0;
  uint8_t in_ = 0;
  std::array<uint8_t, 4> bytes_{};
  int count_ = 0;          // bytes of the instruction so far
  uint8_t previous_ = 0;   // the last byte, while programming is not enabled
  uint8_t out_ = 0;
  int miso_ = 1;
  bool driving_ = false;
  bool enabled_ = false;
};
