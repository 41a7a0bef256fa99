/*
 * Simulates the serial programming of three PALs, each described by its pins, fuse layout and
 * supply limits. With the programming voltage present, Inputs clocks bits into a 6-bit address or
 * a row-wide data register, and reads the mode lines for readout and pulses. Load copies the
 * addressed row or configuration cells into read_, which Output presents on the output pins. A
 * program pulse that lasts long enough makes Commit write the register's zeros to the fuses.
 * Inputs and Advance both run Pulses, so a pulse can complete with no pin change.
 */
#include "sim/chips/palce.h"

#include <algorithm>

namespace {

// Programming levels: the programmer's for each part (see the header), half a
// volt either side; the 22V10's level comes from its device line, so its window
// spans the family's.
FuseSupplyRules Vpp(int minMv, int maxMv) { return {4750, 5250, minMv, maxMv}; }

std::vector<int> Segments8() { return {8, 16, 24, 32, 40, 48, 56, 64}; }

PalceDescription Palce16v8() {
  PalceDescription d;
  d.name = "PALCE16V8";
  d.kind = PalceKind::kV8;
  d.pinCount = 20;
  d.vcc = 20, d.gnd = 10, d.vpp = 3, d.aux = 0;
  d.sclk = 1, d.sdata = 2, d.window = 4, d.modeA = 5, d.modeB = 6, d.strobe = 8, d.eraseStrobe = 0;
  d.presenceIn = d.presenceOut = 0;
  d.outputs = {19, 18, 17, 16, 15, 14, 13, 12};
  d.rows = 32;
  d.rowBits = 64;
  d.segmentEnds = Segments8();
  d.supplies = Vpp(9000, 10000);
  return d;
}

PalceDescription Palce20v8() {
  PalceDescription d = Palce16v8();
  d.name = "PALCE20V8";
  d.pinCount = 24;
  d.vcc = 24, d.gnd = 12;
  d.strobe = 10;
  // Pin 2 is also the serial data pin, and pin 21 also a data output; Output tests presence first,
  // so it wins on pin 21.
  d.presenceIn = 2, d.presenceOut = 21;
  d.outputs = {22, 21, 20, 19, 18, 17, 16, 15};
  d.rows = 40;
  d.supplies = Vpp(9500, 10500);
  return d;
}

PalceDescription Palce22v10() {
  PalceDescription d;
  d.name = "PALCE22V10";
  d.kind = PalceKind::k22V10;
  d.pinCount = 24;
  d.vcc = 24, d.gnd = 12, d.vpp = 3, d.aux = 4;
  d.sclk = 1, d.sdata = 2, d.window = 6, d.modeA = 5, d.modeB = 10, d.strobe = 9, d.eraseStrobe = 7;
  d.presenceIn = d.presenceOut = 0;
  d.outputs = {14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
  d.rows = 44;
  d.rowBits = 132;
  // Exclusive ends of each output's share of the row. The shares are uneven: the first output has
  // positions 0 to 9, the fifth 49 to 65, which is 17 bits.
  d.segmentEnds = {10, 21, 34, 49, 66, 83, 98, 111, 122, 132};
  d.supplies = Vpp(9500, 12500);
  return d;
}

// 22V10: register position 132 - P[9 - k] feeds configuration cell k.
constexpr int kConfigP[10] = {7, 15, 23, 47, 55, 71, 87, 103, 111, 127};

int FirstAfterArray(const PalceDescription& d) { return d.rows * d.rowBits; }

}  // namespace

const std::vector<PalceDescription>& PalceParts() {
  static const std::vector<PalceDescription> parts = {Palce16v8(), Palce20v8(), Palce22v10()};
  return parts;
}

const PalceDescription* FindPalcePart(std::string_view name) {
  for (const PalceDescription& part : PalceParts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// Fuses of one row lie d.rows apart: in the 16V8, row 3 at position 2 is fuse 2 * 32 + 3 = 67.
int PalceArrayFuse(const PalceDescription& d, int row, int position) { return position * d.rows + row; }

int PalceFuseCount(const PalceDescription& d) {
  return FirstAfterArray(d) + (d.kind == PalceKind::kV8 ? 146 : 20);
}

// Returns -1 where no cell exists, which callers must test before using the number. The 22V10
// interleaves its two addresses: cell 3 at address 61 is 5808 + 6 + 1 = 5815.
int PalceConfigFuse(const PalceDescription& d, int address, int cell) {
  const int f = FirstAfterArray(d);
  if (d.kind == PalceKind::k22V10) {
    if (cell < 0 || cell >= 10 || (address != 60 && address != 61)) return -1;
    return f + 2 * cell + (address - 60);
  }
  if (cell < 0 || cell >= 8) return -1;
  switch (address) {
    case 60: return f + cell;
    case 61: return f + 72 + cell;
    case 62: return cell == 0 ? f + 144 : -1;
    case 63: return cell == 0 ? f + 145 : -1;
    default: return -1;
  }
}

// Gives the data register position that programs a cell. In the V8 parts it is the last of that
// output's segment, so cell 2 takes position 23.
int PalceConfigSource(const PalceDescription& d, int cell) {
  if (d.kind == PalceKind::k22V10) return cell >= 0 && cell < 10 ? 132 - kConfigP[9 - cell] : -1;
  return cell >= 0 && cell < 8 ? 8 * cell + 7 : -1;
}

Palce::Palce(const PalceDescription& description)
    : fuses(PalceFuseCount(description), description.supplies, Breach()),
      d_(description),
      data_(size_t(description.rowBits), 1) {}

SimSupplyWindow Palce::SupplyWindow() const { return {d_.vcc, d_.supplies.vccMinMv, d_.supplies.vccMaxMv}; }

// Cell 0 is enough to test, as each configuration address has one.
bool Palce::IsConfig(int address) const { return PalceConfigFuse(d_, address, 0) >= 0; }

int Palce::Output(int pin) const {
  if (presence_ && pin == d_.presenceOut) return 1;
  if (!edit_ || !readout_) return -1;
  const auto it = std::find(d_.outputs.begin(), d_.outputs.end(), pin);
  if (it == d_.outputs.end()) return -1;
  const size_t k = size_t(it - d_.outputs.begin());
  if (readConfig_) return read_[k];
  const int start = k == 0 ? 0 : d_.segmentEnds[k - 1];
  // On the 16V8, pin 17 is output 2 and starts at 16, so after three readout clocks it shows
  // position 19. A segment that has run out reads 1.
  const int position = start + sample_;
  return position < d_.segmentEnds[k] ? read_[size_t(position)] : 1;
}

// The newest bit sits at position 0 and the oldest drops off the end. After a full row of clocks
// the first bit sent is at the highest position.
void Palce::Shift(int bit) {
  data_.pop_back();
  data_.insert(data_.begin(), uint8_t(bit));
}

// Takes a snapshot: a later address or fuse change shows only after readout has ended and begun
// again.
void Palce::Load() {
  sample_ = 0;
  readConfig_ = IsConfig(address_);
  if (readConfig_) {
    read_.assign(d_.outputs.size(), 1);
    for (size_t k = 0; k < read_.size(); ++k) {
      const int fuse = PalceConfigFuse(d_, address_, int(k));
      if (fuse >= 0) read_[k] = uint8_t(fuses.Read(fuse));
    }
    return;
  }
  // The protect address and the addresses the part lacks read as erased.
  read_.assign(size_t(d_.rowBits), 1);
  if (address_ >= d_.rows) return;
  for (int j = 0; j < d_.rowBits; ++j) read_[size_t(j)] = uint8_t(fuses.Read(PalceArrayFuse(d_, address_, j)));
}

// Ones in the register leave their fuses alone, and the register is kept afterwards. At the
// protect address a single zero anywhere secures the part.
void Palce::Commit(int address) {
  if (address < d_.rows) {
    for (int j = 0; j < d_.rowBits; ++j) {
      if (data_[size_t(j)] == 0) fuses.Program(PalceArrayFuse(d_, address, j));
    }
  } else if (address == kPalceProtectAddress) {
    if (std::find(data_.begin(), data_.end(), 0) != data_.end()) fuses.Secure();
  } else if (IsConfig(address)) {
    for (int k = 0; k < int(d_.outputs.size()); ++k) {
      const int fuse = PalceConfigFuse(d_, address, k);
      if (fuse >= 0 && data_[size_t(PalceConfigSource(d_, k))] == 0) fuses.Program(fuse);
    }
  } else {
    Violation("programming pulse on address " + std::to_string(address) + ", which the part does not have");
  }
}

// A pulse counts while its lines hold in edit mode; it takes effect once it
// has lasted the part's time. One that moves to another address starts afresh.
void Palce::Pulses() {
  if (program_.Held(edit_ && programHeld_, clock_.Now(), d_.programPulseNs)) Commit(pulseAddress_);
  if (erase_.Held(edit_ && eraseHeld_, clock_.Now(), d_.erasePulseNs)) fuses.BulkErase();
}

// Both rules are tested only as the pin rises above the VCC maximum, so a voltage that is held is
// not reported again at each input change.
void Palce::CheckHighVoltage(const SimChipPins& pins, int pin, bool powered, bool& high) {
  const int mv = pins.Millivolts(pin);
  const bool now = mv > d_.supplies.vccMaxMv;
  if (now && !high && !powered) Violation("high voltage on pin " + std::to_string(pin) + " without VCC");
  if (now && !high && mv > d_.supplies.vppMaxMv) {
    Violation("pin " + std::to_string(pin) + " at " + std::to_string(mv) + " mV, above the part's " +
              std::to_string(d_.supplies.vppMaxMv) + " mV");
  }
  high = now;
}

void Palce::Inputs(const SimChipPins& pins) {
  // The clock must be current before Pulses measures how long a pulse has lasted.
  clock_.Sync(pins.Now());
  const int vcc = pins.Grounded(d_.gnd) ? pins.Millivolts(d_.vcc) : 0;
  fuses.Supplies(vcc, pins.Millivolts(d_.vpp));
  const bool powered = fuses.Powered();
  if (d_.aux) CheckHighVoltage(pins, d_.aux, powered, auxHigh_);
  if (d_.presenceIn) {
    CheckHighVoltage(pins, d_.presenceIn, powered, presenceHigh_);
    presence_ = powered && presenceHigh_;
  }
  const int sclk = pins.Level(d_.sclk);
  if (!fuses.AtVpp()) {
    // Normal logic mode: the edit-mode lines mean nothing.
    edit_ = readout_ = programHeld_ = eraseHeld_ = false;
    // Still followed outside edit mode, so that a clock line already high on entry is not counted
    // as an edge.
    sclk_ = sclk;
    Pulses();
    return;
  }
  edit_ = true;
  const int a = pins.Level(d_.modeA);
  const int b = pins.Level(d_.modeB);
  const bool window = pins.Level(d_.window);
  bool dataMode, readout, program, erase;
  const bool strobe = pins.Level(d_.strobe);
  if (d_.kind == PalceKind::kV8) {
    // Here mode A both selects data shifting and allows programming; with A low, B picks readout,
    // and a strobe with both low erases.
    dataMode = a;
    readout = !a && b;
    program = strobe && a;
    erase = strobe && !a && !b;
  } else {
    const int aux = pins.Millivolts(d_.aux);
    const bool level = aux >= d_.supplies.vppMinMv && aux <= d_.supplies.vppMaxMv;
    const bool eraseStrobe = pins.Level(d_.eraseStrobe);
    // Here the mode lines do not gate the pulses: the strobe alone programs, both strobes together
    // erase, and either needs the aux pin within the programming voltage window.
    dataMode = a && b;
    readout = a && !b;
    program = strobe && !eraseStrobe && level;
    erase = strobe && eraseStrobe && level;
  }
  if (sclk && !sclk_) {
    const int bit = pins.Level(d_.sdata);
    if (window) {
      // The V8 parts take the address high bit first, the 22V10 low bit first. Address 60 is sent
      // as 1, 1, 1, 1, 0, 0 to a V8 and as 0, 0, 1, 1, 1, 1 to a 22V10.
      address_ = d_.kind == PalceKind::kV8 ? ((address_ << 1) | bit) & 63 : (address_ >> 1) | bit << 5;
    } else if (dataMode) {
      Shift(bit);
    } else if (readout_ && readout) {
      // Counts only if readout was already on, so the clock that arrives with its start does not
      // skip the first position.
      ++sample_;
    }
  }
  sclk_ = sclk;
  // Comes after the clock edge, so an address bit shifted in by the same update is used.
  if (readout && !readout_) Load();
  readout_ = readout;
  // The old pulse must be closed while pulseAddress_ still holds its address; the new address is
  // stored only afterwards.
  if ((program && pulseAddress_ != address_) || !program) {
    programHeld_ = false;
    Pulses();  // a pulse on another address starts afresh
  }
  programHeld_ = program;
  eraseHeld_ = erase;
  pulseAddress_ = address_;
  Pulses();
}

void Palce::Advance(uint64_t ns) {
  clock_.Advance(ns);
  // Time alone can complete a pulse, so the held lines are checked again after the clock has
  // moved.
  if (programHeld_ || eraseHeld_) Pulses();
}
