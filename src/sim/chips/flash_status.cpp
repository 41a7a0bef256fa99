#include "sim/chips/flash_status.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

constexpr uint32_t K = 1024;
constexpr uint8_t kReady = 0x80;
constexpr uint8_t kEraseError = 0x20;
constexpr uint8_t kProgramError = 0x10;
constexpr uint8_t kVppLow = 0x08;
constexpr uint8_t kBlockLocked = 0x02;
constexpr uint8_t kLockBit = 0x01;
constexpr uint8_t kLockDownBit = 0x02;
constexpr int kVppPin = 1;
constexpr int kA9Pin = 26;
constexpr int kUnlockMinMv = 11400;  // VHH on RP# or OE
constexpr int kIdMinMv = 11400;      // A9 at VID
constexpr int kIdMaxMv = 13000;
constexpr uint32_t kSmallBlock = 16 * K;

StatusFlashDescription Boot(const char* name, std::vector<uint32_t> blocks, bool top, uint16_t device) {
  StatusFlashDescription d;
  d.name = name;
  if (!top) std::reverse(blocks.begin(), blocks.end());
  for (uint32_t b : blocks) d.size += b;
  d.lockedBlocks = {top ? int(blocks.size()) - 1 : 0};
  d.blocks = std::move(blocks);
  d.deviceId = device;
  return d;
}

const StatusFlashDescription& Checked(const StatusFlashDescription& d) {
  uint64_t total = 0;
  for (uint32_t b : d.blocks) {
    if (b == 0) throw std::invalid_argument(d.name + ": empty block");
    total += b;
  }
  if (d.blocks.empty() || total != d.size) throw std::invalid_argument(d.name + ": blocks do not add up to the size");
  for (int b : d.lockedBlocks) {
    if (b < 0 || size_t(b) >= d.blocks.size()) throw std::invalid_argument(d.name + ": locked block out of range");
  }
  return d;
}

// Eight 8 KiB parameter blocks at the boot end, the rest in 64 KiB blocks.
StatusFlashDescription EightParameterBlocks(const char* name, uint32_t size, bool top, uint16_t device) {
  std::vector<uint32_t> blocks(8, 8 * K);
  blocks.insert(blocks.end(), size / (64 * K) - 1, 64 * K);
  if (top) std::reverse(blocks.begin(), blocks.end());
  StatusFlashDescription d;
  d.name = name;
  d.size = size;
  d.blocks = std::move(blocks);
  d.deviceId = device;
  // 3 V parts: VPP at 1.65 to 3.6 V or at 12 V, locked out at or below 1 V.
  d.vccMinMv = 2700;
  d.vccMaxMv = 3600;
  d.vppWindows = {{1650, 3600}, {11400, 12600}};
  d.vppLockoutMv = 1000;
  d.programNs = 8'000;
  d.programMaxNs = 185'000;
  d.smallEraseNs = 500'000'000;
  d.smallEraseMaxNs = 4'000'000'000;
  d.largeEraseNs = 1'000'000'000;
  d.largeEraseMaxNs = 5'000'000'000;
  return d;
}

StatusFlashDescription C3(const char* name, uint32_t size, bool top, uint16_t device) {
  StatusFlashDescription d = EightParameterBlocks(name, size, top, device);
  d.package = &BlockEraseTsop48Pins();
  d.wordWide = true;
  d.locking = StatusFlashDescription::Locking::kVolatile;
  return d;
}

StatusFlashDescription B3(const char* name, uint32_t size, bool top, uint8_t device) {
  StatusFlashDescription d = EightParameterBlocks(name, size, top, device);
  d.package = &BlockEraseTsop40Pins();
  d.vppLockoutMv = 1500;
  return d;
}

// Uniform 128 KiB blocks; VPEN at 2.7 to 3.6 V enables program and erase.
StatusFlashDescription J3(const char* name, uint32_t size, uint16_t device) {
  StatusFlashDescription d;
  d.name = name;
  d.size = size;
  d.blocks.assign(size / (128 * K), 128 * K);
  d.package = &BlockEraseTsop48Pins();
  d.deviceId = device;
  d.wordWide = true;
  d.locking = StatusFlashDescription::Locking::kKept;
  d.lockNs = 64'000;
  d.clearLocksNs = 500'000'000;
  d.vccMinMv = 2700;
  d.vccMaxMv = 3600;
  d.vppWindows = {{2700, 3600}};
  d.vppLockoutMv = 2000;
  d.programNs = 210'000;
  d.programMaxNs = 630'000;
  d.largeEraseNs = 1'000'000'000;
  d.largeEraseMaxNs = 5'000'000'000;
  return d;
}

