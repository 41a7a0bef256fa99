/*
 * Models flash 8051s in their parallel writer modes: a Decode per chip kind turns pin levels into
 * one State, and the shared base class acts on it. Inputs checks voltages, decodes, carries a
 * running pulse forward, starts a new one if called for, and last works out what P0 drives. Flash
 * and option bytes change when a pulse ends, not when it starts, because only then is its width
 * known. A broken rule is reported as a violation and voids the pulse, leaving the cells as they
 * were.
 */
#include "sim/chips/stc89.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr uint32_t K = 1024;
constexpr uint32_t kSpace = 0x10000;

// Code may end well before the data flash begins: the STC89C51RC has code to 0x0FFF and data flash
// from 0x2C00 to 0x3BFF. Where both arguments are equal, the two areas join without a gap.
Stc89Part Rc(const char* name, uint32_t codeEnd, uint32_t dataStart) {
  Stc89Part p;
  p.name = name;
  p.kind = Stc89Kind::kRc;
  p.codeSize = codeEnd;
  p.areaStart = dataStart;
  p.areaSize = 4 * K;
  return p;
}

// The LE parts run at 2.0-3.8 V; their writer mode is not published and the
// writers drive it at 5 V, so the model takes up to 5.5 V.
Stc89Part Le(const char* name, uint32_t size, uint8_t device) {
  // areaSize stays 0, so Implemented accepts nothing beyond the code area.
  Stc89Part p;
  p.name = name;
  p.kind = Stc89Kind::kLe;
  p.codeSize = size;
  p.id = {0x4C, device};
  p.vccMinMv = 2000;
  return p;
}

