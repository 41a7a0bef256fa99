/*
 * Simulates the EPROM programming interface of 8051-type microcontrollers from pin levels. Inputs
 * checks the supplies, decides whether the part is in programming mode, decodes the mode pins into
 * an operation and samples address and data. Edges on ALE form the PROG pulses: Fall records a
 * pulse, Rise checks its width and counts it into a train, and Apply acts when the train reaches
 * the count its operation needs. Abort drops both pulse and train when something moves too early.
 * Output puts the byte from ReadByte on port 0, using the state the last Inputs call stored.
 */
#include "sim/chips/eprom_87c5x.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr uint32_t K = 1024;

// The mode pins in the order the table reads them.
constexpr Mcs51Signal kModePins[4] = {Mcs51Port(2, 6), Mcs51Port(2, 7), Mcs51Port(3, 6), Mcs51Port(3, 7)};
// The watchdog mode needs this pin high in addition to its pattern on the four mode pins.
constexpr Mcs51Signal kWatchdogSelect = Mcs51Port(3, 3);
// A0-A15: P1, P2.0-P2.5, P3.4, P3.5.
constexpr Mcs51Signal kAddressLines[16] = {
    Mcs51Port(1, 0), Mcs51Port(1, 1), Mcs51Port(1, 2), Mcs51Port(1, 3), Mcs51Port(1, 4), Mcs51Port(1, 5),
    Mcs51Port(1, 6), Mcs51Port(1, 7), Mcs51Port(2, 0), Mcs51Port(2, 1), Mcs51Port(2, 2), Mcs51Port(2, 3),
    Mcs51Port(2, 4), Mcs51Port(2, 5), Mcs51Port(3, 4), Mcs51Port(3, 5)};

// Both limits are allowed. The upper one equals the absolute maximum of EA below, so 13,001 mV is
// out of the window and over the rating at once.
constexpr int kVppMinMv = 12500, kVppMaxMv = 13000;
constexpr int kEaAbsMaxMv = 13000;
constexpr int kPinOverVccMv = 500;
// A shorter pulse is not merely left uncounted: Rise also discards the pulses gathered before it.
constexpr uint64_t kPulseMinNs = 90'000;
constexpr int kLockPulses = 25;
constexpr int kClockPulses = 5;
constexpr int kWatchdogPulses = 25;

constexpr uint8_t kPhilips = 0x15;

// The signature bytes are stored in the order in which ReadByte serves them, at addresses 30, 31
// and 60 hex. Fields not set here keep their defaults.
Eprom87c5xPart Part(const char* name, uint32_t size, uint8_t family, uint8_t device, int pulses, bool clock) {
  Eprom87c5xPart p;
  p.name = name;
  p.codeSize = size;
  p.signature = {kPhilips, family, device};
  p.codePulses = pulses;
  p.clockBit = clock;
  return p;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  // toupper is undefined for negative values other than EOF, which a plain char may hold, hence
  // the cast.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Indexed by the numeric value of Op, so the names must follow the order of its enumerators. There
// is no range check.
const char* NameOf(int op) {
  static constexpr const char* kNames[] = {"no mode",    "code read",  "signature read", "clock read", "code program",
                                           "lock bit 1", "lock bit 2", "lock bit 3",     "clock bit",  "watchdog byte"};
  return kNames[op];
}

}  // namespace

