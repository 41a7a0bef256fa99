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

GalDescription Part(const char* name, const GalPinout& pinout, int rows, FuseSupplyRules supplies,
                    bool powerDownCell = false) {
  GalDescription d;
  d.name = name;
  d.pinout = &pinout;
  d.rows = rows;
  d.supplies = supplies;
  d.powerDownCell = powerDownCell;
  return d;
}

// [A]: the ATF parts' PES gives 20 ms programs.
GalDescription Atf(const char* name, const GalPinout& pinout, int rows, bool powerDownCell = false) {
  GalDescription d = Part(name, pinout, rows, kAtf, powerDownCell);
  d.programPulseNs = 20'000'000;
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
      Part("GAL16V8", kGal20Pin, 32, kPesAlgorithms),
      Part("GAL16V8A", kGal20Pin, 32, kUnsourced12V),
      Part("GAL16V8B", kGal20Pin, 32, kUnsourced12V),
      Part("GAL16V8D", kGal20Pin, 32, Vpp(9500, 12500)),  // our reading
      Part("GAL20V8", kGal24Pin, 40, kPesAlgorithms),
      Part("GAL20V8A", kGal24Pin, 40, kUnsourced12V),
      Part("GAL20V8B", kGal24Pin, 40, Vpp(13500, 14500)),  // our reading, near [A]'s 14.0 V algorithm
      Atf("ATF16V8B", kGal20Pin, 32),
      Atf("ATF20V8B", kGal24Pin, 40),
      Atf("ATF16V8C", kGal20Pin, 32, true),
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
  shift_.assign(size_t(RowLength(row)), 1);
}

void GalV8::Clock(int sdin) {
  if (shift_.empty()) return;
  shift_.erase(shift_.begin());
  shift_.push_back(uint8_t(sdin));
}

void GalV8::Load(int row) {
  Select(row);
  if (row == kGalSecurityRow || Erases(row) || shift_.empty()) {
    Violation("verify strobe on row " + std::to_string(row) + ", which cannot be read");
    return;
  }
  for (size_t i = 0; i < shift_.size(); ++i) shift_[i] = uint8_t(fuses.Read(RowFuse(row, int(i))));
}

void GalV8::Commit(int row) {
  if (Erases(row)) {
    fuses.BulkErase();
    return;
  }
  if (shift_.empty()) {
    Violation("program strobe on row " + std::to_string(row) + ", which the part does not have");
    return;
  }
  if (row == kGalSecurityRow) {
    if (shift_[0] == 1) fuses.Secure();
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

void GalV8::Advance(uint64_t ns) {
  clock_.Advance(ns);
  if (program_) Pulse();
}
