// 22V10-type electrically erasable PLDs (ATF22V10B, ATF22V10C) in their edit
// mode, on the shared fuse array.
//
// The makers never published the edit mode. Sources, none of them a maker's
// own document: [A] the open "afterburner" GAL programmer
// (firmware and host program, commit f2df24d, 2025-12-26); [W] M. Winterhoff's
// pin table; [H] C. Habermann's notes; [L] the data sheets (the JEDEC map).
// Per behaviour, what is documented and what is our reading:
// - Documented [A][W][H]: the pins: VPP 2, P/V 3, RA0..RA5 on 4..9, SCLK 10,
//   SDIN 11, /STB 13, SDOUT 14. SDIN taken at SCLK low->high; SDOUT read
//   before each clock. P/V high writes, P/V low reads.
// - Documented [A]: with RA = 0 a row travels on SDIN: its positions
//   (position 0 first), then its address. The ATF22V10B takes 6 address bits,
//   bit 0 first; the ATF22V10C takes 5 clocks, bit 5 first, and bit 0 is what
//   SDIN holds during the strobe. Rows 0..43 the array (row r, position j =
//   fuse 44 j + r), 44 the user signature row: 68 fill positions, then the 64
//   signature fuses 5828..5891 at positions 68..131; 59 the ATF22V10C's
//   power-down cell (JEDEC fuse 5892; a 0 disables power-down); 61 security
//   (one bit, a 1 sets it, the strobe pulsed without delay: it takes effect
//   as /STB falls).
// - Documented [A]: RA = 16 selects the architecture register: 20 bits, S1
//   then S0 of each macrocell (fuses 5809, 5808, 5811, ...); on the ATF22V10C
//   the 20th bit is what SDIN holds during the strobe, not clocked.
// - Documented [A]: RA = 61 (erase) or 62 (erase-all) with /STB low and P/V
//   high is the bulk erase.
// - Documented [A][H]: a /STB low pulse with P/V high programs the selected
//   row or register; with P/V low it loads it for SCLK to move out on SDOUT
//   (our reading: loaded as /STB falls).
// - Our reading: a strobe on any other RA value, or on a row the part lacks,
//   breaks the rules (no source gives it a meaning); programming only clears
//   cells; the fill positions of row 44 are cells with no JEDEC number; a
//   secured chip reads every cell but the signature as erased.
// - Levels: [A] reads a nominal 12 V from the PES and drives 1 V less; no
//   source gives a maximum, ours is 13.5 V (the programmer drives 13 V).
// - Pulse times: [A] programs for 20 ms (from the PES) and erases for 100 ms
//   ([L] for the GAL22V10: erasure in under 100 ms). Our reading: the
//   power-down cell takes the 20 ms of a row (no source gives its strobe).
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
  bool msbFirst = false;  // the ATF22V10C's addressing, and its power-down cell
  uint64_t programPulseNs = 20'000'000;
  uint64_t erasePulseNs = 100'000'000;
};

const std::vector<Atf22v10Part>& Atf22v10Parts();
const Atf22v10Part* FindAtf22v10Part(std::string_view name);

constexpr int kAtf22v10Rows = 44;
constexpr int kAtf22v10RowBits = 132;
constexpr int kAtf22v10FirstConfig = 5808;
constexpr int kAtf22v10ConfigBits = 20;
constexpr int kAtf22v10SignatureRow = 44;
constexpr int kAtf22v10SignatureFill = 68;  // positions before the signature in row 44
constexpr int kAtf22v10PowerDownRow = 59;
constexpr int kAtf22v10SecurityRow = 61;
constexpr int kAtf22v10FirstSignature = 5828;
constexpr int kAtf22v10SignatureBits = 64;
constexpr int kAtf22v10JedecFuses = 5892;
constexpr int kAtf22v10PowerDownFuse = 5892;  // ATF22V10C
// Row 44's fill cells follow the power-down cell.
constexpr int kAtf22v10Cells = kAtf22v10JedecFuses + 1 + kAtf22v10SignatureFill;
// Row-address pin values with a function.
constexpr int kAtf22v10ConfigAddress = 16;
constexpr int kAtf22v10EraseAddress = 61;
constexpr int kAtf22v10EraseAllAddress = 62;

// Chip pins of the edit-mode signals.
struct Atf22v10Pins {
  static constexpr int kVpp = 2, kPv = 3, kRa0 = 4, kSclk = 10, kSdin = 11, kGnd = 12, kStb = 13, kSdout = 14,
                       kVcc = 24;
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
  // The RA0..RA5 pins at the last program or erase strobe, for tests of the wiring.
  int LastProgramAddress() const { return strobeAddress_; }

  // Cells by number (JEDEC fuse, the power-down cell, then row 44's fill
  // cells), security and planted faults.
  FuseArray fuses;

 private:
  enum class Strobe { kNone, kRow, kConfig, kErase, kUndefined };
  int Address() const;
  int RowLength(int row) const;
  void Load(int ra);
  void Commit(Strobe what);
  void Pulse();

  Atf22v10Part part_;
  ChipClock clock_;
  bool edit_ = false;
  int sclk_ = 0;
  int stb_ = 0;
  int sdin_ = 0;  // during the strobe: the ATF22V10C's last bit
  int strobeAddress_ = -1;
  Strobe strobe_ = Strobe::kNone;
  PulseTimer pulse_;
  std::deque<uint8_t> in_;   // bits shifted in, oldest first
  std::deque<uint8_t> out_;  // the loaded register, first position in front
};