// 5 V boot-block parts with BYTE#: VPP at 5 or 12 V, the boot block written
// only with 12 V on RP#.
StatusFlashDescription B5(const char* name, uint32_t size, bool top, uint16_t device) {
  std::vector<uint32_t> blocks(size / (128 * K) - 1, 128 * K);
  blocks.insert(blocks.end(), {96 * K, 8 * K, 8 * K, 16 * K});
  StatusFlashDescription d = Boot(name, std::move(blocks), top, device);
  d.package = &BlockEraseSop44Pins();
  d.wordWide = true;
  d.vppWindows = {{4500, 5500}, {11400, 12600}};
  d.vppLockoutMv = 1500;
  d.programNs = 9'000;
  d.programMaxNs = 300'000;
  d.smallEraseNs = 700'000'000;
  d.largeEraseNs = 2'400'000'000;
  return d;
}

struct NamedBlockPart {
  const char* name;
  StatusFlashDescription (*make)();
};

const NamedBlockPart kBlockParts[] = {
    {"28F800C3T", [] { return C3("28F800C3T", 1024 * K, true, 0x88C0); }},
    {"28F800C3B", [] { return C3("28F800C3B", 1024 * K, false, 0x88C1); }},
    {"28F160C3T", [] { return C3("28F160C3T", 2048 * K, true, 0x88C2); }},
    {"28F160C3B", [] { return C3("28F160C3B", 2048 * K, false, 0x88C3); }},
    {"28F320C3T", [] { return C3("28F320C3T", 4096 * K, true, 0x88C4); }},
    {"28F320C3B", [] { return C3("28F320C3B", 4096 * K, false, 0x88C5); }},
    {"28F640C3T", [] { return C3("28F640C3T", 8192 * K, true, 0x88CC); }},
    {"28F640C3B", [] { return C3("28F640C3B", 8192 * K, false, 0x88CD); }},
    {"28F004B3T", [] { return B3("28F004B3T", 512 * K, true, 0xD4); }},
    {"28F004B3B", [] { return B3("28F004B3B", 512 * K, false, 0xD5); }},
    {"28F008B3T", [] { return B3("28F008B3T", 1024 * K, true, 0xD2); }},
    {"28F008B3B", [] { return B3("28F008B3B", 1024 * K, false, 0xD3); }},
    {"28F016B3T", [] { return B3("28F016B3T", 2048 * K, true, 0xD0); }},
    {"28F016B3B", [] { return B3("28F016B3B", 2048 * K, false, 0xD1); }},
    {"28F400B5T", [] { return B5("28F400B5T", 512 * K, true, 0x4470); }},
    {"28F400B5B", [] { return B5("28F400B5B", 512 * K, false, 0x4471); }},
    {"28F800B5T", [] { return B5("28F800B5T", 1024 * K, true, 0x889C); }},
    {"28F800B5B", [] { return B5("28F800B5B", 1024 * K, false, 0x889D); }},
    {"28F320J3", [] { return J3("28F320J3", 4096 * K, 0x0016); }},
    {"28F640J3", [] { return J3("28F640J3", 8192 * K, 0x0017); }},
};

}  // namespace

StatusFlashDescription BlockEraseFlashPart(const std::string& name) {
  for (const NamedBlockPart& part : kBlockParts) {
    if (name == part.name) return part.make();
  }
  throw std::invalid_argument("no block-erase flash part " + name);
}

std::vector<std::string> BlockEraseFlashPartNames() {
  std::vector<std::string> names;
  for (const NamedBlockPart& part : kBlockParts) names.emplace_back(part.name);
  return names;
}

StatusFlashDescription Flash28F001BX(bool top) {
  // 12 V VPP only; RP# (pin 30) or OE at 12 V unlocks the boot block.
  StatusFlashDescription d = Boot(top ? "28F001BX-T" : "28F001BX-B", {112 * K, 4 * K, 4 * K, 8 * K}, top,
                                  top ? 0x94 : 0x95);
  d.resetPin = 30;
  d.oeUnlocks = true;
  return d;
}

