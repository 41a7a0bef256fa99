/*
 * Models external host programming of a flash microcontroller from sampled pin levels. Inputs
 * decodes the mode pins, address and data; a fall of ALE latches them into a pulse, and its rise
 * turns that pulse into a timed cycle with a pending effect. Settle applies the effect to the
 * cells or lock state once the cycle has ended, and Refresh then decides whether P0 is driven and
 * with what. Inputs and Advance both bring the clock up to date first, settle next and refresh
 * last, since each step reads what the one before it left.
 */
#include "sim/chips/sst89.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr uint32_t K = 1024;

Sst89Part C5x(const char* name, uint32_t block0End, uint8_t device) {
  Sst89Part p;
  p.name = name;
  p.kind = Sst89Kind::kC5x;
  p.block0End = block0End;
  p.block1Start = 0xF000;
  p.block1Size = 4 * K;
  p.device = device;
  return p;
}

// A block 0 ending at 0xFFFF leaves no address free for block 1, so block 1 goes behind the
// select. Otherwise its 8 KB start at 0xE000 and end at 0xFFFF.
Sst89Part Rd(const char* name, uint32_t block0End, uint8_t device, bool lowVoltage = false) {
  Sst89Part p;
  p.name = name;
  p.kind = Sst89Kind::kRd;
  p.block0End = block0End;
  p.block1Size = 8 * K;
  p.block1BehindSelect = block0End == 0xFFFF;
  p.block1Start = p.block1BehindSelect ? 0 : 0xE000;
  p.device = device;
  if (lowVoltage) {
    p.vccMinMv = 2700;
    p.vccMaxMv = 3600;
    // Equal to vccMaxMv on purpose: CheckVoltages compares the two to choose the wording of its
    // violation.
    p.vccFaultMv = 3600;
  }
  return p;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  // The cast matters: toupper is undefined for a negative char.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The mode pins as the table lists them: P3.7, P3.6, P2.7, P2.6.
std::string Levels(int pattern) {
  std::string text;
  // Bit 3 comes first, so 0b1001 gives HLLH.
  for (int bit = 3; bit >= 0; --bit) text += (pattern >> bit) & 1 ? 'H' : 'L';
  return text;
}

constexpr uint8_t kSelectBlock0 = 0x55;
constexpr uint8_t kSelectBlock1 = 0xA5;
constexpr uint8_t kSc0Page = 0x5A;
constexpr uint8_t kSc1Page = 0xAA;
// Same value as kSelectBlock0 without a clash: ProgRises tests this one under HLLL and the other
// under HLLH.
constexpr uint8_t kClockPage = 0x55;

}  // namespace

// The device codes are stand-ins (see the header); the E and V versions of a
// size share theirs.
const std::vector<Sst89Part>& Sst89Parts() {
  // Built once and never changed, so the pointers FindSst89Part hands out stay valid.
  static const std::vector<Sst89Part> parts = {
      C5x("SST89C54", 0x3FFF, 0xE3),        C5x("SST89C58", 0x7FFF, 0xE1),
      Rd("SST89E51RD", 0x0FFF, 0x95),       Rd("SST89E52RD", 0x1FFF, 0x96),
      Rd("SST89E54RD", 0x3FFF, 0x97),       Rd("SST89E554RC", 0x7FFF, 0x93),
      Rd("SST89E564RD", 0xFFFF, 0x92),      Rd("SST89V554RC", 0x7FFF, 0x93, true),
      Rd("SST89V564RD", 0xFFFF, 0x92, true),
  };
  return parts;
}

