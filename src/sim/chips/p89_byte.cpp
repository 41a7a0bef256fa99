/*
 * Simulates an 8051 flash whose writes happen in one low pulse of ALE/PROG. Each pin change is
 * turned into an operation, an address and a data byte. The fall of PROG takes a snapshot of
 * these, a change while PROG is low cancels it, and the rise checks its width before the cells
 * change. Reads have no timing of their own: Output answers from what the last Inputs call stored.
 * Part properties come from a table built once and drive the voltage checks and the choice of mode
 * table.
 */
#include "sim/chips/p89_byte.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr uint32_t K = 1024;

// The mode pins in the order the tables read them.
constexpr Mcs51Signal kModePins[4] = {Mcs51Port(2, 6), Mcs51Port(3, 7), Mcs51Port(3, 1), Mcs51Port(3, 0)};
constexpr Mcs51Signal kReadPin = Mcs51Port(2, 7);    // low: read, high: pulse
constexpr Mcs51Signal kSelectPin = Mcs51Port(3, 3);  // high: standby
// A0-A15: P1, P2.0-P2.5, P3.4, P3.5.
constexpr Mcs51Signal kAddressLines[16] = {
    Mcs51Port(1, 0), Mcs51Port(1, 1), Mcs51Port(1, 2), Mcs51Port(1, 3), Mcs51Port(1, 4), Mcs51Port(1, 5),
    Mcs51Port(1, 6), Mcs51Port(1, 7), Mcs51Port(2, 0), Mcs51Port(2, 1), Mcs51Port(2, 2), Mcs51Port(2, 3),
    Mcs51Port(2, 4), Mcs51Port(2, 5), Mcs51Port(3, 4), Mcs51Port(3, 5)};

constexpr int kVpp12MinMv = 11500, kVpp12MaxMv = 12500;
constexpr int kVpp5MinMv = 4500, kVpp5MaxMv = 5500;
constexpr int kEaAbsMaxMv = 13000;
// The margin EA/VPP may stand above VCC before CheckSupplies counts it as a voltage applied
// without supply.
constexpr int kPinOverVccMv = 500;
constexpr uint64_t kBytePulseNs = 10'000;
constexpr uint64_t kErasePulseNs = 100'000'000;

// The address-selected table: special cells 0x1000 apart.
constexpr uint32_t kCellStep = 0x1000;
// The values equal address / kCellStep, so their order is the address map: 0x3000 / 0x1000 = 3 =
// kCellLock1. ProgramSpecial subtracts kCellLock1 to index the lock array, so the three lock
// entries must stay together and last.
enum AddressedCell : uint32_t { kCellStatus, kCellVector, kCellClock, kCellLock1, kCellLock2, kCellLock3 };

constexpr uint8_t kPhilips = 0x15;
constexpr uint8_t kFamily = 0xC2;

// The feature flags follow from the generation alone; kUxx gets none of them. A new generation has
// to be added to these conditions, or its parts take 12 V only and have no special cells beyond
// the lock bits.
P89BytePart Part(const char* name, uint32_t size, P89ByteGeneration generation, uint8_t device) {
  P89BytePart p;
  p.name = name;
  p.codeSize = size;
  p.generation = generation;
  // Stand-ins of ours for the part byte, one per generation and size.
  p.signature = {kPhilips, kFamily, device};
  p.fiveVoltProgramming = generation == P89ByteGeneration::kRx2 || generation == P89ByteGeneration::kBp ||
                          generation == P89ByteGeneration::kX2;
  p.statusAndVector = generation == P89ByteGeneration::kPlus || generation == P89ByteGeneration::kRx2;
  p.clockBit = generation == P89ByteGeneration::kRx2 || generation == P89ByteGeneration::kBp ||
               generation == P89ByteGeneration::kX2;
  return p;
}

// Takes the part by value, so the entry it is made from stays as it was. The suffix keeps names
// distinct and must be upper case, since FindP89BytePart raises the wanted name before comparing.
P89BytePart Addressed(P89BytePart part) {
  part.name += kP89AddressedTable;
  part.table = P89ByteTable::kAddressed;
  return part;
}

// The cast to unsigned char matters: std::toupper is undefined for negative values other than EOF,
// which a plain char above 0x7F can be.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool Within(int mv, int min, int max) { return mv >= min && mv <= max; }

