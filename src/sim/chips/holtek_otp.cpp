/*
 * Simulates a one-time programmable chip as its writer sees it: four data pins carry nibbles, low
 * nibble first, under a clock, a direction and a mode pin. Inputs takes each socket change,
 * settles the supplies first and then handles the direction, mode and clock edges in that order. A
 * rise of the mode pin under VPP opens program or identify mode. In program mode an address must
 * come first; words are then written or read at a shared counter. The clock's high time on a
 * word's fourth nibble is the programming pulse, and only a complete read steps the counter, so a
 * word can be written and then read back.
 */
#include "sim/chips/holtek_otp.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr int kNibbleBits = 4;
constexpr int kWordNibbles = 4;
constexpr int kIdBits = 8;
// A level on RES above what any supply of the part reaches: meant as VPP.
constexpr int kHighVoltageMv = 9000;

enum class Package { kDip18, kDip24, kDip28 };

// The writer's pins fall on the same socket pins in every package the
// program places: PA0..PA3, VSS, RES, VDD, OSC1 (clock), PA4 (mode) and
// PA5 (direction).
HoltekOtpPart Standard(const char* name, Package package, uint32_t words, int bits) {
  HoltekOtpPart part;
  part.name = name;
  part.programWords = words;
  part.wordBits = bits;
  switch (package) {
    case Package::kDip18:
      part.pinCount = 18;
      // The row offsets the pins in the socket: pin 8 here with row 3 lands where pin 10 lands
      // with row 1, which is VSS on the longer packages.
      part.row = 3;
      part.vss = 8;
      part.res = 11;
      part.vdd = 12;
      part.clock = 13;
      part.direction = 17;
      part.mode = 18;
      part.data = {4, 3, 2, 1};
      break;
    case Package::kDip24:
    case Package::kDip28: {
      // Four more pins, two per side, move the whole far side up by 4: RES is pin 15 of 24 and pin
      // 19 of 28, both opposite pin 10.
      const int shift = package == Package::kDip24 ? 0 : 4;
      part.pinCount = package == Package::kDip24 ? 24 : 28;
      part.row = 1;
      part.vss = 10;
      part.res = 15 + shift;
      part.vdd = 16 + shift;
      part.clock = 17 + shift;
      part.direction = 21 + shift;
      part.mode = 22 + shift;
      part.data = {6, 5, 4, 3};
      break;
    }
  }
  return part;
}