const std::vector<Eprom87c5xPart>& Eprom87c5xParts() {
  static const std::vector<Eprom87c5xPart> parts = [] {
    std::vector<Eprom87c5xPart> list = {
        Part("87C51", 4 * K, 0x92, 0x92, 5, true),      Part("87C52", 8 * K, 0x97, 0xC0, 5, true),
        Part("87C54", 16 * K, 0xBB, 0xC1, 5, true),     Part("87C58", 32 * K, 0xBD, 0xC2, 5, true),
        Part("87C51FA", 8 * K, 0xB1, 0xC0, 5, false),   Part("87C51FB", 16 * K, 0xB2, 0xC1, 5, false),
        Part("87C51FC", 32 * K, 0xB3, 0xC2, 5, false),  Part("87C51RA+", 8 * K, 0xCA, 0xC0, 5, true),
        Part("87C51RB+", 16 * K, 0xCB, 0xC1, 5, true),  Part("87C51RC+", 32 * K, 0xCC, 0xC2, 5, true),
        Part("87C51RD+", 64 * K, 0xCD, 0xC3, 5, true),  Part("97C51", 4 * K, 0x92, 0x92, 25, false),
        Part("97C52", 8 * K, 0x97, 0xC0, 25, false),    Part("97C54", 16 * K, 0xBB, 0xC1, 25, false),
        Part("97C58", 32 * K, 0xBD, 0xC2, 25, false),
    };
    Eprom87c5xPart c591 = Part("87C591", 16 * K, 0xBB, 0xC1, 5, false);
    // This part enters programming mode with RST low; Inputs compares the pin with this level.
    c591.resetLevel = 0;
    list.push_back(c591);
    Eprom87c5xPart ds = Part("DS87C520", 16 * K, 0, 0, 5, false);
    ds.signature = {0xDA, 0x87, 0x20};  // stand-ins of ours
    ds.watchdogByte = true;
    list.push_back(ds);
    return list;
  }();
  return parts;
}