const Sst89Part* FindSst89Part(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const Sst89Part& part : Sst89Parts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

// Without a block select the cells are a flat 64 KB with index equal to address, gaps included.
// With it, 8 KB more follow, 0x12000 cells in all. The package is held by reference and must
// outlive the chip.
Sst89Flash::Sst89Flash(const Sst89Part& part, const Mcs51Package& package)
    : code(part.block1BehindSelect ? kSst89Block1Behind + part.block1Size : 0x10000, 0xFF),
      signature{kSstManufacturer, part.device},
      part_(part),
      package_(package) {}

bool Sst89Flash::HasFlash(uint32_t index) const {
  if (index <= part_.block0End) return true;
  const uint32_t start = part_.block1BehindSelect ? kSst89Block1Behind : part_.block1Start;
  // The first test keeps the unsigned subtraction from wrapping.
  return index >= start && index - start < part_.block1Size;
}

// The highest programmed bit decides: SB1 with SB3 (0b101) gives 4. ProgRises stops programming
// from level 2, Refresh stops verify from level 3.
int Sst89Flash::LockLevel() const {
  if (securityBits & 4) return 4;
  if (securityBits & 2) return 3;
  if (securityBits & 1) return 2;
  return 1;
}

int Sst89Flash::PatternOf(const SimChipPins& pins) const {
  return Level(pins, Mcs51Port(3, 7)) << 3 | Level(pins, Mcs51Port(3, 6)) << 2 | Level(pins, Mcs51Port(2, 7)) << 1 |
         Level(pins, Mcs51Port(2, 6));
}

Sst89Flash::Command Sst89Flash::CommandOf(int pattern) {
  switch (pattern) {
    case 0b0000: return Command::kIdentify;
    case 0b1100: return Command::kVerify;
    case 0b1110: return Command::kProgram;
    case 0b0001: return Command::kChipErase;
    case 0b1111: return Command::kSb1;
    case 0b0011: return Command::kSb2;
    case 0b0101: return Command::kSb3;
    case 0b1001: return Command::kConfigure;
    case 0b1000: return Command::kClockOrRb0;
    default: return Command::kNone;
  }
}

uint16_t Sst89Flash::AddressOf(const SimChipPins& pins) const {
  uint32_t a = 0;
  for (int bit = 0; bit < 8; ++bit) a |= uint32_t(Level(pins, Mcs51Port(1, bit)) & 1) << bit;
  // Stops at P2.5 because P2.6 and P2.7 carry the mode; A14 and A15 come from port 3 instead.
  for (int bit = 0; bit < 6; ++bit) a |= uint32_t(Level(pins, Mcs51Port(2, bit)) & 1) << (8 + bit);
  a |= uint32_t(Level(pins, Mcs51Port(3, 4)) & 1) << 14;
  a |= uint32_t(Level(pins, Mcs51Port(3, 5)) & 1) << 15;
  return uint16_t(a);
}

uint8_t Sst89Flash::DataOf(const SimChipPins& pins) const {
  uint8_t v = 0;
  for (int bit = 0; bit < 8; ++bit) v = uint8_t(v | (Level(pins, Mcs51Port(0, bit)) & 1) << bit);
  return v;
}

// The noted flags report each excursion once. With a 7000 mV limit, readings of 7100, 7200, 5000
// and 7100 count as two.
void Sst89Flash::CheckVoltages(const SimChipPins& pins) {
  const int vcc = Mv(pins, kMcs51Vcc);
  if (vcc > part_.vccFaultMv) {
    if (!vccOverNoted_) {
      ++vccOverVoltages;
      Violation("VCC at " + std::to_string(vcc) + " mV, above " +
                (part_.vccFaultMv == part_.vccMaxMv ? "the " + std::to_string(part_.vccMaxMv) + " mV the part takes"
                                                    : std::string("its absolute maximum rating")));
    }
    vccOverNoted_ = true;
  } else {
    vccOverNoted_ = false;
  }
  const int ea = Mv(pins, kMcs51Ea);
  if (ea > kEaAbsMaxMv) {
    if (!eaNoted_) Violation("EA at " + std::to_string(ea) + " mV, above its absolute maximum rating");
    eaNoted_ = true;
  } else {
    eaNoted_ = false;
  }
}

void Sst89Flash::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  // Must come before the pins are judged: a cycle whose time is already up would otherwise be
  // reported as cut short, or as disturbed by a new pulse.
  Settle();
  CheckVoltages(pins);
  const int ale = Level(pins, kMcs51Ale);
  const bool powered = SupplyGood(pins, package_.pin[kMcs51Vcc], package_.pin[kMcs51Gnd], part_.vccMinMv,
                                  part_.vccMaxMv);
  // EA is sampled as the mode is entered, as at a reset.
  const bool held = powered && Level(pins, kMcs51Rst) == 1 && Level(pins, kMcs51Psen) == 0;
  // EA counts only on entry. Once in host mode, a low EA does not end it; losing the supply, RST
  // or PSEN does.
  const bool host = held && (host_ || Level(pins, kMcs51Ea) == 1);
  if (!host) {
    if (cycle_.Running()) CycleCut(powered ? "external host mode left" : "power lost");
    if (pulse_.low && pulse_.counts) Violation("external host mode left during a PROG pulse");
    pulse_ = Pulse{};
    host_ = block1Selected_ = false;
    command_ = Command::kNone;
    // Tracked outside host mode too, so that entering with ALE already low is not taken for a
    // falling edge.
    ale_ = ale;
    Refresh();
    return;
  }
  host_ = true;
  pattern_ = PatternOf(pins);
  command_ = CommandOf(pattern_);
  address_ = AddressOf(pins);
  data_ = DataOf(pins);
  if (pulse_.low) {
    // The rise acts on what was latched at the fall; pins that change in this same update are not
    // compared.
    if (ale == 1) {
      ale_ = ale;
      ProgRises();
    } else if (pulse_.counts && (command_ != pulse_.command || address_ != pulse_.address ||
                                 (pulse_.command == Command::kProgram && data_ != pulse_.data))) {
      Violation("mode, address or data changed during a PROG pulse");
      // One violation per pulse: later changes are skipped and the rise starts nothing.
      pulse_.counts = false;
    }
  } else if (ale_ == 1 && ale == 0) {
    ProgFalls();
  }
  ale_ = ale;
  Refresh();
}