StatusFlashDescription Flash28F002BC(bool top) {
  // VPP at 5 V or 12 V; below 1.5 V program and erase are locked out.
  StatusFlashDescription d = Boot(top ? "28F002BC-T" : "28F002BC-B", {128 * K, 96 * K, 8 * K, 8 * K, 16 * K},
                                  top, top ? 0x7C : 0x7D);
  d.vppWindows = {{4500, 5500}, {11400, 12600}};
  d.vppLockoutMv = 1500;
  d.programNs = 7'000;
  d.programMaxNs = 200'000;
  d.smallEraseNs = 800'000'000;
  d.largeEraseNs = 1'900'000'000;
  return d;
}

StatusFlashCore::StatusFlashCore(StatusFlashDescription description, SimBreach breach)
    : memory(Checked(description).size, 0xFF), description_(std::move(description)), breach_(std::move(breach)) {
  uint32_t start = 0;
  for (uint32_t b : description_.blocks) {
    blockStart_.push_back(start);
    start += b;
  }
  if (description_.locking != StatusFlashDescription::Locking::kNone) lock_.assign(blockStart_.size(), 0);
  LockAll();
}

// Volatile lock bits come up locked, none locked down.
void StatusFlashCore::LockAll() {
  if (description_.locking == StatusFlashDescription::Locking::kVolatile) lock_.assign(lock_.size(), kLockBit);
}

int StatusFlashCore::BlockOf(uint32_t address) const {
  auto next = std::upper_bound(blockStart_.begin(), blockStart_.end(), address);
  return int(next - blockStart_.begin()) - 1;
}

bool StatusFlashCore::Locked(int block) const {
  return std::find(description_.lockedBlocks.begin(), description_.lockedBlocks.end(), block) !=
         description_.lockedBlocks.end();
}

uint8_t StatusFlashCore::Status() const { return uint8_t((Busy() ? 0 : kReady) | errors_); }

std::string StatusFlashCore::OpName() const {
  switch (op_) {
    case Op::kErase: return "block erase";
    case Op::kLock: return "lock-bit set";
    case Op::kClearLocks: return "lock-bit clear";
    default: return "program";
  }
}

bool StatusFlashCore::VppInWindow(int mv) const {
  for (const auto& [low, high] : description_.vppWindows) {
    if (mv >= low && mv <= high) return true;
  }
  return false;
}

uint16_t StatusFlashCore::Read(uint32_t address, bool word) const {
  const StatusFlashDescription& d = description_;
  switch (mode_) {
    case Mode::kStatus: return Status();
    case Mode::kIdentifier: {
      // Word addresses on 16-bit parts (A-1 not decoded in byte mode).
      uint32_t unit = d.wordWide ? 2 : 1;
      int block = BlockOf(address);
      if (!lock_.empty() && address < memory.size() && (address - BlockStart(block)) / unit == 2) {
        return LockState(block);
      }
      uint16_t id = (address / unit) & 1 ? d.deviceId : d.manufacturerId;
      return word ? id : uint16_t(id & 0xFF);
    }
    case Mode::kArray: break;
  }
  auto cell = [&](uint32_t a) -> uint16_t { return a < memory.size() ? faults.Read(a, memory[a]) : 0xFF; };
  return word ? uint16_t(cell(address) | cell(address + 1) << 8) : cell(address);
}

void StatusFlashCore::Write(uint64_t now, uint32_t address, uint16_t data, const Conditions& conditions) {
  Settle(now);
  const uint8_t code = uint8_t(data);  // commands on DQ0..DQ7
  if (Busy()) {
    if (code == 0x70) {
      mode_ = Mode::kStatus;
    } else {
      breach_(Hex(code) + " written while the " + OpName() + " runs");
    }
    return;
  }
  Setup setup = setup_;
  setup_ = Setup::kNone;
  if (setup == Setup::kProgram) {
    Program(now, address, data, conditions);
  } else if (setup == Setup::kErase) {
    if (code == 0xD0) {
      Erase(now, address, conditions);
    } else {
      errors_ |= kEraseError | kProgramError;  // command sequence error
      mode_ = Mode::kStatus;
    }
  } else if (setup == Setup::kLock) {
    LockCommand(now, address, code, conditions);
  } else {
    Command(code);
  }
}

