/*
 * Simulates programming, verifying and erasing three PEEL parts at their pins. The description
 * builders supply pin numbers, limits and a chip-row table, which CellOf uses to turn an address,
 * a column and an I/O index into one fuse number for both Output and Commit. Inputs decodes the
 * mode from the pin levels, keeps the latched column and takes a copy of address, column and data
 * when a program pulse starts. Advance then lets the pulse timers decide when Commit or the bulk
 * erase happens.
 */
#include "sim/chips/peel.h"

#include <algorithm>

namespace {

// The programming level half a volt either side of the one the programmer sets.
FuseSupplyRules Vpp(int mv) { return {4750, 5250, mv - 500, mv + 500}; }

// Chip row -> cell row: map rows in chip order after each group's skipped
// leading rows, up to `mapRows`; every other existing row after them.
std::vector<int> CellRows(const std::vector<int>& skip, int chipRows, int mapRows) {
  // Chip rows that do not exist keep -1: the 22CV10's 17 groups give 136 entries but only 132
  // rows, so 132..135 have no cell.
  std::vector<int> of(size_t(skip.size() * 8), -1);
  int next = 0;
  for (size_t g = 0; g < skip.size(); ++g) {
    for (int i = skip[g]; i < 8; ++i) {
      const int row = int(g) * 8 + i;
      // The mapRows limit matters on the 20CG10: its skips leave 96 rows, so the last four,
      // 132..135, wait for the second loop. Group 2 skips two rows, which puts chip row 18 on cell
      // row 16 and chip row 16 on cell row 92.
      if (row < chipRows && next < mapRows) of[size_t(row)] = next++;
    }
  }
  for (int row = 0; row < chipRows && row < int(of.size()); ++row) {
    if (of[size_t(row)] < 0) of[size_t(row)] = next++;
  }
  return of;
}

std::vector<int> Identity(int n) {
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = i;
  return v;
}

PeelDescription Peel22cv10() {
  PeelDescription d;
  d.name = "PEEL22CV10A";
  d.pinCount = 24;
  d.vcc = 24, d.gnd = 12, d.vpp = 1;
  d.latches = {6};
  d.addressPins = {7, 8, 9, 10, 11};
  d.io = {16, 17, 18, 19, 20, 21, 22, 23};
  d.columns = 44;
  d.mapRows = 132;
  d.jedecFuses = 5828;
  d.groupAt = Identity(17);
  d.cellRowOf = CellRows(std::vector<int>(17, 0), 132, 132);
  d.configBits = 2;
  d.securityAddress = 27;
  d.supplies = Vpp(14000);
  return d;
}

PeelDescription Peel20cg10() {
  PeelDescription d = Peel22cv10();
  d.name = "PEEL20CG10A";
  d.mapRows = 92;
  d.jedecFuses = 4088;
  d.cellRowOf = CellRows({0, 0, 2, 2, 2, 6, 0, 8, 0, 8, 0, 4, 2, 4, 0, 2, 0}, 136, 92);
  d.configBits = 4;
  return d;
}

PeelDescription Peel18cv8() {
  PeelDescription d;
  d.name = "PEEL18CV8";
  d.pinCount = 20;
  d.vcc = 20, d.gnd = 10, d.vpp = 1;
  d.latches = {6, 9};
  d.addressPins = {5, 7, 8, 11};
  d.io = {12, 13, 14, 15, 16, 17, 18, 19};
  d.columns = 36;
  d.mapRows = 72;
  d.jedecFuses = 2696;
  d.groupAt = {8, 7, 6, 5, 4, 3, 2, 1, 0};
  d.cellRowOf = CellRows(std::vector<int>(9, 0), 72, 72);
  d.configBits = 0;
  d.securityAddress = 11;
  d.supplies = Vpp(12500);
  return d;
}

// Gives 44 for the 20CG10 (40 skipped rows and the four past the 92nd) and 0 for the other two
// parts.
int ExtraRows(const PeelDescription& d) {
  return int(std::count_if(d.cellRowOf.begin(), d.cellRowOf.end(), [&](int r) { return r >= d.mapRows; }));
}

}  // namespace

const std::vector<PeelDescription>& PeelParts() {
  // The list is built once and lives until the program ends, so pointers from FindPeelPart stay
  // valid.
  static const std::vector<PeelDescription> parts = {Peel22cv10(), Peel20cg10(), Peel18cv8()};
  return parts;
}