Stc89Part Rc2009(const char* name) {
  Stc89Part p;
  p.name = name;
  p.kind = Stc89Kind::kRc2009;
  p.codeSize = 8 * K;
  p.areaStart = 0xF000;
  p.areaSize = 4 * K;
  return p;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  // The cast matters: std::toupper is undefined for a negative char value other than EOF.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

const std::vector<Stc89Part>& Stc89Parts() {
  static const std::vector<Stc89Part> parts = {
      Rc("STC89C51RC", 0x1000, 0x2C00),
      Rc("STC89C52RC", 0x2000, 0x2C00),
      Rc("STC89C53RC", 0x2C00, 0x2C00),
      Rc("STC89C54RC+", 0x4000, 0xEC00),
      Rc("STC89C58RC+", 0x8000, 0xEC00),
      Rc("STC89C516RC+", 0xEC00, 0xEC00),
      // The identification bytes are ours: STC publishes none for this mode.
      Le("STC89LE51AD/X2", 4 * K, 0x51),
      Le("STC89LE52AD/X2", 8 * K, 0x52),
      Le("STC89LE54AD/X2", 16 * K, 0x54),
      Le("STC89LE58AD/X2", 32 * K, 0x58),
      Le("STC89LE516AD/X2", 64 * K, 0x5E),
      Le("STC89LE516X2", 64 * K, 0x5F),
      Rc2009("STC89C52RC-09"),
  };
  return parts;
}

// Case is ignored, since the table holds upper-case names, but the whole name must match. An
// unknown name gives null.
const Stc89Part* FindStc89Part(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const Stc89Part& part : Stc89Parts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

// ---- what every kind shares

Stc89Chip::Stc89Chip(const Stc89Part& part, const Mcs51Package& package)
    : memory(kSpace, 0xFF), id(part.id), part_(part), package_(package) {}

bool Stc89Chip::Implemented(uint32_t address) const {
  // Testing the lower bound first keeps the unsigned subtraction from wrapping. On an STC89C52RC,
  // 0x1FFF and 0x2C00 are flash and 0x2000 is not.
  return address < part_.codeSize || (address >= part_.areaStart && address - part_.areaStart < part_.areaSize);
}

uint32_t Stc89Chip::Lines(const SimChipPins& pins, int port, int count) const {
  uint32_t value = 0;
  for (int bit = 0; bit < count; ++bit) value |= uint32_t(Level(pins, Mcs51Port(port, bit)) & 1) << bit;
  return value;
}

// Uses the part's own supply range, which suffices for reading; Start applies the stricter 4.5 V
// limit for programming and erasing.
bool Stc89Chip::Powered(const SimChipPins& pins) const {
  return SupplyGood(pins, package_.pin[kMcs51Vcc], package_.pin[kMcs51Gnd], part_.vccMinMv, part_.vccMaxMv);
}

// The noted flags limit a lasting breach to one report, although this runs on every pin update;
// they clear once the voltage is back in order. Too high an EA takes precedence over EA ahead of
// VCC.
void Stc89Chip::CheckVoltages(const SimChipPins& pins) {
  const int vcc = pins.Millivolts(package_.pin[kMcs51Vcc]);
  const int ea = pins.Millivolts(package_.pin[kMcs51Ea]);
  if (vcc > kVccAbsMaxMv) {
    if (!vccOverNoted_) Violation("VCC at " + std::to_string(vcc) + " mV, above its absolute maximum rating");
    vccOverNoted_ = true;
  } else {
    vccOverNoted_ = false;
  }
  const char* broken = ea > kEaMaxMv ? "the part takes no programming voltage"
                       : ea > 0 && vcc < part_.vccMinMv ? "a supply on EA while VCC is not up"
                                                        : nullptr;
  if (broken) {
    if (!eaNoted_) Violation("EA at " + std::to_string(ea) + " mV with VCC at " + std::to_string(vcc) + " mV: " + broken);
    eaNoted_ = true;
  } else {
    eaNoted_ = false;
  }
}

void Stc89Chip::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  CheckVoltages(pins);
  // Decode once per update: the LE version remembers the P1.7 level, so a second call would miss
  // the falling edge.
  const State s = Decode(pins);

  if (pulse_.running) {
    // The pulse is dropped without going through End, so nothing is written even if it had already
    // lasted long enough. An already voided pulse is not reported again.
    if (!s.writer) {
      if (pulse_.counts) {
        Violation(std::string("power or the writer mode lost during ") +
                  (pulse_.op == Op::kErase ? "an erase" : "a program pulse"));
      }
      pulse_ = Pulse{};
    } else {
      Watch(s);
    }
  }
  // Comes after Watch, so a pulse that ended in this update can be followed at once by another.
  if (!pulse_.running && s.writer && s.active &&
      (s.op == Op::kErase || s.op == Op::kProgram || s.op == Op::kProgramOption)) {
    Start(pins, s);
  }

  // Read after any pulse has ended, so the outputs show freshly programmed data. Program and erase
  // states give -1, which leaves P0 undriven while it carries input data.
  const int out = s.writer && s.active ? ReadAt(s) : -1;
  driving_ = out >= 0;
  out_ = uint8_t(out);
}

void Stc89Chip::Start(const SimChipPins& pins, const State& s) {
  // A pulse that breaks a rule below still runs, only with counts false. Clearing it instead would
  // start it again, and report it again, on the next update with the strobe still on.
  pulse_ = Pulse{true, true, s.op, clock_.Now(), s.address, s.data};
  const bool erase = s.op == Op::kErase;
  const int vcc = pins.Millivolts(package_.pin[kMcs51Vcc]);
  if (vcc < kProgramMinMv) {
    Violation(std::string(erase ? "erase" : "program pulse") + " with VCC at " + std::to_string(vcc) +
              " mV, below 4.5 V");
    pulse_.counts = false;
  } else if (s.op == Op::kProgram && !Implemented(s.address)) {
    Violation("program pulse at " + Hex(s.address, 4) + ", where the part has no flash");
    pulse_.counts = false;
  } else if (s.op == Op::kProgramOption && s.address > 1) {
    Violation("option program pulse at " + Hex(s.address, 4) + ": the part has option bytes 0 and 1 only");
    pulse_.counts = false;
  }
}

// An erase ends when its state is left, and address or data changes do not matter to it. A program
// pulse ends only when the strobe falls; any earlier change voids it but keeps it running, so the
// rest of the strobe cannot pass as a new pulse.
void Stc89Chip::Watch(const State& s) {
  if (pulse_.op == Op::kErase) {
    if (!(s.op == Op::kErase && s.active)) End();
    return;
  }
  if (!s.strobe) {
    End();
    return;
  }
  if (pulse_.counts && (s.op != pulse_.op || !s.active || s.address != pulse_.address || s.data != pulse_.data)) {
    Violation("state, address or data changed during a program pulse");
    pulse_.counts = false;
  }
}

void Stc89Chip::End() {
  // Copied and cleared first, so every return below leaves the chip ready for the next pulse.
  const Pulse pulse = pulse_;
  pulse_ = Pulse{};
  if (!pulse.counts) return;
  const bool erase = pulse.op == Op::kErase;
  const uint64_t width = clock_.Now() - pulse.since;
  const uint64_t needed = erase ? kEraseNs : ProgramPulseNs();
  // The exact minimum is enough: with 5 us needed, 5000 ns programs and 4999 ns is a violation
  // that changes nothing.
  if (width < needed) {
    Violation(std::string(erase ? "erase held " : "program pulse of ") + Duration(width) + ", shorter than " +
              Duration(needed));
    return;
  }
  if (erase) {
    Erase();
  } else {
    Program(pulse.op, pulse.address, pulse.data);
  }
}

// The AND can only clear bits: 0x3C programmed over 0xF0 leaves 0x30. Start has voided option
// addresses above 1, so the index fits the two-byte array.
void Stc89Chip::Program(Op op, uint32_t address, uint8_t data) {
  if (op == Op::kProgramOption) {
    options[address] &= data;
    return;
  }
  memory[address] = faults.Programmed(address, uint8_t(memory[address] & data));
}

void Stc89Chip::Erase() {
  std::fill(memory.begin(), memory.end(), uint8_t(0xFF));
  // Follows the fill, which would otherwise overwrite the stuck cells with 0xFF.
  faults.ApplyStuck(memory, 0, kSpace);
  options.fill(0xFF);
}

// -1 means nothing is driven, which is also the answer for addresses without flash and option
// addresses past 1.
int Stc89Chip::ReadAt(const State& s) const {
  switch (s.op) {
    case Op::kRead:
      return Implemented(s.address) ? faults.Read(s.address, memory[s.address]) : -1;
    case Op::kReadOption:
      return s.address <= 1 ? options[s.address] : -1;
    case Op::kId:
      return id[s.address & 1];
    default:
      return -1;
  }
}

int Stc89Chip::Output(int pin) const {
  if (!driving_) return -1;
  for (int bit = 0; bit < 8; ++bit) {
    if (package_.pin[Mcs51Port(0, bit)] == pin) return (out_ >> bit) & 1;
  }
  return -1;
}

// ---- STC89C5xRC on the 40-pin frame wiring

Stc89Chip::State Stc89RcFlash::Decode(const SimChipPins& pins) {
  State s;
  s.writer = Powered(pins) && Level(pins, kMcs51Rst) == 1 && Level(pins, kMcs51Psen) == 0 &&
             Level(pins, kMcs51Ale) == 1;
  if (!s.writer) return s;
  s.address = Lines(pins, 1, 8) | Lines(pins, 2, 8) << 8;
  s.data = uint8_t(Lines(pins, 0, 8));
  const uint32_t p3 = Lines(pins, 3, 8);
  // P3.7..P3.3, P3.7 in the top bit.
  const uint32_t state = (p3 >> 3 & 1) | (p3 >> 4 & 1) << 1 | (p3 >> 5 & 1) << 2 | (p3 >> 6 & 1) << 3 | (p3 >> 7 & 1) << 4;
  const bool oe = !(p3 & 1), ce = !(p3 & 2), strobe = p3 & 4;
  s.strobe = ce && strobe;
  switch (state) {
    case 0b11100:
      s.op = Op::kRead;
      s.active = oe;
      break;
    case 0b10110:
      s.op = Op::kProgram;
      s.active = s.strobe;
      break;
    case 0b01010:
      s.op = Op::kProgramOption;
      s.active = s.strobe;
      break;
    case 0b10001:
      s.op = Op::kErase;
      s.active = ce && !strobe;
      break;
    default:
      break;
  }
  return s;
}

// ---- STC89LE5xx on the 40-pin frame wiring

Stc89Chip::State Stc89LeFlash::Decode(const SimChipPins& pins) {
  State s;
  // The low address byte is taken from P0 when P1.7 falls.
  const int latch = Level(pins, Mcs51Port(1, 7));
  // Done before the writer mode test, so an edge outside that mode still latches. P0 carries both
  // low address and data, so the address must be latched before the data is put there; low_ then
  // holds it through the pulse.
  if (latch_ == 1 && latch == 0) low_ = uint8_t(Lines(pins, 0, 8));
  latch_ = latch;

  s.writer = Powered(pins) && Level(pins, kMcs51Rst) == 1 && Level(pins, kMcs51Ale) == 1 &&
             Level(pins, kMcs51Psen) == 0 && Level(pins, kMcs51Ea) == 0;
  if (!s.writer) return s;
  s.data = uint8_t(Lines(pins, 0, 8));
  s.address = Lines(pins, 3, 8) << 8 | low_;
  // P2.7..P2.0, P1.2, P1.6 as characters.
  std::string pattern;
  for (int bit = 7; bit >= 0; --bit) pattern += char('0' + Level(pins, Mcs51Port(2, bit)));
  pattern += char('0' + Level(pins, Mcs51Port(1, 2)));
  pattern += char('0' + Level(pins, Mcs51Port(1, 6)));
  // An x leaves out the pin that serves as output enable or strobe, so the operation is still
  // recognised while that pin is inactive.
  const auto matches = [&](const char* wanted) {
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (wanted[i] != 'x' && wanted[i] != pattern[i]) return false;
    }
    return true;
  };
  const bool outputEnable = pattern[3] == '0';  // P2.4 low
  s.strobe = pattern[1] == '1';                 // P2.6 high
  if (matches("111x000110")) {
    s.op = Op::kRead;
    s.active = outputEnable;
  } else if (matches("111x000111")) {
    s.op = Op::kReadOption;
    s.active = outputEnable;
  } else if (matches("000x00011x")) {
    s.op = Op::kId;
    s.active = outputEnable;
    // Replaces the bus address: with P1.6 high an STC89LE52AD/X2 answers id[1], 0x52.
    s.address = pattern[9] == '1';
  } else if (matches("1x01100010")) {
    s.op = Op::kProgram;
    s.active = s.strobe;
  } else if (matches("1x01100011")) {
    s.op = Op::kProgramOption;
    s.active = s.strobe;
  } else if (matches("1001011011")) {
    s.op = Op::kErase;
    // No separate strobe here: changing any pin of the pattern gives another state, and Watch then
    // ends the erase.
    s.active = true;
  }
  return s;
}

