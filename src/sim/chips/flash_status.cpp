/*
 * Simulates flash whose program and erase run under an internal state machine and report through a
 * status register. Pin levels enter through BootBlockFlash, which turns them into core writes,
 * reads and supply conditions. A core write first settles finished work, then either completes a
 * two-cycle command or starts a new one. Program and Erase only record the outcome and its end
 * time; Settle changes the array once that time has come. The core's Read does not settle, so its
 * caller must do so first.
 */
#include "sim/chips/flash_status.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr uint32_t K = 1024;
constexpr uint8_t kReady = 0x80;
constexpr uint8_t kEraseError = 0x20;
constexpr uint8_t kProgramError = 0x10;
constexpr uint8_t kVppLow = 0x08;
constexpr int kVppPin = 1;
constexpr int kA9Pin = 26;
constexpr int kUnlockMinMv = 11400;  // VHH on RP# or OE
constexpr int kIdMinMv = 11400;      // A9 at VID
constexpr int kIdMaxMv = 13000;
constexpr uint32_t kSmallBlock = 16 * K;

// Blocks are listed in top-boot order and reversed for a bottom part, so the locked block is the
// last or the first. For 28F001BX-T, 112+4+4 KiB put the boot block at 1E000H; in the bottom part
// it starts at 0.
StatusFlashDescription Boot(const char* name, std::vector<uint32_t> blocks, bool top, uint8_t device) {
  StatusFlashDescription d;
  d.name = name;
  if (!top) std::reverse(blocks.begin(), blocks.end());
  for (uint32_t b : blocks) d.size += b;
  d.lockedBlocks = {top ? int(blocks.size()) - 1 : 0};
  d.blocks = std::move(blocks);
  d.deviceId = device;
  return d;
}

// The 64-bit sum keeps oversized block lists from wrapping round to a matching 32-bit size. The
// constructor calls this while sizing memory, which is declared ahead of description_, so the
// parameter has not been moved from yet.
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

}  // namespace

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
  // 5000 mV is accepted here, 1000 mV is refused with status bits alone, and 3000 mV lies between
  // lock-out and window, so it is also a breach.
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
}

int StatusFlashCore::BlockOf(uint32_t address) const {
  // Finds the first block starting above the address and steps back one. With starts 0, 1C000H,
  // 1D000H and 1E000H, address 1D800H gives index 3, hence block 2. An address past the end gives
  // the last block, so Program and Erase check the range themselves.
  auto next = std::upper_bound(blockStart_.begin(), blockStart_.end(), address);
  return int(next - blockStart_.begin()) - 1;
}

bool StatusFlashCore::Locked(int block) const {
  return std::find(description_.lockedBlocks.begin(), description_.lockedBlocks.end(), block) !=
         description_.lockedBlocks.end();
}

uint8_t StatusFlashCore::Status() const { return uint8_t((Busy() ? 0 : kReady) | errors_); }

std::string StatusFlashCore::OpName() const { return op_ == Op::kErase ? "block erase" : "program"; }

bool StatusFlashCore::VppInWindow(int mv) const {
  for (const auto& [low, high] : description_.vppWindows) {
    if (mv >= low && mv <= high) return true;
  }
  return false;
}

// A running operation is always seen through the status: Allowed selects that mode before the
// start, and Write takes nothing but 70H until the end.
uint8_t StatusFlashCore::Read(uint32_t address) const {
  switch (mode_) {
    case Mode::kStatus: return Status();
    case Mode::kIdentifier: return address & 1 ? description_.deviceId : description_.manufacturerId;
    case Mode::kArray: break;
  }
  return address < memory.size() ? faults.Read(address, memory[address]) : 0xFF;
}

void StatusFlashCore::Write(uint64_t now, uint32_t address, uint8_t data, const Conditions& conditions) {
  Settle(now);
  if (Busy()) {
    if (data == 0x70) {
      mode_ = Mode::kStatus;
    } else {
      breach_(Hex(data) + " written while the " + OpName() + " runs");
    }
    return;
  }
  // The set-up is cleared before the second cycle is judged, so it serves one cycle whatever that
  // holds. After 40H even FFH is data, and after 20H an FFH does not return to the array but
  // leaves status B0H.
  Setup setup = setup_;
  setup_ = Setup::kNone;
  if (setup == Setup::kProgram) {
    Program(now, address, data, conditions);
  } else if (setup == Setup::kErase) {
    if (data == 0xD0) {
      Erase(now, address, conditions);
    } else {
      errors_ |= kEraseError | kProgramError;  // command sequence error
      mode_ = Mode::kStatus;
    }
  } else {
    Command(data);
  }
}

