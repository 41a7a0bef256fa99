#include "sim/chips/flash_28f.h"

#include <stdexcept>
#include <utility>

namespace {

constexpr int kVppPin = 1;
constexpr int kA9Pin = 26;
constexpr int kIdMinMv = 11500;  // A9 at the identifier voltage
constexpr int kIdMaxMv = 13000;

// Values from the makers' data sheets as remembered (no sheet at hand): 5 V
// +-10 %, VPPH 12 V +-5 %, 10 us program pulses with up to 25 of them, 10 ms
// erase pulses with up to 1000 of them, chip erase typically 1 s (2 s for the
// 2 Mbit part). Identifiers 89H with B9H, B8H, B4H and BDH.
Flash28FDescription Make(const char* name, uint32_t size, uint8_t device) {
  Flash28FDescription d;
  d.name = name;
  d.size = size;
  d.deviceId = device;
  return d;
}

const Flash28FDescription& Checked(const Flash28FDescription& d) {
  // Pin 1 carries VPP: A0..A17 at most.
  if (AddressLines(d.size) == 0 || AddressLines(d.size) > 18) {
    throw std::invalid_argument(d.name + ": size does not fit the pin-out");
  }
  return d;
}

FlashSupply SupplyOf(const Flash28FDescription& d) {
  // The parts do not mind which of VCC and VPP comes up first.
  return VccWindow(d.vccMinMv, d.vccMaxMv, {{kVppPin, 14000, false}, {kA9Pin, 13500, true}});
}

// Where a cell falls in the spread of erase times, 0 (first) to 1 (last).
double EraseSpread(uint32_t address) {
  uint32_t h = address * 2654435761u;
  h ^= h >> 15;
  return double(h & 0xFFFF) / 65535.0;
}

}  // namespace

Flash28FDescription Flash28F256A() { return Make("28F256A", 0x8000, 0xB9); }
Flash28FDescription Flash28F512() { return Make("28F512", 0x10000, 0xB8); }
Flash28FDescription Flash28F010() { return Make("28F010", 0x20000, 0xB4); }

Flash28FDescription Flash28F020() {
  Flash28FDescription d = Make("28F020", 0x40000, 0xBD);
  d.eraseNs = 2'000'000'000;
  return d;
}

Flash28F::Flash28F(Flash28FDescription description)
    : FlashBusChip(Checked(description).name, description.size, 32, SupplyOf(description)),
      memory(description.size, 0xFF),
      description_(std::move(description)) {}

bool Flash28F::VppHigh() const {
  int mv = Mv(kVppPin);
  return mv >= description_.vppMinMv && mv <= description_.vppMaxMv;
}

uint8_t Flash28F::Cell(uint32_t address) const {
  return address < memory.size() ? faults.Read(address, memory[address]) : 0xFF;
}

void Flash28F::Reset() {
  EndPulse();
  mode_ = Mode::kRead;
}

void Flash28F::PowerChanged(bool) { Reset(); }

void Flash28F::PinsChanged() {
  // VPP leaving VPPH ends a pulse and turns the command register off.
  if (!VppHigh()) Reset();
}

void Flash28F::Write(uint32_t address, uint8_t data) {
  if (!VppHigh()) {
    if (Mv(kVppPin) > description_.vppReadMaxMv) {
      Violation("command " + Hex(data) + " written with VPP at " + std::to_string(Mv(kVppPin)) +
                " mV, neither VPPL nor VPPH");
    }
    return;  // a read-only memory
  }
  EndPulse();
  lastWrite_ = Now();
  wrote_ = true;
  Mode mode = mode_;
  mode_ = Mode::kRead;
  if (mode == Mode::kEraseSetup) {
    // Anything but the erase command after the set-up resets the register.
    if (data == 0x20) StartErase();
    return;
  }
  if (mode == Mode::kProgramSetup) {
    latched_ = address;
    programData_ = data;
    pulse_ = Pulse::kProgram;
    pulseSince_ = Now();
    return;
  }
  switch (data) {
    case 0x00:
    case 0xFF: mode_ = Mode::kRead; return;
    case 0x80:
    case 0x90: mode_ = Mode::kIdentifier; return;
    case 0x20: mode_ = Mode::kEraseSetup; return;
    case 0x10:
    case 0x40: mode_ = Mode::kProgramSetup; return;
    case 0xA0:
      mode_ = Mode::kEraseVerify;
      latched_ = address;
      return;
    case 0xC0: mode_ = Mode::kProgramVerify; return;  // the byte last programmed
    default: Violation("command " + Hex(data) + " is not in the part's command set"); return;
  }
}

