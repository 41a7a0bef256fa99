/*
 * Describes firmware hub flash parts by name and simulates them at the level of byte reads and
 * writes. FirmwareHubChip follows supply, VPP and reset from the pins and lets bus cycles through
 * only while the part is powered and out of reset; HubChip joins it to a core that interprets the
 * commands. JedecHubCore is the core for the unlock-sequence parts, with operations that take
 * effect in Settle once their end time is reached. MakeFirmwareHubChip picks the description and
 * core from the part name.
 */
#include "sim/chips/flash_hub.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "sim/chips/chip_common.h"

namespace {

constexpr uint32_t K = 1024;

StatusFlashDescription Hub(std::string name, std::vector<uint32_t> blocks, uint8_t manufacturer, uint8_t device) {
  StatusFlashDescription d;
  d.name = std::move(name);
  // The sizes are summed before the move below empties the list. For AT49LL020 the blocks add 3 *
  // 64 + 32 + 8 + 8 + 16 = 256 KiB.
  for (uint32_t b : blocks) d.size += b;
  d.blocks = std::move(blocks);
  d.manufacturerId = manufacturer;
  d.deviceId = device;
  // VPP at 12 V speeds programming; at VCC it still works; below 1.5 V it is locked out.
  d.vppWindows = {{3000, 3600}, {11400, 12600}};
  d.vppLockoutMv = 1500;
  d.vccMinMv = 3000;
  d.vccMaxMv = 3600;
  d.programNs = 11'000;
  d.programMaxNs = 200'000;
  d.smallEraseNs = 1'000'000'000;
  d.smallEraseMaxNs = 5'000'000'000;
  d.largeEraseNs = 1'000'000'000;
  d.largeEraseMaxNs = 5'000'000'000;
  return d;
}

}  // namespace

StatusFlashDescription Flash82802(const std::string& name) {
  if (name == "82802AB") return Hub(name, std::vector<uint32_t>(8, 64 * K), 0x89, 0xAD);
  if (name == "82802AC") return Hub(name, std::vector<uint32_t>(16, 64 * K), 0x89, 0xAC);
  throw std::invalid_argument("no 82802 part " + name);
}

namespace {

StatusFlashDescription At49ll(const std::string& name) {
  // Top-boot maps: main blocks of 64 KiB, then the parameter and boot blocks.
  if (name == "AT49LL020") {
    // The blocks start at 0x00000, 0x10000, 0x20000, 0x30000, 0x38000, 0x3A000 and 0x3C000, and
    // the last ends at 0x40000.
    return Hub(name, {64 * K, 64 * K, 64 * K, 32 * K, 8 * K, 8 * K, 16 * K}, 0x1F, 0xF1);
  }
  if (name == "AT49LL040") {
    // Unsourced: its sibling AT49LL020 and the AT49LH004 put the 32 KiB block
    // first, before the 8 KiB ones and the 16 KiB; no source gives this part's order.
    std::vector<uint32_t> blocks(7, 64 * K);
    blocks.insert(blocks.end(), {16 * K, 8 * K, 8 * K, 32 * K});
    return Hub(name, std::move(blocks), 0x1F, 0xF3);
  }
  if (name == "AT49LL080") return Hub(name, std::vector<uint32_t>(16, 64 * K), 0x1F, 0xF0);
  throw std::invalid_argument("no AT49LL part " + name);
}

}  // namespace

StatusFlashDescription FlashAt49ll(const std::string& name) {
  StatusFlashDescription d = At49ll(name);
  d.eraseSetups = {0x20, 0x21};
  return d;
}

// Sets only what differs between the parts; the other fields keep the defaults of
// JedecHubDescription. An unlisted name throws.
JedecHubDescription FlashSst49lf(const std::string& name) {
  JedecHubDescription d;
  d.name = name;
  if (name == "SST49LF002A") {
    d.size = 256 * K;
    d.blockSize = 16 * K;
    d.deviceId = 0x57;
  } else if (name == "SST49LF003A") {
    d.size = 512 * K;
    // The part spans 512 KiB of addresses but its array begins at 0x20000, which leaves 384 KiB of
    // cells. Keeping size at a power of two lets the bus mask in BusWrite and BusRead work.
    d.firstAddress = 128 * K;
    d.deviceId = 0x1B;
  } else if (name == "SST49LF004A") {
    d.size = 512 * K;
    d.deviceId = 0x60;
  } else if (name == "SST49LF008A") {
    d.size = 1024 * K;
    d.deviceId = 0x5A;
  } else {
    throw std::invalid_argument("no SST49LF part " + name);
  }
  return d;
}