void StatusFlashCore::LockCommand(uint64_t now, uint32_t address, uint8_t code, const Conditions& conditions) {
  mode_ = Mode::kStatus;
  if (address >= memory.size()) return;
  const int block = BlockOf(address);
  uint8_t& state = lock_[size_t(block)];
  if (description_.locking == StatusFlashDescription::Locking::kKept && (code == 0x01 || code == 0xD0)) {
    if (conditions.vppMv <= description_.vppLockoutMv) {
      errors_ |= kVppLow | (code == 0x01 ? kProgramError : kEraseError);
      return;
    }
    op_ = code == 0x01 ? Op::kLock : Op::kClearLocks;
    opAddress_ = BlockStart(block);
    opFails_ = false;
    opNeedsUnlock_ = false;
    opEnd_ = now + (code == 0x01 ? description_.lockNs : description_.clearLocksNs);
    return;
  }
  if (description_.locking == StatusFlashDescription::Locking::kVolatile) {
    switch (code) {
      case 0x01: state |= kLockBit; return;
      case 0xD0:
        // WP# low keeps a locked-down block locked.
        if (!(state & kLockDownBit) || !conditions.wpLow) state &= uint8_t(~kLockBit);
        return;
      case 0x2F: state |= kLockBit | kLockDownBit; return;
      default: break;
    }
  }
  errors_ |= kEraseError | kProgramError;  // command sequence error
}

void StatusFlashCore::Command(uint8_t data) {
  const std::vector<uint8_t>& erases = description_.eraseSetups;
  if (std::find(erases.begin(), erases.end(), data) != erases.end()) {
    setup_ = Setup::kErase;
    mode_ = Mode::kStatus;
    return;
  }
  switch (data) {
    case 0xFF: mode_ = Mode::kArray; return;
    case 0x90: mode_ = Mode::kIdentifier; return;
    case 0x70: mode_ = Mode::kStatus; return;
    case 0x50: errors_ = 0; return;
    case 0x10:
    case 0x40:
      setup_ = Setup::kProgram;
      mode_ = Mode::kStatus;
      return;
    case 0x60:
      if (description_.locking == StatusFlashDescription::Locking::kNone) break;
      setup_ = Setup::kLock;
      mode_ = Mode::kStatus;
      return;
    case 0xB0:
    case 0xD0:
      breach_("command " + Hex(data) + " (erase suspend or resume) is not modelled");
      return;
    default: break;
  }
  breach_("command " + Hex(data) + " is not in the part's command set");
}

bool StatusFlashCore::Allowed(uint32_t address, const Conditions& conditions, uint8_t errorBit) {
  mode_ = Mode::kStatus;
  if (conditions.vppMv <= description_.vppLockoutMv || !VppInWindow(conditions.vppMv)) {
    if (conditions.vppMv > description_.vppLockoutMv) {
      breach_((errorBit == kEraseError ? "erase" : "program") + std::string(" with VPP at ") +
                            std::to_string(conditions.vppMv) + " mV, outside its windows");
    }
    errors_ |= kVppLow | errorBit;
    return false;
  }
  if (Locked(BlockOf(address)) && !conditions.unlocked) {
    errors_ |= errorBit;  // the boot block stays as it is
    return false;
  }
  if (address < memory.size() && (LockState(BlockOf(address)) & kLockBit)) {
    errors_ |= errorBit | kBlockLocked;
    return false;
  }
  return true;
}

void StatusFlashCore::Program(uint64_t now, uint32_t address, uint16_t data, const Conditions& conditions) {
  if (conditions.word) address &= ~1u;
  if (!Allowed(address, conditions, kProgramError) || address >= memory.size()) return;
  opBytes_ = conditions.word ? 2 : 1;
  opResult_ = 0;
  opFails_ = false;
  for (int i = 0; i < opBytes_; ++i) {
    uint32_t a = address + uint32_t(i);
    uint8_t cell = a < memory.size() ? memory[a] : 0xFF;
    uint8_t wanted = uint8_t(data >> (8 * i));
    uint8_t got = uint8_t(cell & (wanted | faults.Stuck(a)));
    opResult_ = uint16_t(opResult_ | got << (8 * i));
    opFails_ = opFails_ || got != (cell & wanted);
  }
  op_ = Op::kProgram;
  opAddress_ = address;
  opNeedsUnlock_ = Locked(BlockOf(address));
  const StatusFlashDescription& d = description_;
  opEnd_ = now + (opFails_ || worstCase ? d.programMaxNs : d.programNs);
}