// Indexed by the numeric value of Op, so the names must stand in the order of that enum. It takes
// an int because Op is private to the class.
const char* NameOf(int op) {
  static constexpr const char* kNames[] = {"no mode",       "code read",          "signature read",
                                           "configuration read", "code program", "chip erase",
                                           "lock bit",      "status erase",       "status program",
                                           "clock bit",     "special cell program"};
  return kNames[op];
}

}  // namespace

const std::vector<P89BytePart>& P89ByteParts() {
  using G = P89ByteGeneration;
  // Built on the first call and not changed afterwards, so pointers handed out by FindP89BytePart
  // stay valid for the rest of the run.
  static const std::vector<P89BytePart> parts = [] {
    std::vector<P89BytePart> list = {
        Part("P89C51U", 4 * K, G::kUxx, 0xA1),     Part("P89C52U", 8 * K, G::kUxx, 0xA2),
        Part("P89C54U", 16 * K, G::kUxx, 0xA4),    Part("P89C58U", 32 * K, G::kUxx, 0xA8),
        Part("P89C51RA+", 8 * K, G::kPlus, 0xB2),  Part("P89C51RB+", 16 * K, G::kPlus, 0xB4),
        Part("P89C51RC+", 32 * K, G::kPlus, 0xB8), Part("P89C51RD+", 64 * K, G::kPlus, 0xBF),
        Part("P89C51RA2", 8 * K, G::kRx2, 0xD2),   Part("P89C51RB2", 16 * K, G::kRx2, 0xD4),
        Part("P89C51RC2", 32 * K, G::kRx2, 0xD8),  Part("P89C51RD2", 64 * K, G::kRx2, 0xDF),
        Part("P89C51BP", 4 * K, G::kBp, 0xF1),     Part("P89C52BP", 8 * K, G::kBp, 0xF2),
        Part("P89C54BP", 16 * K, G::kBp, 0xF4),    Part("P89C58BP", 32 * K, G::kBp, 0xF8),
        Part("P89C51X2", 4 * K, G::kX2, 0xE1),     Part("P89C52X2", 8 * K, G::kX2, 0xE2),
        Part("P89C54X2", 16 * K, G::kX2, 0xE4),    Part("P89C58X2", 32 * K, G::kX2, 0xE8),
    };
    // Entries 8 to 11 are the four kRx2 parts; a row inserted above them shifts this range.
    // Addressed finishes its copy before push_back can move the list's storage.
    for (size_t i = 8; i < 12; ++i) list.push_back(Addressed(list[i]));
    return list;
  }();
  return parts;
}

