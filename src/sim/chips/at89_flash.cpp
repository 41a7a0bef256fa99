#include "sim/chips/at89_flash.h"

#include <algorithm>
#include <stdexcept>

#include "sim/chips/byte_wide.h"

namespace {

using Op = At89Operation;

constexpr uint32_t K = 1024;

bool Programs(Op op) {
  return op == Op::kWriteCode || op == Op::kChipErase || op == Op::kWriteLockBits || op == Op::kWriteFuse;
}

const char* NameOf(Op op) {
  switch (op) {
    case Op::kWriteCode: return "write";
    case Op::kChipErase: return "chip erase";
    case Op::kWriteLockBits: return "lock-bit write";
    case Op::kWriteFuse: return "fuse write";
    default: return "read";
  }
}

// The 8 KB code and 2 KB data EEPROM parts and the 12 KB parts of one sheet:
// address lines P1.0..P1.7 and P2.0..P2.5, the data EEPROM after the code.
At89Part S8252Class(const char* name, uint32_t codeSize, uint32_t dataSize, uint8_t device) {
  At89Part p;
  p.name = name;
  p.table = &At89S8252Table();
  p.codeSize = codeSize;
  p.dataSize = dataSize;
  p.dataStart = codeSize;
  p.address = Mcs51AddressLines(14);
  // The sheet gives the bytes at 030H and 031H; 032H reads as an erased cell.
  p.signature = {0x1E, device, 0xFF};
  // Shipped with serial programming enabled: P0.0 reads 0, the other bits 1.
  p.shippedConfiguration = 0xFE;
  return p;
}

}  // namespace

const At89ProgrammingTable& At89S8252Table() {
  static const At89ProgrammingTable table = {
      {Mcs51Port(2, 6), Mcs51Port(2, 7), Mcs51Port(3, 6), Mcs51Port(3, 7)},
      {
          {Op::kChipErase, "HLLL"},
          {Op::kWriteCode, "LHHH"},
          {Op::kReadCode, "LLHH"},
          {Op::kWriteLockBits, "HLHL"},
          {Op::kReadSignature, "LLLL"},
          {Op::kWriteFuse, "LHLH"},  // serial programming enable (P0.0 = 0) or disable
          {Op::kReadFuse, "HHLH"},
      },
      {0x80, 0x40, 0x20},  // P0.7 lock bit 1, P0.6 lock bit 2, P0.5 lock bit 3
      0x01,
      Mcs51Port(3, 4),
  };
  return table;
}

const std::vector<At89Part>& At89Parts() {
  static const std::vector<At89Part> parts = {
      S8252Class("AT89S8252", 8 * K, 2 * K, 0x72),
      S8252Class("AT89LS8252", 8 * K, 2 * K, 0x72),
      S8252Class("AT89LS53", 12 * K, 0, 0x53),
  };
  return parts;
}

