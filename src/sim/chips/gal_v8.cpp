#include "sim/chips/gal_v8.h"

namespace {

// The edit-mode pins of [A], [W] and [H] (see the header).
constexpr GalPinout kGal20Pin = {20, 20, 10, 2, 8, 9, 11, 12, 19, {18, 3, 4, 5, 6, 7}};
constexpr GalPinout kGal24Pin = {24, 24, 12, 2, 10, 11, 13, 15, 22, {21, 3, 4, 5, 8, 9}};

FuseSupplyRules Vpp(int minMv, int maxMv) { return {4750, 5250, minMv, maxMv}; }
// [A]: the PES algorithms of the Lattice/National parts drive 14.0 to 16.5 V.
const FuseSupplyRules kPesAlgorithms = Vpp(14000, 16500);
// [A]: ATF nominal 12 V, driven 1 V lower; no maximum published, ours 12.5 V.
const FuseSupplyRules kAtf = Vpp(10500, 12500);
// Our reading: no source gives these parts' levels (their PES encodes them).
const FuseSupplyRules kUnsourced12V = Vpp(11500, 12500);

// A Lattice PES (see the header): the algorithm in PES[1] (2: 16.5 V and
// 10 ms; 5: encoded in PES[4] and PES[5]), the device byte PES[2] and the
// maker byte PES[3].
std::array<uint8_t, 8> LatticePes(uint8_t device, int encodedMv = 0) {
  std::array<uint8_t, 8> pes{};
  pes[2] = device;
  pes[3] = 0xA1;
  if (encodedMv == 0) {
    pes[1] = 2;
    return pes;
  }
  pes[1] = 5;
  pes[4] = 0x6C;  // bits 5..7: program time 3 (10 ms); bits 2..4: erase 25 << 3 / 2 = 100 ms
  pes[5] = uint8_t((encodedMv - 5000) / 500 << 1);  // VPP = ((PES[5] >> 1) & 31) / 2 + 5 V
  return pes;
}

std::array<uint8_t, 8> TextPes(const char* text) {
  std::array<uint8_t, 8> pes{};
  for (size_t i = 0; i < pes.size() && text[i] != 0; ++i) pes[i] = uint8_t(text[i]);
  return pes;
}

GalDescription Part(const char* name, const GalPinout& pinout, int rows, FuseSupplyRules supplies,
                    std::array<uint8_t, 8> pes) {
  GalDescription d;
  d.name = name;
  d.pinout = &pinout;
  d.rows = rows;
  d.supplies = supplies;
  d.pes = pes;
  return d;
}

// [A]: the ATF parts' PES gives 20 ms programs.
GalDescription Atf(const char* name, const GalPinout& pinout, int rows) {
  GalDescription d = Part(name, pinout, rows, kAtf, TextPes(name));
  d.programPulseNs = 20'000'000;
  return d;
}

// [A]: the ATF16V8C's power-down cell, its last SCLK left high and P/V high while reading out.
GalDescription Atf16v8c() {
  GalDescription d = Atf("ATF16V8C", kGal20Pin, 32);
  d.powerDownCell = true;
  d.lastClockHigh = true;
  return d;
}

// [A]: the ATF20V8B's 1 ms after each SCLK rise.
GalDescription Atf20v8b() {
  GalDescription d = Atf("ATF20V8B", kGal24Pin, 40);
  d.clockHighNs = 1'000'000;
  return d;
}

// Architecture row position -> offset from F, the A/B/ATF order of [A]: XOR
// 0-3, AC0, AC1 0-3, the 64 product-term disables, AC1 4-7, SYN, XOR 4-7.
int ArchitectureOffset(int position) {
  if (position < 4) return position;
  if (position == 4) return 145;
  if (position < 9) return 72 + position - 5;
  if (position < 73) return 80 + position - 9;
  if (position < 77) return 76 + position - 73;
  if (position == 77) return 144;
  return 4 + position - 78;
}

}  // namespace

const std::vector<GalDescription>& GalParts() {
  static const std::vector<GalDescription> parts = {
      Part("GAL16V8", kGal20Pin, 32, kPesAlgorithms, LatticePes(0x00)),
      Part("GAL16V8A", kGal20Pin, 32, kUnsourced12V, LatticePes(0x1A, 12000)),
      Part("GAL16V8B", kGal20Pin, 32, kUnsourced12V, LatticePes(0x1A, 12000)),
      Part("GAL16V8D", kGal20Pin, 32, Vpp(9500, 12500), LatticePes(0x1A, 10000)),  // our reading
      Part("GAL20V8", kGal24Pin, 40, kPesAlgorithms, LatticePes(0x20)),
      Part("GAL20V8A", kGal24Pin, 40, kUnsourced12V, LatticePes(0x3A, 12000)),
      // Our reading, near [A]'s 14.0 V algorithm.
      Part("GAL20V8B", kGal24Pin, 40, Vpp(13500, 14500), LatticePes(0x3A, 14000)),
      Atf("ATF16V8B", kGal20Pin, 32),
      Atf20v8b(),
      Atf16v8c(),
  };
  return parts;
}

