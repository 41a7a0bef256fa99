/*
 * Simulates an 8051 flash written through a page buffer and a self-timed cycle. Commands take
 * effect at the fall of PROG: a two-byte prefix arms the chip, loads fill the buffer, and a write
 * strobe starts a cycle with its own copy of the data. Commit changes the cells once Advance or
 * Inputs finds that the cycle has ended. Leaving programming mode drops the prefix and the buffer,
 * while a running cycle ends early only through loss of power. Refresh must follow each change of
 * state, because Output merely repeats what it worked out.
 */
#include "sim/chips/p89_page.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr uint32_t K = 1024;

// The mode pins in the order the table reads them.
constexpr Mcs51Signal kModePins[5] = {Mcs51Port(2, 6), Mcs51Port(2, 7), Mcs51Port(3, 6), Mcs51Port(3, 7),
                                      Mcs51Port(3, 3)};
// A0-A15: P1, P2.0-P2.5, P3.4, P3.5.
constexpr Mcs51Signal kAddressLines[16] = {
    Mcs51Port(1, 0), Mcs51Port(1, 1), Mcs51Port(1, 2), Mcs51Port(1, 3), Mcs51Port(1, 4), Mcs51Port(1, 5),
    Mcs51Port(1, 6), Mcs51Port(1, 7), Mcs51Port(2, 0), Mcs51Port(2, 1), Mcs51Port(2, 2), Mcs51Port(2, 3),
    Mcs51Port(2, 4), Mcs51Port(2, 5), Mcs51Port(3, 4), Mcs51Port(3, 5)};

constexpr uint8_t kPrefixFirst = 0x55;
constexpr uint8_t kPrefixSecond = 0xAA;
// Where the signature lies over the status page.
constexpr size_t kSignatureOffsets[4] = {0x30, 0x31, 0x60, 0x61};
// EA/VPP takes at most VCC + 0.5 V.
constexpr int kPinOverVccMv = 500;

P89PagePart Part(const char* name, uint32_t size, uint8_t device) {
  P89PagePart p;
  p.name = name;
  p.codeSize = size;
  // No module compares them; stand-ins of ours, one device byte per size.
  p.signature = {0x58, 0xD7, device, 0xFF};
  return p;
}