// The remote-control part of the second configuration: VDD on 8, RES on 12.
HoltekOtpPart RemoteControl(const char* name, uint32_t words) {
  HoltekOtpPart part;
  part.name = name;
  part.pinCount = 24;
  part.row = 1;
  part.vdd = 8;
  part.vss = 10;
  part.res = 12;
  part.clock = 3;
  part.mode = 4;
  part.direction = 11;
  part.data = {22, 21, 20, 19};
  part.programWords = words;
  return part;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

const std::vector<HoltekOtpPart>& HoltekOtpParts() {
  static const std::vector<HoltekOtpPart> parts = {
      Standard("HT48R05A-1", Package::kDip18, 1024, 14),
      Standard("HT46R47", Package::kDip18, 2048, 14),
      Standard("HT48R10A-1", Package::kDip24, 1024, 14),
      Standard("HT48R30A-1", Package::kDip28, 2048, 14),
      Standard("HT48R50A-1", Package::kDip28, 4096, 15),
      RemoteControl("HT48RA0A", 1024),
  };
  return parts;
}

// Ignores case and returns null for an unknown name. The pointer stays valid because the table is
// static and never changes.
const HoltekOtpPart* FindHoltekOtpPart(std::string_view name) {
  for (const HoltekOtpPart& part : HoltekOtpParts()) {
    if (SameName(part.name, name)) return &part;
  }
  return nullptr;
}

HoltekOtp::HoltekOtp(const HoltekOtpPart& part)
    : part_(part), program_(part.programWords, 0), options_(kHoltekOptionWords, 0) {}

uint32_t HoltekOtp::AreaWords(HoltekArea area) const {
  return area == HoltekArea::kProgram ? part_.programWords : kHoltekOptionWords;
}

// The two top bits of an address pick the area, so 4 nibbles leave 14 bits for the word and 5
// leave 18. TakeAddress splits by the same count.
int HoltekOtp::AddressNibbles() const { return part_.programWords > kHoltekFourNibbleWords ? 5 : 4; }

// Lays the stuck bits over the cell without changing it; where masks overlap, the later entry
// wins. A cell of 0x0005 with mask 0x0003 and value 0x0002 reads 0x0006. A word past the end
// starts as 0.
uint16_t HoltekOtp::Stored(HoltekArea area, uint32_t word) const {
  const std::vector<uint16_t>& cells = area == HoltekArea::kProgram ? program_ : options_;
  uint16_t value = word < cells.size() ? cells[word] : 0;
  for (const HoltekFaults::Stuck& s : faults.stuck) {
    if (s.area == area && s.word == word) value = uint16_t((value & ~s.mask) | (s.value & s.mask));
  }
  if (area == HoltekArea::kProgram) value = uint16_t(value & ((1u << part_.wordBits) - 1));
  return value;
}

// Bit 0 of option word 0 is the lock. It is read through Stored, so a stuck bit can hold the chip
// locked or open.
bool HoltekOtp::Locked() const { return Stored(HoltekArea::kOption, 0) & 1; }

// A locked chip shows its program as 0, the same as blank words, while the option words stay
// readable.
uint16_t HoltekOtp::Word(HoltekArea area, uint32_t word) const {
  if (area == HoltekArea::kProgram && Locked()) return 0;
  return Stored(area, word);
}

void HoltekOtp::Inputs(const SimChipPins& pins) {
  // Time must not run backwards here: EndPulse subtracts the pulse start as an unsigned number.
  now_ = std::max(now_, pins.Now());
  Power(pins);
  const int modeLine = pins.Level(part_.mode);
  const int direction = pins.Level(part_.direction);
  const int clock = pins.Level(part_.clock);
  // Direction comes before mode and clock, so that Enter and ClockRise see the new level when
  // several pins change at once.
  if (direction != direction_) {
    direction_ = direction;
    DirectionChanged();
  }
  if (modeLine != modeLine_) {
    modeLine_ = modeLine;
    // Only a rising edge enters a mode. If the pin is already high when VPP arrives, it must fall
    // and rise again.
    if (modeLine && vppOn_ && mode_ == Mode::kRun) Enter(direction_ != 0);
    if (!modeLine && (mode_ == Mode::kProgram || mode_ == Mode::kIdentify)) Leave("the mode pin fell");
  }
  if (clock != clock_) {
    clock_ = clock;
    if (clock) {
      ClockRise(pins);
    } else {
      ClockFall();
    }
  }
}

void HoltekOtp::Power(const SimChipPins& pins) {
  const int vdd = pins.Millivolts(part_.vdd);
  const int vpp = pins.Millivolts(part_.res);
  const bool powered = pins.Grounded(part_.vss) && vdd >= part_.vddMinMv && vdd <= part_.vddMaxMv;
  const bool high = vpp >= kHighVoltageMv;
  // mode_ still holds the state from before this change, which tells VPP that came too early from
  // VDD that was lost. The flag limits the report to one per episode.
  if (high && !powered) {
    if (!unpoweredVpp_) {
      Violation(mode_ == Mode::kOff ? "VPP on RES before VDD" : "VDD went off while VPP was on RES");
    }
    unpoweredVpp_ = true;
  } else {
    unpoweredVpp_ = false;
  }
  const bool inRange = vpp >= part_.vppMinMv && vpp <= part_.vppMaxMv;
  if (high && !inRange) {
    if (!vppReported_) {
      Violation("VPP at " + std::to_string(vpp) + " mV, outside its " + std::to_string(part_.vppMinMv) + " to " +
                std::to_string(part_.vppMaxMv) + " mV: no program mode");
    }
    vppReported_ = true;
  } else {
    vppReported_ = false;
  }
  vppOn_ = powered && high && inRange;
  // This must run before mode_ becomes kOff: Leave reports and cancels a running pulse, and it
  // sets kRun, which the lines below correct when power is gone.
  if (!vppOn_ && (mode_ == Mode::kProgram || mode_ == Mode::kIdentify)) Leave("VPP or VDD went off");
  if (!powered) {
    mode_ = Mode::kOff;
  } else if (mode_ == Mode::kOff) {
    mode_ = Mode::kRun;
  }
}

void HoltekOtp::Enter(bool program) {
  mode_ = program ? Mode::kProgram : Mode::kIdentify;
  addressed_ = false;
  nibbles_ = 0;
  shift_ = 0;
  pulsing_ = false;
  drive_ = -1;
  idBit_ = 0;
}

void HoltekOtp::Leave(const char* why) {
  if (pulsing_) Violation(std::string("programming pulse cut off (") + why + "): nothing programmed");
  pulsing_ = false;
  drive_ = -1;
  mode_ = Mode::kRun;
}

// Drops a partial nibble group but keeps the address and counter, so the writer can turn round and
// verify the word just programmed.
void HoltekOtp::DirectionChanged() {
  if (mode_ != Mode::kProgram) return;
  if (pulsing_) {
    Violation("direction changed during a programming pulse: nothing programmed");
    pulsing_ = false;
  }
  if (!addressed_ && nibbles_ > 0) {
    Violation("direction changed after " + std::to_string(nibbles_) + " of " + std::to_string(AddressNibbles()) +
              " address nibbles");
  } else if (nibbles_ > 0) {
    Violation("direction changed after " + std::to_string(nibbles_) + " nibbles of a word");
  }
  nibbles_ = 0;
  shift_ = 0;
  drive_ = -1;
}

void HoltekOtp::ClockRise(const SimChipPins& pins) {
  if (mode_ == Mode::kIdentify) {
    // The identity goes out lowest bit first on the first data pin, with the other three at 0.
    // After eight bits it reads 0.
    drive_ = direction_ ? -1 : (idBit_ < kIdBits ? (id >> idBit_) & 1 : 0);
    ++idBit_;
    return;
  }
  if (mode_ != Mode::kProgram) return;
  if (!direction_) {
    if (!addressed_) {
      Violation("nibble read before an address");
      drive_ = 0;
      return;
    }
    // The counter has the area's width: a read past the last word wraps.
    drive_ = (Word(area_, counter_ % AreaWords(area_)) >> (kNibbleBits * nibbles_)) & 0xF;
    ++nibbles_;
    return;
  }
  uint32_t nibble = 0;
  for (size_t bit = 0; bit < part_.data.size(); ++bit) nibble |= uint32_t(pins.Level(part_.data[bit]) & 1) << bit;
  // The first nibble is the lowest: 5, 2, 0, 0 build 0x0025.
  shift_ |= nibble << (kNibbleBits * nibbles_);
  ++nibbles_;
  if (!addressed_) {
    if (nibbles_ == AddressNibbles()) TakeAddress();
    return;
  }
  // The clock is still high here; the pulse lasts until it falls, and ClockFall then calls
  // EndPulse.
  if (nibbles_ == kWordNibbles) {
    pulsing_ = true;
    pulseStart_ = now_;
  } else if (nibbles_ > kWordNibbles) {
    Violation("nibble written after a word without its programming pulse");
    nibbles_ = 0;
    shift_ = 0;
  }
}

// With 4 nibbles, 0x4012 splits into area 1 and word 0x012. A refused address leaves addressed_
// false and the nibble count at 0, so another can follow at once.
void HoltekOtp::TakeAddress() {
  const int wordBits = AddressNibbles() == 5 ? 18 : 14;
  const uint32_t area = shift_ >> wordBits;
  const uint32_t word = shift_ & ((1u << wordBits) - 1);
  nibbles_ = 0;
  shift_ = 0;
  if (area != uint32_t(HoltekArea::kProgram) && area != uint32_t(HoltekArea::kOption)) {
    Violation("address in area " + std::to_string(area) + ", which the chip does not have");
    return;
  }
  area_ = HoltekArea(area);
  if (word >= AreaWords(area_)) {
    Violation("address " + Hex(word, 4) + " past the last word of the " +
              std::string(area_ == HoltekArea::kProgram ? "program memory" : "option words"));
    return;
  }
  counter_ = word;
  addressed_ = true;
}

void HoltekOtp::ClockFall() {
  drive_ = -1;
  if (mode_ != Mode::kProgram) return;
  if (pulsing_) {
    EndPulse();
    return;
  }
  // Steps only on the fall after the fourth nibble read. If the direction turns before that fall,
  // the nibble count is cleared and the counter stays.
  if (!direction_ && addressed_ && nibbles_ == kWordNibbles) {
    ++counter_;
    nibbles_ = 0;
  }
}

void HoltekOtp::EndPulse() {
  pulsing_ = false;
  const uint64_t length = now_ - pulseStart_;
  const uint16_t value = uint16_t(shift_);
  nibbles_ = 0;
  shift_ = 0;
  if (length < part_.pulseNs) {
    Violation("programming pulse of " + Duration(length) + " at word " + Hex(counter_, 4) + ", short of " +
              Duration(part_.pulseNs) + ": nothing programmed");
    return;
  }
  // The counter itself does not wrap. After reading word 1023 of 1024 it holds 1024: a read there
  // gives word 0, but a write is refused.
  if (counter_ >= AreaWords(area_)) {
    Violation("word " + Hex(counter_, 4) + " written past the last word");
    return;
  }
  // Each pulse is judged alone, so short pulses do not add up. The last matching slow entry sets
  // the time.
  uint64_t needs = part_.pulseNs;
  for (const HoltekFaults::Slow& s : faults.slow) {
    if (s.area == area_ && s.word == counter_) needs = s.ns;
  }
  if (length < needs) return;  // a weak cell: the verify must find it
  if (area_ == HoltekArea::kProgram) {
    // A locked chip drops the word without a report; option words can still be programmed.
    if (Locked()) return;
    // Programming only sets bits: 0x0004 written over 0x0003 leaves 0x0007. Bits above the word
    // width are cut, so 0xFFFF stores 0x3FFF on a 14-bit part.
    program_[counter_] = uint16_t(program_[counter_] | (value & ((1u << part_.wordBits) - 1)));
  } else {
    options_[counter_] = uint16_t(options_[counter_] | value);
  }
}

// Returns -1 for a pin the chip does not drive, which is every pin once the clock has fallen.
int HoltekOtp::Output(int pin) const {
  if (drive_ < 0) return -1;
  for (size_t bit = 0; bit < part_.data.size(); ++bit) {
    if (pin == part_.data[bit]) return (drive_ >> bit) & 1;
  }
  return -1;
}
