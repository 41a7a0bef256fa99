/*
 * Turns pin levels into bits, bits into bytes, and four-byte instructions into calls on the core
 * that holds the memories. Inputs follows supply and RESET and passes a bit to Shift once both
 * halves of an SCK pulse were long enough. Shift hands full bytes to Byte, which calls Answer
 * after the third byte of an instruction and Execute after the fourth. What Byte returns goes out
 * on MISO during the following byte. RESET going low starts a session through Arm; RESET going
 * high or a lost supply ends it.
 */
#include "sim/chips/avr_serial.h"

#include <cstdio>

namespace {

constexpr uint8_t kEnable1 = 0xAC;
constexpr uint8_t kEnable2 = 0x53;
constexpr uint64_t kSecondNs = 1'000'000'000;
constexpr uint32_t kFastClockHz = 12'000'000;

// The reading instructions: answered during the third byte, nothing to do after.
bool Reads(uint8_t op) {
  switch (op) {
    case 0x20: case 0x28: case 0xA0: case 0x30: case 0x38: case 0x50: case 0x58: case 0xF0:
      return true;
    default:
      return false;
  }
}

}  // namespace

AvrSerial::AvrSerial(const AvrPart& part) : core(part, Breach()) {}

void AvrSerial::Advance(uint64_t ns) { core.Advance(ns); }

int AvrSerial::Output(int pin) const {
  return pin == core.part().pins.miso && powered_ && armed_ && driving_ ? miso_ : -1;
}

// A clock of 0 Hz means the chip cannot run, so no SCK edge counts however long RESET has been
// low.
bool AvrSerial::Listening(uint64_t now) const {
  return armed_ && !refused_ && clockHz_ && now - armedAt_ >= kAvrSerialEnableNs;
}

// The half period must be strictly longer than 2 clock cycles, or 3 from 12 MHz up: at 1 MHz 2000
// ns fails and 2001 ns passes. Returning early from one second up keeps ns * clockHz_ within 64
// bits.
bool AvrSerial::HalfPeriodOk(uint64_t ns) const {
  if (ns >= kSecondNs) return true;
  const uint64_t cycles = clockHz_ >= kFastClockHz ? 3 : 2;
  return ns * clockHz_ > cycles * kSecondNs;
}

// Clock and refusal are sampled here only, so a fuse written during a session changes neither
// until RESET goes low again.
void AvrSerial::Arm(uint64_t now, uint32_t fedHz) {
  armed_ = true;
  armedAt_ = lastRise_ = lastFall_ = now;
  riseOk_ = false;
  // The fuses take effect with the reset.
  refused_ = core.SerialRefused();
  clockHz_ = core.ClockHz(fedHz);
  bits_ = count_ = 0;
  previous_ = 0;
  enabled_ = driving_ = false;
}

void AvrSerial::Release() { armed_ = enabled_ = driving_ = false; }

void AvrSerial::PowerDown() {
  powered_ = false;
  Release();
  core.PowerDown();
}

void AvrSerial::Inputs(const SimChipPins& pins) {
  core.Sync(pins.Now());
  const AvrPart& part = core.part();
  if (!SupplyGood(pins, part.pins.vcc, part.pins.gnd, part.minMv, part.maxMv)) {
    if (powered_) PowerDown();
    return;
  }
  const uint64_t now = core.Now();
  const int reset = pins.Level(part.pins.reset);
  const int sck = pins.Level(part.pins.sck);
  // The board's clock, else the programmer's on the clock input.
  const uint32_t fedHz = externalClockHz ? externalClockHz : part.pins.xtal1 ? pins.ClockHz(part.pins.xtal1) : 0;
  if (!powered_) {
    powered_ = true;
    // The first levels after power-up are only recorded, so a pin already high does not count as
    // an edge.
    core.PowerUp();
    reset_ = reset;
    sck_ = sck;
    if (!reset) Arm(now, fedHz);
    return;
  }
  if (reset != reset_) {
    reset_ = reset;
    if (reset) {
      Release();
    } else {
      Arm(now, fedHz);
    }
  }
  if (sck == sck_ || !armed_) {
    // SCK is tracked even while RESET is high; otherwise a stale level would look like an edge
    // once armed.
    sck_ = sck;
    return;
  }
  sck_ = sck;
  if (sck) {
    riseOk_ = Listening(now) && HalfPeriodOk(now - lastFall_);
    lastRise_ = now;
    mosi_ = pins.Level(part.pins.mosi);
    return;
  }
  // A pulse with either half too short is dropped whole, which leaves the following bits out of
  // step with the programmer's bytes.
  const bool seen = riseOk_ && HalfPeriodOk(now - lastRise_);
  lastFall_ = now;
  if (seen) Shift(mosi_);
}