void StatusFlashCore::Erase(uint64_t now, uint32_t address, const Conditions& conditions) {
  if (!Allowed(address, conditions, kEraseError) || address >= memory.size()) return;
  int block = BlockOf(address);
  op_ = Op::kErase;
  opAddress_ = BlockStart(block);
  opFails_ = false;
  opNeedsUnlock_ = Locked(block);
  const StatusFlashDescription& d = description_;
  if (BlockSize(block) <= kSmallBlock) {
    opEnd_ = now + (worstCase ? d.smallEraseMaxNs : d.smallEraseNs);
  } else {
    opEnd_ = now + (worstCase ? d.largeEraseMaxNs : d.largeEraseNs);
  }
}

void StatusFlashCore::Settle(uint64_t now) {
  if (op_ == Op::kNone || neverReady || now < opEnd_) return;
  if (op_ == Op::kProgram) {
    for (int i = 0; i < opBytes_ && opAddress_ + uint32_t(i) < memory.size(); ++i) {
      memory[opAddress_ + uint32_t(i)] = uint8_t(opResult_ >> (8 * i));
    }
    if (opFails_) errors_ |= kProgramError;
  } else if (op_ == Op::kLock) {
    lock_[size_t(BlockOf(opAddress_))] |= kLockBit;
  } else if (op_ == Op::kClearLocks) {
    lock_.assign(lock_.size(), 0);
  } else {
    int block = BlockOf(opAddress_);
    std::fill_n(memory.begin() + BlockStart(block), BlockSize(block), uint8_t(0xFF));
  }
  op_ = Op::kNone;
}

void StatusFlashCore::ConditionsChanged(uint64_t now, const Conditions& conditions) {
  Settle(now);
  if (op_ == Op::kNone) return;
  uint8_t bit = op_ == Op::kErase || op_ == Op::kClearLocks ? kEraseError : kProgramError;
  if (!VppInWindow(conditions.vppMv)) {
    breach_("VPP left its window during the " + OpName() + ": the cells it wrote are undefined");
    errors_ |= kVppLow | bit;
  } else if (opNeedsUnlock_ && !conditions.unlocked) {
    breach_("unlock voltage removed during the " + OpName() + " of a locked block");
    errors_ |= bit;
  } else {
    return;
  }
  op_ = Op::kNone;
}

void StatusFlashCore::Reset(const char* why) {
  if (op_ != Op::kNone) {
    breach_(std::string(why) + " during the " + OpName() + ": the cells it wrote are undefined");
  }
  op_ = Op::kNone;
  setup_ = Setup::kNone;
  mode_ = Mode::kArray;
  errors_ = 0;
  LockAll();
}

namespace {

FlashSupply SupplyOf(const StatusFlashDescription& d) {
  // VCC and VPP may come up in either order; the 12 V on A9, RP# and OE follow VCC.
  FlashSupply s = VccWindow(d.vccMinMv, d.vccMaxMv, {{kVppPin, 14000, false}, {kA9Pin, 13500, true}});
  if (d.resetPin) s.highVoltagePins.push_back({d.resetPin, 13500, true});
  if (d.oeUnlocks) s.highVoltagePins.push_back({FlashPins32().oe, 13500, true});
  return s;
}

const StatusFlashDescription& FitsSocket(const StatusFlashDescription& d) {
  // Pin 1 is VPP and, where the part has RP#, pin 30 too is no address line.
  int lines = AddressLines(d.size);
  if (lines == 0 || lines > (d.resetPin ? 17 : 18)) {
    throw std::invalid_argument(d.name + ": size does not fit the pin-out");
  }
  return d;
}

}  // namespace

BootBlockFlash::BootBlockFlash(StatusFlashDescription description)
    : FlashBusChip(FitsSocket(description).name, description.size, 32, SupplyOf(description)),
      core(std::move(description), Breach()),
      memory(core.memory),
      faults(core.faults),
      worstCase(core.worstCase),
      neverReady(core.neverReady) {}