void Flash28F::StartErase() {
  if (!erasing_) {
    // The first pulse of an erase: every cell must hold 00H.
    uint32_t first = 0;
    bool bad = false;
    for (uint32_t a = 0; a < memory.size(); ++a) {
      if (memory[a] == 0x00) continue;
      if (!bad) first = a;
      bad = true;
      if (overErased_.empty()) overErased_.assign(memory.size(), 0x00);
      overErased_[a] |= memory[a];
    }
    if (bad) {
      Violation("erase pulse on cells not programmed to 00H (" + Hex(first, 5) + " holds " +
                Hex(memory[first]) + "): they over-erase");
    }
    erasing_ = true;
    eraseTotal_ = 0;
    eraseLimitNoted_ = false;
  }
  pulse_ = Pulse::kErase;
  pulseSince_ = Now();
}

void Flash28F::EndPulse() {
  if (pulse_ == Pulse::kNone) return;
  uint64_t ns = Now() - pulseSince_;
  Pulse pulse = pulse_;
  pulse_ = Pulse::kNone;
  if (pulse == Pulse::kErase) {
    eraseTotal_ += ns;
    ApplyErase();
    return;
  }
  if (latched_ != chargeAddress_ || programData_ != chargeData_) {
    chargeAddress_ = latched_;
    chargeData_ = programData_;
    chargeNs_ = 0;
  }
  chargeNs_ += ns;
  uint64_t needed = worstCase ? description_.programMaxNs : description_.programNs;
  if (neverReady || chargeNs_ < needed || latched_ >= memory.size()) return;
  uint8_t keep = faults.Stuck(latched_);
  if (!overErased_.empty()) keep |= overErased_[latched_];
  memory[latched_] &= uint8_t(programData_ | keep);
  // A byte programmed: the next erase starts afresh.
  if (programData_ != 0xFF) erasing_ = false;
}

void Flash28F::ApplyErase() {
  const Flash28FDescription& d = description_;
  if (eraseTotal_ > d.eraseLimitNs && !eraseLimitNoted_) {
    eraseLimitNoted_ = true;
    Violation("erase of " + std::to_string(eraseTotal_ / 1'000'000) +
              " ms, beyond the algorithm's 1000 pulses of 10 ms: cells over-erase");
  }
  uint64_t chipNs = worstCase ? d.eraseMaxNs : d.eraseNs;
  if (neverReady || eraseTotal_ < chipNs / 2) return;
  for (uint32_t a = 0; a < memory.size(); ++a) {
    if (memory[a] != 0xFF && double(eraseTotal_) >= double(chipNs) * (0.5 + 0.5 * EraseSpread(a))) {
      memory[a] = 0xFF;
    }
  }
}

void Flash28F::ReadCycle(uint32_t) {
  if (pulse_ != Pulse::kNone) {
    Violation(std::string("read during a ") + (pulse_ == Pulse::kErase ? "erase" : "program") + " pulse");
  } else if (wrote_ && Now() - lastWrite_ < description_.writeRecoveryNs) {
    Violation("read " + std::to_string(Now() - lastWrite_) + " ns after a write cycle, within the " +
              std::to_string(description_.writeRecoveryNs / 1000) + " us write recovery");
  }
}

int Flash28F::Read(uint32_t address) const {
  if (pulse_ != Pulse::kNone) return -1;
  switch (mode_) {
    case Mode::kEraseVerify:
    case Mode::kProgramVerify: return Cell(latched_);
    case Mode::kIdentifier: return address & 1 ? description_.deviceId : description_.manufacturerId;
    default: break;
  }
  int a9 = Mv(kA9Pin);
  if (a9 >= kIdMinMv && a9 <= kIdMaxMv) return address & 1 ? description_.deviceId : description_.manufacturerId;
  return Cell(address);
}
