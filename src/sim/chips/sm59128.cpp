/*
 * Simulates the parallel writer mode of two flash 8051 families that differ in their cycle enable
 * pin and in how P3 codes the operation. Inputs sees each change of the pins, decodes it through
 * OpOf and AddressOf, and either drives a read or runs a programming cycle. Start latches the
 * cycle in cycle_, Inputs watches that the levels stand, and End checks its length before Apply
 * touches code, lock or configuration. Nothing is stored before the cycle enable rises, so a cycle
 * that breaks a rule leaves the chip unchanged.
 */
#include "sim/chips/sm59128.h"

#include <cctype>

namespace {

constexpr uint32_t K = 1024;
constexpr uint32_t kIspPage = 512;
constexpr uint8_t kIspPagesMax = 8;
constexpr uint8_t kFuseMax = 15;
// A pin other than VCC takes at most VCC + 0.5 V.
constexpr int kOverVccMv = 500;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// P3.0..P3.5 as "HHLLLL" into bits 0..5.
constexpr int P3(const char* levels) {
  // The first character becomes bit 0, so the text reads in pin order, not as a binary number:
  // "HHLLLH" is 0x23.
  int pattern = 0;
  for (int i = 0; i < 6; ++i) pattern |= (levels[i] == 'H') << i;
  return pattern;
}

// The kEnableAle mode value: bit 0 on P3.5 ... bit 5 on P3.0.
constexpr int AleMode(int p3) {
  int m = 0;
  // Mirrors the six bits. P3.4 and P3.5 high are 0x30 in port order and become mode 3, the erase.
  for (int i = 0; i < 6; ++i) m |= ((p3 >> i) & 1) << (5 - i);
  return m;
}

}  // namespace

const std::vector<Sm59Part>& Sm59Parts() {
  static const std::vector<Sm59Part> parts = {
      {"SM59128", Sm59Kind::kEnableEa, 128 * K},
      {"SM59064", Sm59Kind::kEnableAle, 64 * K},
  };
  return parts;
}

const Sm59Part* FindSm59Part(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const Sm59Part& part : Sm59Parts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

// The code array is rounded up to a power of two, because reads and programming wrap the address
// with size - 1.
Sm59Flash::Sm59Flash(const Sm59Part& part, const Mcs51Package& package)
    : SyncmosChip(part.name, PowerOfTwoAtLeast(part.codeSize), package), part_(part) {}

uint32_t Sm59Flash::IspStart() const {
  const uint32_t size = uint32_t(code.size());
  const uint8_t n = ReadConfig();
  // An unusable size gives the end of the code, so a chip erase covers everything and an ISP erase
  // nothing. On 128 KB a size of 8 puts the start at 0x20000 - 0x1000 = 0x1F000.
  if (part_.kind != Sm59Kind::kEnableEa || n > kIspPagesMax || n * kIspPage > size) return size;
  return size - n * kIspPage;
}

Sm59Flash::Op Sm59Flash::OpOf(int p3, bool psenHigh) const {
  if (part_.kind == Sm59Kind::kEnableEa) {
    // PSEN has to be looked at first, since the same P3 levels mean different things: HLLLLL reads
    // the configuration with PSEN low and locks the chip with it high.
    if (!psenHigh) return p3 == P3("LLLLLL") ? kRead : p3 == P3("HLLLLL") ? kConfigRead : kNone;
    if (p3 == P3("LLLLLL")) return kProgram;
    if (p3 == P3("HHLLLL")) return kErase;
    if (p3 == P3("HLLLLL")) return kLock;
    if (p3 == P3("HHHHLH")) return kConfigWrite;
    if (p3 == P3("HHLLLH")) return kConfigErase;
    return kNone;
  }
  const int m = AleMode(p3);
  if (!psenHigh) return m == 0 ? kRead : m == 2 ? kConfigRead : kNone;
  switch (m) {
    case 0: return kProgram;
    case 3: return kErase;
    case 7: return kConfigErase;
    case 2: return kLock;
    case 0x37: return kConfigWrite;
    default: return kNone;
  }
}

int Sm59Flash::Enable(const SimChipPins& pins) const {
  return Level(pins, part_.kind == Sm59Kind::kEnableEa ? kMcs51Ea : kMcs51Ale);
}

uint32_t Sm59Flash::AddressOf(const SimChipPins& pins) const {
  uint32_t address = Address16(pins);
  // ALE is free to carry A16 only where EA is the cycle enable; on the other kind it frames the
  // cycle and must stay out of the address.
  if (part_.kind == Sm59Kind::kEnableEa && code.size() > 0x10000) {
    address |= uint32_t(Level(pins, kMcs51Ale) & 1) << 16;
  }
  return address;
}

uint64_t Sm59Flash::Need(Op op) const {
  switch (op) {
    case kProgram: return kProgramTime.Of(busy);
    case kErase: return kEraseTime.Of(busy);
    case kLock:
    case kConfigWrite:
      return part_.kind == Sm59Kind::kEnableAle ? kAleShortTime.Of(busy) : kEaConfigTime.Of(busy);
    // Both kinds end here for the configuration erase; the short ALE time covers only lock and
    // fuse write.
    default: return kEaConfigTime.Of(busy);
  }
}

void Sm59Flash::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  CheckVcc(pins);
  const int vcc = Mv(pins, kMcs51Vcc);
  const int ea = Mv(pins, kMcs51Ea);
  // With VCC at 5000 mV, EA may reach 5500 mV. Without VCC the limit is 500 mV. eaOverNoted_ keeps
  // one long excess from being reported at every pin change.
  const bool over = ea > (vcc > 0 ? vcc : 0) + kOverVccMv;
  if (over && !eaOverNoted_) {
    Violation("EA at " + std::to_string(ea) + " mV with VCC at " + std::to_string(vcc) +
              " mV: the part takes no programming voltage");
  }
  eaOverNoted_ = over;

  const bool writer = Powered(pins) && Level(pins, kMcs51Rst) == 1;
  const int strobe = Level(pins, Mcs51Port(3, 7));
  if (!writer) {
    if (cycle_.active && cycle_.counts) Violation("power or RST lost during a programming cycle");
    cycle_ = Cycle{};
    // The strobe is followed outside writer mode as well, so a fall that happened there is not
    // taken for a new edge on entry.
    strobe_ = strobe;
    Float();
    return;
  }

  const int p3 = int(Lines(pins, 3, 6));
  const bool psenHigh = Level(pins, kMcs51Psen) == 1;
  const bool enabled = Enable(pins) == 0;
  const uint32_t address = AddressOf(pins);
  const uint8_t data = DataPort(pins);
  const Op op = OpOf(p3, psenHigh);

  if (cycle_.active) {
    // The end is tested before the level checks, so lines that change together with the rising
    // cycle enable do no harm: End works with the latched values.
    if (!enabled) {
      End();
    } else if (strobe_ == 1 && strobe == 0) {
      Violation("strobe during a programming cycle");
      cycle_.counts = false;
    } else if (cycle_.counts && (p3 != cycle_.p3 || !psenHigh || address != cycle_.address || data != cycle_.data)) {
      Violation("mode, address or data changed during a programming cycle");
      // The cycle stays active but no longer counts. That silences further level reports, makes
      // End discard it, and blocks a new start until the cycle enable has risen.
      cycle_.counts = false;
    }
  } else if (enabled && strobe_ == 1 && strobe == 0 && psenHigh && op != kNone) {
    Start(pins, op, p3, address, data);
  }
  strobe_ = strobe;

  if (enabled && !psenHigh && !cycle_.active && (op == kRead || op == kConfigRead)) {
    if (op == kConfigRead) {
      Drive(ReadConfig());
    } else {
      // The lock hides code only; the configuration byte above stays readable.
      Drive(locked ? 0xFF : ReadCode(address & uint32_t(code.size() - 1)));
    }
  } else {
    Float();
  }
}