const At89Part* FindAt89Part(std::string_view name) {
  for (const At89Part& part : At89Parts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

namespace {

const At89Part& Checked(const At89Part& p) {
  auto fail = [&](const char* why) { throw std::invalid_argument(p.name + ": " + why); };
  if (!p.table || p.table->modePins.empty()) fail("no mode table");
  for (const At89Mode& mode : p.table->modes) {
    if (std::string_view(mode.levels).size() != p.table->modePins.size()) fail("mode row of the wrong width");
  }
  if (p.address.empty() || p.address.size() > 16) fail("address lines");
  uint64_t reach = uint64_t(1) << p.address.size();
  if (p.codeSize > reach || uint64_t(p.dataStart) + p.dataSize > reach) fail("memory beyond the address lines");
  if (p.dataSize && p.dataStart < p.codeSize) fail("data EEPROM overlaps the code");
  return p;
}

}  // namespace

At89Flash::At89Flash(const At89Part& part, const Mcs51Package& package)
    : code(Checked(part).codeSize, 0xFF),
      data(part.dataSize, 0xFF),
      configuration(part.shippedConfiguration),
      part_(part),
      package_(package) {
  signalOf_.fill(-1);
  for (int s = 0; s < kMcs51Signals; ++s) {
    int pin = package_.pin[size_t(s)];
    if (pin >= 1 && pin < int(signalOf_.size())) signalOf_[size_t(pin)] = int8_t(s);
  }
}

At89Operation At89Flash::ModeOf(const SimChipPins& pins) const {
  const At89ProgrammingTable& table = *part_.table;
  for (const At89Mode& mode : table.modes) {
    bool match = true;
    for (size_t i = 0; i < table.modePins.size() && match; ++i) {
      char want = mode.levels[i];
      if (want == 'X') continue;
      match = Level(pins, table.modePins[i]) == (want == 'H' ? 1 : 0);
    }
    if (match) return mode.operation;
  }
  return Op::kNone;
}


void At89Flash::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Settle();
  Refresh();
}

void At89Flash::Settle() {
  if (cycle_.Ended(clock_, faults)) Commit();
}

void At89Flash::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  Settle();
  const uint64_t now = clock_.Now();

  int vcc = pins.Millivolts(package_.pin[kMcs51Vcc]);
  int ea = pins.Millivolts(package_.pin[kMcs51Ea]);
  bool vccLow = vcc < part_.vccMinMv;
  bool overVoltage = ea > part_.vppMaxMv;
  if ((vccLow && ea >= kHighVoltageMv) || overVoltage) {
    if (!highVoltageNoted_) {
      Violation(overVoltage ? "EA/VPP at " + std::to_string(ea) + " mV, above the programming voltage"
                       : "12 V on EA/VPP while VCC is off");
    }
    highVoltageNoted_ = true;
  } else {
    highVoltageNoted_ = false;
  }

  bool powered = !vccLow && vcc <= part_.vccMaxMv && pins.Grounded(package_.pin[kMcs51Gnd]);
  if (!powered) {
    if (powered_) PowerDown();
    Refresh();
    return;
  }
  powered_ = true;

  bool resetHigh = Level(pins, kMcs51Rst) == 1;
  if (resetHigh && !resetHigh_) readyAt_ = now + part_.powerUpNs;
  resetHigh_ = resetHigh;
  programming_ = resetHigh && Level(pins, kMcs51Psen) == 0;

  eaHigh_ = Level(pins, kMcs51Ea) == 1;
  bool eaVpp = ea >= part_.vppMinMv && ea <= part_.vppMaxMv;
  if (eaVpp && !eaVpp_) vppSince_ = now;
  eaVpp_ = eaVpp;

  mode_ = programming_ ? ModeOf(pins) : Op::kNone;
  address_ = 0;
  for (size_t i = 0; i < part_.address.size(); ++i) address_ |= uint32_t(Level(pins, part_.address[i]) & 1) << i;
  p0_ = 0;
  for (int bit = 0; bit < 8; ++bit) p0_ = uint8_t(p0_ | (Level(pins, Mcs51Port(0, bit)) & 1) << bit);

  int ale = Level(pins, kMcs51Ale);
  if (pulse_.low) {
    if (ale == 1) {
      ProgRises();
    } else {
      WatchPulse();
    }
  } else if (ale_ == 1 && ale == 0 && programming_) {
    ProgFalls();
  }
  ale_ = ale;
  Refresh();
}

void At89Flash::PowerDown() {
  // A byte still being written is lost, as the cell is left undefined.
  cycle_.Abort();
  powered_ = resetHigh_ = programming_ = false;
  eaVpp_ = false;
  mode_ = Op::kNone;
  pulse_ = Pulse{};
}

void At89Flash::ProgFalls() {
  const uint64_t now = clock_.Now();
  pulse_ = Pulse{true, false, now, mode_, address_, p0_};
  if (!Programs(mode_)) return;  // a pulse in a read mode does nothing
  std::string what = NameOf(mode_);
  if (now < readyAt_) {
    Violation("PROG pulse (" + what + ") within the power-up wait");
  } else if (cycle_.Running()) {
    Violation("PROG pulse (" + what + ") while a byte is being written");
  } else if (!eaVpp_ || now - vppSince_ < part_.vppSetupNs) {
    Violation("PROG pulse (" + what + ") without the programming voltage set up on EA/VPP");
  } else {
    pulse_.counts = true;
  }
}

// While PROG is low the operation needs its levels to stand.
void At89Flash::WatchPulse() {
  if (!pulse_.counts) return;
  if (!programming_ || mode_ != pulse_.operation) {
    Violation(std::string("mode pins changed during a PROG pulse (") + NameOf(pulse_.operation) + ")");
  } else if (!eaVpp_) {
    Violation(std::string("programming voltage lost during a PROG pulse (") + NameOf(pulse_.operation) + ")");
  } else if (address_ != pulse_.address || p0_ != pulse_.data) {
    Violation(std::string("address or data changed during a PROG pulse (") + NameOf(pulse_.operation) + ")");
  } else {
    return;
  }
  pulse_.counts = false;
}

