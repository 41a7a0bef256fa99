/*
 * Plays the programming side of a flash 8051 from nothing but pin levels. A change of pins samples
 * supplies, mode, address and P0 into members; the falling edge of ALE latches them as a pulse,
 * and the rising edge checks its width before the memory, lock bits or watchdog byte change. A
 * line that moves in between cancels the pulse. Reads need no pulse: the output side answers from
 * the last sample, so inputs must be fed before a pin is asked for.
 */
#include "sim/chips/ds89c4x0.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr uint32_t K = 1024;

constexpr Mcs51Signal kModePins[4] = {Mcs51Port(2, 6), Mcs51Port(2, 7), Mcs51Port(3, 6), Mcs51Port(3, 7)};
// A0-A15: P1, P2.0-P2.5, P3.4, P3.5.
constexpr Mcs51Signal kAddressLines[16] = {
    Mcs51Port(1, 0), Mcs51Port(1, 1), Mcs51Port(1, 2), Mcs51Port(1, 3), Mcs51Port(1, 4), Mcs51Port(1, 5),
    Mcs51Port(1, 6), Mcs51Port(1, 7), Mcs51Port(2, 0), Mcs51Port(2, 1), Mcs51Port(2, 2), Mcs51Port(2, 3),
    Mcs51Port(2, 4), Mcs51Port(2, 5), Mcs51Port(3, 4), Mcs51Port(3, 5)};

constexpr int kPinOverVccMv = 500;
constexpr uint64_t kProgramPulseNs = 50'000;
constexpr uint64_t kErasePulseNs = 100'000'000;

constexpr uint8_t kMaker = 0xDA;   // stand-in
constexpr uint8_t kFamily = 0x89;  // stand-in

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Indexed by the numeric value of Op, so the names must stay in the order of that enum. It takes
// an int because Op is private to the class.
const char* NameOf(int op) {
  static constexpr const char* kNames[] = {"no mode",    "code read",  "signature read", "code program",
                                           "watchdog byte", "lock bit 1", "lock bit 2", "lock bit 3",
                                           "chip erase", "watchdog erase"};
  return kNames[op];
}

}  // namespace

const std::vector<Ds89c4x0Part>& Ds89c4x0Parts() {
  static const std::vector<Ds89c4x0Part> parts = {
      {"DS89C420", 16 * K, {kMaker, kFamily, 0x20}},
      {"DS89C430", 16 * K, {kMaker, kFamily, 0x30}},
      {"DS89C440", 32 * K, {kMaker, kFamily, 0x40}},
      {"DS89C450", 64 * K, {kMaker, kFamily, 0x50}},
  };
  return parts;
}