const PeelDescription* FindPeelPart(std::string_view name) {
  for (const PeelDescription& part : PeelParts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

int PeelFuse(const PeelDescription& d, int row, int column) { return row * d.columns + column; }

int PeelConfigFuse(const PeelDescription& d, int k, int cell) {
  // With configBits 0 this returns -1 for any cell. On the 22CV10, k 9 and cell 1 give 5808 + 18 +
  // 1 = 5827.
  if (k < 0 || k >= kPeelConfigRows || cell < 0 || cell >= d.configBits) return -1;
  return d.mapRows * d.columns + k * d.configBits + cell;
}

Peel::Peel(const PeelDescription& description)
    : fuses(description.jedecFuses + ExtraRows(description) * description.columns, description.supplies, Breach()),
      d_(description),
      latchLevel_(description.latches.size(), 0) {}

SimSupplyWindow Peel::SupplyWindow() const { return {d_.vcc, d_.supplies.vccMinMv, d_.supplies.vccMaxMv}; }

// The cell behind I/O `io` at `address`, `column`; -1 for none.
int Peel::CellOf(int address, int column, int io) const {
  if (address >= kPeelConfigAddress && address < kPeelConfigAddress + kPeelConfigRows) {
    // Configuration cells sit on the even I/O pins.
    if (column != kPeelConfigColumn || io % 2) return -1;
    // I/O 0, 2, 4, 6 ask for cells 0..3; on the 22CV10, I/O 4 asks for cell 2 of two and gets -1.
    return PeelConfigFuse(d_, address - kPeelConfigAddress, io / 2);
  }
  if (address >= int(d_.groupAt.size()) || d_.groupAt[size_t(address)] < 0 || column >= d_.columns) return -1;
  const int chipRow = d_.groupAt[size_t(address)] * 8 + io;
  const int row = chipRow < int(d_.cellRowOf.size()) ? d_.cellRowOf[size_t(chipRow)] : -1;
  if (row < 0) return -1;
  if (row < d_.mapRows) return PeelFuse(d_, row, column);
  // Rows outside the map follow the JEDEC fuses: 20CG10 address 2, I/O 0 is chip row 16, cell row
  // 92, so column 0 is fuse 4088.
  return d_.jedecFuses + (row - d_.mapRows) * d_.columns + column;
}

int Peel::Output(int pin) const {
  if (!drive_) return -1;
  const auto it = std::find(d_.io.begin(), d_.io.end(), pin);
  if (it == d_.io.end()) return -1;
  const int cell = CellOf(address_, column_, int(it - d_.io.begin()));
  // While the chip drives, an I/O with no cell behind it reads 1, like an unprogrammed position.
  return cell < 0 ? 1 : fuses.Read(cell);
}

void Peel::Commit() {
  const int a = pulseAddress_, c = pulseColumn_;
  // Security has no fuse number, so it must be handled before the loop, which would find no cell
  // here and report a violation.
  if (a == d_.securityAddress && c == kPeelConfigColumn) {
    if (!(pulseData_ & 1)) fuses.Secure();
    return;
  }
  bool any = false;
  for (int io = 0; io < int(d_.io.size()); ++io) {
    const int cell = CellOf(a, c, io);
    if (cell < 0) continue;
    any = true;
    if ((pulseData_ >> io) & 1) continue;
    // The broken rule is reported, but the cell is still programmed, as it exists in the fuse
    // array.
    if (cell >= d_.jedecFuses) {
      Violation("programming a row outside the fuse map (address " + std::to_string(a) + ", column " +
                std::to_string(c) + ", I/O " + std::to_string(io) + ")");
    }
    fuses.Program(cell);
  }
  if (!any && pulseData_ != 0xFF) {
    Violation("programming pulse at address " + std::to_string(a) + ", column " + std::to_string(c) +
              ", where the part has no cells");
  }
}

void Peel::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  const int vcc = pins.Grounded(d_.gnd) ? pins.Millivolts(d_.vcc) : 0;
  // The fuse array must see the new supplies first: AtVpp and Powered below answer from them.
  fuses.Supplies(vcc, pins.Millivolts(d_.vpp));
  const bool atVpp = fuses.AtVpp();
  const bool mode = pins.Level(d_.modePin);
  const bool verify = !pins.Level(d_.verifyPin);
  const bool strobe = pins.Level(d_.strobe);
  address_ = 0;
  for (size_t b = 0; b < d_.addressPins.size(); ++b) address_ |= pins.Level(d_.addressPins[b]) << b;
  auto io = [&] {
    int v = 0;
    for (size_t i = 0; i < d_.io.size(); ++i) v |= pins.Level(d_.io[i]) << i;
    return v;
  };
  edit_ = atVpp && mode;
  // The column register comes up at 0 with VCC.
  if (!fuses.Powered()) column_ = 0;
  for (size_t k = 0; k < d_.latches.size(); ++k) {
    const int level = pins.Level(d_.latches[k]);
    if (edit_ && !latchLevel_[k] && level) column_ = io();
    // The level is stored outside programming mode too, so a strobe already high on entry is not
    // taken for an edge.
    latchLevel_[k] = level;
  }
  drive_ = edit_ && verify && strobe;
  const bool program = edit_ && !verify && strobe;
  if (program && !programHeld_) {
    // Commit works on this copy, so pins that change during the pulse do not alter what it
    // programs.
    pulseAddress_ = address_, pulseColumn_ = column_, pulseData_ = io();
  }
  programHeld_ = program;
  eraseHeld_ = atVpp && !mode && strobe;
  // Time does not move here; the call only shows both timers the new held states.
  Advance(0);
}

// A pulse takes effect once it has lasted the part's time; one cut short
// changes nothing.
void Peel::Advance(uint64_t ns) {
  clock_.Advance(ns);
  if (program_.Held(programHeld_, clock_.Now(), d_.programPulseNs)) Commit();
  if (erase_.Held(eraseHeld_, clock_.Now(), d_.erasePulseNs)) fuses.BulkErase();
}