void Sst89Flash::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Settle();
  Refresh();
}

// The pending effect is dropped before it touches anything, so a cut program or erase leaves the
// cells and bits as they were.
void Sst89Flash::CycleCut(const char* why) {
  // A part that never finishes is faulty; the wire broke no rule.
  if (!faults.neverReady) {
    Violation(std::string(why) + " during a " + (effect_ == Effect::kErase ? "chip erase" : "program") +
              " cycle, which takes up to " + Duration(cycleNs_));
  }
  cycle_.Abort();
  effect_ = Effect::kNone;
}

void Sst89Flash::ProgFalls() {
  if (cycle_.Running()) {
    Violation("PROG pulse during a " + std::string(effect_ == Effect::kErase ? "chip erase" : "program") + " cycle");
    // The pulse is not latched, so its rise does nothing.
    return;
  }
  pulse_ = Pulse{true, true, command_, address_, data_};
  if (command_ == Command::kNone || command_ == Command::kIdentify || command_ == Command::kVerify) {
    Violation("PROG pulse with the mode pins at " + Levels(pattern_) + ", which take none");
    pulse_.counts = false;
  }
}

void Sst89Flash::ProgRises() {
  const Pulse pulse = pulse_;
  pulse_ = Pulse{};
  if (!pulse.counts) return;
  // Gates bytes and configuration bits, but neither chip erase nor the security bits: a locked
  // part can be locked further, and erase brings it back to level 1.
  const bool programmingDisabled = LockLevel() >= 2;
  const uint8_t page = uint8_t(pulse.address >> 8);
  const uint64_t programNs = kProgramTime.Of(busy);
  const bool rd = part_.kind == Sst89Kind::kRd;
  switch (pulse.command) {
    case Command::kProgram: {
      const int64_t index = IndexOf(pulse.address);
      if (index < 0) {
        Violation("byte program at " + Hex(pulse.address, 4) + ", where the part has no flash");
        return;
      }
      // On a locked part no cycle starts, so the chip does not turn busy. The address was checked
      // first, so a bad one is a violation even then.
      if (!programmingDisabled) Start(Effect::kByte, uint32_t(index), pulse.data, programNs);
      return;
    }
    case Command::kChipErase: Start(Effect::kErase, 0, 0xFF, kEraseTime.Of(busy)); return;
    case Command::kSb1: Start(Effect::kSecurity, 0, 1, programNs); return;
    case Command::kSb2: Start(Effect::kSecurity, 0, 2, programNs); return;
    case Command::kSb3: Start(Effect::kSecurity, 0, 4, programNs); return;
    case Command::kConfigure:
      if (!rd) {
        if (!programmingDisabled) Start(Effect::kRb1, 0, 0, programNs);
      } else if (page == kSelectBlock0 || page == kSelectBlock1) {
        // Takes effect at once, without a cycle and whatever the lock level. On parts whose block
        // 1 has its own addresses the flag stays false.
        block1Selected_ = part_.block1BehindSelect && page == kSelectBlock1;
      } else if (page == kSc0Page || page == kSc1Page) {
        if (!programmingDisabled) Start(page == kSc0Page ? Effect::kSc0 : Effect::kSc1, 0, 0, programNs);
      } else {
        Violation("HLLH pulse at " + Hex(pulse.address, 4) + ": the part takes A15-A8 0x5A, 0xAA, 0x55 or 0xA5 there");
      }
      return;
    case Command::kClockOrRb0:
      if (!rd) {
        if (!programmingDisabled) Start(Effect::kRb0, 0, 0, programNs);
      } else if (page == kClockPage) {
        if (!programmingDisabled) Start(Effect::kClock, 0, 0, programNs);
      } else {
        Violation("HLLL pulse at " + Hex(pulse.address, 4) + ": the part takes A15-A8 0x55 there");
      }
      return;
    // Not reached by the commands that take no pulse: ProgFalls has already cleared counts for
    // them.
    default: return;
  }
}