void Sm59Flash::Start(const SimChipPins& pins, Op op, int p3, uint32_t address, uint8_t data) {
  cycle_ = Cycle{true, false, op, clock_.Now(), p3, address, data};
  // A cycle on a bad supply still runs, so its strobe and enable are followed as usual, but it
  // changes nothing.
  cycle_.counts = ProgramSupply(pins, "programming cycle");
}

void Sm59Flash::End() {
  const Cycle cycle = cycle_;
  cycle_ = Cycle{};
  if (!cycle.counts) return;
  const uint64_t width = clock_.Now() - cycle.since;
  const uint64_t need = Need(cycle.op);
  // Exactly the needed time is enough: a program cycle at worst-case timing passes at 5000 ns and
  // fails at 4999 ns.
  if (width < need) {
    Violation("cycle enable raised " + Duration(width) + " after the strobe, before the " + Duration(need) +
              " the cycle needs");
    return;
  }
  if (!faults.neverReady) Apply(cycle.op, cycle.address, cycle.data);
}

void Sm59Flash::Apply(Op op, uint32_t address, uint8_t data) {
  const uint32_t size = uint32_t(code.size());
  switch (op) {
    case kProgram:
      if (!locked) ProgramCode(address & (size - 1), data);
      return;
    case kErase:
      EraseCode(0, IspStart());
      locked = false;
      return;
    case kLock:
      locked = true;
      return;
    case kConfigWrite: {
      const uint8_t max = part_.kind == Sm59Kind::kEnableEa ? kIspPagesMax : kFuseMax;
      const uint32_t offset = (address & 0xFFFF) - kConfigBase;
      // The first test catches addresses below the base, where the unsigned offset has wrapped.
      // 0x0110 encodes 8; 0x0112 encodes 9, too much for an ISP size but valid as a fuse value.
      if ((address & 0xFFFF) < kConfigBase || offset % 2 || offset / 2 > max) {
        Violation("configuration write at " + Hex(address, 4) + ", which encodes no value");
        return;
      }
      // Bits only clear: 8 written over 0xFF gives 8, but 4 written after it gives 0 until a
      // configuration erase.
      config = configFaults.Programmed(0, uint8_t(config & (offset / 2)));
      return;
    }
    case kConfigErase:
      // The area must be erased before config, because IspStart depends on it and would find no
      // ISP area afterwards.
      if (part_.kind == Sm59Kind::kEnableEa) EraseCode(IspStart(), size - IspStart());
      config = configFaults.Programmed(0, 0xFF);
      return;
    default:
      return;
  }
}