// The name is raised to upper case first, so "ds89c430" is found, provided the table itself stays
// in upper case. An unknown name gives null.
const Ds89c4x0Part* FindDs89c4x0Part(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const Ds89c4x0Part& part : Ds89c4x0Parts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

// The address masks in Apply and ReadByte use code.size() - 1, which needs a size that is a power
// of two. The package is held by reference and must outlive the chip.
Ds89c4x0Flash::Ds89c4x0Flash(const Ds89c4x0Part& part, const Mcs51Package& package)
    : code(PowerOfTwoAtLeast(part.codeSize), 0xFF), signature(part.signature), part_(part), package_(package) {}

Ds89c4x0Flash::Op Ds89c4x0Flash::OpOf(const SimChipPins& pins) const {
  char levels[5] = {};
  for (int i = 0; i < 4; ++i) levels[i] = Level(pins, kModePins[i]) == 1 ? 'H' : 'L';
  const std::string_view mode(levels, 4);
  struct Row {
    const char* levels;
    Op op;
  };
  static constexpr Row kTable[] = {
      {"LLHH", Op::kRead},  {"LLLL", Op::kSignature}, {"LHHH", Op::kProgram}, {"LHLL", Op::kWatchdog},
      {"HHHH", Op::kLock1}, {"HHLL", Op::kLock2},     {"HLHL", Op::kLock3},   {"HLLL", Op::kErase},
      {"HLLH", Op::kWatchdogErase},
  };
  for (const Row& row : kTable) {
    if (mode == row.levels) return row.op;
  }
  // A pattern outside the table is harmless while ALE stands still; Fall reports it once a pulse
  // comes.
  return Op::kNone;
}

void Ds89c4x0Flash::CheckSupplies(int vcc, int ea) {
  // Runs at every edge: the text is made only when a breach starts.
  auto note = [this](bool broken, bool& noted, auto text) {
    // The flag holds while the breach lasts and drops with it, so a steady overvoltage is reported
    // once and a second excursion again.
    if (broken && !noted) Violation(text());
    noted = broken;
  };
  note(vcc > part_.vccAbsMaxMv, vccOverNoted_,
       [&] { return "VCC at " + std::to_string(vcc) + " mV, above its absolute maximum rating"; });
  // With VCC at 5000 mV, EA may reach 5500 mV and breaks the rule at 5501. A negative VCC reading
  // counts as 0, so the limit never falls below 500 mV.
  note(ea > std::max(vcc, 0) + kPinOverVccMv, eaOverNoted_, [&] {
    return "EA at " + std::to_string(ea) + " mV while VCC is at " + std::to_string(vcc) +
           " mV: above VCC + 0.5 V, its absolute maximum rating (the part takes no programming voltage)";
  });
}

void Ds89c4x0Flash::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  const int vcc = pins.Millivolts(package_.pin[kMcs51Vcc]);
  const int ea = pins.Millivolts(package_.pin[kMcs51Ea]);
  CheckSupplies(vcc, ea);

  const int ale = Level(pins, kMcs51Ale);
  const bool fell = ale_ == 1 && ale == 0;
  const bool rose = ale_ == 0 && ale == 1;
  // Updated before the mode check, so that an ALE edge outside programming mode is used up there
  // and not taken for a pulse on entry.
  ale_ = ale;

  programming_ = vcc >= part_.vccMinMv && vcc <= part_.vccMaxMv && pins.Grounded(package_.pin[kMcs51Gnd]) &&
                 Level(pins, kMcs51Rst) == 1 && Level(pins, kMcs51Psen) == 0 && Level(pins, kMcs51Ea) == 1;
  if (!programming_) {
    op_ = Op::kNone;
    if (pulse_.valid) Abort("programming mode left during a PROG pulse");
    return;
  }

  // Mode, address and data must be sampled before Fall, which copies them into the pulse.
  op_ = OpOf(pins);
  for (int i = 0; i < 4; ++i) pattern_[i] = Level(pins, kModePins[i]) == 1 ? 'H' : 'L';
  address_ = 0;
  for (int i = 0; i < 16; ++i) address_ |= uint32_t(Level(pins, kAddressLines[i]) & 1) << i;
  p0_ = 0;
  for (int bit = 0; bit < 8; ++bit) p0_ = uint8_t(p0_ | (Level(pins, Mcs51Port(0, bit)) & 1) << bit);

  if (fell) {
    Fall();
  } else if (pulse_.valid && ale == 0 && (op_ != pulse_.op || address_ != pulse_.address || p0_ != pulse_.data)) {
    Abort("mode, address or data changed while PROG was low");
  }
  if (rose) Rise();
}

void Ds89c4x0Flash::Fall() {
  pulse_ = Pulse{};
  if (op_ == Op::kNone) {
    Violation("PROG pulse at " + Hex(address_, 4) + " in " + std::string(pattern_, 4) +
              " (P2.6 P2.7 P3.6 P3.7), no mode of the part");
    return;
  }
  if (Reads(op_)) return;
  pulse_ = Pulse{op_, address_, p0_, clock_.Now(), true};
}

void Ds89c4x0Flash::Abort(const std::string& why) {
  Violation(std::string(NameOf(int(pulse_.op))) + " pulse at " + Hex(pulse_.address, 4) + ": " + why);
  // Only the valid flag is cleared: the later rising edge then does nothing, and further changes
  // are not reported again.
  pulse_.valid = false;
}