namespace {

constexpr uint32_t kUnlockMask = 0x7FFF;

std::string Hex8(uint32_t value) { return Hex(value, 2); }
std::string HexAddress(uint32_t value) { return Hex(value, 5); }

}  // namespace

// Memory covers the whole address span, including addresses below firstAddress. InArray keeps
// programs and sector or block erases from starting there.
JedecHubCore::JedecHubCore(JedecHubDescription description, SimBreach breach)
    : memory(description.size, 0xFF), description_(std::move(description)), breach_(std::move(breach)) {}

bool JedecHubCore::InArray(uint32_t address) const {
  return address >= description_.firstAddress && address < description_.size;
}

void JedecHubCore::Settle(uint64_t now) {
  if (op_ == Op::kNone || neverReady || now < opEnd_) return;
  if (op_ == Op::kProgram) {
    // A program can only clear bits: a cell of 0xF0 programmed with 0x3C becomes 0x30. Bits set in
    // the stuck mask keep their old value.
    memory[opAddress_] = uint8_t(memory[opAddress_] & (opData_ | faults.Stuck(opAddress_)));
  } else {
    for (uint32_t a = opAddress_; a < opAddress_ + opLength_; ++a) memory[a] = 0xFF;
  }
  op_ = Op::kNone;
}

// Drops a running operation with the cells untouched. Call Settle first, or an operation already
// due would be reported as cut off.
void JedecHubCore::Reset(const char* why) {
  if (Busy()) breach_(std::string("the ") + (op_ == Op::kProgram ? "program" : "erase") + " was cut off: " + why);
  op_ = Op::kNone;
  step_ = Step::kRead;
  identifier_ = false;
}

uint8_t JedecHubCore::Read(uint64_t now, uint32_t address) {
  Settle(now);
  if (Busy()) {
    // While busy, bit 6 flips on each read and bit 7 shows the inverse of the data bit being
    // programmed, or 0 during an erase. Programming 0x00 thus reads as 0xC0 and 0x80 in turn, and
    // polling software sees the end when bit 6 stops changing.
    toggle_ = !toggle_;
    uint8_t dq7 = op_ == Op::kProgram ? uint8_t(~opData_ & 0x80) : 0;
    return uint8_t(dq7 | (toggle_ ? 0x40 : 0));
  }
  if (identifier_) return address & 1 ? description_.deviceId : description_.manufacturerId;
  return address < memory.size() ? faults.Read(address, memory[address]) : 0xFF;
}