void AvrSerial::Shift(int bit) {
  in_ = uint8_t(in_ << 1 | (bit ? 1 : 0));
  if (++bits_ < 8) {
    // MISO changes on the falling edge: after the first bit of a byte it shows bit 6, since bit 7
    // went out when the previous byte ended.
    miso_ = out_ >> (7 - bits_) & 1;
    return;
  }
  bits_ = 0;
  const int next = Byte(in_);
  // Byte returns -1 for no answer, which floats MISO through the next byte.
  driving_ = next >= 0;
  out_ = uint8_t(next);
  miso_ = out_ >> 7 & 1;
}

int AvrSerial::Byte(uint8_t b) {
  // count_ is 2 once AC 53 is found, so the last two bytes of the enabling instruction skip this
  // search.
  if (!enabled_ && count_ < 2) {
    // Until programming is enabled the chip watches its byte boundaries for
    // AC 53, answering nothing else: a frame off by some bits finds no echo.
    const bool found = previous_ == kEnable1 && b == kEnable2;
    previous_ = b;
    if (!found) return -1;
    bytes_[0] = kEnable1;
    count_ = 1;
  }
  bytes_[size_t(count_++)] = b;
  uint8_t out = b;  // the echo
  if (count_ == 3) {
    int answer = Answer();
    // Without an answer the echo of the third byte stands.
    if (answer >= 0) out = uint8_t(answer);
  } else if (count_ == 4) {
    Execute();
    count_ = 0;
  }
  return out;
}

int AvrSerial::Answer() {
  if (!enabled_) return -1;
  const uint8_t op = bytes_[0];
  const uint8_t b2 = bytes_[1];
  const uint8_t b3 = bytes_[2];
  const uint32_t address = uint32_t(b2) << 8 | b3;
  switch (op) {
    case 0x20:
    case 0x28:
      // The instruction carries a word address and the opcode picks the byte: 28 00 10 reads byte
      // 0x21.
      return core.ReadFlash(address * 2 + (op == 0x28 ? 1 : 0));
    case 0xA0:
      return core.ReadEeprom(address);
    case 0xF0:
      return core.part().pollInstruction ? (core.Busy() ? 1 : 0) : -1;
    default:
      break;
  }
  int value = -1;
  if (core.part().serialSet != AvrSerialSet::kMega) {
    value = At90sAnswer(op);
  } else if (op == 0x38) {
    value = core.Calibration(b3 & 0x03);
  } else if (op == 0x50 && b2 == 0x00) {
    value = core.ReadFuse(0);
  } else if (op == 0x58 && b2 == 0x08) {
    value = core.ReadFuse(1);
  } else if (op == 0x50 && b2 == 0x08) {
    value = core.ReadFuse(2);
  } else if (op == 0x58 && b2 == 0x00) {
    value = core.ReadLock();
  }
  // Signature reads are common to all the serial sets, so they stand outside the chain above.
  if (op == 0x30) value = core.Signature(b3 & 0x03);
  if (value >= 0 && core.Busy()) {
    Violation("instruction " + Hex(op) + " during a write cycle, ignored");
    return -1;
  }
  return value;
}

