// PALCE-type electrically erasable PLDs in their edit mode: the PALCE16V8 and
// PALCE20V8 (64-bit rows, read back on the eight outputs in parallel) and the
// PALCE22V10 (132-bit rows, read back as ten segments on the ten outputs), on
// the shared fuse array, numbered as the parts' published JEDEC maps:
//   16V8/20V8: array fuse 64-position row r, position j = j x R + r (R = 32 or
//     40), F = 64 x R; XOR F..F+7, signature F+8..F+71 (no edit address here:
//     stays erased), AC1 F+72..F+79, product-term disables F+80..F+143 (the
//     same), SYN F+144, AC0 F+145; 2194 or 2706 fuses.
//   22V10: array fuse 44 j + r (44 rows of 132), F = 5808; then bit i of
//     configuration word 60 on fuse 5808 + 2i, of word 61 on 5809 + 2i; 5828.
//
// Edit mode: VCC on and the programming level on the VPP pin. The chip keeps a
// 6-bit address register and a data register of one row.
// - While the address window is high, each rising clock shifts the data pin
//   into the address: the 16V8/20V8 take bit 5 first, the 22V10 bit 0 first.
// - In data mode each rising clock shifts the data pin into the data register
//   at position 0 and moves every bit up one: after a full row the first bit
//   sent sits at the last position.
// - Entering read-out loads the addressed row: output k shows position
//   start(k) + s of its segment after s further rising clocks (past the
//   segment's end it shows 1). A configuration address shows its cells on the
//   outputs directly, cell k on output k.
// - A programming pulse held for the part's pulse time writes the register's
//   zeros into the addressed row: array rows position by position;
//   configuration cell k from the one register position given below; the
//   protect address (59) secures the chip when the register holds a 0. An
//   erase pulse held for the erase time erases every cell and the security.
// Lines and levels (pins of the chip):
//   16V8 and 20V8: clock 1, data 2, VPP 3, address window 4, mode lines M5 on 5
//     and M6 on 6, strobe 8 (20V8: 10). Data mode: M5 high; read-out:
//     M5 low, M6 high; program: strobe high with M5 high; erase: strobe high
//     with M5 and M6 low. Configuration addresses 60 (XOR), 61 (AC1), 62 (SYN,
//     cell 0), 63 (AC0, cell 0); cell k is written from position 8k + 7.
//     Outputs 19..12 (20V8: 22..15) carry segments 0..7 of eight positions.
//     The 20V8 answers the presence sample: with VCC on and a high voltage on
//     its pin 2 it drives pin 21 high.
//   22V10: clock 1, data 2, VPP 3, auxiliary programming pin 4, mode lines L5
//     on 5 and L10 on 10, address window 6, erase strobe 7, programming strobe
//     9. Data mode: L5 and L10 high; read-out: L5 high, L10 low; a pulse is
//     the programming strobe high with the programming level on pin 4 as well,
//     the erase strobe low (program) or high (erase). Configuration words 60
//     and 61, cell k written from position 132 - P[9 - k] (P = 7, 15, 23, 47,
//     55, 71, 87, 103, 111, 127). Outputs 14..23 carry segments 0..9 (ends 10,
//     21, 34, 49, 66, 83, 98, 111, 122, 132).
//
// The makers never published these parts' edit mode, and no public source
// was found (their data sheets say only that partner programmers do it; the
// open GAL programmers do not cover them). Everything above but the JEDEC map
// is our reading: the signals, their lines, the levels follow the wiring and
// levels the programmer uses for them (its Palce16v8Vtm3000 map for the 16V8;
// the 20V8 and 22V10 on the same scheme); the pulse times are our figures, of
// the order of comparable E2CMOS PLDs. The JEDEC numbering agrees with the
// GAL16V8/20V8/22V10 maps the open GAL programmers use. This is the one place
// that says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/fuse_array.h"

enum class PalceKind { kV8, k22V10 };

struct PalceDescription {
  std::string name;
  PalceKind kind;
  int pinCount;
  int vcc, gnd, vpp;
  int aux;  // 22V10: the pin that must also carry the level during a pulse
  int sclk, sdata, window;
  int modeA, modeB;  // V8: M5, M6; 22V10: L5, L10
  int strobe;        // V8: program and erase; 22V10: programming strobe
  int eraseStrobe;   // 22V10
  int presenceIn, presenceOut;  // 20V8; 0 none
  std::vector<int> outputs;     // segment k on outputs[k]
  int rows;                     // R: array rows
  int rowBits;
  std::vector<int> segmentEnds;
  FuseSupplyRules supplies;
  uint64_t programPulseNs = 10'000'000;
  uint64_t erasePulseNs = 100'000'000;
};

constexpr int kPalceProtectAddress = 59;

const std::vector<PalceDescription>& PalceParts();
const PalceDescription* FindPalcePart(std::string_view name);

// Fuse numbers, for tests.
int PalceArrayFuse(const PalceDescription& d, int row, int position);
int PalceFuseCount(const PalceDescription& d);
// JEDEC fuse of cell `cell` of configuration address `address`; -1 for none.
int PalceConfigFuse(const PalceDescription& d, int address, int cell);
// Register position configuration cell `cell` is written from.
int PalceConfigSource(const PalceDescription& d, int cell);

class Palce : public SimChip {
 public:
  explicit Palce(const PalceDescription& description);

  std::string Name() const override { return d_.name; }
  int PinCount() const override { return d_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override;

  const PalceDescription& description() const { return d_; }
  bool InEditMode() const { return edit_; }
  int Address() const { return address_; }

  // Cells, security and planted faults.
  FuseArray fuses;

 private:
  bool IsConfig(int address) const;
  void Shift(int bit);
  void Load();
  void Commit(int address);
  void Pulses();
  void CheckHighVoltage(const SimChipPins& pins, int pin, bool powered, bool& high);

  PalceDescription d_;
  ChipClock clock_;
  bool edit_ = false;
  int sclk_ = 0;
  bool readout_ = false;
  bool presence_ = false;
  bool programHeld_ = false;
  bool eraseHeld_ = false;
  bool auxHigh_ = false;
  bool presenceHigh_ = false;
  int address_ = 0;
  int pulseAddress_ = 0;
  int sample_ = 0;
  std::vector<uint8_t> data_;  // the data register, position 0 first
  std::vector<uint8_t> read_;  // the row loaded for read-out
  bool readConfig_ = false;
  PulseTimer program_;
  PulseTimer erase_;
};
