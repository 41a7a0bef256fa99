/*
 * Simulates a flash 8051 whose parallel writer mode is opened by a serial key instead of a high
 * voltage. Inputs moves state_ from reset through the key, fed bit by bit to KeyClock, to open or
 * shut; from shut, RST high or a power loss leads back. Apart from that it decodes port 3, ALE and
 * PSEN into reads and pulses. StartPulse takes a snapshot of the pins, Inputs watches it for
 * changes, and EndPulse applies the pulse by its width.
 */
#include "sim/chips/sm89d0x.h"

#include <cctype>

namespace {

constexpr int kOverVccMv = 500;
constexpr int kFrameBits = 9;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// P3.0..P3.7 as "HHHHLLLL" into bits 0..7; '?' is either level.
constexpr bool Matches(uint32_t p3, const char* levels) {
  // Character i stands for P3.i, so "HHHHLLLL" matches 0x0F alone and "H?LLHLLH" matches 0x91 and
  // 0x93.
  for (int i = 0; i < 8; ++i) {
    const int bit = (p3 >> i) & 1;
    if ((levels[i] == 'H' && !bit) || (levels[i] == 'L' && bit)) return false;
  }
  return true;
}

}  // namespace

// The table lives until the program ends, so pointers from FindSm89d0xPart stay valid.
const std::vector<Sm89d0xPart>& Sm89d0xParts() {
  static const std::vector<Sm89d0xPart> parts = {
      {"SM89D02G2", 0x2000, 0x3000, 0x4000},
      {"SM89D04G2", 0, 0, 0x4000},
  };
  return parts;
}

const Sm89d0xPart* FindSm89d0xPart(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const Sm89d0xPart& part : Sm89d0xParts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

Sm89d0xFlash::Sm89d0xFlash(const Sm89d0xPart& part)
    : SyncmosChip(part.name, PowerOfTwoAtLeast(part.codeSize), Mcs51Dip40()), part_(part) {}

Sm89d0xFlash::Op Sm89d0xFlash::OpOf(const SimChipPins& pins) const {
  if (Level(pins, kMcs51Ale) != 0) return kNone;
  const uint32_t p3 = Lines(pins, 3, 8);
  if (Matches(p3, "HHHHLLLL")) return kRead;
  // P3.1 is left open because it is the program strobe; for erase P3.5 and P3.7 are open for the
  // same reason. Inputs tests those lines itself to find the pulse.
  if (Matches(p3, "H?LLHLLH")) return kProgramReady;
  if (Matches(p3, "HLLLL?H?") && Level(pins, kMcs51Psen) == 1) return kErase;
  return kNone;
}

uint8_t Sm89d0xFlash::ReadAt(uint32_t address) const {
  if (InGap(address) || Locked()) return 0xFF;
  return ReadCode(address);
}

// Takes one key bit per call. bits_ counts the clocks since RST fell: the preamble must have the
// data high throughout, and after it come frames of eight data bits, highest first, and a high
// stop bit.
void Sm89d0xFlash::KeyClock(int data) {
  const int bit = bits_++;
  if (bit < kPreambleClocks) {
    if (!data) {
      Violation("key preamble clock " + std::to_string(bit + 1) + " with the data low: the writer mode stays shut");
      state_ = State::kShut;
    }
    return;
  }
  // The tenth clock after the preamble has offset 9, which makes it bit 0 of frame 1.
  const int inFrame = (bit - kPreambleClocks) % kFrameBits;
  const size_t index = size_t((bit - kPreambleClocks) / kFrameBits);
  frame_ = uint16_t(frame_ << 1 | (data & 1));
  if (inFrame != kFrameBits - 1) return;
  // After nine shifts the stop bit is bit 0 and the byte lies above it: 0xAB means 0x55 with its
  // stop bit.
  const uint8_t byte = uint8_t(frame_ >> 1);
  const bool stop = frame_ & 1;
  frame_ = 0;
  // index stays within the key, because the last good frame opens the mode and a bad one shuts it,
  // and either ends the calls to this method.
  if (byte != kKey[index] || !stop) {
    Violation("key frame " + std::to_string(index + 1) + " carried " + Hex(byte) + (stop ? "" : " without its stop bit") +
              " where " + Hex(kKey[index]) + " belongs: the writer mode stays shut");
    state_ = State::kShut;
    return;
  }
  if (index + 1 == kKey.size()) state_ = State::kOpen;
}

void Sm89d0xFlash::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  CheckVcc(pins);
  const int vcc = Mv(pins, kMcs51Vcc);
  const int ea = Mv(pins, kMcs51Ea);
  // A negative VCC counts as 0. With VCC at 5000 mV, EA may reach 5500 mV, and 5501 mV is
  // reported.
  const bool over = ea > (vcc > 0 ? vcc : 0) + kOverVccMv;
  if (over && !eaOverNoted_) {
    Violation("EA at " + std::to_string(ea) + " mV with VCC at " + std::to_string(vcc) +
              " mV: the part takes no programming voltage");
  }
  eaOverNoted_ = over;

  const int rst = Level(pins, kMcs51Rst);
  const int keyClock = Level(pins, Mcs51Port(1, 0));
  if (!Powered(pins) || rst == 1) {
    if (pulse_.active && pulse_.counts) Violation("power or RST lost during a program or erase pulse");
    pulse_ = Pulse{};
    // kReset needs power and RST high together. If power returns with RST already low, the state
    // stays kOff and no key is taken.
    state_ = Powered(pins) ? State::kReset : State::kOff;
    rst_ = rst;
    keyClock_ = keyClock;
    Float();
    return;
  }
  if (rst_ == 1 && state_ == State::kReset) {
    // EA, ALE and P1.1 are judged once, in the call that sees RST fall; a wrong level there shuts
    // the mode until the next reset.
    const bool entry = Level(pins, kMcs51Ea) == 1 && Level(pins, kMcs51Ale) == 0 && Level(pins, Mcs51Port(1, 1)) == 0;
    state_ = entry ? State::kKey : State::kShut;
    bits_ = 0;
    frame_ = 0;
  }
  rst_ = rst;
  // P1.0 was followed during reset, so a line already high at release is not counted as a key
  // clock.
  if (state_ == State::kKey && keyClock_ == 0 && keyClock == 1) KeyClock(Level(pins, Mcs51Port(1, 2)));
  keyClock_ = keyClock;

  const Op op = OpOf(pins);
  const bool psenHigh = Level(pins, kMcs51Psen) == 1;
  const uint32_t p3 = Lines(pins, 3, 8);
  const bool programHigh = op == kProgramReady && (p3 & 0x02);
  const bool eraseHigh = op == kErase && (p3 & 0x20) && (p3 & 0x80);
  const uint32_t address = Address16(pins) & uint32_t(code.size() - 1);
  const uint8_t data = DataPort(pins);
  // PSEN joins port 3 as bit 8, so one comparison covers the whole mode, including the choice
  // between code and configuration.
  const uint32_t levels = p3 | uint32_t(psenHigh) << 8;

  if (pulse_.active) {
    const bool held = pulse_.erase ? eraseHigh : programHigh;
    if (!held) {
      // The strobe line falling ends a pulse; any other change broke it.
      const uint32_t strobe = pulse_.erase ? 0xA0 : 0x02;
      // Setting the strobe bits on both sides hides their own change. A program pulse begun at
      // 0x93 may end at 0x91, but 0x81 shows that P3.4 moved too, and the pulse is void.
      if (pulse_.counts && (levels | strobe) != (pulse_.levels | strobe)) {
        Violation("mode pins changed during a program or erase pulse");
        pulse_.counts = false;
      }
      // Also called for a pulse that does not count, to clear the record. EndPulse uses the
      // address and data from the start of the pulse.
      EndPulse();
    } else if (pulse_.counts && (levels != pulse_.levels || address != pulse_.address || data != pulse_.data)) {
      Violation("address, data or mode changed during a program or erase pulse");
      pulse_.counts = false;
    }
  } else if (programHigh || eraseHigh) {
    StartPulse(pins, eraseHigh, address, data, psenHigh);
  }

  if (state_ == State::kOpen && op == kRead && !pulse_.active) {
    // PSEN high reads the configuration bytes, which does not depend on the lock; PSEN low reads
    // code through ReadAt.
    if (psenHigh) {
      Drive(address < config.size() ? configFaults.Read(address, config[address]) : 0xFF);
    } else {
      Drive(ReadAt(address));
    }
  } else {
    Float();
  }
}