StatusFlashCore::Conditions BootBlockFlash::Conditions() const {
  const StatusFlashDescription& d = core.description();
  StatusFlashCore::Conditions c;
  c.vppMv = Mv(kVppPin);
  c.unlocked = (d.resetPin && Mv(d.resetPin) >= kUnlockMinMv) || (d.oeUnlocks && Mv(pins().oe) >= kUnlockMinMv);
  return c;
}

void BootBlockFlash::Settle() { core.Settle(Now()); }

void BootBlockFlash::PowerChanged(bool up) {
  held_ = false;
  if (!up) core.Reset("power lost");
}

void BootBlockFlash::PinsChanged() {
  int resetPin = core.description().resetPin;
  bool held = resetPin && Level(resetPin) == 0;
  if (held && !held_) core.Reset("RP# low");
  held_ = held;
  if (!held_) core.ConditionsChanged(Now(), Conditions());
}

void BootBlockFlash::Write(uint32_t address, uint8_t data) {
  if (!held_) core.Write(Now(), address, data, Conditions());
}

int BootBlockFlash::Read(uint32_t address) const {
  if (held_) return -1;
  int a9 = Mv(kA9Pin);
  if (core.mode() == StatusFlashCore::Mode::kArray && a9 >= kIdMinMv && a9 <= kIdMaxMv) {
    return address & 1 ? core.description().deviceId : core.description().manufacturerId;
  }
  return core.Read(address);
}

const WideFlashPinout& BlockEraseTsop48Pins() {
  static const WideFlashPinout pins = [] {
    WideFlashPinout p;  // the 29F parts' TSOP: data, CE, OE, WE, VCC, VSS
    p.vcc2 = 47;
    p.reset = 12;
    p.vpp = 13;
    p.wpAcc = 14;
    p.byteMode = 0;
    p.ready = 0;
    const int address[22] = {25, 24, 23, 22, 21, 20, 19, 18, 8, 7, 6, 5, 4, 3, 2, 1, 48, 17, 16, 15, 10, 9};
    std::copy(std::begin(address), std::end(address), p.address);
    return p;
  }();
  return pins;
}

const WideFlashPinout& BlockEraseTsop40Pins() {
  static const WideFlashPinout pins = [] {
    WideFlashPinout p = Tsop40FlashPins();
    p.vpp = 11;
    p.wpAcc = 12;
    p.ready = 0;
    return p;
  }();
  return pins;
}

const WideFlashPinout& BlockEraseSop44Pins() {
  static const WideFlashPinout pins = [] {
    WideFlashPinout p = Sop44FlashPins();
    p.vpp = 1;
    p.address[19] = 0;
    p.ready = 0;
    return p;
  }();
  return pins;
}

namespace {

const StatusFlashDescription& FitsPins(const StatusFlashDescription& d, const WideFlashPinout& pins) {
  int lines = AddressLines(d.size) - (d.wordWide ? 1 : 0);
  bool fits = lines > 0 && lines <= int(std::size(pins.address)) && pins.vpp != 0;
  for (int i = 0; fits && i < lines; ++i) fits = pins.address[i] != 0;
  for (int i = 0; fits && i < (d.wordWide ? 16 : 8); ++i) fits = pins.data[i] != 0;
  if (!fits) throw std::invalid_argument(d.name + ": the pin-out cannot carry the part");
  return d;
}

int HighestVppMv(const StatusFlashDescription& d) {
  int highest = 0;
  for (const auto& window : d.vppWindows) highest = std::max(highest, window.second);
  return highest;
}

}  // namespace

BlockEraseFlash::BlockEraseFlash(StatusFlashDescription description, const WideFlashPinout& pins)
    : core(FitsPins(description, pins), Breach()),
      memory(core.memory),
      faults(core.faults),
      worstCase(core.worstCase),
      neverReady(core.neverReady),
      pins_(pins),
      lines_(AddressLines(core.description().size) - (core.description().wordWide ? 1 : 0)) {}

BlockEraseFlash::BlockEraseFlash(StatusFlashDescription description)
    : BlockEraseFlash(description, description.package ? *description.package : BlockEraseTsop48Pins()) {}