void JedecHubCore::Write(uint64_t now, uint32_t address, uint8_t data) {
  Settle(now);
  if (Busy()) {
    breach_(Hex8(data) + " written at " + HexAddress(address) + " while an operation runs");
    return;
  }
  Step step = step_;
  // The sequence falls back to its start by default and only a correct cycle moves it on, so each
  // error path below abandons the command without further work.
  step_ = Step::kRead;
  // Only the low 15 address bits are compared, so an unlock at 0x75555 counts as one at 0x5555.
  uint32_t low = address & kUnlockMask;
  switch (step) {
    case Step::kRead:
    case Step::kErase:
      if (data == 0xF0) {
        if (step == Step::kErase) breach_("erase set-up abandoned by 0xF0");
        identifier_ = false;
      } else if (low == 0x5555 && data == 0xAA) {
        step_ = step == Step::kErase ? Step::kEraseUnlocked1 : Step::kUnlocked1;
      } else {
        breach_(Hex8(data) + " at " + HexAddress(address) + " is not a command cycle");
      }
      return;
    case Step::kUnlocked1:
    case Step::kEraseUnlocked1:
      if (low == 0x2AAA && data == 0x55) {
        step_ = step == Step::kEraseUnlocked1 ? Step::kEraseUnlocked2 : Step::kUnlocked2;
      } else {
        breach_("the second unlock cycle is " + Hex8(data) + " at " + HexAddress(address));
      }
      return;
    case Step::kUnlocked2:
      Command(now, address, data);
      return;
    case Step::kEraseUnlocked2: {
      const JedecHubDescription& d = description_;
      // The chip erase needs the command address, while for 0x30 and 0x50 the address selects what
      // is erased. The range starts at firstAddress; for SST49LF003A that is 0x60000 bytes from
      // 0x20000.
      if (data == 0x10 && low == 0x5555) {
        StartErase(now, d.firstAddress, d.size - d.firstAddress, true);
      } else if (data == 0x30 || data == 0x50) {
        uint32_t unit = data == 0x30 ? d.sectorSize : d.blockSize;
        if (!InArray(address)) {
          breach_("erase at " + HexAddress(address) + ", outside the array");
          return;
        }
        // Integer division rounds down to the start of the unit: with 16 KiB blocks, 0x5123 gives
        // 0x4000.
        StartErase(now, address / unit * unit, unit, false);
      } else {
        breach_("erase command " + Hex8(data) + " at " + HexAddress(address) + " is not in the part's set");
      }
      return;
    }
    case Step::kProgram:
      if (!InArray(address)) {
        breach_("program at " + HexAddress(address) + ", outside the array");
        return;
      }
      // The data byte is taken as it is, so 0xF0 is programmed here and does not act as a reset.
      // The cell changes only in Settle.
      op_ = Op::kProgram;
      opAddress_ = address;
      opData_ = data;
      opEnd_ = now + (worstCase ? description_.programMaxNs : description_.programNs);
      identifier_ = false;
      return;
  }
}

void JedecHubCore::Command(uint64_t now, uint32_t address, uint8_t data) {
  (void)now;
  if ((address & kUnlockMask) != 0x5555) {
    breach_("command " + Hex8(data) + " at " + HexAddress(address) + " instead of 0x5555");
    return;
  }
  // Write has already set step_ back to kRead, so only 0xA0 and 0x80 continue a sequence; the
  // identifier commands are complete at this point.
  switch (data) {
    case 0xA0: step_ = Step::kProgram; return;
    case 0x80: step_ = Step::kErase; return;
    case 0x90: identifier_ = true; return;
    case 0xF0: identifier_ = false; return;
    default: breach_("command " + Hex8(data) + " is not in the part's set");
  }
}

void JedecHubCore::StartErase(uint64_t now, uint32_t first, uint32_t length, bool chip) {
  const JedecHubDescription& d = description_;
  op_ = Op::kErase;
  opAddress_ = first;
  opLength_ = length;
  // The flag selects the time alone; the range to clear is what the caller passed.
  if (chip) {
    opEnd_ = now + (worstCase ? d.chipEraseMaxNs : d.chipEraseNs);
  } else {
    opEnd_ = now + (worstCase ? d.eraseMaxNs : d.eraseNs);
  }
  identifier_ = false;
}

namespace {

constexpr int kVccAbsoluteMaxMv = 4000;
constexpr int kVppMaxMv = 13000;

}  // namespace

SimSupplyWindow FirmwareHubChip::SupplyWindow() const { return {kVccPin, vccMinMv_, vccMaxMv_}; }