void AvrSerial::Execute() {
  const uint8_t op = bytes_[0];
  const uint8_t b2 = bytes_[1];
  const uint32_t address = uint32_t(b2) << 8 | bytes_[2];
  const uint8_t data = bytes_[3];
  // This must precede the enabled_ test, as it is what sets enabled_.
  if (op == kEnable1 && b2 == kEnable2) {
    enabled_ = true;
    return;
  }
  if (!enabled_ || Reads(op)) return;
  if (core.part().serialSet != AvrSerialSet::kMega) {
    At90sExecute(op, b2, address);
    return;
  }
  const AvrPart& part = core.part();
  if (op == 0xAC && (b2 & 0xE0) == 0x80) {
    core.ChipErase();
  } else if (op == 0xAC && (b2 & 0xE0) == 0xE0) {
    // Unused upper bits are filled with ones, so only the two lock bits can be programmed (0
    // programs).
    core.WriteLock(part.lockInSecondByte ? uint8_t(0xFC | (b2 & 0x03)) : data);
  } else if (op == 0xAC && (b2 == 0xA0 || b2 == 0xA8 || b2 == 0xA4)) {
    core.WriteFuse(b2 == 0xA0 ? 0 : b2 == 0xA8 ? 1 : 2, data, true);
  } else if (op == 0x40 || op == 0x48) {
    core.LoadFlashPage(bytes_[2], op == 0x48, data);
  } else if (op == 0x4C) {
    core.WriteFlashPage(address);
  } else if (op == 0xC0) {
    core.WriteEeprom(address, data);
  } else if (op == 0xC1 && part.serialEepromPages) {
    core.LoadEepromPage(bytes_[2], data);
  } else if (op == 0xC2 && part.serialEepromPages) {
    core.WriteEepromPage(address);
  } else {
    NotInTheSet();
  }
}

void AvrSerial::NotInTheSet() {
  Violation("instruction " + Hex(bytes_[0]) + " " + Hex(bytes_[1]) + " is not in this chip's serial set");
}

// The AT90S reads: "Read Fuse Bits" xxSB A987 (2333/4433), "Read Lock Bits"
// xxxx x21x (2333/4433), "Read Lock and FSTRT Bits" 12Sx xxxF (4434/8535);
// the others read neither.
int AvrSerial::At90sAnswer(uint8_t op) const {
  const AvrSerialSet set = core.part().serialSet;
  const int lb1 = core.ReadLock() & 0x01;
  const int lb2 = core.ReadLock() >> 1 & 0x01;
  if (set == AvrSerialSet::kAt90sFuses && op == 0x50) return core.ReadFuse(0);
  // With LB1 programmed (0) and LB2 not (1) this gives 0xF9 | 0x04 = 0xFD.
  if (set == AvrSerialSet::kAt90sFuses && op == 0x58) return 0xF9 | lb2 << 2 | lb1 << 1;
  if (set == AvrSerialSet::kAt90sFstrt && op == 0x58) return 0x1E | lb1 << 7 | lb2 << 6 | (core.ReadFuse(0) & 0x21);
  return -1;
}

// AT90S writes: flash and EEPROM a byte at a time; lock bits LB2/LB1 in bits
// 2/1 of the second byte (AC 111x x21x); FSTRT in bit 0 of AC 1011 111F
// (4434/8535); the five fuse bits in AC 101B A987 (2333/4433). SPIEN stays.
void AvrSerial::At90sExecute(uint8_t op, uint8_t b2, uint32_t address) {
  const AvrSerialSet set = core.part().serialSet;
  const uint8_t data = bytes_[3];
  if (op == 0xAC && (b2 & 0xE0) == 0x80) {
    core.ChipErase();
  } else if (op == 0xAC && (b2 & 0xE0) == 0xE0) {
    // A second byte of 0xFD gives 0xFE, which programs LB1 alone.
    core.WriteLock(uint8_t(0xFC | (b2 >> 1 & 0x03)));
  } else if (op == 0xAC && set == AvrSerialSet::kAt90sFstrt && (b2 & 0xFE) == 0xBE) {
    core.WriteFuse(0, uint8_t(0xFE | (b2 & 1)), true);
  } else if (op == 0xAC && set == AvrSerialSet::kAt90sFuses && (b2 & 0xE0) == 0xA0) {
    // The low five bits are the fuses and the rest are passed as ones: 0xB5 becomes 0xF5.
    core.WriteFuse(0, uint8_t(0xE0 | (b2 & 0x1F)), true);
  } else if (op == 0x40 || op == 0x48) {
    core.WriteFlashByte(address * 2 + (op == 0x48 ? 1 : 0), data);
  } else if (op == 0xC0) {
    core.WriteEeprom(address, data);
  } else {
    NotInTheSet();
  }
}