void Sm89d0xFlash::StartPulse(const SimChipPins& pins, bool erase, uint32_t address, uint8_t data, bool psenHigh) {
  pulse_ = Pulse{true, false, erase, !erase && psenHigh, clock_.Now(), address, data,
                 Lines(pins, 3, 8) | uint32_t(psenHigh) << 8};
  // The pulse stays recorded with counts false, so the violation appears once and not again while
  // the strobe stays high.
  if (state_ != State::kOpen) {
    Violation(std::string(erase ? "erase" : "program") + " pulse while the writer mode is shut");
    return;
  }
  pulse_.counts = ProgramSupply(pins, erase ? "erase pulse" : "program pulse");
}

void Sm89d0xFlash::EndPulse() {
  const Pulse pulse = pulse_;
  pulse_ = Pulse{};
  if (!pulse.counts) return;
  const uint64_t width = clock_.Now() - pulse.since;
  if (pulse.erase) {
    // Each erase pulse is judged alone; short ones do not add up.
    if (width < kErasePulse.Of(busy)) {
      Violation("erase pulse of " + Duration(width) + ", shorter than " + Duration(kErasePulse.Of(busy)));
      return;
    }
    if (faults.neverReady) return;
    EraseCode(0, uint32_t(code.size()));
    // The erase also returns the configuration bytes to 0xFF, apart from faults planted in them.
    config = {configFaults.Programmed(0, 0xFF), configFaults.Programmed(1, 0xFF)};
    return;
  }
  if (width < kProgramPulseNs) {
    Violation("program pulse of " + Duration(width) + ", shorter than " + Duration(kProgramPulseNs));
    return;
  }
  // config was set at the start of the pulse from PSEN high. Addresses other than 0 and 1 are
  // refused before they can index the array.
  if (pulse.config) {
    if (pulse.address >= config.size()) {
      Violation("configuration program at " + Hex(pulse.address, 4) + ": only C0 (0) and C1 (1) exist");
      return;
    }
    if (!faults.neverReady) {
      // Bits can be cleared but not set: 0xFF programmed with 0xFE gives 0xFE, and only an erase
      // brings the bit back.
      config[pulse.address] = configFaults.Programmed(pulse.address, uint8_t(config[pulse.address] & pulse.data));
    }
    return;
  }
  // The gap is tested before the lock, so a program there is a violation on a locked part too,
  // while elsewhere a locked part ignores the byte silently.
  if (InGap(pulse.address)) {
    Violation("program at " + Hex(pulse.address, 4) + ", in the gap where the part has no cells");
    return;
  }
  if (!faults.neverReady && !Locked()) ProgramCode(pulse.address, pulse.data);
}
