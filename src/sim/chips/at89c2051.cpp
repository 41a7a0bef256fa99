/*
 * Models small flash 8051 parts at their pins while they are being programmed. Update compares
 * each new set of pin levels with the last one to find edges: a rising XTAL1 steps the address
 * counter, a falling P3.2 captures mode, data and address in pulse_, and a rising P3.2 judges that
 * pulse. A good write or lock pulse starts a timed cycle whose result Tick stores when it ends,
 * while chip erase acts at once. Output answers from the mode, counter and cycle left by these
 * steps.
 */
#include "sim/chips/at89c2051.h"

#include <string>

namespace {

constexpr uint8_t kAtmel = 0x1E;

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

const std::vector<X051Part>& At89cX051Parts() {
  static const std::vector<X051Part> parts = {
      {"AT89C1051", 1024, {kAtmel, 0x11}},
      {"AT89C2051", 2048, {kAtmel, 0x21}},
      {"AT89C4051", 4096, {kAtmel, 0x41}},
  };
  return parts;
}

// The pointer leads into a static table, so it stays valid until the program ends; an unknown name
// gives null. Only the request is upper-cased, so table names must be in capitals.
const X051Part* FindAt89cX051Part(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const X051Part& part : At89cX051Parts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

At89cX051::At89cX051(const X051Part& part, BusyTime busy) : X051Chip(part, 4500, 5500), busy_(busy) {}

At89cX051::Mode At89cX051::ModeOf(const SimChipPins& pins) const {
  const int p33 = Level(pins, Mcs51Port(3, 3)), p34 = Level(pins, Mcs51Port(3, 4));
  const int p35 = Level(pins, Mcs51Port(3, 5)), p37 = Level(pins, Mcs51Port(3, 7));
  // P3.3 is the top bit and P3.7 the lowest: P3.3 low with the other three high gives 0b0111, a
  // code write.
  const int key = p33 << 3 | p34 << 2 | p35 << 1 | p37;
  switch (key) {
    case 0b0111: return Mode::kWrite;
    case 0b0011: return Mode::kRead;
    case 0b0000: return Mode::kSignature;
    case 0b1111: return Mode::kLock1;
    case 0b1100: return Mode::kLock2;
    case 0b1000: return Mode::kErase;
    default: return Mode::kNone;
  }
}

void At89cX051::Update(const SimChipPins& pins) {
  const int prog = Level(pins, Mcs51Port(3, 2));
  const int xtal1 = Level(pins, kMcs51Xtal1);
  const int vppMv = pins.Millivolts(Pin(kMcs51Rst));
  const bool vppOn = vppMv > kHighVoltageMv;
  // The levels are still recorded here, so that entering programming mode does not look like an
  // edge.
  if (!programming_) {
    prog_ = prog;
    xtal1_ = xtal1;
    vppOn_ = vppOn;
    pulsing_ = false;
    return;
  }

  const bool clock = pins.ClockHz(Pin(kMcs51Xtal1)) > 0;
  if (clock && !clockNoted_) Violation("a clock runs on XTAL1 in programming mode: it steps the address counter");
  clockNoted_ = clock;

  // Stamped before the P3.2 edge is handled, so VPP rising in the same update as P3.2 falls counts
  // as no setup time.
  if (vppOn && !vppOn_) vppOnAt_ = Now();
  if (!vppOn && vppOn_) {
    if (pulsing_) {
      Violation("programming voltage removed while P3.2 was low");
      pulse_.disturbed = true;
    } else if (Now() - progRoseAt_ < kVppHoldNs && progRoseAt_ != 0) {
      Violation("programming voltage removed " + Duration(Now() - progRoseAt_) +
                " after P3.2 rose; the sheet asks it held 10 us");
    }
  }
  vppOn_ = vppOn;
  if (vppOn && (vppMv < kVppMinMv || vppMv > kVppMaxMv) && pulsing_) pulse_.disturbed = true;

  // Runs before the P3.2 edge, so a pulse starting in the same update takes its address after the
  // step.
  if (xtal1 && !xtal1_) {
    if (cycle_.Running()) Violation("XTAL1 stepped the address counter during a write cycle");
    if (pulsing_) pulse_.disturbed = true;
    Step();
  }
  xtal1_ = xtal1;

  // Compared before the rising edge is handled: data that changes together with P3.2 going high
  // still spoils the pulse.
  mode_ = ModeOf(pins);
  if (pulsing_ && (mode_ != pulse_.mode || DataPort(pins) != pulse_.data)) pulse_.disturbed = true;

  if (!prog && prog_) {
    prog_ = prog;
    ProgFalls(pins);
  } else if (prog && !prog_) {
    prog_ = prog;
    ProgRises();
  }
}

void At89cX051::ProgFalls(const SimChipPins& pins) {
  pulsing_ = true;
  pulse_ = {};
  pulse_.mode = mode_;
  pulse_.data = DataPort(pins);
  pulse_.address = counter_;
  pulse_.fellAt = Now();
  const int vppMv = pins.Millivolts(Pin(kMcs51Rst));
  const bool programs = mode_ == Mode::kWrite || mode_ == Mode::kLock1 || mode_ == Mode::kLock2 || mode_ == Mode::kErase;
  // Read modes need no programming voltage, and ProgRises ignores their pulses.
  if (!programs) return;
  if (vppMv < kVppMinMv || vppMv > kVppMaxMv) {
    Violation("P3.2 pulse with " + std::to_string(vppMv) + " mV on RST/VPP; the sheet asks 11.5 to 12.5 V");
    pulse_.disturbed = true;
  } else if (Now() - vppOnAt_ < kVppSetupNs) {
    Violation("P3.2 fell " + Duration(Now() - vppOnAt_) + " after the programming voltage; the sheet asks 10 us");
    pulse_.disturbed = true;
  }
  if (cycle_.Running()) {
    Violation("P3.2 pulse during the write cycle at " + Hex(cycleAddress_, 3));
    pulse_.disturbed = true;
  }
}

void At89cX051::ProgRises() {
  pulsing_ = false;
  progRoseAt_ = Now();
  const Pulse pulse = pulse_;
  const uint64_t width = Now() - pulse.fellAt;
  switch (pulse.mode) {
    case Mode::kWrite:
    case Mode::kLock1:
    case Mode::kLock2:
      if (pulse.disturbed) {
        Violation("P3.2 pulse at " + Hex(pulse.address, 3) + " could not count");
        return;
      }
      if (width < kPulseMinNs || width > kPulseMaxNs) {
        Violation("P3.2 pulse of " + Duration(width) + "; the sheet asks 1 to 110 us");
        return;
      }
      StartCycle(pulse.mode, pulse.address, pulse.data);
      return;
    case Mode::kErase:
      if (pulse.disturbed) {
        Violation("chip erase pulse could not count");
        return;
      }
      // Erase has no upper limit on the pulse and no write cycle after it.
      if (width < kErasePulseNs) {
        Violation("chip erase pulse of " + Duration(width) + "; the sheet asks 10 ms");
        return;
      }
      code = ErasedX051Code(part().size, faults);
      lockBits = 0;
      return;
    default:
      return;  // P3.2 in a read mode changes nothing
  }
}

void At89cX051::StartCycle(Mode mode, uint32_t address, uint8_t data) {
  cycleMode_ = mode;
  cycleAddress_ = address;
  cycleData_ = data;
  cycle_.Start(clock_, kWriteCycle.Of(busy_));
}

void At89cX051::Tick() {
  if (!cycle_.Ended(clock_, faults)) return;
  if (cycleMode_ == Mode::kWrite) {
    // Lock bit 1 stops programming: the cycle runs and leaves the byte as it was.
    if (!LockBit(1)) code[cycleAddress_] = faults.Programmed(cycleAddress_, uint8_t(code[cycleAddress_] & cycleData_));
  } else if (lockWritesLost > 0) {
    --lockWritesLost;
  } else {
    lockBits |= cycleMode_ == Mode::kLock1 ? 1 : 2;
  }
}

void At89cX051::LeaveProgramming(bool powerLost) {
  pulsing_ = false;
  // Memory is changed only at the end of a cycle, so an aborted one leaves the old byte. With
  // power kept, the cycle is not aborted here.
  if (powerLost && cycle_.Running()) {
    Violation("power lost during the write cycle at " + Hex(cycleAddress_, 3));
    cycle_.Abort();
  }
}

uint8_t At89cX051::ReadCode(uint32_t address) const {
  if (LockBit(2)) return 0xFF;
  // While 0x41 is being written, its address reads 0xC1; other addresses read as usual. Lock bit 2
  // hides this too.
  if (cycle_.Running() && cycleMode_ == Mode::kWrite && address == cycleAddress_) {
    return uint8_t(cycleData_ ^ 0x80);  // data polling
  }
  return faults.Read(address, code[address]);
}

int At89cX051::Output(int pin) const {
  if (!programming_) return -1;
  // Tested before P3.2, so busy shows even during a pulse; when idle the pin is released, not
  // driven high.
  if (pin == Pin(Mcs51Port(3, 1))) return cycle_.Running() ? 0 : -1;  // RDY/BSY
  if (prog_ == 0) return -1;
  if (mode_ == Mode::kRead) return DataOutput(pin, true, ReadCode(counter_));
  if (mode_ == Mode::kSignature) return DataOutput(pin, true, counter_ < 2 ? signature[counter_] : 0xFF);
  return -1;
}
