/*
 * Turns pin levels and elapsed time into reads and writes of the fuse array. Inputs() shifts SDIN
 * bits into in_ on SCLK rises, fills out_ when a verify strobe falls, and sorts a program strobe
 * by its RA value into strobe_. Pulse(), called from Inputs() and Advance(), times that strobe and
 * then runs Commit(), which takes data and row address from the newest bits of in_. Losing the
 * programming voltage empties both registers and drops the strobe.
 */
#include "sim/chips/atf22v10.h"

namespace {

// The input register is longer than the longest row and its address.
constexpr size_t kInputBits = 160;

}  // namespace

const std::vector<Atf22v10Part>& Atf22v10Parts() {
  // See the header: [A]'s 11-12 V, and our 13.5 V maximum.
  static const std::vector<Atf22v10Part> parts = {
      {"ATF22V10B", {4750, 5250, 10500, 13500}, false},
      {"ATF22V10C", {4750, 5250, 10500, 13500}, true},
  };
  return parts;
}

// The match is exact, case included. The result points into the static table, so it stays valid
// until the program exits; an unknown name gives null.
const Atf22v10Part* FindAtf22v10Part(std::string_view name) {
  for (const Atf22v10Part& part : Atf22v10Parts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

int Atf22v10RowCell(int row, int position) {
  if (position < 0 || position >= kAtf22v10RowBits) return -1;
  // Row 3, position 2 is cell 44 * 2 + 3 = 91. In row 44, position 67 is the last fill cell, 5893
  // + 67 = 5960, and position 68 is the first signature fuse, 5828.
  if (row >= 0 && row < kAtf22v10Rows) return kAtf22v10Rows * position + row;
  if (row != kAtf22v10SignatureRow) return -1;
  if (position < kAtf22v10SignatureFill) return kAtf22v10JedecFuses + 1 + position;
  return kAtf22v10FirstSignature + position - kAtf22v10SignatureFill;
}

Atf22v10::Atf22v10(const Atf22v10Part& part)
    : fuses(kAtf22v10Cells, part.supplies, Breach(), kAtf22v10FirstSignature, kAtf22v10SignatureBits), part_(part) {}

SimSupplyWindow Atf22v10::SupplyWindow() const {
  return {Atf22v10Pins::kVcc, part_.supplies.vccMinMv, part_.supplies.vccMaxMv};
}

int Atf22v10::Output(int pin) const {
  if (pin != Atf22v10Pins::kSdout || !edit_) return -1;
  // The front bit stays until the next SCLK rise, so position 0 can be read before any clock. An
  // empty register reads 1.
  return out_.empty() ? 1 : out_.front();
}

// The row address that follows a row's positions: the B part's last 6 bits,
// bit 0 first; the C part's last 5, bit 5 first, and bit 0 on SDIN now.
int Atf22v10::Address() const {
  const size_t clocked = part_.msbFirst ? 5 : 6;
  if (in_.size() < clocked) return -1;
  const size_t first = in_.size() - clocked;
  int a = 0;
  for (size_t b = 0; b < clocked; ++b) {
    // On the C part, row 59 (111011) arrives as 1, 1, 1, 0, 1, which gives 58; SDIN high then adds
    // bit 0.
    if (part_.msbFirst) {
      a |= in_[first + b] << (5 - b);
    } else {
      a |= in_[first + b] << b;
    }
  }
  return part_.msbFirst ? a | sdin_ : a;
}

int Atf22v10::RowLength(int row) const {
  if (row >= 0 && row <= kAtf22v10SignatureRow) return kAtf22v10RowBits;
  if (row == kAtf22v10SecurityRow) return 1;
  if (row == kAtf22v10PowerDownRow && part_.msbFirst) return 1;
  return 0;
}

void Atf22v10::Load(int ra) {
  // Cleared before the checks, so a refused load leaves SDOUT at 1 rather than showing the
  // previous row.
  out_.clear();
  if (ra == kAtf22v10ConfigAddress) {
    for (int i = 0; i < kAtf22v10ConfigBits; ++i) out_.push_back(uint8_t(fuses.Read(Atf22v10ConfigCell(i))));
    return;
  }
  const int row = ra == 0 ? Address() : -1;
  if (row == kAtf22v10PowerDownRow && part_.msbFirst) {
    out_.push_back(uint8_t(fuses.Read(kAtf22v10PowerDownFuse)));
    return;
  }
  if (row < 0 || row > kAtf22v10SignatureRow) {
    Violation("verify strobe with RA " + std::to_string(ra) + " on row address " + std::to_string(row) +
              ", which cannot be read");
    return;
  }
  for (int j = 0; j < kAtf22v10RowBits; ++j) out_.push_back(uint8_t(fuses.Read(Atf22v10RowCell(row, j))));
}

void Atf22v10::Commit(Strobe what) {
  if (what == Strobe::kErase) {
    fuses.BulkErase();
    return;
  }
  if (what == Strobe::kUndefined) {
    Violation("program strobe with RA " + std::to_string(strobeAddress_) + ", which has no function");
    return;
  }
  if (what == Strobe::kConfig) {
    // The C part's last bit is on SDIN, not clocked.
    const size_t clocked = size_t(kAtf22v10ConfigBits) - (part_.msbFirst ? 1 : 0);
    if (in_.size() < clocked) {
      Violation("architecture program strobe after only " + std::to_string(in_.size()) + " bits");
      return;
    }
    std::vector<uint8_t> bits(in_.end() - std::ptrdiff_t(clocked), in_.end());
    if (part_.msbFirst) bits.push_back(uint8_t(sdin_));
    for (int i = 0; i < kAtf22v10ConfigBits; ++i) {
      if (bits[size_t(i)] == 0) fuses.Program(Atf22v10ConfigCell(i));
    }
    return;
  }
  const int row = Address();
  const size_t length = size_t(RowLength(row));
  // Also catches Address() returning -1 because too few bits were clocked in.
  if (length == 0) {
    Violation("program strobe on row address " + std::to_string(row) + ", which the part does not have");
    return;
  }
  const size_t clocked = part_.msbFirst ? 5 : 6;
  if (in_.size() < length + clocked) {
    Violation("program strobe on row " + std::to_string(row) + " after only " + std::to_string(in_.size()) + " bits");
    return;
  }
  // Counts back from the newest bit, so older bits do no harm: with 160 held, a B part row starts
  // at 160 - 6 - 132 = 22.
  const size_t first = in_.size() - clocked - length;
  if (row == kAtf22v10SecurityRow) {
    // The polarity is opposite to the other cells: here a 1 acts, while elsewhere a 0 programs and
    // a 1 leaves the cell alone.
    if (in_[first] == 1) fuses.Secure();
    return;
  }
  if (row == kAtf22v10PowerDownRow) {
    if (in_[first] == 0) fuses.Program(kAtf22v10PowerDownFuse);
    return;
  }
  for (size_t j = 0; j < length; ++j) {
    if (in_[first + j] == 0) fuses.Program(Atf22v10RowCell(row, int(j)));
  }
}

// A programming or erase strobe counts while it stays on one register in edit
// mode; it takes effect once it has lasted the part's time (security at once).
void Atf22v10::Pulse() {
  uint64_t ns = strobe_ == Strobe::kErase ? part_.erasePulseNs : part_.programPulseNs;
  // [A]: security takes a strobe without delay.
  if (strobe_ == Strobe::kRow && Address() == kAtf22v10SecurityRow) ns = 0;
  if (pulse_.Held(edit_ && strobe_ != Strobe::kNone, clock_.Now(), ns)) Commit(strobe_);
}

void Atf22v10::Inputs(const SimChipPins& pins) {
  using P = Atf22v10Pins;
  clock_.Sync(pins.Now());
  const int vcc = pins.Grounded(P::kGnd) ? pins.Millivolts(P::kVcc) : 0;
  fuses.Supplies(vcc, pins.Millivolts(P::kVpp));
  const int sclk = pins.Level(P::kSclk);
  const int stb = pins.Level(P::kStb);
  sdin_ = pins.Level(P::kSdin);
  if (!fuses.AtVpp()) {
    // Normal logic mode: the edit-mode signals mean nothing.
    edit_ = false;
    strobe_ = Strobe::kNone;
    in_.clear();
    out_.clear();
    Pulse();
    return;
  }
  // Takes the present levels as the starting point, so a line already high or low on entry is not
  // mistaken for an edge.
  if (!edit_) {
    edit_ = true;
    sclk_ = sclk;
    stb_ = stb;
  }
  int ra = 0;
  for (int b = 0; b < 6; ++b) ra |= pins.Level(P::kRa0 + b) << b;
  const bool verify = pins.Level(P::kPv) == 0;
  // One rising edge moves both registers: the bit just read leaves out_ and SDIN enters in_. This
  // runs before the strobe handling below, so a bit clocked in the same update already counts
  // towards the row address.
  if (sclk && !sclk_) {
    if (!out_.empty()) out_.pop_front();
    in_.push_back(uint8_t(sdin_));
    if (in_.size() > kInputBits) in_.pop_front();
  }
  if (!stb && stb_ && !verify) strobeAddress_ = ra;
  if (!stb && stb_ && verify) Load(ra);
  sclk_ = sclk;
  stb_ = stb;
  Strobe now = Strobe::kNone;
  if (!stb && !verify) {
    if (ra == 0) {
      now = Strobe::kRow;
    } else if (ra == kAtf22v10ConfigAddress) {
      now = Strobe::kConfig;
    } else if (ra == kAtf22v10EraseAddress || ra == kAtf22v10EraseAllAddress) {
      now = Strobe::kErase;
    } else {
      now = Strobe::kUndefined;
    }
  }
  if (now != strobe_) {
    strobe_ = Strobe::kNone;
    Pulse();  // a strobe of another kind starts afresh
  }
  strobe_ = now;
  Pulse();
}

void Atf22v10::Advance(uint64_t ns) {
  clock_.Advance(ns);
  // Lets a strobe complete while no pin changes, as when /STB is simply held low for the 20 ms of
  // a row.
  if (strobe_ != Strobe::kNone) Pulse();
}
