/*
 * Turns pin changes into counter steps, counted programming pulses and reads. Update does most of
 * the work: it starts programming when P3.0 falls, steps the counter on later P3.0 edges and
 * judges each P3.2 pulse from its fall to its rise. ProgRises passes good write and lock pulses to
 * Count, which changes a cell or lock bit once a train is full. Output answers from the mode,
 * counter and clock state that Update last stored.
 */
#include "sim/chips/p97c2051.h"

#include <string>

namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

const std::vector<X051Part>& P97cX051Parts() {
  // Identification bytes: stand-ins, no sheet gives them.
  static const std::vector<X051Part> parts = {
      {"97C1051", 1024, {0x9C, 0x11}},
      {"97C2051", 2048, {0x9C, 0x21}},
  };
  return parts;
}

const X051Part* FindP97cX051Part(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const X051Part& part : P97cX051Parts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

P97cX051::P97cX051(const X051Part& part) : X051Chip(part, 4500, 5500) {}

// Only arms the entry; programming_ is set later, in Update. p30_ starts at 1 so that the first
// low level Update sees counts as the fall.
bool P97cX051::EnterProgramming(const SimChipPins& pins) {
  armed_ = Level(pins, Mcs51Port(3, 0)) == 1;
  p30_ = 1;
  return false;  // programming starts when P3.0 falls
}

// Drops an unfinished train so that its pulses cannot add to one in a later session.
void P97cX051::LeaveProgramming(bool) {
  armed_ = false;
  pulsing_ = false;
  trainPulses_ = 0;
}

// The key holds P3.3, P3.4, P3.5 and P3.7 from bit 3 down to bit 0: P3.3 low and the others high
// give 0b0111, a write.
P97cX051::Mode P97cX051::ModeOf(const SimChipPins& pins) const {
  const int key = Level(pins, Mcs51Port(3, 3)) << 3 | Level(pins, Mcs51Port(3, 4)) << 2 |
                  Level(pins, Mcs51Port(3, 5)) << 1 | Level(pins, Mcs51Port(3, 7));
  switch (key) {
    case 0b0111: return Mode::kWrite;
    case 0b0011: return Mode::kRead;
    case 0b0000: return Mode::kSignature;
    case 0b1111: return Mode::kLock1;
    case 0b1100: return Mode::kLock2;
    case 0b1000: return Mode::kErase;
    default: return Mode::kNone;
  }
}

void P97cX051::Update(const SimChipPins& pins) {
  const int p30 = Level(pins, Mcs51Port(3, 0));
  const int prog = Level(pins, Mcs51Port(3, 2));
  if (!Level(pins, kMcs51Rst)) armed_ = false;
  clockOn_ = pins.ClockHz(Pin(kMcs51Xtal1)) > 0;
  mode_ = ModeOf(pins);
  if (!programming_) {
    if (armed_ && p30_ && !p30) {
      armed_ = false;
      programming_ = true;
      trainPulses_ = 0;
    }
    p30_ = p30;
    // Tracked before programming too, so that a P3.2 already low at the start is not taken for a
    // fall.
    prog_ = prog;
    pulsing_ = false;
    return;
  }

  // Handled before P3.2: a pulse falling in the same update belongs to the new address, while one
  // rising with the step is already spoiled.
  if (p30 != p30_) {
    Step();
    trainPulses_ = 0;
    if (pulsing_) pulseGood_ = false;
  }
  p30_ = p30;
  const uint8_t data = DataPort(pins);
  const int vppMv = pins.Millivolts(Pin(kMcs51Rst));
  const bool vppGood = vppMv >= kVppMinMv && vppMv <= kVppMaxMv;
  // A spoiled pulse stays spoiled until P3.2 falls again, even if the levels return before it
  // rises.
  if (pulsing_ && (mode_ != pulseMode_ || data != pulseData_ || !vppGood || !clockOn_)) pulseGood_ = false;
  if (!vppGood) trainPulses_ = 0;  // a train ends with its voltage

  if (!prog && prog_) {
    pulsing_ = true;
    pulseMode_ = mode_;
    pulseData_ = data;
    pulseGood_ = vppGood && clockOn_;
    const bool programs = mode_ == Mode::kWrite || mode_ == Mode::kLock1 || mode_ == Mode::kLock2;
    if (mode_ == Mode::kErase) {
      Violation("P3.2 pulse in the erase mode's levels: the chip has no electrical erase");
    } else if (programs && !clockOn_) {
      Violation("P3.2 pulse without the clock on XTAL1");
    } else if (programs && !vppGood) {
      Violation("P3.2 pulse with " + std::to_string(vppMv) + " mV on RST/VPP; it needs 12.0 to 13.0 V");
    }
  } else if (prog && !prog_) {
    ProgRises();
  }
  prog_ = prog;
}

void P97cX051::ProgRises() {
  pulsing_ = false;
  if (pulseMode_ != Mode::kWrite && pulseMode_ != Mode::kLock1 && pulseMode_ != Mode::kLock2) return;
  if (!pulseGood_) {
    Violation("P3.2 pulse at " + Hex(counter_, 3) + " could not count");
    return;
  }
  Count();
}

void P97cX051::Count() {
  if (trainPulses_ == 0 || trainMode_ != pulseMode_ || trainAddress_ != counter_ || trainData_ != pulseData_) {
    trainMode_ = pulseMode_;
    trainAddress_ = counter_;
    trainData_ = pulseData_;
    trainPulses_ = 0;
  }
  // Testing for equality writes once per train: pulse 26 changes nothing more. Without faults, a
  // cell at 0xF0 given 25 pulses of 0x3C becomes 0x30.
  if (++trainPulses_ != kPulsesPerCell) return;
  if (trainMode_ == Mode::kWrite) {
    if (!LockBit(1)) code[trainAddress_] = faults.Programmed(trainAddress_, uint8_t(code[trainAddress_] & trainData_));
  } else if (lockWritesLost > 0) {
    --lockWritesLost;
  } else {
    lockBits |= trainMode_ == Mode::kLock1 ? 1 : 2;
  }
}

uint8_t P97cX051::ReadCode(uint32_t address) const {
  if (LockBit(2)) return 0xFF;
  return faults.Read(address, code[address]);
}

int P97cX051::Output(int pin) const {
  // P1 is released while P3.2 is low, when it carries the programmer's data.
  if (!programming_ || !clockOn_ || prog_ == 0) return -1;
  if (mode_ == Mode::kRead) return DataOutput(pin, true, ReadCode(counter_));
  if (mode_ == Mode::kSignature) return DataOutput(pin, true, counter_ < 2 ? signature[counter_] : 0xFF);
  return -1;
}