void At89Flash::ProgRises() {
  Pulse pulse = pulse_;
  pulse_ = Pulse{};
  if (!pulse.counts) return;
  const uint64_t width = clock_.Now() - pulse.since;
  const At89ProgrammingTable& table = *part_.table;
  switch (pulse.operation) {
    case Op::kWriteCode:
      if (LockBit(1)) return;  // further programming disabled
      break;
    case Op::kWriteLockBits:
      break;
    case Op::kChipErase:
    case Op::kWriteFuse: {
      uint64_t needed = pulse.operation == Op::kChipErase ? part_.erasePulseNs : part_.fusePulseNs;
      if (width < needed) {
        Violation(std::string(NameOf(pulse.operation)) + " pulse of " + std::to_string(width / 1000) + " us, shorter than " +
             std::to_string(needed / 1000) + " us");
      } else if (pulse.operation == Op::kChipErase) {
        Erase();
      } else {
        configuration = uint8_t((configuration & ~table.fuseBits) | (pulse.data & table.fuseBits));
      }
      return;
    }
    default:
      return;
  }
  cycleOperation_ = pulse.operation;
  cycleAddress_ = pulse.address;
  cycleData_ = pulse.data;
  cycle_.Start(clock_, part_.byteWriteNs);
}

void At89Flash::Commit() {
  if (cycleOperation_ == Op::kWriteLockBits) {
    for (int n = 0; n < 3; ++n) {
      if (!(cycleData_ & part_.table->lockBitData[size_t(n)])) lockBits = uint8_t(lockBits | 1 << n);
    }
    return;
  }
  uint32_t a = cycleAddress_;
  if (a < code.size()) {
    code[a] = faults.Programmed(a, uint8_t(code[a] & cycleData_));
  } else if (a >= part_.dataStart && a - part_.dataStart < data.size()) {
    data[a - part_.dataStart] = faults.Programmed(a, cycleData_);
  }
}

void At89Flash::Erase() {
  std::fill(code.begin(), code.end(), 0xFF);
  faults.ApplyStuck(code, 0, uint32_t(code.size()));
  std::fill(data.begin(), data.end(), 0xFF);
  for (const ChipFaults::Stuck& s : faults.stuck) {
    if (s.address >= part_.dataStart && s.address - part_.dataStart < data.size()) {
      uint8_t& cell = data[s.address - part_.dataStart];
      cell = faults.Programmed(s.address, cell);
    }
  }
  lockBits = 0;
}

uint8_t At89Flash::ReadMemory(uint32_t a) const {
  if (a < code.size()) return faults.Read(a, code[a]);
  if (a >= part_.dataStart && a - part_.dataStart < data.size()) return faults.Read(a, data[a - part_.dataStart]);
  return 0xFF;
}

uint8_t At89Flash::Signature(uint32_t a) const {
  for (size_t i = 0; i < part_.signature.size(); ++i) {
    if (part_.signatureAddress[i] == a) return part_.signature[i];
  }
  return 0xFF;
}

void At89Flash::Refresh() {
  driving_ = false;
  busyOut_ = -1;
  if (!powered_ || !programming_) return;
  busyOut_ = cycle_.Running() ? 0 : 1;
  if (clock_.Now() < readyAt_ || ale_ != 1 || !eaHigh_) return;
  bool verifyDisabled = LockBit(2);
  switch (mode_) {
    case Op::kReadCode:
      out_ = cycle_.Running() ? uint8_t(cycleData_ ^ 0x80) : verifyDisabled ? 0xFF : ReadMemory(address_);
      break;
    case Op::kReadSignature:
      out_ = verifyDisabled ? 0xFF : Signature(address_);
      break;
    case Op::kReadFuse:
      out_ = configuration;
      break;
    default:
      return;
  }
  driving_ = true;
}

int At89Flash::Output(int pin) const {
  if (pin < 1 || pin >= int(signalOf_.size()) || signalOf_[size_t(pin)] < 0) return -1;
  int s = signalOf_[size_t(pin)];
  if (s < kMcs51P1) return driving_ ? (out_ >> (s - kMcs51P0)) & 1 : -1;
  if (s == part_.table->busyPin) return busyOut_;
  return -1;
}
