// 16V8- and 20V8-type electrically erasable PLDs (GAL16V8/A/B/D, GAL20V8/A/B,
// ATF16V8B, ATF20V8B, ATF16V8C) in their edit mode, on the shared fuse array.
//
// The makers never published the edit mode. Sources, none of them a maker's
// own document:
//   [A] the open "afterburner" GAL programmer (firmware and host program,
//       commit f2df24d, 2025-12-26), which credits two older open ones;
//   [W] M. Winterhoff's pin table of the edit mode;
//   [H] C. Habermann's notes on programming GALs;
//   [L] the makers' data sheets (the JEDEC map, "erase < 100 ms").
// Per behaviour, what is documented and what is our reading:
// - Documented [A][W][H]: the pins (VPP on pin 2, RA0..RA5, SCLK, SDIN, /STB,
//   SDOUT, P/V); SDIN taken at SCLK low->high, SDOUT read before each clock;
//   P/V high writes, P/V low reads; with P/V low a low pulse on /STB loads
//   the addressed row into the register, with P/V high it programs the row.
//   Our reading: the load happens as /STB falls, so a strobe that began as a
//   program pulse loads nothing when P/V drops during it.
// - Documented [A]: row addresses: 0..R-1 the array, R the user signature
//   (64), 58 the PES (8 bytes, read), 59 the power-down cell of the ATF16V8C
//   (JEDEC fuse 2194, a 0 shifted disables power-down), 60 the configuration
//   row (82), 61 security (a 1 shifted sets it), 62 erase-all, 63 erase (one
//   '1' shifted first, then the strobe with P/V high for the erase time).
//   Our reading: the source names rows 62 and 63 without saying what sets
//   them apart; here both erase every cell (array, signature, configuration
//   row, power-down cell) and clear security, and neither touches the PES. A
//   strobe on them without the '1' shifted since the row was selected erases
//   nothing and breaks the rules; security likewise takes only a shifted 1.
// - Documented [A]: the ATF16V8C leaves the last SCLK of each row high before
//   the strobe and takes P/V high while a row is read out; the ATF20V8B needs
//   1 ms after each SCLK rise while a row is sent. Our reading: a program
//   strobe on the ATF16V8C with SCLK low, an SCLK rise on it with P/V low, and
//   an SCLK fall on the ATF20V8B sooner than 1 ms after its rise with P/V high
//   break the rules.
// - PES contents: documented [A] the Lattice maker byte (PES[3] = 0xA1), the
//   device byte (PES[2]: 0x00 / 0x20 for the original 16V8 / 20V8, 0x1A / 0x3A
//   taken for the A, B and D parts) and that the ATF parts' PES is text ending
//   "V8B" / "V8C". Our reading: the ATF text (the part's name), the Lattice
//   algorithm bytes (algorithm 2, 16.5 V and 10 ms, for the originals; the
//   encoded algorithm 5 with the level this model takes, 10 ms programs and
//   100 ms erases for the others), the other bytes 0, and byte i of the PES at
//   row positions 8 i (bit 0) to 8 i + 7.
// - Documented [A]: the configuration-row order of the A/B and ATF parts
//   (XOR 0-3, AC0, AC1 0-3, the 64 term disables, AC1 4-7, SYN, XOR 4-7). The
//   original non-A GAL16V8/20V8 take another order that no source here gives:
//   this model uses the A/B order for them too, so its round trips prove
//   nothing about those parts' configuration row.
// - Our reading: programming only clears cells (a 0 shifted), the erase sets
//   every cell, the power-down cell included; a secured chip reads every cell
//   but the signature as erased ([L]: the signature stays readable).
// - Levels: [A] takes the level from the chip's PES (16V8/20V8 10-16.5 V by
//   algorithm, ATF nominal 12 V, driven 1 V lower); the windows below hold the
//   level each part's line drives, within [A]'s 9-16.5 V clamp: our reading.
// - Pulse times: the erase takes 100 ms ([L]: erasure in under 100 ms; [A]
//   holds it 100 ms). Programs: ATF 20 ms from their PES ([A]); the Lattice and
//   National parts' PES gives 10 to 100 ms by algorithm, which no source ties
//   to a part: the model takes the shortest, 10 ms (our reading).
//
// Fuse map (the parts' published JEDEC map, R input columns, 64 product terms):
//   fuse 32 x term + column (16V8; 40 x term + column on the 20V8) for the AND
//   array, F = 64 x R; then XOR F..F+7, the user signature F+8..F+71, AC1
//   F+72..F+79, product-term disables F+80..F+143, SYN F+144, AC0 F+145.
//   2194 fuses on the 16V8, 2706 on the 20V8; the ATF16V8C's power-down cell
//   is fuse 2194 of its 2195.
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
  bool powerDownCell = false;  // row 59, the fuse after the map
  uint64_t programPulseNs = 10'000'000;
  uint64_t erasePulseNs = 100'000'000;
  bool lastClockHigh = false;    // ATF16V8C: SCLK high at the strobe, P/V high while reading out
  uint64_t clockHighNs = 0;      // ATF20V8B: SCLK held high this long after each rise while sending
  std::array<uint8_t, 8> pes{};  // row 58
};

constexpr int kGalRowBits = 64;                // B: product terms, bits per array row
constexpr int kGalPesRow = 58;
constexpr int kGalPowerDownRow = 59;
constexpr int kGalArchitectureRow = 60;
constexpr int kGalArchitectureBits = 82;
constexpr int kGalSecurityRow = 61;
constexpr int kGalEraseAllRow = 62;
constexpr int kGalEraseRow = 63;

// Every part modelled, by name ("GAL16V8", "ATF16V8C", ...).
const std::vector<GalDescription>& GalParts();
const GalDescription* FindGalPart(std::string_view name);

// The fuse numbers, for tests and the module's round trips.
inline int GalArrayFuse(const GalDescription& d, int row, int bit) { return bit * d.rows + row; }
inline int GalFirstAfterArray(const GalDescription& d) { return kGalRowBits * d.rows; }
inline int GalFuseCount(const GalDescription& d) { return GalFirstAfterArray(d) + 146 + (d.powerDownCell ? 1 : 0); }
inline int GalSignatureFuse(const GalDescription& d, int bit) { return GalFirstAfterArray(d) + 8 + bit; }
// The power-down cell's fuse (-1 on parts without one).
inline int GalPowerDownFuse(const GalDescription& d) { return d.powerDownCell ? GalFirstAfterArray(d) + 146 : -1; }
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
  void Timing(int sclk, int stb, bool verify);
  int RowFuse(int row, int position) const;
  bool Erases(int row) const { return row == kGalEraseRow || row == kGalEraseAllRow; }

  GalDescription description_;
  ChipClock clock_;
  bool edit_ = false;
  int sclk_ = 0;
  int stb_ = 1;
  bool program_ = false;  // STB low with P/V high
  int pulseRow_ = -1;
  PulseTimer pulse_;
  int row_ = -1;               // the row the register was sized for
  int clocked_ = 0;            // bits shifted in since the row was selected
  uint64_t sclkRoseAt_ = 0;
  std::vector<uint8_t> shift_;  // position 0 first
};
