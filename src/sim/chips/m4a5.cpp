/*
 * Simulates a programmable logic chip that is erased, programmed and verified over JTAG. Data
 * scans fill the row address, the row data and the mode register; the next instruction then acts
 * on them, so they must be scanned in first. Erase, program and security instructions start a
 * timed pulse in UpdateIr, and FinishPulse changes the cells once the time has run in
 * Run-Test/Idle. Verify works at once, copying a row into data_ for the following scan to shift
 * out.
 */
#include "sim/chips/m4a5.h"

#include <algorithm>

namespace {

// From the sibling's boundary-scan description.
constexpr uint64_t kIdcode = 0x01;
constexpr uint64_t kExtest = 0x00;
constexpr int kBoundaryCells = 98;
// Our reading: the stream's 0x02 reaches the boundary register too.
constexpr uint64_t kSample = 0x02;
// Not published: our reading of the programming stream.
constexpr uint64_t kAddress = 0x03;
constexpr uint64_t kData = 0x04;
constexpr uint64_t kErase = 0x05;
constexpr uint64_t kProgram = 0x06;
constexpr uint64_t kVerify = 0x07;
constexpr uint64_t kSecurity = 0x08;
constexpr uint64_t kMode = 0x0F;
constexpr uint64_t kUserCode = 0x10;
constexpr int kModeProgram = 0x08;
constexpr int kModeSpecialRow = 0x09;

constexpr int kMinMv = 4500;
constexpr int kMaxMv = 5500;
const JtagPinOut kAdapterPins = {44, 11, 30, 8, 33, {20}, {21}};

// Relies on the codes from kAddress to kSecurity being contiguous. kMode lies outside the range,
// so the mode register can be reached before programming mode is on.
bool NeedsProgrammingMode(uint64_t instruction) { return instruction >= kAddress && instruction <= kSecurity; }

}  // namespace

// Cells start erased, which is 1 here, and no row is addressed.
M4a5::M4a5(std::string name, uint32_t idcode)
    : JtagDevice(std::move(name), kAdapterPins, 6, kMinMv, kMaxMv),
      idcode_(idcode),
      cells_(kM4a5Rows, JtagBits(kM4a5RowBits, 1)),
      special_(kM4a5RowBits, 1),
      preload_(kBoundaryCells, 0),
      address_(kM4a5Rows, 0),
      data_(kM4a5RowBits, 0) {}

void M4a5::Inputs(const SimChipPins& pins) {
  // A pulse whose time has run in Run-Test/Idle is done, whatever comes next.
  if (pulse_ != Pulse::kNone && pins.Now() >= pulseEnd_) FinishPulse();
  // This can start a new pulse through UpdateIr, which is why the check below accepts kUpdateIr as
  // well as kRunTestIdle.
  JtagDevice::Inputs(pins);
  // Leaving Run-Test/Idle before the time cuts the pulse: nothing changes.
  if (pulse_ != Pulse::kNone && state() != TapState::kRunTestIdle && state() != TapState::kUpdateIr) {
    pulse_ = Pulse::kNone;
  }
}

// Each length must match the number of bits CaptureDr returns for the same instruction.
int M4a5::DrLength(uint64_t instruction) const {
  switch (instruction) {
    case kIdcode:
    case kUserCode: return 32;
    case kExtest:
    case kSample: return kBoundaryCells;
    case kMode: return 5;
    case kAddress: return kM4a5Rows;
    case kData:
    case kVerify: return kM4a5RowBits;
    case kErase:
    case kProgram:
    case kSecurity: return 1;  // reported at the scan
    default: return 0;
  }
}

JtagBits M4a5::CaptureDr(uint64_t instruction) {
  switch (instruction) {
    case kIdcode: return JtagBitsOf(idcode_, 32);
    case kUserCode: return JtagBitsOf(userCode, 32);
    case kExtest:
    case kSample: return preload_;
    case kMode: return JtagBitsOf(uint64_t(mode_), 5);
    case kAddress: return address_;
    case kData:
    case kVerify: return data_;
    default:
      Violation("data scan under instruction " + Hex(uint32_t(instruction), 2) + " (not modelled)");
      return JtagBits{0};
  }
}

// A scan under kVerify also overwrites data_ with the bits shifted in, so reading a row again
// needs the verify instruction again.
void M4a5::UpdateDr(uint64_t instruction, const JtagBits& bits) {
  switch (instruction) {
    case kExtest:
    case kSample: preload_ = bits; break;
    case kAddress: address_ = bits; break;
    case kData:
    case kVerify: data_ = bits; break;
    case kMode: {
      const int mode = int(JtagValueOf(bits, 0, 5));
      if (mode != 0 && mode != kModeProgram && mode != kModeSpecialRow) {
        Violation("mode register value " + Hex(uint32_t(mode), 2) + " (not modelled)");
        // An unknown value leaves the earlier mode in force.
        return;
      }
      mode_ = mode;
      break;
    }
    default: break;  // IDCODE and the user code are read only
  }
}

