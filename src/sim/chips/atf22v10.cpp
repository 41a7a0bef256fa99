#include "sim/chips/atf22v10.h"

namespace {

constexpr size_t kAddressBits = 6;
// The input register is longer than the longest row and its address.
constexpr size_t kInputBits = 160;

}  // namespace

const std::vector<Atf22v10Part>& Atf22v10Parts() {
  // See the header: the programming level is the programmer's, half a volt either side.
  static const std::vector<Atf22v10Part> parts = {
      {"ATF22V10B", {4750, 5250, 12500, 13500}},
      {"ATF22V10C", {4750, 5250, 12500, 13500}},
  };
  return parts;
}

const Atf22v10Part* FindAtf22v10Part(std::string_view name) {
  for (const Atf22v10Part& part : Atf22v10Parts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

int Atf22v10RowCell(int row, int position) {
  if (position < 0 || position >= kAtf22v10RowBits) return -1;
  if (row >= 0 && row < kAtf22v10Rows) return kAtf22v10Rows * position + row;
  if (row != kAtf22v10SignatureRow) return -1;
  // Position i stands for the buffer's fuse 5816 + i: the signature at 12..75;
  // the unnamed cells (0..11, then 76..131) follow the map in that order.
  const int fuse = kAtf22v10FirstConfig + 8 + position;
  if (fuse < kAtf22v10FirstSignature) return kAtf22v10JedecFuses + position;
  if (fuse < kAtf22v10JedecFuses) return fuse;
  return kAtf22v10JedecFuses + position - kAtf22v10SignatureBits;
}

Atf22v10::Atf22v10(const Atf22v10Part& part)
    : fuses(kAtf22v10Cells, part.supplies, Breach(), kAtf22v10FirstSignature, kAtf22v10Cells - kAtf22v10FirstSignature),
      part_(part) {}

SimSupplyWindow Atf22v10::SupplyWindow() const {
  return {Atf22v10Pins::kVcc, part_.supplies.vccMinMv, part_.supplies.vccMaxMv};
}

int Atf22v10::Output(int pin) const {
  if (pin != Atf22v10Pins::kSdout || !edit_) return -1;
  return out_.empty() ? 1 : out_.front();
}

int Atf22v10::Address() const {
  if (in_.size() < kAddressBits) return -1;
  int a = 0;
  const size_t first = in_.size() - kAddressBits;
  for (size_t b = 0; b < kAddressBits; ++b) a |= in_[first + b] << b;
  return a;
}

void Atf22v10::Load(bool config) {
  out_.clear();
  if (config) {
    for (int i = 0; i < kAtf22v10ConfigBits; ++i) out_.push_back(uint8_t(fuses.Read(Atf22v10ConfigCell(i))));
    return;
  }
  const int row = Address();
  if (row < 0 || row > kAtf22v10SignatureRow) {
    Violation("verify strobe on row address " + std::to_string(row) + ", which cannot be read");
    return;
  }
  for (int j = 0; j < kAtf22v10RowBits; ++j) out_.push_back(uint8_t(fuses.Read(Atf22v10RowCell(row, j))));
}

void Atf22v10::Commit(Strobe what) {
  if (what == Strobe::kErase) {
    fuses.BulkErase();
    return;
  }
  if (what == Strobe::kConfig) {
    if (in_.size() < size_t(kAtf22v10ConfigBits)) {
      Violation("architecture program strobe after only " + std::to_string(in_.size()) + " bits");
      return;
    }
    const size_t first = in_.size() - kAtf22v10ConfigBits;
    for (int i = 0; i < kAtf22v10ConfigBits; ++i) {
      if (in_[first + size_t(i)] == 0) fuses.Program(Atf22v10ConfigCell(i));
    }
    return;
  }
  const int row = Address();
  const size_t length = row == kAtf22v10SecurityRow ? 1 : row >= 0 && row <= kAtf22v10SignatureRow ? kAtf22v10RowBits : 0;
  if (length == 0) {
    Violation("program strobe on row address " + std::to_string(row) + ", which the part does not have");
    return;
  }
  if (in_.size() < length + kAddressBits) {
    Violation("program strobe on row " + std::to_string(row) + " after only " + std::to_string(in_.size()) + " bits");
    return;
  }
  const size_t first = in_.size() - kAddressBits - length;
  if (row == kAtf22v10SecurityRow) {
    if (in_[first] == 0 && !securityNeverSets) fuses.Secure();
    return;
  }
  for (size_t j = 0; j < length; ++j) {
    if (in_[first + j] == 0) fuses.Program(Atf22v10RowCell(row, int(j)));
  }
}

// A programming or erase strobe counts while it stays on one register in edit
// mode; it takes effect once it has lasted the part's time.
void Atf22v10::Pulse() {
  const uint64_t ns = strobe_ == Strobe::kErase ? part_.erasePulseNs : part_.programPulseNs;
  if (pulse_.Held(edit_ && strobe_ != Strobe::kNone, clock_.Now(), ns)) Commit(strobe_);
}

void Atf22v10::Inputs(const SimChipPins& pins) {
  using P = Atf22v10Pins;
  clock_.Sync(pins.Now());
  const int vcc = pins.Grounded(P::kGnd) ? pins.Millivolts(P::kVcc) : 0;
  fuses.Supplies(vcc, pins.Millivolts(P::kVpp));
  const int sclk = pins.Level(P::kSclk);
  const int stb = pins.Level(P::kStb);
  if (!fuses.AtVpp()) {
    // Normal logic mode: the edit-mode signals mean nothing.
    edit_ = false;
    strobe_ = Strobe::kNone;
    in_.clear();
    out_.clear();
    Pulse();
    return;
  }
  if (!edit_) {
    edit_ = true;
    sclk_ = sclk;
    stb_ = stb;
  }
  const bool verify = pins.Level(P::kPv) == 0;
  const bool config = pins.Level(P::kCfg) == 1;
  if (sclk && !sclk_) {
    if (!out_.empty()) out_.pop_front();
    in_.push_back(uint8_t(pins.Level(P::kSdin)));
    if (in_.size() > kInputBits) in_.pop_front();
  }
  if (stb && !stb_ && verify) Load(config);
  sclk_ = sclk;
  stb_ = stb;
  Strobe now = Strobe::kNone;
  if (!stb && !verify) now = !config ? Strobe::kRow : pins.Level(P::kEra) ? Strobe::kErase : Strobe::kConfig;
  if (now != strobe_) {
    strobe_ = Strobe::kNone;
    Pulse();  // a strobe of another kind starts afresh
  }
  strobe_ = now;
  Pulse();
}

void Atf22v10::Advance(uint64_t ns) {
  clock_.Advance(ns);
  if (strobe_ != Strobe::kNone) Pulse();
}
