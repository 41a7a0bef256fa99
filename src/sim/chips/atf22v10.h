// 22V10-type electrically erasable PLDs (ATF22V10B, ATF22V10C) in their edit
// mode, on the shared fuse array.
//
// Fuse map (the parts' published JEDEC map): 44 input columns by 132 product
// terms, fuse 44 x term + column for the AND array (0..5807); the 20
// architecture fuses 5808..5827, S0 of a macrocell at an even number, its S1
// one above; the 64-bit user signature 5828..5891. 5828 fuses, 5892 with the
// signature.
//
// Edit mode: VCC on and VPP at the programming level on pin 2. Each rising SCLK
// edge takes one bit from SDIN (a 1 is the pin high) into the input register
// and moves the output register on by one; SDOUT shows the output register's
// first position.
// - Rows 0..43 are the array (row r, position j = fuse 44 j + r), row 44 the
//   signature row (132 cells), row 61 the security cell (1 bit). A row is
//   addressed by the last 6 bits shifted, address bit 0 first; the bits
//   before them are the row's positions, position 0 first.
// - CFG high selects the architecture register instead: the last 20 bits
//   shifted, in the order S1, S0 of each macrocell (fuses 5809, 5808, 5811,
//   5810, ...).
// - STB low with P/V high programs: the zeros of the selected register clear
//   their cells once the strobe has lasted the programming time. With CFG and
//   ERA both high it is the bulk erase instead, after the erase time.
// - STB rising with P/V low loads the addressed row (or with CFG high the
//   architecture register, in shift order) into the output register.
//
// The makers never published the edit mode: its pins, the sense of the lines,
// the place of the user signature in row 44 (the row's position i
// is the buffer's fuse 5816 + i: positions 12..75 hold the signature, the
// others are cells with no JEDEC number), the programming level and the pulse
// times all follow the programmer's wiring for these parts or are our figures.
// This is the one place that says so.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/fuse_array.h"

struct Atf22v10Part {
  std::string name;
  FuseSupplyRules supplies;
  uint64_t programPulseNs = 10'000'000;
  uint64_t erasePulseNs = 50'000'000;
};

const std::vector<Atf22v10Part>& Atf22v10Parts();
const Atf22v10Part* FindAtf22v10Part(std::string_view name);

constexpr int kAtf22v10Rows = 44;
constexpr int kAtf22v10RowBits = 132;
constexpr int kAtf22v10FirstConfig = 5808;
constexpr int kAtf22v10ConfigBits = 20;
constexpr int kAtf22v10SignatureRow = 44;
constexpr int kAtf22v10SecurityRow = 61;
constexpr int kAtf22v10FirstSignature = 5828;
constexpr int kAtf22v10SignatureBits = 64;
constexpr int kAtf22v10JedecFuses = 5892;
// Row 44's 68 cells with no JEDEC number follow the map.
constexpr int kAtf22v10Cells = kAtf22v10JedecFuses + kAtf22v10RowBits - kAtf22v10SignatureBits;

// Chip pins of the edit-mode signals.
struct Atf22v10Pins {
  static constexpr int kVpp = 2, kPv = 3, kEra = 4, kCfg = 5, kSclk = 10, kSdin = 11, kGnd = 12, kStb = 13,
                       kSdout = 14, kVcc = 24;
};

// The cell behind position `position` of row `row` (rows 0..44), -1 for none.
int Atf22v10RowCell(int row, int position);
// The cell behind shift position `position` (0..19) of the architecture register.
inline int Atf22v10ConfigCell(int position) { return kAtf22v10FirstConfig + (position ^ 1); }

class Atf22v10 : public SimChip {
 public:
  explicit Atf22v10(const Atf22v10Part& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return 24; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override;

  const Atf22v10Part& part() const { return part_; }
  bool InEditMode() const { return edit_; }

  // Cells by number (JEDEC fuse, then row 44's unnamed cells), security and
  // planted faults.
  FuseArray fuses;
  // Planted fault: the security cell takes no programming.
  bool securityNeverSets = false;

 private:
  enum class Strobe { kNone, kRow, kConfig, kErase };
  int Address() const;
  void Load(bool config);
  void Commit(Strobe what);
  void Pulse();

  Atf22v10Part part_;
  ChipClock clock_;
  bool edit_ = false;
  int sclk_ = 0;
  int stb_ = 0;
  Strobe strobe_ = Strobe::kNone;
  PulseTimer pulse_;
  std::deque<uint8_t> in_;   // bits shifted in, oldest first
  std::deque<uint8_t> out_;  // the loaded register, first position in front
};