// Only records the effect; Settle applies it later. Cycles cannot overlap, as ProgFalls refuses a
// pulse while one runs. The length is kept for the message in CycleCut.
void Sst89Flash::Start(Effect effect, uint32_t index, uint8_t data, uint64_t ns) {
  effect_ = effect;
  effectIndex_ = index;
  effectData_ = data;
  cycleNs_ = ns;
  cycle_.Start(clock_, ns);
}

void Sst89Flash::Settle() {
  if (!cycle_.Ended(clock_, faults)) return;
  const Effect effect = effect_;
  effect_ = Effect::kNone;
  switch (effect) {
    case Effect::kByte:
      // The AND lets programming clear bits but never set them: 0x5A over 0xF0 leaves 0x50, before
      // the cell's faults have their say.
      code[effectIndex_] = faults.Programmed(effectIndex_, uint8_t(code[effectIndex_] & effectData_));
      return;
    case Effect::kErase:
      std::fill(code.begin(), code.end(), uint8_t(0xFF));
      // The fill overwrote the stuck cells too, so their faults are laid on again.
      faults.ApplyStuck(code, 0, uint32_t(code.size()));
      securityBits = reservedBits = 0;
      sc0 = sc1 = clockBit = false;
      return;
    case Effect::kSecurity: securityBits = uint8_t(securityBits | effectData_); return;
    case Effect::kSc0: sc0 = true; return;
    case Effect::kSc1: sc1 = true; return;
    case Effect::kClock: clockBit = true; return;
    case Effect::kRb0: reservedBits |= 1; return;
    case Effect::kRb1: reservedBits |= 2; return;
    case Effect::kNone: return;
  }
}

// With block 1 selected on a 564RD, 0x0123 gives cell 0x10123, while 0x2000 and up still reach
// block 0. On the SST89C54, 0xF010 maps to itself and 0x5000 gives -1.
int64_t Sst89Flash::IndexOf(uint16_t address) const {
  if (part_.block1BehindSelect && block1Selected_ && address < part_.block1Size) {
    return int64_t(kSst89Block1Behind) + address;
  }
  if (address <= part_.block0End) return address;
  if (!part_.block1BehindSelect && address >= part_.block1Start && address - part_.block1Start < part_.block1Size) {
    return address;
  }
  return -1;
}

int Sst89Flash::ReadAt(uint16_t address) const {
  const int64_t index = IndexOf(address);
  // 0xFF rather than -1, so that Refresh drives P0 high instead of leaving it floating.
  if (index < 0) return 0xFF;
  return faults.Read(uint32_t(index), code[size_t(index)]);
}

int Sst89Flash::Identification(uint16_t address) const {
  // Only the low address byte counts: 0x1230 answers as 0x30 does.
  switch (address & 0xFF) {
    case 0x30: return signature[0];
    case 0x31: return signature[1];
    case 0x60: return part_.kind == Sst89Kind::kRd ? (sc0 ? 0x08 : 0x00) : 0xFF;
    case 0x61: return part_.kind == Sst89Kind::kRd ? (clockBit ? 0x02 : 0x00) : 0xFF;
    default: return 0xFF;
  }
}

void Sst89Flash::Refresh() {
  driving_ = false;
  // P0 is released while ALE is low, when the programmer puts its data there, and during a cycle.
  if (!host_ || cycle_.Running() || ale_ == 0) return;
  int value = -1;
  if (command_ == Command::kIdentify) {
    value = Identification(address_);
  } else if (command_ == Command::kVerify && LockLevel() < 3) {
    value = ReadAt(address_);
  }
  // Still -1 for verify at lock level 3 or 4 and for commands that read nothing, so P0 floats.
  if (value < 0) return;
  driving_ = true;
  out_ = uint8_t(value);
}

int Sst89Flash::Output(int pin) const {
  if (!driving_) return -1;
  for (int bit = 0; bit < 8; ++bit) {
    // Package pin numbers differ, so the pin is looked up among the P0 signals; any other pin is
    // left undriven.
    if (package_.pin[Mcs51Port(0, bit)] == pin) return (out_ >> bit) & 1;
  }
  return -1;
}