const GalDescription* FindGalPart(std::string_view name) {
  for (const GalDescription& part : GalParts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

int GalArchitectureFuse(const GalDescription& d, int position) {
  if (position < 0 || position >= kGalArchitectureBits) return -1;
  return GalFirstAfterArray(d) + ArchitectureOffset(position);
}

GalV8::GalV8(const GalDescription& description)
    : fuses(GalFuseCount(description), description.supplies, Breach(), GalSignatureFuse(description, 0), kGalRowBits),
      description_(description) {}

SimSupplyWindow GalV8::SupplyWindow() const {
  return {description_.pinout->vcc, description_.supplies.vccMinMv, description_.supplies.vccMaxMv};
}

int GalV8::RowLength(int row) const {
  if (row >= 0 && row <= description_.rows) return kGalRowBits;  // the array and the signature
  if (row == kGalPesRow) return kGalRowBits;
  if (row == kGalArchitectureRow) return kGalArchitectureBits;
  if (row == kGalPowerDownRow) return description_.powerDownCell ? 1 : 0;
  if (row == kGalSecurityRow || Erases(row)) return 1;
  return 0;
}

int GalV8::RowFuse(int row, int position) const {
  if (row < description_.rows) return GalArrayFuse(description_, row, position);
  if (row == description_.rows) return GalSignatureFuse(description_, position);
  if (row == kGalPowerDownRow) return GalPowerDownFuse(description_);
  return GalArchitectureFuse(description_, position);
}

int GalV8::RowAddress(const SimChipPins& pins) const {
  int row = 0;
  for (int bit = 0; bit < 6; ++bit) row |= pins.Level(description_.pinout->ra[size_t(bit)]) << bit;
  return row;
}

int GalV8::Output(int pin) const {
  if (pin != description_.pinout->sdout || !edit_ || shift_.empty()) return -1;
  return shift_.front();
}

void GalV8::Select(int row) {
  if (row == row_) return;
  row_ = row;
  clocked_ = 0;
  shift_.assign(size_t(RowLength(row)), 1);
}

void GalV8::Clock(int sdin) {
  if (shift_.empty()) return;
  shift_.erase(shift_.begin());
  shift_.push_back(uint8_t(sdin));
  ++clocked_;
}

void GalV8::Load(int row) {
  Select(row);
  if (row == kGalSecurityRow || Erases(row) || shift_.empty()) {
    Violation("verify strobe on row " + std::to_string(row) + ", which cannot be read");
    return;
  }
  if (row == kGalPesRow) {
    for (size_t i = 0; i < shift_.size(); ++i) shift_[i] = uint8_t(description_.pes[i / 8] >> (i % 8) & 1);
    return;
  }
  for (size_t i = 0; i < shift_.size(); ++i) shift_[i] = uint8_t(fuses.Read(RowFuse(row, int(i))));
}

void GalV8::Commit(int row) {
  // The one-bit rows act on the last bit shifted since the row was selected.
  const bool oneShifted = clocked_ > 0 && !shift_.empty() && shift_.back() == 1;
  if (Erases(row)) {
    if (!oneShifted) {
      Violation("erase strobe on row " + std::to_string(row) + " without the 1 shifted first");
      return;
    }
    fuses.BulkErase();
    return;
  }
  if (shift_.empty()) {
    Violation("program strobe on row " + std::to_string(row) + ", which the part does not have");
    return;
  }
  if (row == kGalPesRow) {
    Violation("program strobe on the PES row 58");
    return;
  }
  if (row == kGalSecurityRow) {
    if (oneShifted) fuses.Secure();
    return;
  }
  for (size_t i = 0; i < shift_.size(); ++i) {
    if (shift_[i] == 0) fuses.Program(RowFuse(row, int(i)));
  }
}

// A program pulse counts while STB stays low in program mode on one row; it
// takes effect once it has lasted the part's pulse time.
void GalV8::Pulse() {
  const uint64_t ns = Erases(pulseRow_) ? description_.erasePulseNs : description_.programPulseNs;
  if (pulse_.Held(edit_ && program_, clock_.Now(), ns)) Commit(pulseRow_);
}

void GalV8::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  const GalPinout& p = *description_.pinout;
  const int vcc = pins.Grounded(p.gnd) ? pins.Millivolts(p.vcc) : 0;
  fuses.Supplies(vcc, pins.Millivolts(p.vpp));
  const int sclk = pins.Level(p.sclk);
  const int stb = pins.Level(p.stb);
  if (!fuses.AtVpp()) {
    // Normal logic mode: the edit-mode signals mean nothing.
    edit_ = program_ = false;
    row_ = -1;
    shift_.clear();
    Pulse();
    return;
  }
  if (!edit_) {
    edit_ = true;
    sclk_ = sclk;
    stb_ = stb;
  }
  const int row = RowAddress(pins);
  const bool verify = pins.Level(p.pv) == 0;
  Timing(sclk, stb, verify);
  if (sclk && !sclk_) {
    Select(row);
    Clock(pins.Level(p.sdin));
  }
  if (!stb && stb_ && verify) Load(row);  // a verify strobe: the row is in the register from its start
  sclk_ = sclk;
  stb_ = stb;
  const bool program = !stb && !verify;
  if (!program || row != pulseRow_) {
    program_ = false;
    Pulse();  // a pulse on another row starts afresh
  }
  program_ = program;
  pulseRow_ = row;
  if (program_) Select(row);
  Pulse();
}

// The ATF parts' clocking rules (see the header).
void GalV8::Timing(int sclk, int stb, bool verify) {
  const GalDescription& d = description_;
  if (sclk && !sclk_) {
    sclkRoseAt_ = clock_.Now();
    if (d.lastClockHigh && verify) Violation("SCLK clocked with P/V low: the part reads out with P/V high");
  }
  if (!sclk && sclk_ && !verify && d.clockHighNs != 0 && clock_.Now() - sclkRoseAt_ < d.clockHighNs) {
    Violation("SCLK fell " + Duration(clock_.Now() - sclkRoseAt_) + " after its rise while sending; the part needs " +
              Duration(d.clockHighNs));
  }
  if (!stb && stb_ && !verify && d.lastClockHigh && !sclk) {
    Violation("program strobe with SCLK low: the part takes the last SCLK left high");
  }
}

void GalV8::Advance(uint64_t ns) {
  clock_.Advance(ns);
  if (program_) Pulse();
}