void StatusFlashCore::Command(uint8_t data) {
  const std::vector<uint8_t>& erases = description_.eraseSetups;
  // Searched before the fixed commands so that a description can add its own erase set-ups.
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
    case 0xB0:
    case 0xD0:
      breach_("command " + Hex(data) + " (erase suspend or resume) is not modelled");
      return;
    default:
      breach_("command " + Hex(data) + " is not in the part's command set");
  }
}

// Selects status mode even for a refusal, so that the next read shows the error bits. VPP is
// judged before the lock. With the default 6500 mV lock-out, a program at 5000 mV leaves status
// 98H without a breach, while 9000 mV sets the same bits and is a breach.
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
  return true;
}

void StatusFlashCore::Program(uint64_t now, uint32_t address, uint8_t data, const Conditions& conditions) {
  if (!Allowed(address, conditions, kProgramError) || address >= memory.size()) return;
  uint8_t cell = memory[address];
  // Programming can only clear bits, and bits in the stuck mask keep their old value. Cell F0H
  // with data 3CH should become 30H; with mask 80H it becomes B0H, which differs and so marks a
  // failure. Asking for a 1 where the cell holds 0 is no failure.
  opResult_ = uint8_t(cell & (data | faults.Stuck(address)));
  opFails_ = opResult_ != (cell & data);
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
  // Any address in the block selects it. Settle finds the block again from this start address.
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

// An operation is finished at exactly opEnd_, not just after it. Until then the array keeps its
// old contents and no program error shows.
void StatusFlashCore::Settle(uint64_t now) {
  if (op_ == Op::kNone || neverReady || now < opEnd_) return;
  if (op_ == Op::kProgram) {
    memory[opAddress_] = opResult_;
    if (opFails_) errors_ |= kProgramError;
  } else {
    int block = BlockOf(opAddress_);
    std::fill_n(memory.begin() + BlockStart(block), BlockSize(block), uint8_t(0xFF));
  }
  op_ = Op::kNone;
}

void StatusFlashCore::ConditionsChanged(uint64_t now, const Conditions& conditions) {
  // Settling first keeps an operation that was already due from being counted as lost.
  Settle(now);
  if (op_ == Op::kNone) return;
  uint8_t bit = op_ == Op::kErase ? kEraseError : kProgramError;
  if (!VppInWindow(conditions.vppMv)) {
    breach_("VPP left its window during the " + OpName() + ": the cells it wrote are undefined");
    errors_ |= kVppLow | bit;
  } else if (opNeedsUnlock_ && !conditions.unlocked) {
    breach_("unlock voltage removed during the " + OpName() + " of a locked block");
    errors_ |= bit;
  } else {
    return;
  }
  // Reached only when a needed voltage has gone: the operation is dropped and Settle will not
  // apply its result, so the array stays as it was.
  op_ = Op::kNone;
}

// Takes no time, so any operation not yet settled counts as cut off, even one already due.
void StatusFlashCore::Reset(const char* why) {
  if (op_ != Op::kNone) {
    breach_(std::string(why) + " during the " + OpName() + ": the cells it wrote are undefined");
  }
  op_ = Op::kNone;
  setup_ = Setup::kNone;
  mode_ = Mode::kArray;
  errors_ = 0;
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
  // With RP# on pin 30, 17 lines remain, enough for 128 KiB; without it, 18 lines reach 256 KiB.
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
  // Pin number 0 means no reset pin and must be tested before its voltage is read. A part with
  // neither unlock route, such as the 28F002BC, never reports unlocked.
  c.unlocked = (d.resetPin && Mv(d.resetPin) >= kUnlockMinMv) || (d.oeUnlocks && Mv(pins().oe) >= kUnlockMinMv);
  return c;
}

void BootBlockFlash::Settle() { core.Settle(Now()); }

void BootBlockFlash::PowerChanged(bool up) {
  // Forgetting the held state makes a low RP# count as a new reset at the next pin change.
  held_ = false;
  if (!up) core.Reset("power lost");
}

void BootBlockFlash::PinsChanged() {
  int resetPin = core.description().resetPin;
  bool held = resetPin && Level(resetPin) == 0;
  // Resets on the change to low only, not at each pin change while it stays low. No operation can
  // run while held, so the conditions need no check then.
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
  // The A9 voltage replaces array data only; status and command-selected identifier reads go on to
  // the core.
  if (core.mode() == StatusFlashCore::Mode::kArray && a9 >= kIdMinMv && a9 <= kIdMaxMv) {
    return address & 1 ? core.description().deviceId : core.description().manufacturerId;
  }
  return core.Read(address);
}