void Ds89c4x0Flash::Rise() {
  if (!pulse_.valid) return;
  pulse_.valid = false;
  const bool erase = pulse_.op == Op::kErase || pulse_.op == Op::kWatchdogErase;
  const uint64_t need = erase ? kErasePulseNs : kProgramPulseNs;
  const uint64_t width = clock_.Now() - pulse_.start;
  // The limit itself is enough: a programming pulse of 50,000 ns passes, one of 49,999 ns changes
  // nothing.
  if (width < need) {
    Violation(std::string(NameOf(int(pulse_.op))) + " pulse at " + Hex(pulse_.address, 4) + " of " +
              Duration(width) + ", shorter than " + Duration(need));
    return;
  }
  // A part that never gets ready leaves its erase unfinished.
  if (erase && faults.neverReady) return;
  Apply(pulse_);
}

// A lock-bit or watchdog programming; false when a planted fault eats it.
bool Ds89c4x0Flash::Special() {
  if (specialWritesLost <= 0) return true;
  --specialWritesLost;
  return false;
}

void Ds89c4x0Flash::Apply(const Pulse& pulse) {
  switch (pulse.op) {
    case Op::kProgram: {
      if (Locked()) return;  // further programming disabled
      // Drops the lines above the size: with 16 KB the mask is 0x3FFF, so address 0x4123 lands on
      // 0x0123.
      const uint32_t a = pulse.address & uint32_t(code.size() - 1);
      // The AND can only clear bits: 0x3C programmed over 0xF0 leaves 0x30.
      code[a] = faults.Programmed(a, uint8_t(code[a] & pulse.data));
      return;
    }
    case Op::kWatchdog:
      if (pulse.address != kDs89c4x0WatchdogAddress) {
        Violation("watchdog byte pulse at " + Hex(pulse.address, 4) + ": the byte lies at " +
                  Hex(kDs89c4x0WatchdogAddress, 4));
        return;
      }
      if (Locked()) return;
      // Asked after the address and lock checks, so a refused pulse does not use up one of the
      // planted losses.
      if (Special()) watchdog = uint8_t(watchdog & pulse.data);
      return;
    case Op::kLock1:
    case Op::kLock2:
    case Op::kLock3:
      // The index is the distance from kLock1, so the three lock operations must stay adjacent in
      // Op. Locked() is not asked, which lets bits 2 and 3 follow bit 1.
      if (Special()) lock[size_t(int(pulse.op) - int(Op::kLock1))] = true;
      return;
    case Op::kErase:
      std::fill(code.begin(), code.end(), uint8_t(0xFF));
      // Stuck bits go back in after the fill, or the erase would hide them.
      faults.ApplyStuck(code, 0, uint32_t(code.size()));
      lock = {};
      return;
    case Op::kWatchdogErase:
      watchdog = 0xFF;
      return;
    default:
      return;
  }
}

uint8_t Ds89c4x0Flash::ReadByte() const {
  switch (op_) {
    case Op::kRead: {
      // Lock bit 1 alone leaves code readable.
      if (lock[1] || lock[2]) return 0xFF;  // verification disabled
      const uint32_t a = address_ & uint32_t(code.size() - 1);
      return faults.Read(a, code[a]);
    }
    case Op::kSignature:
      // The whole address is compared, without the mask used for code, so 0x0130 does not alias
      // 0x30.
      switch (address_) {
        case 0x30: return signature[0];
        case 0x31: return signature[1];
        case 0x60: return signature[2];
        case kDs89c4x0WatchdogAddress: return watchdog;
        default: return 0xFF;
      }
    default:
      return 0xFF;
  }
}

int Ds89c4x0Flash::Output(int pin) const {
  // -1 means the chip does not drive the pin.
  if (!programming_ || ale_ != 1 || !Reads(op_)) return -1;
  for (int bit = 0; bit < 8; ++bit) {
    if (package_.pin[Mcs51Port(0, bit)] == pin) return (ReadByte() >> bit) & 1;
  }
  return -1;
}
