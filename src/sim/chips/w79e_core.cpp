/*
 * Simulates flash microcontrollers in their writer modes at pin level: a table describes each
 * part's pins, spaces and ids, and one chip class runs them all. Inputs checks the supplies
 * through Power, turns pin levels into edges and feeds one of two exclusive front ends, the
 * parallel socket bus (Strobe, PgmEdge) or the two-wire in-circuit link (IcpEdge). Both fill
 * address_ and a decoded command_, then share ReadByte, Program and Erase on the same cells_. An
 * entry sequence must precede any command, and losing VCC or VPP drops the chip out through
 * LeaveModes. Output answers from the state Inputs left behind.
 */
#include "sim/chips/w79e_core.h"

#include <algorithm>
#include <utility>

namespace {

// Compared with the last 24 bits clocked in, first bit at the top. A bit is 1 when A is low, so
// the closing 0x03 is six clocks with A high and two with A low.
constexpr uint32_t kSocketKey = 0x55AA03;
constexpr uint32_t kSocketKeyMask = 0xFFFFFF;
constexpr uint32_t kIcpKey = 0x5AA5;
constexpr uint32_t kIcpKeyMask = 0xFFFF;
constexpr int kIcpFrameBits = 23;  // 16 address bits, 7 command bits
constexpr int kIcpCommandBits = 7;

constexpr uint8_t Bit(W79eSpace s) { return uint8_t(1u << unsigned(s)); }
// One bit per space, as Bit makes them. A fifth space would need a wider mask, or the unsplit read
// and program commands would never reach it.
constexpr uint8_t kAllSpaces = 0x0F;

// The W79E82x family's DIP20: RST 4, VSS 5, VDD 15; the byte bus on 11..14 and
// 16..19; the in-circuit clock and data on P0.5 (16) and P0.4 (17).
W79ePins W79e82xDip20() {
  W79ePins p;
  p.count = 20;
  p.vcc = 15, p.gnd = 5, p.rst = 4;
  p.data = {11, 12, 13, 14, 16, 17, 18, 19};
  p.a = 1, p.half = 2, p.b = 8, p.strobe = 9, p.pgm = 10, p.oe = 20;
  p.icpClock = 16, p.icpData = 17;
  return p;
}

// The 28-pin package: the same signals, RST 6, VSS 7, VDD 21.
W79ePins W79e82xDip28() {
  W79ePins p;
  p.count = 28;
  p.vcc = 21, p.gnd = 7, p.rst = 6;
  p.data = {17, 18, 19, 20, 22, 23, 24, 25};
  p.a = 3, p.half = 4, p.b = 10, p.strobe = 11, p.pgm = 12, p.oe = 26;
  p.icpClock = 22, p.icpData = 23;
  return p;
}

// The 2051 pin-out: RST 1, GND 10, VCC 20; the nibble on P1.0..P1.3; in
// circuit, clock on P1.7 (19) and data on P1.6 (18).
W79ePins W79e2051Dip20() {
  W79ePins p;
  p.count = 20;
  p.vcc = 20, p.gnd = 10, p.rst = 1;
  p.data = {12, 13, 14, 15};
  p.a = 2, p.b = 3, p.half = 5, p.strobe = 6, p.pgm = 7, p.oe = 11;
  p.icpClock = 19, p.icpData = 18;
  return p;
}

// Unlike the 20-pin version, half sits above oe instead of between b and strobe, and no in-circuit
// pins are set.
W79ePins W79e2051Dip16() {
  W79ePins p;
  p.count = 16;
  p.vcc = 16, p.gnd = 8, p.rst = 1;
  p.data = {9, 10, 11, 12};
  p.a = 2, p.b = 3, p.strobe = 4, p.pgm = 5, p.oe = 13, p.half = 14;
  return p;
}

W79ePins W79e2051Dip14() {
  W79ePins p;
  p.count = 14;
  p.vcc = 14, p.gnd = 7, p.rst = 1;
  p.data = {8, 9, 10, 11};
  p.a = 2, p.b = 3, p.strobe = 4, p.pgm = 5, p.oe = 12, p.half = 13;
  return p;
}

// DIP40 in the 8051 pin-out: the nibble on P1.0..P1.3, RST 9, GND 20, VCC 40;
// in circuit, clock on P1.7 (8) and data on P1.6 (7).
W79ePins W78e366Dip40() {
  W79ePins p;
  p.count = 40;
  p.vcc = 40, p.gnd = 20, p.rst = 9;
  p.data = {1, 2, 3, 4};
  p.oe = 5, p.a = 6, p.b = 10, p.half = 11, p.strobe = 12, p.pgm = 15;
  p.icpClock = 8, p.icpData = 7;
  return p;
}

// Pins and row are parameters because the same chip also appears in other packages. The spaces at
// 0x10000 and 0x30000 need the 20-bit address: Strobe's nibble 4 set to 3 gives 0x30000. The part
// is locked when bit 1 of the first configuration byte is 0.
W79ePart W78e366(W79ePins pins, int row) {
  W79ePart part;
  part.name = "W78E366";
  part.bus = W79eBus::Nibble;
  part.entry = W79eEntry::Key;
  part.addressBits = 20;
  part.size = {0x10000, 0xA00, 0, 4};
  part.base = {0, 0x10000, 0, 0x30000};
  part.deviceId = {0x06, 0x36};
  part.minMv = 4500;
  part.lockByte = 0, part.lockMask = 0x02;
  part.pins = pins;
  part.row = row;
  return part;
}

W79ePart Nibble2051(std::string name, uint32_t code, W79ePins pins, std::array<uint8_t, 2> id) {
  W79ePart part;
  part.name = std::move(name);
  part.bus = W79eBus::Nibble;
  part.size = {code, 0, 0, 2};
  part.base = {0, 0, 0xFC00, 0xFB00};
  part.deviceId = id;
  part.pins = pins;
  part.row = 11;
  return part;
}

// The spaces share one address range here, so their bases must not overlap: the 128 bytes at
// 0xFC00 end at 0xFC7F, below the two at 0xFD00.
W79ePart W79e82x(std::string name, uint32_t code, W79ePins pins, std::array<uint8_t, 2> id) {
  W79ePart part;
  part.name = std::move(name);
  part.size = {code, 0, 128, 2};
  part.base = {0, 0, 0xFC00, 0xFD00};
  part.deviceId = id;
  part.pins = pins;
  if (pins.count == 28) {
    part.row = part.rowBelow3100 = 4;
  } else {
    part.row = 11;
    part.rowBelow3100 = 6;
  }
  return part;
}

// Seen through its 44-pin adapter: pins are the socket pins the adapter reaches.
W79ePart W79e225() {
  // Three spaces start at address 0, so an address alone is ambiguous. splitSpaces makes Decode
  // take the space from the command's top two bits.
  W79ePart part;
  part.name = "W79E225";
  part.entry = W79eEntry::ModePins;
  part.splitSpaces = true;
  part.size = {0x4000, 0x1000, 256, 2};
  part.base = {0, 0, 0, 0x6000};
  part.deviceId = {0x02, 0x25};
  part.lockByte = 0, part.lockMask = 0x01;
  W79ePins& p = part.pins;
  p.count = 40;
  p.vcc = 27, p.gnd = 15, p.rst = 30;
  p.data = {7, 8, 9, 10, 11, 12, 13, 14};
  p.a = 17, p.b = 18, p.strobe = 19, p.pgm = 28, p.oe = 31;
  p.mode = {32, 33, 34};
  part.row = 1;
  return part;
}

// Names must be in upper case, because FindW79ePart raises the wanted name to upper case and then
// compares exactly.
std::vector<W79ePart> BuildParts() {
  std::vector<W79ePart> parts;
  parts.push_back(W78e366(W78e366Dip40(), 1));
  parts.push_back(Nibble2051("W79E2051", 0x800, W79e2051Dip20(), {0x05, 0x51}));
  parts.push_back(Nibble2051("W79E4051", 0x1000, W79e2051Dip20(), {0x05, 0x52}));
  parts.push_back(Nibble2051("W79E2051-DIP16", 0x800, W79e2051Dip16(), {0x05, 0x51}));
  parts.push_back(Nibble2051("W79E2051-DIP14", 0x800, W79e2051Dip14(), {0x05, 0x51}));
  parts.push_back(Nibble2051("W79E9311", 0x1000, W79e82xDip20(), {0x93, 0x11}));
  parts.push_back(W79e82x("W79E823", 0x800, W79e82xDip20(), {0x08, 0x23}));
  parts.push_back(W79e82x("W79E824", 0x1000, W79e82xDip20(), {0x08, 0x24}));
  parts.push_back(W79e82x("W79E825", 0x2000, W79e82xDip20(), {0x08, 0x25}));
  parts.push_back(W79e82x("W79E8213", 0x2000, W79e82xDip28(), {0x82, 0x13}));
  parts.push_back(W79e225());
  return parts;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

const std::vector<W79ePart>& W79eParts() {
  static const std::vector<W79ePart> parts = BuildParts();
  return parts;
}

// The pointer refers to the static table and stays valid for the rest of the run; an unknown name
// gives nullptr.
const W79ePart* FindW79ePart(const std::string& name) {
  const std::string wanted = Upper(name);
  for (const W79ePart& part : W79eParts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

// Not in the W79eParts table: it carries the same name as the DIP40 entry, so a lookup by name
// could not tell them apart.
W79ePart W78e366On44Pin() {
  W79ePins p;
  p.count = 48;
  p.vcc = 42, p.gnd = 20, p.rst = 9;
  p.data = {1, 2, 3, 4};
  p.oe = 5, p.a = 8, p.b = 10, p.half = 11, p.strobe = 15, p.pgm = 48;
  return W78e366(p, 0);
}

W79ePart W78e366On48Pin() {
  W79ePins p;
  p.count = 48;
  p.vcc = 43, p.gnd = 19, p.rst = 10;
  p.data = {1, 3, 6, 7};
  p.oe = 9, p.a = 13, p.b = 45, p.half = 46, p.strobe = 47, p.pgm = 48;
  return W78e366(p, 0);
}

// The chip gets its own copy of the table entry. An unknown name gives a null pointer, which the
// caller must check.
std::shared_ptr<W79eChip> MakeW79eChip(const std::string& name) {
  const W79ePart* part = FindW79ePart(name);
  return part ? std::make_shared<W79eChip>(*part) : nullptr;
}

// Each space starts erased at 0xFF. A space of size 0 becomes an empty vector, which Locate never
// matches.
W79eChip::W79eChip(W79ePart part) : part_(std::move(part)) {
  for (int s = 0; s < kW79eSpaces; ++s) cells_[size_t(s)].assign(part_.size[size_t(s)], 0xFF);
}

// Returns 0 for a signal the package does not have; Inputs then holds its level at 0 and sees no
// edges on it.
int W79eChip::Pin(Watched w) const {
  const W79ePins& p = part_.pins;
  switch (w) {
    case kA: return p.a;
    case kB: return p.b;
    case kHalf: return p.half;
    case kStrobe: return p.strobe;
    case kPgm: return p.pgm;
    case kOe: return p.oe;
    case kRst: return p.rst;
    case kIcpClock: return p.icpClock;
    default: return 0;
  }
}

void W79eChip::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  Power(pins);
  std::array<int, kWatched> before = level_;
  // Levels are refreshed even while the chip is unpowered. Otherwise the first call after power-up
  // would compare with stale levels and see edges that never happened.
  for (int w = 0; w < kWatched; ++w) {
    const int pin = Pin(Watched(w));
    level_[size_t(w)] = pin ? pins.Level(pin) : 0;
  }
  if (!powered_) return;
  auto rose = [&](Watched w) { return Pin(w) && before[w] == 0 && level_[w] == 1; };
  auto fell = [&](Watched w) { return Pin(w) && before[w] == 1 && level_[w] == 0; };

  // The two front ends lock each other out: once one is entered, the other's clocks are ignored
  // until LeaveModes clears both.
  if (part_.pins.a && !icp_.entered) {
    if (!socketEntered_) {
      if (part_.entry == W79eEntry::ModePins) {
        if (fell(kRst)) rstFell_ = clock_.Now();
        if (rose(kRst)) SocketEntry(pins);
      } else if (rose(kB)) {
        // A sliding window: older bits fall off the top, so stray clocks before the key do no harm
        // and no start mark is needed.
        key_ = ((key_ << 1) | (level_[kA] == 0 ? 1u : 0u)) & kSocketKeyMask;
        if (key_ == kSocketKey) SocketEntry(pins);
      }
    } else {
      // The strobe comes before PGM, so a pulse starting in the same call already sees the new
      // address, command or low nibble.
      if (rose(kStrobe)) Strobe(pins);
      if (rose(kPgm) || fell(kPgm)) PgmEdge(pins, rose(kPgm));
    }
  }
  if (part_.pins.icpClock && !socketEntered_ && (rose(kIcpClock) || fell(kIcpClock))) {
    IcpEdge(pins, rose(kIcpClock));
  }
}

void W79eChip::Power(const SimChipPins& pins) {
  const W79ePins& p = part_.pins;
  const int vcc = pins.Millivolts(p.vcc);
  const bool good = vcc >= part_.minMv && vcc <= part_.maxMv && pins.Grounded(p.gnd);
  const int vpp = p.rst ? pins.Millivolts(p.rst) : 0;
  const bool vppOn = vpp >= kW79eVppMinMv;
  // Judged only when RST crosses the programming threshold, so a level that stays high is not
  // reported on every call.
  if (vpp > kW79eVppMaxMv && vppOn != vppOn_) {
    Violation("RST at " + std::to_string(vpp) + " mV, above the programming voltage");
  }
  // Reported as the state begins: VPP arriving without VCC, or VCC leaving under VPP.
  if (vppOn && !good && !(vppOn_ && !powered_)) {
    Violation(powered_ ? "VCC removed while RST carries VPP" : "VPP on RST without VCC");
  }
  if ((powered_ && !good) || (vppOn_ && !vppOn)) LeaveModes();
  // The old values are replaced only here, because the tests above compare them with the new ones
  // to find the moment of change.
  powered_ = good;
  vppOn_ = vppOn;
}

// Forgets the entry, key, command and any pulse, so the host must start again from the entry
// sequence. The cells and address_ are kept.
void W79eChip::LeaveModes() {
  if (pulse_.on) Violation("power or VPP lost during a program or erase pulse");
  socketEntered_ = false;
  key_ = 0;
  command_ = {};
  pulse_ = {};
  icp_ = {};
}

// Called once the key has matched or, for mode-pin parts, when RST rises. A refused entry leaves
// socketEntered_ false, so the whole sequence has to be repeated.
void W79eChip::SocketEntry(const SimChipPins& pins) {
  if (part_.entry == W79eEntry::ModePins) {
    if (clock_.Now() - rstFell_ < kW79eResetLowNs) {
      Violation("RST low for " + Duration(clock_.Now() - rstFell_) + ", shorter than " + Duration(kW79eResetLowNs));
      return;
    }
    for (int pin : part_.pins.mode) {
      if (pin && !pins.Level(pin)) return;  // an ordinary reset
    }
  } else if (part_.entry == W79eEntry::KeyUnderVpp && !vppOn_) {
    Violation("entry key without VPP on RST");
    return;
  }
  // With keyIgnored set, a correct entry is dropped without a violation and the chip simply stays
  // silent.
  if (keyIgnored) return;
  socketEntered_ = true;
  command_ = {};
}

// Bit i comes from data[i]. A pin number of 0 reads as 0, and a nibble bus must ask for 4 bits
// only.
uint8_t W79eChip::DataIn(const SimChipPins& pins, int bits) const {
  uint8_t value = 0;
  for (int i = 0; i < bits; ++i) {
    const int pin = part_.pins.data[size_t(i)];
    if (pin && pins.Level(pin)) value = uint8_t(value | (1u << i));
  }
  return value;
}

// A and B choose what a strobe means. On the byte bus, address 0x1234 is 0x34 with both high, then
// 0x12 with B alone high; A alone loads a command, and neither calls Step.
void W79eChip::Strobe(const SimChipPins& pins) {
  const bool a = level_[kA], b = level_[kB];
  if (part_.bus == W79eBus::Byte) {
    const uint8_t v = DataIn(pins, 8);
    if (a && b) {
      address_ = (address_ & ~0xFFu) | v;
    } else if (b) {
      address_ = ((address_ & ~0xFF00u) | uint32_t(v) << 8) & AddressMask();
    } else if (a) {
      Begin(v, false);
    } else {
      Step();
    }
    return;
  }
  const uint8_t v = DataIn(pins, 4);
  const bool half = level_[kHalf];
  // The nibble bus needs half as a third selector. Nibbles 0 to 3 use B high, and 4 uses A and
  // half without B; with 16 address bits nibble 4 is refused, since 4 * 4 is not below 16.
  int nibble = -1;
  if (a && b) nibble = half ? 0 : 1;
  if (!a && b) nibble = half ? 2 : 3;
  if (a && !b && half) nibble = 4;
  if (nibble >= 0) {
    if (uint32_t(nibble * 4) >= part_.addressBits) {
      Violation("address nibble " + std::to_string(nibble) + " beyond its " + std::to_string(part_.addressBits) +
                "-bit counter");
      return;
    }
    const uint32_t shift = uint32_t(nibble * 4);
    address_ = (address_ & ~(0xFu << shift)) | uint32_t(v) << shift;
  } else if (a) {
    Begin(v, false);
  } else if (half) {
    // Held until PGM rises, when the high nibble is taken straight from the pins.
    lowNibble_ = v;
  } else {
    Step();
  }
}

// The rising edge checks the command and captures the data; the falling edge measures the width
// and does the work. The address is not captured, so Program uses address_ as it stands at the
// fall.
void W79eChip::PgmEdge(const SimChipPins& pins, bool rising) {
  if (!rising) {
    // Also reached after a read strobe or a refused pulse, neither of which started anything.
    if (!pulse_.on) return;
    pulse_.on = false;
    const uint64_t width = clock_.Now() - pulse_.start;
    if (command_.action == Action::Erase) {
      Erase(width);
    } else {
      Program(pulse_.value, width);
    }
    return;
  }
  if (level_[kOe] == 0) return;  // a read strobe
  if (!DataPhase()) {
    Violation("PGM pulse outside the data phase");
    return;
  }
  if (command_.action != Action::Program && command_.action != Action::Erase) {
    Violation("PGM pulse under command " + Hex(code_));
    return;
  }
  // On the nibble bus, a stored low nibble of 0x5 and 0xA on the pins make 0xA5.
  const uint8_t value =
      part_.bus == W79eBus::Byte ? DataIn(pins, 8) : uint8_t(DataIn(pins, 4) << 4 | (lowNibble_ & 0x0F));
  pulse_ = {true, clock_.Now(), value};
}

// Gives the action, the spaces it may touch and whether an in-circuit read ends after one byte.
// Unknown codes give an empty command. Erase carries no spaces because it clears them all without
// calling Locate.
W79eChip::Command W79eChip::Decode(uint8_t code, bool icp) const {
  const uint8_t notData = kAllSpaces & uint8_t(~Bit(W79eSpace::Data));
  if (code == 0x0B) return {Action::CompanyId, 0, true};
  if (code == 0x0C) return {Action::DeviceId, 0, false};
  if (icp) {
    switch (code) {
      case 0x00: return {Action::Read, kAllSpaces};
      case 0x40: return {Action::Read, Bit(W79eSpace::Data)};
      case 0x21: return {Action::Program, notData};
      case 0x61: return {Action::Program, Bit(W79eSpace::Data)};
      case 0x26: return {Action::Erase, 0};
      default: return {};
    }
  }
  if (code == 0x06) return {Action::Erase, 0};
  if (!part_.splitSpaces) {
    if (code == 0x00) return {Action::Read, kAllSpaces};
    if (code == 0x01) return {Action::Program, kAllSpaces};
    return {};
  }
  const uint8_t spaces[4] = {Bit(W79eSpace::Code), uint8_t(Bit(W79eSpace::Boot) | Bit(W79eSpace::Config)), 0,
                             Bit(W79eSpace::Data)};
  // For example 0x41 is group 1 with bit 0 set, which programs boot or configuration cells. Group
  // 2 is rejected, as is any code with one of bits 1 to 5 set.
  const int group = code >> 6;  // 0x00/0x01, 0x40/0x41, 0xC0/0xC1
  if ((code & 0x3E) != 0 || group == 2) return {};
  return {(code & 1) ? Action::Program : Action::Read, spaces[group]};
}

void W79eChip::Begin(uint8_t code, bool icp) {
  code_ = code;
  command_ = Decode(code, icp);
  if (command_.action == Action::None) Violation("command " + Hex(code) + " is none of its writer-mode commands");
}

// Finds the cell behind an address among the spaces the command allows; the first match wins. On a
// split part address 0x10 can lie in code, boot or data, and only the command's mask decides.
bool W79eChip::Locate(uint32_t address, W79eSpace& space, uint32_t& offset) const {
  for (int s = 0; s < kW79eSpaces; ++s) {
    if (!(command_.spaces & (1u << s))) continue;
    const uint32_t base = part_.base[size_t(s)];
    // The first test must come first: below base the unsigned subtraction would wrap to a huge
    // number.
    if (address >= base && address - base < part_.size[size_t(s)]) {
      space = W79eSpace(s);
      offset = address - base;
      return true;
    }
  }
  return false;
}

// Shared by the socket outputs and the in-circuit link. Device id bytes are picked by the lowest
// address bit; commands that do not read, and addresses without a cell, give 0xFF.
uint8_t W79eChip::ReadByte() const {
  switch (command_.action) {
    case Action::CompanyId: return companyId;
    case Action::DeviceId: return part_.deviceId[address_ & 1];
    case Action::Read: break;
    default: return 0xFF;
  }
  W79eSpace space;
  uint32_t offset;
  if (!Locate(address_, space, offset)) return 0xFF;
  const auto& config = cells_[size_t(W79eSpace::Config)];
  // The lock is active when its bit is 0, so 0xFD under mask 0x02 is locked and an erased 0xFF is
  // not. Only code and boot reads are hidden; data and configuration stay readable.
  const bool locked = size_t(part_.lockByte) < config.size() && (config[size_t(part_.lockByte)] & part_.lockMask) == 0;
  if (locked && (space == W79eSpace::Code || space == W79eSpace::Boot)) return 0xFF;
  return faults[size_t(space)].Read(offset, cells_[size_t(space)][offset]);
}

// Reached from the end of a PGM pulse or of an in-circuit write. A short pulse or an address
// without a cell changes nothing and is reported.
void W79eChip::Program(uint8_t value, uint64_t widthNs) {
  if (widthNs < kW79eProgramPulseNs) {
    Violation("program pulse of " + Duration(widthNs) + " at " + Hex(address_, 4) + ", shorter than " +
              Duration(kW79eProgramPulseNs) + ": nothing programmed");
    return;
  }
  W79eSpace space;
  uint32_t offset;
  if (!Locate(address_, space, offset)) {
    Violation("program at " + Hex(address_, 4) + " under command " + Hex(code_) + ", where it has no cell");
    return;
  }
  uint8_t& cell = cells_[size_t(space)][offset];
  // Programming can only clear bits: 0xF0 programmed with 0x3C becomes 0x30. Setting a bit again
  // takes an erase.
  cell = faults[size_t(space)].Programmed(offset, uint8_t(cell & value));
}

void W79eChip::Erase(uint64_t widthNs) {
  if (widthNs < kW79eErasePulseNs) {
    Violation("erase pulse of " + Duration(widthNs) + ", shorter than " + Duration(kW79eErasePulseNs) +
              ": nothing erased");
    return;
  }
  for (int s = 0; s < kW79eSpaces; ++s) {
    auto& cells = cells_[size_t(s)];
    std::fill(cells.begin(), cells.end(), uint8_t(0xFF));
    // Must follow the fill, which would overwrite whatever this puts into the cells.
    faults[size_t(s)].ApplyStuck(cells, 0, uint32_t(cells.size()));
  }
}

// Input bits are sampled on the rising clock edge; the falling edge moves the read output on and
// starts the time that a write pulse is measured by.
void W79eChip::IcpEdge(const SimChipPins& pins, bool rising) {
  Icp& s = icp_;
  if (!rising) {
    s.lastFall = clock_.Now();
    if (s.state == IcpState::ReadSlot) {
      // The first fall still shows bit 7, as count is 0; after the first rise the next fall shows
      // bit 6. The eighth rise makes count 8, and the fall after it closes the byte.
      s.presented = s.count;
      if (s.count == 8) {
        s.state = command_.single ? IcpState::Frame : IcpState::ReadEnd;
        s.bits = 0;
        s.count = 0;
      }
    }
    return;
  }
  const uint32_t bit = pins.Level(part_.pins.icpData) ? 1 : 0;
  if (!s.entered) {
    // Key bits count only while RST carries VPP; other clocks leave the key register alone.
    if (!vppOn_) return;
    s.key = ((s.key << 1) | bit) & kIcpKeyMask;
    if (s.key == kIcpKey && !keyIgnored) {
      s.entered = true;
      s.state = IcpState::Frame;
      s.bits = 0;
      s.count = 0;
    }
    return;
  }
  switch (s.state) {
    case IcpState::Frame:
      s.bits = s.bits << 1 | bit;
      if (++s.count == kIcpFrameBits) IcpFrameDone();
      return;
    case IcpState::ReadSlot:
      // The host pulls the line low itself: it has begun a new frame.
      s.bits = s.bits << 1 | bit;
      // Ones clocked during a read may already be the start of an address, so they are kept. For
      // 0xFC00, six ones pass as read clocks; the 0 after them switches to Frame with seven bits
      // already counted.
      ++s.count;
      if (!bit) {
        s.state = IcpState::Frame;
        if (s.count == kIcpFrameBits) IcpFrameDone();
      }
      return;
    case IcpState::ReadEnd:
      // The ninth clock decides: a 1 ends the run and the next clock starts a new frame, a 0 goes
      // on with another byte.
      if (bit) {
        s.state = IcpState::Frame;
        return;
      }
      // Step has to run before ReadByte, or the byte just sent would be read again.
      Step();
      s.state = IcpState::ReadSlot;
      s.byte = ReadByte();
      s.presented = 0;
      return;
    case IcpState::WriteSlot:
      s.byte = uint8_t(s.byte << 1 | bit);
      if (++s.count == 8) s.state = IcpState::WriteEnd;
      return;
    case IcpState::WriteEnd: {
      // The clock's low time before the ninth rise serves as the program or erase pulse, so the
      // host sets the width by holding the clock low. The ninth bit's value is not used.
      const uint64_t low = clock_.Now() - s.lastFall;
      if (command_.action == Action::Erase) {
        Erase(low);
        s.state = IcpState::Frame;
      } else {
        Program(s.byte, low);
        // Comes after Program, which still needs the current address. A program run then keeps
        // taking bytes until power or VPP goes, while an erase returns to Frame for a new command.
        Step();
        s.state = IcpState::WriteSlot;
      }
      s.bits = 0;
      s.count = 0;
      s.byte = 0;
      return;
    }
    // Entered after an unknown command; further clocks are ignored until LeaveModes resets the
    // link.
    case IcpState::Lost:
      return;
  }
}

// Splits the 23 bits into address and command: 0x921 is address 0x12 with command 0x21. The
// counters are cleared before the next state uses them for data bits.
void W79eChip::IcpFrameDone() {
  Icp& s = icp_;
  address_ = (s.bits >> kIcpCommandBits) & 0xFFFF;
  Begin(uint8_t(s.bits & 0x7F), true);
  s.bits = 0;
  s.count = 0;
  s.byte = 0;
  s.presented = 0;
  switch (command_.action) {
    case Action::None:
      s.state = IcpState::Lost;
      return;
    case Action::Program:
    case Action::Erase:
      s.state = IcpState::WriteSlot;
      return;
    default:
      s.state = IcpState::ReadSlot;
      // The byte is fetched at once, because Output shows its top bit before the next clock edge.
      s.byte = ReadByte();
      return;
  }
}

// Returns the level the chip drives, or -1 where it leaves the pin alone. It changes no state, so
// it can be asked at any time between calls to Inputs.
int W79eChip::Output(int pin) const {
  if (!powered_ || pin < 1) return -1;
  const W79ePins& p = part_.pins;
  const bool reading = command_.action == Action::Read || command_.action == Action::CompanyId ||
                       command_.action == Action::DeviceId;
  if (icp_.entered && icp_.state == IcpState::ReadSlot && pin == p.icpData) {
    // Highest bit first; the limit of 7 keeps the shift from going negative.
    return (icp_.byte >> (7 - std::min(icp_.presented, 7))) & 1;
  }
  if (!socketEntered_ || !reading || level_[kOe] != 0 || !DataPhase()) return -1;
  const int bits = part_.bus == W79eBus::Byte ? 8 : 4;
  for (int i = 0; i < bits; ++i) {
    if (p.data[size_t(i)] != pin) continue;
    uint8_t value = ReadByte();
    // Half high puts the low nibble on the pins and half low the high one, so 0xA5 reads as 0x5
    // and then 0xA.
    if (bits == 4) value = level_[kHalf] ? uint8_t(value & 0x0F) : uint8_t(value >> 4);
    return (value >> i) & 1;
  }
  return -1;
}