// Keeps a status page program away from the offsets where StatusBlock answers with the signature.
bool IsSignatureOffset(size_t offset) {
  return std::find(std::begin(kSignatureOffsets), std::end(kSignatureOffsets), offset) != std::end(kSignatureOffsets);
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

const std::vector<P89PagePart>& P89PageParts() {
  static const std::vector<P89PagePart> parts = {
      Part("P89C51RA2", 8 * K, 0xF8),
      Part("P89C51RB2", 16 * K, 0xF9),
      Part("P89C51RC2", 32 * K, 0xFA),
      Part("P89C51RD2", 64 * K, 0xFB),
  };
  return parts;
}

const P89PagePart* FindP89PagePart(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const P89PagePart& part : P89PageParts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

P89PageFlash::P89PageFlash(const P89PagePart& part, const Mcs51Package& package)
    : code(part.codeSize, 0xFF), part_(part), package_(package) {
  statusPage.fill(0xFF);
  statusPage[kP89Bsv] = 0xFC;
}

// Only the low eight address bits count, so 0x0130 reads offset 0x30, the first signature byte.
// The signature hides whatever statusPage holds there, and offsets past the status page read 0xFF.
uint8_t P89PageFlash::StatusBlock(uint32_t offset) const {
  offset &= 0xFF;
  for (size_t i = 0; i < 4; ++i) {
    if (offset == kSignatureOffsets[i]) return part_.signature[i];
  }
  return offset < kP89StatusPageBytes ? statusPage[offset] : 0xFF;
}

// The letters stand for P2.6, P2.7, P3.6, P3.7 and P3.3. The sixth, zeroed element ends the
// string, which the string_view comparison relies on. Two patterns each lead to kReadBlock and
// kLoad, so the step alone does not tell whether a load is meant for code or status; the later
// program strobe decides that.
P89PageFlash::Step P89PageFlash::StepOf(const SimChipPins& pins) const {
  char levels[6] = {};
  for (int i = 0; i < 5; ++i) levels[i] = Level(pins, kModePins[i]) == 1 ? 'H' : 'L';
  static constexpr struct {
    const char* levels;
    Step step;
  } kTable[] = {
      {"LLHHH", Step::kReadCode},      {"LLLLH", Step::kReadBlock}, {"LLLLL", Step::kReadBlock},
      {"HLHLL", Step::kPrefix},        {"LHLHL", Step::kLoad},      {"LHHHL", Step::kProgramCode},
      {"HLLLL", Step::kErase},         {"HHLLL", Step::kWriteHsb},  {"HHLHH", Step::kLoad},
      {"HHLHL", Step::kProgramStatus},
  };
  for (const auto& row : kTable) {
    if (std::string_view(levels) == row.levels) return row.step;
  }
  return Step::kNone;
}

void P89PageFlash::Advance(uint64_t ns) {
  clock_.Advance(ns);
  // Commit comes before Refresh so that a read mode already on the pins shows the new contents at
  // once.
  if (cycle_.Ended(clock_, faults)) Commit();
  Refresh();
}

void P89PageFlash::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  // A finished cycle is settled before the new levels are looked at. Otherwise a strobe or a power
  // loss arriving after its end would be taken as falling within it.
  if (cycle_.Ended(clock_, faults)) Commit();

  const int vcc = pins.Millivolts(package_.pin[kMcs51Vcc]);
  const int ea = pins.Millivolts(package_.pin[kMcs51Ea]);
  if (vcc > part_.vccAbsMaxMv) {
    if (!vccOverNoted_) Violation("VCC at " + std::to_string(vcc) + " mV, above its absolute maximum rating");
    vccOverNoted_ = true;
  } else {
    vccOverNoted_ = false;
  }
  // At a VCC of 5000 mV up to 5500 mV is accepted, so a 12 V supply on EA/VPP is reported, once
  // until it drops back.
  if (ea > std::max(vcc, 0) + kPinOverVccMv) {
    if (!eaNoted_) {
      Violation("EA/VPP at " + std::to_string(ea) + " mV with VCC at " + std::to_string(vcc) +
                " mV: the part needs no programming voltage and takes at most VCC + 0.5 V");
    }
    eaNoted_ = true;
  } else {
    eaNoted_ = false;
  }

  // A fall counts only when seen in programming mode, wherever PROG stood before.
  const int ale = Level(pins, kMcs51Ale);
  const bool fell = ale_ == 1 && ale == 0;
  ale_ = ale;

  const bool powered = vcc >= part_.vccMinMv && vcc <= part_.vccMaxMv && pins.Grounded(package_.pin[kMcs51Gnd]);
  if (!powered) {
    // An aborted cycle does not reach Commit, so the cells keep their old contents. powered_ still
    // holds the state from the previous call here.
    if (powered_ && cycle_.Running()) {
      Violation("power lost during a programming cycle");
      cycle_.Abort();
    }
    powered_ = false;
    LeaveProgramming();
    Refresh();
    return;
  }
  powered_ = true;

  const bool programming =
      Level(pins, kMcs51Rst) == 1 && Level(pins, kMcs51Psen) == 0 && Level(pins, kMcs51Ea) == 1;
  // Unlike loss of power this leaves the cycle alone: it runs on and commits, but nothing is
  // driven until the mode is entered again.
  if (!programming) {
    LeaveProgramming();
    Refresh();
    return;
  }
  programming_ = true;

  step_ = StepOf(pins);
  address_ = 0;
  for (int i = 0; i < 16; ++i) address_ |= uint32_t(Level(pins, kAddressLines[i]) & 1) << i;
  // Folds the address into the code array, which needs a codeSize that is a power of two: on the 8
  // KB part 0x2005 becomes 0x0005.
  address_ &= part_.codeSize - 1;
  p0_ = 0;
  for (int bit = 0; bit < 8; ++bit) p0_ = uint8_t(p0_ | (Level(pins, Mcs51Port(0, bit)) & 1) << bit);

  if (fell) ProgFalls();
  Refresh();
}

// Out of programming mode the prefix and the page buffer are gone.
void P89PageFlash::LeaveProgramming() {
  programming_ = false;
  prefix_ = Prefix::kNone;
  loaded_.fill(false);
  anyLoaded_ = false;
  step_ = Step::kNone;
}

// The first switch deals with steps that start no cycle. The four write commands fall through to
// share the prefix and busy checks, and only then does the second switch start their cycles.
void P89PageFlash::ProgFalls() {
  switch (step_) {
    case Step::kNone:
    case Step::kReadCode:
    case Step::kReadBlock:
      return;  // not a command: the chip ignores the pulse
    case Step::kPrefix:
      if (p0_ == kPrefixFirst) {
        // 0x55 then 0xAA arms the chip. Once armed, either byte keeps it armed and any other byte
        // in this mode disarms it. Commands do not clear the prefix, so one sequence serves until
        // then or until programming mode is left.
        prefix_ = prefix_ == Prefix::kArmed ? Prefix::kArmed : Prefix::kFirst;
      } else if (p0_ == kPrefixSecond && prefix_ != Prefix::kNone) {
        prefix_ = Prefix::kArmed;
      } else {
        prefix_ = Prefix::kNone;
      }
      return;
    case Step::kLoad:
      Load();
      return;
    default:
      break;
  }
  const char* what = step_ == Step::kProgramCode     ? "code page program"
                     : step_ == Step::kProgramStatus ? "status page program"
                     : step_ == Step::kErase         ? "chip erase"
                                                     : "HSB write";
  if (prefix_ != Prefix::kArmed) {
    Violation(std::string(what) + " strobe without the 0x55, 0xAA prefix");
    return;
  }
  // The refused strobe leaves the buffer as it is, so the same page can be strobed again after the
  // cycle ends.
  if (cycle_.Running()) {
    Violation(std::string(what) + " strobe while a programming cycle runs");
    return;
  }
  switch (step_) {
    case Step::kErase:
      // An erase discards bytes loaded before it; a page to be written afterwards has to be loaded
      // again.
      loaded_.fill(false);
      anyLoaded_ = false;
      StartCycle(Step::kErase, part_.chipErase.Of(busy));
      return;
    case Step::kWriteHsb:
      // Kept now because Commit runs later, when P0 may carry something else.
      cycleData_ = p0_;
      StartCycle(Step::kWriteHsb, part_.statusWrite.Of(busy));
      return;
    case Step::kProgramCode: {
      if (!anyLoaded_) return;  // nothing loaded, nothing to write
      const uint32_t page = address_ & ~uint32_t(kP89PageBytes - 1);
      // A strobe must name the page of the first byte loaded. On a mismatch the buffer is kept and
      // no cycle starts.
      if (page != bufferPage_) {
        Violation("code page program at " + Hex(page, 4) + " after loading the page at " + Hex(bufferPage_, 4));
        return;
      }
      cyclePage_ = page;
      StartCycle(Step::kProgramCode, part_.pageWrite.Of(busy));
      return;
    }
    case Step::kProgramStatus:
      // Only an empty buffer is refused; the address is not compared, since there is a single
      // status page.
      if (!anyLoaded_) return;
      StartCycle(Step::kProgramStatus, part_.statusWrite.Of(busy));
      return;
    default:
      return;
  }
}

void P89PageFlash::Load() {
  if (prefix_ != Prefix::kArmed) {
    Violation("page load at " + Hex(address_, 4) + " without the 0x55, 0xAA prefix");
    return;
  }
  const uint32_t page = address_ & ~uint32_t(kP89PageBytes - 1);
  if (!anyLoaded_) {
    bufferPage_ = page;
    anyLoaded_ = true;
  }
  // The buffer keeps the page its first byte named; a status page ignores it.
  const size_t i = address_ & (kP89PageBytes - 1);
  // Loading the same offset twice keeps the later byte. The loaded flag lets Commit tell a loaded
  // 0xFF from an offset that was not loaded, which matters for the status page, where 0xFF is a
  // real value to write.
  buffer_[i] = p0_;
  loaded_[i] = true;
}

// A page program takes the buffer with it, so loads during its cycle fill a
// fresh one.
void P89PageFlash::StartCycle(Step step, uint64_t ns) {
  cycleStep_ = step;
  if (step == Step::kProgramCode || step == Step::kProgramStatus) {
    cycleBytes_ = buffer_;
    cycleLoaded_ = loaded_;
    loaded_.fill(false);
    anyLoaded_ = false;
  }
  cycle_.Start(clock_, ns);
}

// Works only from the copies made when the cycle began, never from the live pins or buffer, which
// may already belong to the next page.
void P89PageFlash::Commit() {
  switch (cycleStep_) {
    case Step::kErase:
      std::fill(code.begin(), code.end(), uint8_t(0xFF));
      faults.ApplyStuck(code, 0, uint32_t(code.size()));
      // Sets the lock bits back to 1, unprogrammed. The other bits of this byte and the rest of
      // the status page survive a chip erase.
      statusPage[kP89Hsb] = uint8_t(statusPage[kP89Hsb] | kP89HsbLockBits);
      return;
    case Step::kProgramCode:
      // The cycle has taken its full time by now, so a locked chip looks busy as usual but its
      // code does not change.
      if (LockBit(0)) return;  // further code programming disabled
      for (size_t i = 0; i < kP89PageBytes; ++i) {
        if (!cycleLoaded_[i]) continue;
        const uint32_t a = cyclePage_ + uint32_t(i);
        // Programming does not erase first: 0x0F written over 0xF0 leaves 0x00.
        code[a] = faults.Programmed(a, uint8_t(code[a] & cycleBytes_[i]));
      }
      return;
    case Step::kWriteHsb:
    case Step::kProgramStatus:
      break;
    default:
      return;
  }
  // One loss is used up per cycle, whether it is an HSB write or a whole status page.
  if (statusWritesLost > 0) {
    --statusWritesLost;
    return;
  }
  // Builds the new HSB: ordinary bits take the new value, while lock bits are ANDed with the
  // present ones. A lock bit at 0 therefore stays 0 even if the new value has a 1 there; the erase
  // case above is what brings it back.
  auto hsb = [this](uint8_t value) {
    const uint8_t locks = uint8_t(Hsb() & value & kP89HsbLockBits);
    return uint8_t((value & ~kP89HsbLockBits) | locks);
  };
  if (cycleStep_ == Step::kWriteHsb) {
    statusPage[kP89Hsb] = hsb(cycleData_);
    return;
  }
  for (size_t i = 0; i < kP89StatusPageBytes; ++i) {
    if (!cycleLoaded_[i] || IsSignatureOffset(i)) continue;
    // Status bytes are replaced outright, so bits can return to 1 without an erase. The HSB goes
    // through the lock rule here too, or a page program could undo the locks.
    statusPage[i] = i == kP89Hsb ? hsb(cycleBytes_[i]) : cycleBytes_[i];
  }
}

void P89PageFlash::Refresh() {
  driving_ = false;
  // P0 is released while PROG is low or a cycle runs, so a read during a cycle gets no data from
  // the chip.
  if (!programming_ || cycle_.Running() || ale_ != 1) return;
  if (step_ == Step::kReadCode) {
    driving_ = true;
    // Verify is disabled from LB1 up.
    out_ = LockBit(1) || LockBit(2) ? 0xFF : faults.Read(address_, code[address_]);
  } else if (step_ == Step::kReadBlock) {
    driving_ = true;
    out_ = StatusBlock(address_);
  }
}

int P89PageFlash::Output(int pin) const {
  if (!driving_) return -1;
  for (int bit = 0; bit < 8; ++bit) {
    if (package_.pin[Mcs51Port(0, bit)] == pin) return (out_ >> bit) & 1;
  }
  return -1;
}