const Eprom87c5xPart* FindEprom87c5xPart(std::string_view name) {
  // Only the wanted name is converted, so lookups ignore case as long as the table's own names are
  // in capitals.
  const std::string wanted = Upper(name);
  for (const Eprom87c5xPart& part : Eprom87c5xParts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

// The code array is rounded up to a power of two because reads and writes reduce the address with
// `size - 1` as a mask. On a 4K part address 1000 hex therefore lands on cell 0.
Eprom87c5x::Eprom87c5x(const Eprom87c5xPart& part, const Mcs51Package& package)
    : code(PowerOfTwoAtLeast(part.codeSize), 0xFF), signature(part.signature), part_(part), package_(package) {}

Eprom87c5x::Op Eprom87c5x::OpOf(const SimChipPins& pins) const {
  char levels[5] = {};
  // Any level other than 1 counts as L. The fifth array element is a terminator and is left out of
  // the view.
  for (int i = 0; i < 4; ++i) levels[i] = Level(pins, kModePins[i]) == 1 ? 'H' : 'L';
  const std::string_view mode(levels, 4);
  struct Row {
    const char* levels;
    Op op;
  };
  static constexpr Row kTable[] = {
      {"LLHH", Op::kRead},  {"LLLL", Op::kSignature}, {"LHHH", Op::kProgram},
      {"HHHH", Op::kLock1}, {"HHLL", Op::kLock2},     {"HLHL", Op::kLock3},
  };
  for (const Row& row : kTable) {
    if (mode == row.levels) return row.op;
  }
  // These patterns are modes only on parts that have the feature. Elsewhere they fall through to
  // kNone, and a PROG pulse there is reported.
  if (part_.clockBit && mode == "LLLH") return Op::kClock;
  if (part_.clockBit && mode == "LLHL") return Op::kClockRead;
  if (part_.watchdogByte && mode == "LHLL" && Level(pins, kWatchdogSelect) == 1) return Op::kWatchdog;
  return Op::kNone;
}

int Eprom87c5x::PulsesFor(Op op) const {
  switch (op) {
    case Op::kProgram: return part_.codePulses;
    case Op::kClock: return kClockPulses;
    case Op::kWatchdog: return kWatchdogPulses;
    // Covers the three lock bits. Reads and kNone do not get here, because Fall starts no pulse
    // for them.
    default: return kLockPulses;
  }
}

void Eprom87c5x::CheckSupplies(int vcc, int ea) {
  // Runs at every edge: the text is made only when a breach starts.
  auto note = [this](bool broken, bool& noted, auto text) {
    // `text` is called only on the step from fine to broken. Storing `broken` afterwards silences
    // a lasting breach and arms the message again once it ends.
    if (broken && !noted) Violation(text());
    noted = broken;
  };
  note(vcc > part_.vccAbsMaxMv, vccOverNoted_,
       [&] { return "VCC at " + std::to_string(vcc) + " mV, above its absolute maximum rating"; });
  note(ea > kEaAbsMaxMv, eaOverNoted_,
       [&] { return "EA/VPP at " + std::to_string(ea) + " mV, above its absolute maximum rating"; });
  // A negative VCC reading counts as 0 V. With VCC at 0 the limit for EA is 500 mV, and with VCC
  // at 2,000 mV it is 2,500 mV; once VCC reaches its minimum the rule no longer applies.
  note(vcc < part_.vccMinMv && ea > std::max(vcc, 0) + kPinOverVccMv, noVccNoted_, [&] {
    return "EA/VPP at " + std::to_string(ea) + " mV while VCC is at " + std::to_string(vcc) +
           " mV: the programming voltage comes after VCC and goes before it";
  });
}

void Eprom87c5x::Inputs(const SimChipPins& pins) {
  // Comes first because Fall and Rise take their times from this clock.
  clock_.Sync(pins.Now());
  const int vcc = pins.Millivolts(package_.pin[kMcs51Vcc]);
  const int ea = pins.Millivolts(package_.pin[kMcs51Ea]);
  CheckSupplies(vcc, ea);

  const int ale = Level(pins, kMcs51Ale);
  // An edge is a direct step between 1 and 0 from one call to the next. ale_ is updated even
  // outside programming mode, so entering the mode with ALE already low does not look like a
  // falling edge.
  const bool fell = ale_ == 1 && ale == 0;
  const bool rose = ale_ == 0 && ale == 1;
  ale_ = ale;

  programming_ = vcc >= part_.vccMinMv && vcc <= part_.vccMaxMv && pins.Grounded(package_.pin[kMcs51Gnd]) &&
                 Level(pins, kMcs51Rst) == part_.resetLevel && Level(pins, kMcs51Psen) == 0 &&
                 Level(pins, kMcs51Ea) == 1;
  // Leaving the mode discards the train, so a power dip between pulses means starting the count
  // again. Only a pulse that is still open is reported.
  if (!programming_) {
    op_ = Op::kNone;
    train_ = Train{};
    if (pulse_.valid) Abort("programming mode left during a PROG pulse");
    return;
  }

  op_ = OpOf(pins);
  modeless_ = op_ == Op::kNone;
  // Kept for the message in Fall, which shows the pattern that matched no mode.
  for (int i = 0; i < 4; ++i) pattern_[i] = Level(pins, kModePins[i]) == 1 ? 'H' : 'L';
  address_ = 0;
  for (int i = 0; i < 16; ++i) address_ |= uint32_t(Level(pins, kAddressLines[i]) & 1) << i;
  p0_ = 0;
  for (int bit = 0; bit < 8; ++bit) p0_ = uint8_t(p0_ | (Level(pins, Mcs51Port(0, bit)) & 1) << bit);

  // A train lasts while mode, address and data stand still.
  if (!pulse_.valid && (op_ != train_.op || address_ != train_.address || p0_ != train_.data)) train_ = Train{};
  if (fell) {
    Fall(ea);
  } else if (pulse_.valid && ale == 0) {
    // Checked only while PROG is still low. Pins that change in the same call as the rising edge
    // do not spoil the pulse, since Rise works from the values saved at the falling edge.
    if (op_ != pulse_.op || address_ != pulse_.address || p0_ != pulse_.data) {
      Abort("mode, address or data changed while PROG was low");
    } else if (ea < kVppMinMv || ea > kVppMaxMv) {
      Abort("the programming voltage left EA/VPP while PROG was low");
    }
  }
  if (rose) Rise();
}

void Eprom87c5x::Fall(int ea) {
  // Cleared before the checks, so a refused pulse stays invalid and the rising edge that follows
  // is ignored.
  pulse_ = Pulse{};
  if (modeless_) {
    Violation("PROG pulse at " + Hex(address_, 4) + " in " + std::string(pattern_, 4) +
              " (P2.6 P2.7 P3.6 P3.7), no programming mode of the part");
    return;
  }
  // PROG pulses in a read mode are ignored without a report.
  if (Reads(op_)) return;
  if (ea < kVppMinMv || ea > kVppMaxMv) {
    Violation(std::string(NameOf(int(op_))) + " pulse at " + Hex(address_, 4) + " with EA/VPP at " +
              std::to_string(ea) + " mV, not the programming voltage");
    return;
  }
  pulse_ = Pulse{op_, address_, p0_, clock_.Now(), true};
}

// With the pulse invalid, its later rising edge does nothing. The train goes too, so earlier good
// pulses on this address no longer count.
void Eprom87c5x::Abort(const std::string& why) {
  Violation(std::string(NameOf(int(pulse_.op))) + " pulse at " + Hex(pulse_.address, 4) + ": " + why);
  pulse_.valid = false;
  train_ = Train{};
}

void Eprom87c5x::Rise() {
  if (!pulse_.valid) return;
  pulse_.valid = false;
  const uint64_t width = clock_.Now() - pulse_.start;
  if (width < kPulseMinNs) {
    Violation(std::string(NameOf(int(pulse_.op))) + " pulse at " + Hex(pulse_.address, 4) + " of " +
              Duration(width) + ", shorter than " + Duration(kPulseMinNs));
    train_ = Train{};
    return;
  }
  // Applies to the first pulse after a reset: the train takes over the pulse's mode, address and
  // data and counts from 0.
  if (train_.op != pulse_.op || train_.address != pulse_.address || train_.data != pulse_.data) {
    train_ = Train{pulse_.op, pulse_.address, pulse_.data, 0};
  }
  // Equality makes a train act once. With 5 pulses required the fifth programs the cell, and a
  // sixth in the same train changes nothing.
  if (++train_.count == PulsesFor(pulse_.op)) Apply(pulse_);
}

// A lock, clock or watchdog programming; false when a planted fault eats it.
bool Eprom87c5x::Special() {
  // Each lost write uses up one: with specialWritesLost at 2 the next two writes vanish and the
  // third takes effect.
  if (specialWritesLost <= 0) return true;
  --specialWritesLost;
  return false;
}

void Eprom87c5x::Apply(const Pulse& pulse) {
  switch (pulse.op) {
    case Op::kProgram: {
      // Any one lock bit stops code programming without a report. The lock bits, clock bit and
      // watchdog byte below can still be programmed.
      if (lock[0] || lock[1] || lock[2]) return;  // further programming disabled
      const uint32_t a = pulse.address & uint32_t(code.size() - 1);
      // The AND can only turn 1 bits into 0, so F0 programmed over 3C leaves 30. The fault model
      // has the last word on what is stored.
      code[a] = faults.Programmed(a, uint8_t(code[a] & pulse.data));
      return;
    }
    case Op::kLock1:
    case Op::kLock2:
    case Op::kLock3:
      // The index is the distance from kLock1, which requires the three lock operations to be
      // consecutive in Op.
      if (Special()) lock[size_t(int(pulse.op) - int(Op::kLock1))] = true;
      return;
    case Op::kClock:
      if (Special()) clock6 = true;
      return;
    case Op::kWatchdog:
      // Tested before Special, so a pulse at the wrong address does not use up a planted loss.
      if (pulse.address != kDs87c520WatchdogAddress) {
        Violation("watchdog byte pulse at " + Hex(pulse.address, 4) + ": the byte lies at " +
                  Hex(kDs87c520WatchdogAddress, 4));
        return;
      }
      if (Special()) watchdog = uint8_t(watchdog & pulse.data);
      return;
    default:
      return;
  }
}

uint8_t Eprom87c5x::ReadByte() const {
  switch (op_) {
    case Op::kRead: {
      // The first lock bit alone blocks programming but leaves the code readable; the second or
      // third makes every code address read FF.
      if (lock[1] || lock[2]) return 0xFF;  // verification disabled
      const uint32_t a = address_ & uint32_t(code.size() - 1);
      return faults.Read(a, code[a]);
    }
    case Op::kSignature:
      // The whole 16-bit address is compared, without the wrap used for code. The watchdog byte is
      // read back in this mode too, on parts that have one.
      switch (address_) {
        case 0x30: return signature[0];
        case 0x31: return signature[1];
        case 0x60: return signature[2];
        default: return part_.watchdogByte && address_ == kDs87c520WatchdogAddress ? watchdog : 0xFF;
      }
    case Op::kClockRead:
      return ClockByte();
    default:
      return 0xFF;
  }
}

int Eprom87c5x::Output(int pin) const {
  // Port 0 is driven only while ALE is high. While PROG is low, and in the programming modes, it
  // is left to whoever supplies the data.
  if (!programming_ || ale_ != 1 || !Reads(op_)) return -1;
  for (int bit = 0; bit < 8; ++bit) {
    if (package_.pin[Mcs51Port(0, bit)] == pin) return (ReadByte() >> bit) & 1;
  }
  return -1;
}