// ---- STC89C52RC of later date codes on the port wiring

Stc89Chip::State Stc89Rc2009Flash::Decode(const SimChipPins& pins) {
  State s;
  s.writer = Powered(pins) && Level(pins, kMcs51Rst) == 1;
  if (!s.writer) return s;
  s.address = Lines(pins, 1, 8) | Lines(pins, 2, 8) << 8;
  s.data = uint8_t(Lines(pins, 0, 8));
  const int ale = Level(pins, kMcs51Ale), psen = Level(pins, kMcs51Psen), ea = Level(pins, kMcs51Ea);
  const bool codeArea = ale == 0 && psen == 1 && ea == 1;
  const bool optionArea = ale == 0 && psen == 1 && ea == 0;
  const uint32_t p3 = Lines(pins, 3, 8);
  const bool oe = !(p3 & 0x01), ce = !(p3 & 0x02), eraseSelect = p3 & 0x04, we = p3 & 0x08, pgm = p3 & 0x10;
  const bool code = p3 & 0x80;
  s.strobe = ce && pgm;
  if (codeArea) {
    // Output enable is tested first, so P3.0 low means a read whatever the other P3 pins ask for.
    // With it high, P3 at 0x85 erases and 0x99 programs code; P3.3 tells them apart.
    if (oe) {
      s.op = code ? Op::kRead : Op::kReadOption;
      s.active = true;
    } else if (code && ce && eraseSelect && !we) {
      s.op = Op::kErase;
      s.active = true;
    } else if (code && we) {
      s.op = Op::kProgram;
      s.active = s.strobe;
    }
  } else if (optionArea && !code && we) {
    // Needs both EA and P3.7 low, for example P3 at 0x19; with P3.7 high in this area the chip
    // stays idle.
    s.op = Op::kProgramOption;
    s.active = s.strobe;
  }
  return s;
}