// The address register holds one bit per row in reverse order: row 0 is the last bit, the highest
// row is bit 0. None, one or many rows may be selected.
std::vector<int> M4a5::AddressedRows() const {
  std::vector<int> rows;
  for (int row = 0; row < kM4a5Rows; ++row) {
    if (address_[size_t(kM4a5Rows - 1 - row)]) rows.push_back(row);
  }
  return rows;
}

void M4a5::UpdateIr(uint64_t instruction) {
  // A newly loaded instruction drops a pulse that has not finished.
  pulse_ = Pulse::kNone;
  if (!NeedsProgrammingMode(instruction)) return;
  if (!programmingMode()) {
    Violation("instruction " + Hex(uint32_t(instruction), 2) + " outside programming mode");
    return;
  }
  switch (instruction) {
    case kErase:
      pulse_ = Pulse::kErase;
      pulseEnd_ = Now() + eraseNs;
      break;
    case kProgram:
      pulse_ = Pulse::kProgram;
      pulseEnd_ = Now() + programNs;
      break;
    case kSecurity:
      pulse_ = Pulse::kSecurity;
      pulseEnd_ = Now() + programNs;
      break;
    case kVerify: {
      if (mode_ == kModeSpecialRow) {
        for (int j = 0; j < kM4a5RowBits; ++j)
          data_[size_t(j)] = secured_ ? 1 : special_[size_t((373 - j + kM4a5RowBits) % kM4a5RowBits)];
        break;
      }
      const std::vector<int> rows = AddressedRows();
      // data_ has room for a single row, so with none or several it keeps its old contents.
      if (rows.size() != 1) {
        Violation("verify with " + std::to_string(rows.size()) + " rows addressed");
        return;
      }
      const JtagBits& row = cells_[size_t(rows.front())];
      for (int j = 0; j < kM4a5RowBits; ++j) {
        // Verify returns the row in another order than FinishPulse writes it, where bit j goes to
        // cell j. Here j = 373 reads cell 0, and j = 374 would wrap to cell kM4a5RowBits - 1; the
        // added row length keeps the remainder from going negative. A secured part reads as all
        // ones, like an erased row.
        data_[size_t(j)] = secured_ ? 1 : row[size_t((373 - j + kM4a5RowBits) % kM4a5RowBits)];
      }
      break;
    }
    default: break;
  }
}

void M4a5::FinishPulse() {
  const Pulse pulse = pulse_;
  pulse_ = Pulse::kNone;
  const std::vector<int> rows = AddressedRows();
  switch (pulse) {
    case Pulse::kErase:
      for (int row : rows) std::fill(cells_[size_t(row)].begin(), cells_[size_t(row)].end(), 1);
      // Security is lifted only by an erase with every row addressed; a partial erase leaves it
      // and the special row alone.
      if (rows.size() == size_t(kM4a5Rows)) {
        std::fill(special_.begin(), special_.end(), 1);
        secured_ = false;
      }
      ++erases_;
      break;
    case Pulse::kProgram:
      if (mode_ == kModeSpecialRow) {
        for (int j = 0; j < kM4a5RowBits; ++j) {
          // Programming can only clear cells: a 0 in the data makes the cell 0, a 1 leaves it as
          // it is, so getting back to 1 takes an erase.
          if (!data_[size_t(j)] && !stuckSpecialCells.count(j)) special_[size_t(j)] = 0;
        }
        break;
      }
      for (int row : rows) {
        for (int j = 0; j < kM4a5RowBits; ++j) {
          if (!data_[size_t(j)] && !stuckCells.count({row, j})) cells_[size_t(row)][size_t(j)] = 0;
        }
        // Counts rows, not pulses: one pulse over three rows adds 3, while erases_ grows by one
        // per pulse.
        ++programs_;
      }
      break;
    case Pulse::kSecurity: secured_ = true; break;
    case Pulse::kNone: break;
  }
}

// Drops a running pulse without a report; the address and data registers keep their contents.
void M4a5::TestLogicReset() {
  pulse_ = Pulse::kNone;
  mode_ = 0;
}

// A pulse cut by power loss is reported and leaves the cells as they were.
void M4a5::PoweredDown() {
  if (pulse_ != Pulse::kNone) Violation("supply lost while an erase or program runs");
  pulse_ = Pulse::kNone;
  mode_ = 0;
}
