/*
 * Simulates flash 8051s whose parallel writer works with 12 V on EA and level-coded operations on
 * port 3. Inputs judges the complete pin state at each change: OpOf names the operation,
 * StartPulse takes a snapshot into pulse_, later calls compare the pins with it, and EndPulse
 * applies the result by width. Code and lock stay untouched until a pulse ends. A pulse that
 * breaks a rule stays active with counts false, so it ends without effect and is not opened again
 * while the strobe stands.
 */
#include "sim/chips/sm89.h"

#include <cctype>

namespace {

constexpr uint32_t K = 1024;
// Above this EA carries a programming voltage rather than a logic level.
constexpr int kHighVoltageMv = 6000;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// P3.0..P3.3 as "LHLH" into bits 0..3.
constexpr int Levels(const char* p30to33) {
  // "LHLH" sets bits 1 and 3 and gives 10; "HLLL" gives 1 and "HHLH" gives 11.
  int pattern = 0;
  for (int i = 0; i < 4; ++i) pattern |= (p30to33[i] == 'H') << i;
  return pattern;
}

}  // namespace

// The table is built once and lives until the program ends, so pointers from FindSm89Part stay
// valid.
const std::vector<Sm89Part>& Sm89Parts() {
  static const std::vector<Sm89Part> parts = {
      {"SM8951A", Sm89Kind::kModeP30to32, 4 * K},   {"SM8952A", Sm89Kind::kModeP30to32, 8 * K},
      {"SM8954C", Sm89Kind::kModeP30to32, 16 * K},  {"SM8958C", Sm89Kind::kModeP30to32, 32 * K},
      {"SM89516", Sm89Kind::kModeP30to32, 64 * K},  {"SM8908", Sm89Kind::kModeP30to35, 8 * K},
      {"SM8954A", Sm89Kind::kModeP30to35, 16 * K},  {"SM8958A", Sm89Kind::kModeP30to35, 32 * K},
      {"SM89516A", Sm89Kind::kModeP30to35, 64 * K},
  };
  return parts;
}

