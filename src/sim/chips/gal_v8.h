// 16V8- and 20V8-type electrically erasable PLDs (GAL16V8/A/B/D, GAL20V8/A/B,
// ATF16V8B, ATF20V8B, ATF16V8C) in their edit mode, on the shared fuse array.
//
// Fuse map (the parts' published JEDEC map, R input columns, 64 product terms):
//   fuse 32 x term + column (16V8; 40 x term + column on the 20V8) for the AND
//   array, F = 64 x R; then XOR F..F+7, the user signature F+8..F+71, AC1
//   F+72..F+79, product-term disables F+80..F+143, SYN F+144, AC0 F+145.
//   2194 fuses on the 16V8, 2706 on the 20V8.
//
// Edit mode: VPP at the part's programming level on the edit pin with VCC on.
// A 6-bit row address on RA0..RA5 picks a row; a serial register of the row's
// length shifts in from SDIN at each rising SCLK edge (position 0 first) and
// shows its first position on SDOUT, which the same edge moves on. A verify
// strobe (STB back high with P/V low) loads the row into the register; STB held
// low with P/V high (program) for the programming pulse writes the register's
// zeros into the row.
// Rows: 0..R-1 the array (row r, position b = fuse b x R + r), R the user
// signature (64), 60 the architecture row (82), 61 security (1: a 0 sets it),
// 63 bulk erase (1; the pulse erases whatever is shifted).
//
// The makers never published the edit-mode pin-out, levels or times. Pins and
// programming levels here follow the programmer's wiring for these parts (its
// GAL configuration and the ATF16V8C line configuration both reach the same
// chip pins); the pulse lengths are our figures. This is the one place that says so.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/fuse_array.h"

// Chip pins of the edit-mode signals.
struct GalPinout {
  int pinCount;
  int vcc, gnd, vpp;
  int sclk, sdin, stb, sdout, pv;
  std::array<int, 6> ra;  // RA0..RA5
};

struct GalDescription {
  std::string name;
  const GalPinout* pinout;
  int rows;  // R: input columns of the AND array, 32 or 40
  FuseSupplyRules supplies;
  uint64_t programPulseNs = 10'000'000;
  uint64_t erasePulseNs = 10'000'000;
};

constexpr int kGalRowBits = 64;                // B: product terms, bits per array row
constexpr int kGalArchitectureRow = 60;
constexpr int kGalArchitectureBits = 82;
constexpr int kGalSecurityRow = 61;
constexpr int kGalEraseRow = 63;

// Every part modelled, by name ("GAL16V8", "ATF16V8C", ...).
const std::vector<GalDescription>& GalParts();
const GalDescription* FindGalPart(std::string_view name);

// The fuse numbers, for tests and the module's round trips.
inline int GalArrayFuse(const GalDescription& d, int row, int bit) { return bit * d.rows + row; }
inline int GalFirstAfterArray(const GalDescription& d) { return kGalRowBits * d.rows; }
inline int GalFuseCount(const GalDescription& d) { return GalFirstAfterArray(d) + 146; }
inline int GalSignatureFuse(const GalDescription& d, int bit) { return GalFirstAfterArray(d) + 8 + bit; }
// JEDEC fuse of position `position` (0..81) of the architecture row.
int GalArchitectureFuse(const GalDescription& d, int position);

class GalV8 : public SimChip {
 public:
  explicit GalV8(const GalDescription& description);

  std::string Name() const override { return description_.name; }
  int PinCount() const override { return description_.pinout->pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override;

  const GalDescription& description() const { return description_; }
  bool InEditMode() const { return edit_; }

  // Cells, security and planted faults.
  FuseArray fuses;

 private:
  int RowLength(int row) const;
  int RowAddress(const SimChipPins& pins) const;
  void Select(int row);
  void Clock(int sdin);
  void Load(int row);
  void Commit(int row);
  void Pulse();
  int RowFuse(int row, int position) const;

  GalDescription description_;
  ChipClock clock_;
  bool edit_ = false;
  int sclk_ = 0;
  int stb_ = 1;
  bool program_ = false;  // STB low with P/V high
  int pulseRow_ = -1;
  PulseTimer pulse_;
  int row_ = -1;               // the row the register was sized for
  std::vector<uint8_t> shift_;  // position 0 first
};