const P89BytePart* FindP89BytePart(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const P89BytePart& part : P89ByteParts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

// The array is rounded up to a power of two so that address & (size - 1) can fold any address into
// it. The package is held by reference and must outlive the chip.
P89ByteFlash::P89ByteFlash(const P89BytePart& part, const Mcs51Package& package)
    : code(PowerOfTwoAtLeast(part.codeSize), 0xFF), signature(part.signature), part_(part), package_(package) {}

// Programmed bits read low: with lock bits 1 and 2 programmed the byte is 0xFC. Bits 3 to 7 stay
// 1.
uint8_t P89ByteFlash::LockByte() const {
  uint8_t byte = 0xFF;
  for (int k = 0; k < 3; ++k) {
    if (lock[size_t(k)]) byte = uint8_t(byte & ~(1u << k));
  }
  return byte;
}

// Turns the mode pins into a four-letter pattern and looks it up with the read/pulse level in the
// part's table. With the mode-pin table, L L H H with P2.7 high gives kProgram, while the same
// pattern with P2.7 low matches no row and gives kNone. The same pattern can mean different things
// in the two tables: H H H H with P2.7 low is the signature in one and the configuration in the
// other.
P89ByteFlash::Op P89ByteFlash::OpOf(const SimChipPins& pins) const {
  if (Level(pins, kSelectPin) == 1) return Op::kNone;
  char levels[5] = {};
  for (int i = 0; i < 4; ++i) levels[i] = Level(pins, kModePins[i]) == 1 ? 'H' : 'L';
  const std::string_view mode(levels, 4);
  const bool read = Level(pins, kReadPin) == 0;
  struct Row {
    const char* levels;
    bool read;
    Op op;
  };
  static constexpr Row kModePinTable[] = {
      {"LLLL", true, Op::kReadCode},     {"HHHH", true, Op::kSignature},       {"HLHH", true, Op::kReadConfig},
      {"LLHH", false, Op::kProgram},     {"LLLH", false, Op::kErase},          {"LHHL", false, Op::kLock},
      {"HLLL", false, Op::kStatusErase}, {"HLHL", false, Op::kStatusProgram}, {"HHLH", false, Op::kClock},
  };
  static constexpr Row kAddressedTable[] = {
      {"LLLL", true, Op::kReadCode},     {"HHHH", true, Op::kReadConfig},      {"LLLH", false, Op::kProgram},
      {"LHHH", false, Op::kErase},       {"HLLH", false, Op::kStatusErase},    {"LLHL", false, Op::kSpecialProgram},
  };
  auto find = [&](const auto& table) {
    for (const Row& row : table) {
      if (mode == row.levels && read == row.read) return row.op;
    }
    return Op::kNone;
  };
  return part_.table == P89ByteTable::kModePins ? find(kModePinTable) : find(kAddressedTable);
}

bool P89ByteFlash::ProgrammingVoltage(int eaMv) const {
  return Within(eaMv, kVpp12MinMv, kVpp12MaxMv) ||
         (part_.fiveVoltProgramming && Within(eaMv, kVpp5MinMv, kVpp5MaxMv));
}

void P89ByteFlash::CheckSupplies(int vcc, int ea) {
  // Runs at every edge: the text is made only when a breach starts.
  auto note = [this](bool broken, bool& noted, auto text) {
    // The flag follows the condition, so a lasting breach is reported once and a new report needs
    // the voltage to return within limits first.
    if (broken && !noted) Violation(text());
    noted = broken;
  };
  note(vcc > part_.vccAbsMaxMv, vccOverNoted_,
       [&] { return "VCC at " + std::to_string(vcc) + " mV, above its absolute maximum rating"; });
  note(ea > kEaAbsMaxMv, eaOverNoted_,
       [&] { return "EA/VPP at " + std::to_string(ea) + " mV, above its absolute maximum rating"; });
  // With VCC at 0 and EA at 12000 mV the limit is 500 mV and the breach is noted; with VCC at 5000
  // mV the first condition fails and 12 V is accepted. A negative VCC counts as 0.
  note(vcc < part_.vccMinMv && ea > std::max(vcc, 0) + kPinOverVccMv, noVccNoted_, [&] {
    return "EA/VPP at " + std::to_string(ea) + " mV while VCC is at " + std::to_string(vcc) +
           " mV: the programming voltage comes after VCC and goes before it";
  });
}

void P89ByteFlash::Inputs(const SimChipPins& pins) {
  // The clock must be brought up to date before the edges are handled, because Fall stamps the
  // start of a pulse and Rise measures its width from it.
  clock_.Sync(pins.Now());
  const int vcc = pins.Millivolts(package_.pin[kMcs51Vcc]);
  const int ea = pins.Millivolts(package_.pin[kMcs51Ea]);
  CheckSupplies(vcc, ea);

  const int ale = Level(pins, kMcs51Ale);
  const bool fell = ale_ == 1 && ale == 0;
  const bool rose = ale_ == 0 && ale == 1;
  // Stored before the early return below, so a fall outside programming mode is used up and cannot
  // start a pulse once the mode is entered.
  ale_ = ale;

  programming_ = Within(vcc, part_.vccMinMv, part_.vccMaxMv) && pins.Grounded(package_.pin[kMcs51Gnd]) &&
                 Level(pins, kMcs51Rst) == 1 && Level(pins, kMcs51Psen) == 0 && Level(pins, kMcs51Ea) == 1;
  if (!programming_) {
    op_ = Op::kNone;
    // Losing any of the mode conditions in the middle of a pulse cancels it; the later rise then
    // finds nothing to apply.
    if (pulse_.valid) Abort("programming mode left during a PROG pulse");
    return;
  }

  op_ = OpOf(pins);
  // Marks a chip selected for a pulse whose pattern is in no row of its table. Fall reports these,
  // but stays silent when kNone comes from standby or from an unknown read pattern.
  modeless_ = op_ == Op::kNone && Level(pins, kSelectPin) == 0 && Level(pins, kReadPin) == 1;
  for (int i = 0; i < 4; ++i) pattern_[i] = Level(pins, kModePins[i]) == 1 ? 'H' : 'L';
  address_ = 0;
  for (int i = 0; i < 16; ++i) address_ |= uint32_t(Level(pins, kAddressLines[i]) & 1) << i;
  p0_ = 0;
  for (int bit = 0; bit < 8; ++bit) p0_ = uint8_t(p0_ | (Level(pins, Mcs51Port(0, bit)) & 1) << bit);

  if (fell) {
    Fall(ea);
  } else if (pulse_.valid && ale == 0) {
    // Checked on every call while PROG stays low, against the snapshot taken at the fall. The call
    // that brings the rise is not compared, so address and data may change together with that
    // edge.
    if (op_ != pulse_.op || address_ != pulse_.address || p0_ != pulse_.data) {
      Abort("mode, address or data changed while PROG was low");
    } else if (!ProgrammingVoltage(ea)) {
      Abort("the programming voltage left EA/VPP while PROG was low");
    }
  }
  if (rose) Rise();
}

// Starts from an empty pulse, so each early return leaves nothing for Rise to apply. Pulses in a
// read mode or in standby are ignored without a report.
void P89ByteFlash::Fall(int ea) {
  pulse_ = Pulse{};
  if (modeless_) {
    Violation("PROG pulse at " + Hex(address_, 4) + " in " + std::string(pattern_, 4) +
              " (P2.6 P3.7 P3.1 P3.0), no mode of the part");
    return;
  }
  if (op_ == Op::kNone || op_ == Op::kReadCode || op_ == Op::kSignature || op_ == Op::kReadConfig) return;
  if (!ProgrammingVoltage(ea)) {
    Violation(std::string(NameOf(int(op_))) + " pulse at " + Hex(address_, 4) + " with EA/VPP at " +
              std::to_string(ea) + " mV, not the programming voltage");
    return;
  }
  // Rise works from this copy and not from the live fields, which may already hold the next
  // address by then.
  pulse_ = Pulse{op_, address_, p0_, clock_.Now(), true};
}

void P89ByteFlash::Abort(const std::string& why) {
  Violation(std::string(NameOf(int(pulse_.op))) + " pulse at " + Hex(pulse_.address, 4) + ": " + why);
  // Clearing the flag also stops the checks in Inputs, so a broken pulse is reported once even if
  // the pins keep changing.
  pulse_.valid = false;
}

void P89ByteFlash::Rise() {
  if (!pulse_.valid) return;
  pulse_.valid = false;
  const bool erase = pulse_.op == Op::kErase || pulse_.op == Op::kStatusErase;
  const uint64_t need = erase ? kErasePulseNs : kBytePulseNs;
  const uint64_t width = clock_.Now() - pulse_.start;
  // The minimum itself is enough: a byte pulse of 10,000 ns passes, one of 9,999 ns is reported
  // and changes nothing. An erase held for 50 ms fails in the same way.
  if (width < need) {
    Violation(std::string(NameOf(int(pulse_.op))) + " pulse at " + Hex(pulse_.address, 4) + " of " +
              Duration(width) + ", shorter than " + Duration(need));
    return;
  }
  Apply(pulse_);
}

// A pulse on lock, clock, status or vector; false when a planted fault eats it.
bool P89ByteFlash::Special() {
  // Callers ask only after their address and part checks, so a rejected pulse does not use up one
  // of the planted losses.
  if (specialWritesLost <= 0) return true;
  --specialWritesLost;
  return false;
}

void P89ByteFlash::Apply(const Pulse& pulse) {
  // Folds the address into the code array: on an 8 KB part 0x2005 & 0x1FFF is 0x0005. The special
  // cells use the unfolded pulse.address, since 0x5000 must still reach its own cell there.
  const uint32_t a = pulse.address & uint32_t(code.size() - 1);
  switch (pulse.op) {
    case Op::kProgram:
      if (lock[0]) return;  // further programming disabled
      // The AND lets a pulse clear bits but not set them: 0xF0 into a cell holding 0x3C leaves
      // 0x30. The planted faults then have the last word.
      code[a] = faults.Programmed(a, uint8_t(code[a] & pulse.data));
      return;
    case Op::kErase:
      std::fill(code.begin(), code.end(), uint8_t(0xFF));
      // Must follow the fill, which would otherwise wipe out the stuck cells.
      faults.ApplyStuck(code, 0, uint32_t(code.size()));
      lock = {};
      clock6 = false;
      return;
    case Op::kLock:
      if (pulse.address > 2) {
        Violation("lock bit pulse at " + Hex(pulse.address, 4) + ": the lock bits lie at 0 to 2");
        return;
      }
      if (Special()) lock[pulse.address] = true;
      return;
    case Op::kStatusErase:
      if (!part_.statusAndVector) {
        Violation("status erase pulse: the part has no status byte or boot vector");
        return;
      }
      // An erased vector is 0xFF, not the 0xFC a new chip starts with.
      status = vector = 0xFF;
      return;
    case Op::kStatusProgram:
      ProgramStatus(pulse.address, pulse.data);
      return;
    case Op::kClock:
      // Tests the generation and not clockBit, because kBp and kX2 have the bit too but reach it
      // through the status program mode.
      if (part_.generation != P89ByteGeneration::kRx2) {
        Violation("clock bit pulse: the part has no mode for it");
        return;
      }
      if (Special()) clock6 = true;
      return;
    case Op::kSpecialProgram:
      ProgramSpecial(pulse.address, pulse.data);
      return;
    default:
      return;
  }
}

void P89ByteFlash::ProgramStatus(uint32_t address, uint8_t data) {
  if (!part_.statusAndVector) {
    // The parts without them take the clock bit in this mode.
    if (!part_.clockBit) {
      Violation("status program pulse: the part has no status byte, boot vector or clock bit");
      return;
    }
    if (Special()) clock6 = true;
    return;
  }
  if (address > 1) {
    Violation("status program pulse at " + Hex(address, 4) + ": status byte and boot vector lie at 0 and 1");
    return;
  }
  if (!Special()) return;
  uint8_t& cell = address == 0 ? status : vector;
  // Bits are only cleared here as well: without a status erase, a vector of 0xFC written with 0x3F
  // becomes 0x3C.
  cell = uint8_t(cell & data);
}

void P89ByteFlash::ProgramSpecial(uint32_t address, uint8_t data) {
  const uint32_t cell = address / kCellStep;
  // 0x4001 fails on the remainder and 0x6000 on the cell number. There is no check of the part's
  // features, as only kRx2 entries get the addressed table and they have every cell in it.
  if (address % kCellStep != 0 || cell > kCellLock3) {
    Violation("special cell pulse at " + Hex(address, 4) + ", where the part has no cell");
    return;
  }
  if (!Special()) return;
  switch (cell) {
    case kCellStatus:
      status = uint8_t(status & data);
      return;
    case kCellVector:
      vector = uint8_t(vector & data);
      return;
    case kCellClock:
      clock6 = true;
      return;
    default:
      // Address 0x4000 gives cell 4, so lock[1], which is lock bit 2, is set. The data byte plays
      // no part.
      lock[cell - kCellLock1] = true;
      return;
  }
}

uint8_t P89ByteFlash::ReadByte() const {
  switch (op_) {
    case Op::kReadCode: {
      if (lock[1]) return 0xFF;  // verification disabled
      const uint32_t a = address_ & uint32_t(code.size() - 1);
      return faults.Read(a, code[a]);
    }
    case Op::kSignature:
      // The part's own three bytes come first, so a byte planted at 0, 1 or 2 is not seen.
      if (address_ < signature.size()) return signature[address_];
      if (auto planted = signatureAt.find(address_); planted != signatureAt.end()) return planted->second;
      return 0xFF;
    case Op::kReadConfig: {
      uint32_t cell = address_;
      if (part_.table == P89ByteTable::kAddressed) {
        if (address_ % kCellStep != 0) return 0xFF;
        // The cells in the mode-pin table's order: lock, status, vector, clock.
        static constexpr uint32_t kOrder[] = {1, 2, 3, 0};
        cell = address_ / kCellStep;
        // Translates the address into the mode-pin numbering so both tables share the switch:
        // 0x0000 gives 1 (status) and 0x3000 gives 0 (lock byte). 0x4000 and above give 4, which
        // reads 0xFF.
        cell = cell <= kCellLock1 ? kOrder[cell] : 4;
      }
      switch (cell) {
        case 0:
          return LockByte();
        case 1:
          return part_.statusAndVector ? status : 0xFF;
        case 2:
          return part_.statusAndVector ? vector : 0xFF;
        case 3:
          return part_.clockBit ? ClockByte() : 0xFF;
        default:
          return 0xFF;
      }
    }
    default:
      return 0xFF;
  }
}

// Works out the byte again for each P0 pin from the state the last Inputs call stored. A result of
// -1 means the chip does not drive that pin, which holds for all of P0 while PROG is low.
int P89ByteFlash::Output(int pin) const {
  if (!programming_ || ale_ != 1) return -1;
  if (op_ != Op::kReadCode && op_ != Op::kSignature && op_ != Op::kReadConfig) return -1;
  for (int bit = 0; bit < 8; ++bit) {
    if (package_.pin[Mcs51Port(0, bit)] == pin) return (ReadByte() >> bit) & 1;
  }
  return -1;
}