void FirmwareHubChip::Inputs(const SimChipPins& pins) {
  now_ = pins.Now();
  // Work that is due must finish before a loss of power or a reset is handled, as either may cut
  // off what still runs.
  CoreSettle(now_);
  const int vcc = pins.Millivolts(kVccPin);
  // The over flags limit a lasting overvoltage to one violation per rise.
  if (vcc > kVccAbsoluteMaxMv && !overVcc_) Violation("VCC at " + std::to_string(vcc) + " mV, above the part's rating");
  overVcc_ = vcc > kVccAbsoluteMaxMv;
  const bool powered = pins.Grounded(kGndPin) && vcc >= vccMinMv_ && vcc <= vccMaxMv_;
  if (powered != powered_) {
    if (!powered) CoreReset("power lost");
    powered_ = powered;
  }
  const int vpp = pins.Millivolts(kVppPin);
  if (vpp > kVppMaxMv && !overVpp_) Violation("VPP at " + std::to_string(vpp) + " mV, above its rating");
  overVpp_ = vpp > kVppMaxMv;
  // Reset counts only with power, so a part that powers up with RST# low gets a core reset at that
  // moment.
  const bool held = powered_ && pins.Level(kResetPin) == 0;
  if (held && !held_) CoreReset("RST# low");
  held_ = held;
  // The new voltage is recorded even without power, but the core is told of a change only while
  // the part is powered.
  if (vpp != vppMv_) {
    vppMv_ = vpp;
    if (powered_) VppChanged(now_);
  }
}

void FirmwareHubChip::Advance(uint64_t ns) {
  now_ += ns;
  CoreSettle(now_);
}

bool FirmwareHubChip::Reachable(const char* what) {
  if (!powered_) {
    Violation(std::string(what) + " cycle while the part has no supply");
    return false;
  }
  if (held_) {
    Violation(std::string(what) + " cycle while RST# holds the part in reset");
    return false;
  }
  return true;
}

void FirmwareHubChip::BusWrite(uint32_t address, uint8_t data) {
  // The mask wraps high system addresses into the part: in a 512 KiB part 0xFFFF0000 becomes
  // 0x70000. It requires Size() to be a power of two.
  if (Reachable("write")) CoreWrite(now_, address & (Size() - 1), data);
}

uint8_t FirmwareHubChip::BusRead(uint32_t address) {
  return Reachable("read") ? CoreRead(now_, address & (Size() - 1)) : 0xFF;
}

uint64_t FirmwareHubChip::BusyFor() const {
  const uint64_t end = CoreEndsAt();
  // The comparison guards the unsigned subtraction, which would wrap to a huge value once the end
  // has passed.
  return end > now_ ? end - now_ : 0;
}

template <>
void StatusHubChip::CoreWrite(uint64_t now, uint32_t address, uint8_t data) {
  core.Write(now, address, data, {VppMv(), false});
}

template <>
uint8_t StatusHubChip::CoreRead(uint64_t now, uint32_t address) {
  // This core's Read takes no time, so due work is settled first; JedecHubCore::Read does that
  // itself.
  core.Settle(now);
  return core.Read(address);
}

template <>
void StatusHubChip::VppChanged(uint64_t now) {
  core.ConditionsChanged(now, {VppMv(), false});
}

template <>
void JedecHubChip::CoreWrite(uint64_t now, uint32_t address, uint8_t data) {
  core.Write(now, address, data);
}

template <>
uint8_t JedecHubChip::CoreRead(uint64_t now, uint32_t address) {
  return core.Read(now, address);
}

// These instantiations must come after the specializations above, because C++ requires a member to
// be specialized before its first implicit or explicit instantiation.
template class HubChip<StatusFlashCore>;
template class HubChip<JedecHubCore>;

const std::vector<std::string>& FirmwareHubPartNames() {
  static const std::vector<std::string> names = {"82802AB",     "82802AC",     "AT49LL020",
                                                 "AT49LL040",   "AT49LL080",   "SST49LF002A",
                                                 "SST49LF003A", "SST49LF004A", "SST49LF008A"};
  return names;
}

std::shared_ptr<FirmwareHubChip> MakeFirmwareHubChip(const std::string& name) {
  const std::vector<std::string>& names = FirmwareHubPartNames();
  // The description functions throw for names they do not know, so the list is checked first and
  // an unknown name gives a null pointer. A new part must be added both to the list and to its
  // description function.
  if (std::find(names.begin(), names.end(), name) == names.end()) return nullptr;
  if (name.starts_with("82802")) return std::make_shared<StatusHubChip>(Flash82802(name));
  if (name.starts_with("AT49LL")) return std::make_shared<StatusHubChip>(FlashAt49ll(name));
  if (name.starts_with("SST49LF")) return std::make_shared<JedecHubChip>(FlashSst49lf(name));
  return nullptr;
}