void BlockEraseFlash::CheckRatings(const SimChipPins& pins, bool vccUp) {
  const StatusFlashDescription& d = core.description();
  for (int pin = 1; pin <= pins_.pinCount; ++pin) {
    int mv = pins.Millivolts(pin);
    const char* breach = nullptr;
    if (pin == pins_.vcc || pin == pins_.vcc2) {
      if (mv > d.vccMaxMv + 500) breach = "VCC above its absolute maximum";
    } else if (pin == pins_.vpp) {
      if (mv > HighestVppMv(d) + 1000) breach = "VPP above its rating";
    } else if (mv >= kHighVoltageMv) {
      breach = pin != pins_.reset ? "a high voltage on a pin rated for none"
               : mv > 13500       ? "above its rating"
               : !vccUp           ? "a high voltage before VCC"
                                  : nullptr;
    }
    uint64_t bit = uint64_t(1) << (pin - 1);
    if (!breach) {
      breached_ &= ~bit;
    } else if (!(breached_ & bit)) {
      breached_ |= bit;
      Violation(std::to_string(mv) + " mV on pin " + std::to_string(pin) + ": " + breach);
    }
  }
}

StatusFlashCore::Conditions BlockEraseFlash::ConditionsOf(const SimChipPins& pins) const {
  StatusFlashCore::Conditions c;
  c.vppMv = pins.Millivolts(pins_.vpp);
  c.unlocked = pins_.reset && pins.Millivolts(pins_.reset) >= kUnlockMinMv;
  c.word = word_;
  c.wpLow = pins_.wpAcc && pins.Level(pins_.wpAcc) == 0;
  return c;
}

void BlockEraseFlash::Inputs(const SimChipPins& pins) {
  now_ = pins.Now();
  core.Settle(now_);
  const StatusFlashDescription& d = core.description();
  int vcc = std::max(pins.Millivolts(pins_.vcc), pins_.vcc2 ? pins.Millivolts(pins_.vcc2) : 0);
  bool powered = vcc >= d.vccMinMv && vcc <= d.vccMaxMv &&
                 (pins.Grounded(pins_.gnd[0]) || pins.Grounded(pins_.gnd[1]));
  CheckRatings(pins, powered);
  bool held = pins_.reset && pins.Level(pins_.reset) == 0;
  if (!powered || held) {
    if (powered_ && !held_) core.Reset(powered ? "RP# low" : "power lost");
    powered_ = powered;
    held_ = held;
    reading_ = writing_ = driving_ = false;
    return;
  }
  bool poweringUp = !powered_ || held_;
  powered_ = true;
  held_ = false;
  word_ = d.wordWide && (pins_.byteMode == 0 || pins.Level(pins_.byteMode) == 1);
  uint32_t bus = ReadBus(pins, pins_.address, lines_);
  address_ = !d.wordWide ? bus : word_ ? bus << 1 : (bus << 1 | uint32_t(pins.Level(pins_.data[15]) & 1));
  StatusFlashCore::Conditions conditions = ConditionsOf(pins);
  core.ConditionsChanged(now_, conditions);
  int ce = pins.Level(pins_.ce), oe = pins.Level(pins_.oe), we = pins.Level(pins_.we);
  bool writing = ce == 0 && we == 0 && oe == 1;
  bool reading = ce == 0 && oe == 0 && we == 1;
  if (writing && !writing_) {
    writeAddress_ = address_;
    writeInhibit_ = poweringUp;
  }
  if (writing) writeData_ = uint16_t(ReadBus(pins, pins_.data, word_ ? 16 : 8));
  if (writing_ && !writing && !writeInhibit_) core.Write(now_, writeAddress_, writeData_, conditions);
  writing_ = writing;
  reading_ = reading;
  Refresh();
}

void BlockEraseFlash::Advance(uint64_t ns) {
  now_ += ns;
  core.Settle(now_);
  Refresh();
}

void BlockEraseFlash::Refresh() {
  driving_ = powered_ && !held_ && reading_;
  if (driving_) out_ = core.Read(address_, word_);
}

int BlockEraseFlash::Output(int pin) const {
  if (!driving_) return -1;
  for (int b = 0; b < (word_ ? 16 : 8); ++b) {
    if (pins_.data[b] == pin) return (out_ >> b) & 1;
  }
  return -1;
}