const Sm89Part* FindSm89Part(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const Sm89Part& part : Sm89Parts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

Sm89Flash::Sm89Flash(const Sm89Part& part, const Mcs51Package& package)
    : SyncmosChip(part.name, PowerOfTwoAtLeast(part.codeSize), package), part_(part) {}

// At 10 ms per KB a 64 KB array needs 640 ms; an array below 1 KB would count as one.
uint64_t Sm89Flash::EraseNeedNs() const {
  const uint64_t kib = code.size() / K;
  return (kib ? kib : 1) * kErasePerKiB.Of(busy);
}

Sm89Flash::Op Sm89Flash::OpOf(const SimChipPins& pins) const {
  if (part_.kind == Sm89Kind::kModeP30to35) {
    switch (Lines(pins, 3, 6)) {
      case 0x3F: return kRead;
      case 0x17: return kProgram;
      case 0x1E: return kErase;
      case 0x0F: return kLock;
      default: return kNone;
    }
  }
  const int pattern = int(Lines(pins, 3, 4));
  // P3.3 is ignored for a read, so patterns 0 and 8 both match. The other operations have a bit
  // set among P3.0..P3.2 and cannot collide with it.
  if ((pattern & 7) == 0) return kRead;
  if (pattern == Levels("LHLH")) return kProgram;
  if (pattern == Levels("HLLL")) return kErase;
  if (pattern == Levels("HHLH")) return kLock;
  return kNone;
}

bool Sm89Flash::Strobe(const SimChipPins& pins) const {
  if (Level(pins, kMcs51Ale) != 0) return false;
  // For kModeP30to35 P3.5 belongs to the operation code, so it cannot qualify the strobe as well.
  return part_.kind == Sm89Kind::kModeP30to35 || Level(pins, Mcs51Port(3, 5)) == 0;
}

void Sm89Flash::CheckEa(const SimChipPins& pins) {
  const int ea = Mv(pins, kMcs51Ea);
  const int vcc = Mv(pins, kMcs51Vcc);
  const bool early = ea >= kHighVoltageMv && (vcc < kReadMinMv || !pins.Grounded(package().pin[kMcs51Gnd]));
  if (early && !eaEarlyNoted_) Violation("programming voltage on EA while VCC is not up");
  // Storing the present condition reports it once while it lasts and again if it returns.
  eaEarlyNoted_ = early;
  const bool over = ea > kVppAbsMaxMv;
  if (over && !eaOverNoted_) Violation("EA at " + std::to_string(ea) + " mV, above its absolute maximum rating");
  eaOverNoted_ = over;
}

void Sm89Flash::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  CheckVcc(pins);
  CheckEa(pins);
  const bool powered = Powered(pins);
  // Losing power discards the erase time gathered so far; a low RST alone keeps it.
  if (!powered) erasedNs_ = 0;
  const bool writer = powered && Level(pins, kMcs51Rst) == 1;
  const Op op = writer ? OpOf(pins) : kNone;
  const bool psenHigh = Level(pins, kMcs51Psen) == 1;
  const bool strobing = writer && psenHigh && Strobe(pins) && (op == kProgram || op == kErase || op == kLock);
  // The array size is a power of two, so the mask drops the upper lines: with 8 KB, 0x2345 becomes
  // 0x0345.
  const uint32_t address = Address16(pins) & uint32_t(code.size() - 1);
  const uint8_t data = DataPort(pins);
  const int ea = Mv(pins, kMcs51Ea);
  const bool vpp = ea >= kVppMinMv && ea <= kVppMaxMv;

  // A running pulse is settled before a new one may start, so a direct change of operation ends
  // the first and opens the second in the same call.
  if (pulse_.active) {
    if (!writer) {
      if (pulse_.counts) Violation("power or RST lost during a program, erase or lock pulse");
      // The pulse is dropped without EndPulse, so an interrupted erase adds no time.
      pulse_ = Pulse{};
    } else if (!strobing || op != pulse_.op) {
      EndPulse();
    } else if (pulse_.counts) {
      const char* broken = !vpp ? "programming voltage lost during a pulse"
                           : address != pulse_.address || data != pulse_.data
                               ? "address or data changed during a pulse"
                               : nullptr;
      if (broken) {
        Violation(broken);
        pulse_.counts = false;
      }
    }
  }
  if (!pulse_.active && strobing) StartPulse(pins, op, address, data);

  if (writer && !psenHigh && op == kRead) {
    Drive(locked ? 0xFF : ReadCode(address));
  } else {
    Float();
  }
}

// Between 11.5 and 12.5 V the pulse counts if ProgramSupply agrees. From 6 V up but outside that
// window it is a violation, and below 6 V it passes silently without effect.
void Sm89Flash::StartPulse(const SimChipPins& pins, Op op, uint32_t address, uint8_t data) {
  pulse_ = Pulse{true, false, op, clock_.Now(), address, data};
  const int ea = Mv(pins, kMcs51Ea);
  if (ea >= kVppMinMv && ea <= kVppMaxMv) {
    pulse_.counts = ProgramSupply(pins, op == kErase ? "erase pulse" : op == kLock ? "lock pulse" : "program pulse");
  } else if (ea >= kHighVoltageMv) {
    Violation("EA at " + std::to_string(ea) + " mV at a pulse, outside 12 V +- 0.5 V");
  }
}

void Sm89Flash::EndPulse() {
  const Pulse pulse = pulse_;
  pulse_ = Pulse{};
  if (!pulse.counts || faults.neverReady) return;
  const uint64_t width = clock_.Now() - pulse.since;
  switch (pulse.op) {
    case kProgram:
      // A pulse that is too short, or any program pulse on a locked chip, changes nothing and
      // reports nothing.
      if (width >= kProgramPulseNs && !locked) ProgramCode(pulse.address, pulse.data);
      return;
    case kLock:
      if (width >= kLockPulseNs) locked = true;
      return;
    case kErase:
      erasedNs_ += width;
      // Pulses add up, even with other operations between them: 16 KB at 10 ms per KB needs 160
      // ms, which eight pulses of 20 ms reach.
      if (erasedNs_ >= EraseNeedNs()) {
        EraseCode(0, uint32_t(code.size()));
        locked = false;
        erasedNs_ = 0;
      }
      return;
    default:
      return;
  }
}
