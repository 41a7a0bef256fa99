// 16-bit EPROMs modelled at their pins: the 27C1024, 27C2048 and 27C4096 (40-pin
// DIP, 44-pin PLCC), the 27C400, 27C800 and 27C160 (42-pin DIP, BYTE#/VPP on one
// pin), the 27C322 (42-pin DIP, OE/VPP on one pin, word-wide only), the 3 V
// 27V320 (44-pin SO, as the 27C322), and the electrically erasable W27C4096.
//
// Modes as the makers define them: read (CE and OE low; on the BYTE# parts
// BYTE# high gives words, low gives bytes with Q15 as A-1 and Q8..Q14 off),
// output disable, standby, program, program verify (OE low under VPP),
// program inhibit (CE high), and the electronic signature (A9 at 12 V, A0 = 0
// the manufacturer, 1 the device, as the low byte of the word). Programming
// needs VPP on the part's VPP pin within its tolerance and the program strobe
// (CE low with OE high, or /PGM low with CE low and OE high on the 27C1024 and
// 27C2048; where OE is the VPP pin it carries VPP); it only clears bits. A
// word is programmed once the strobe has stood on the same address and data
// for the part's shortest pulse (pulses add up while they stand). Where the
// maker publishes its programming levels (the AT27C1024 and AT27C4096: VPP
// 13.0 V and VCC 6.5 V, each +-0.25 V), a strobe under a high voltage outside
// either window is a broken rule; for the others a pulse at a wrong VPP
// programs nothing.
//
// The W27C4096 erases as the other Winbond EE-EPROMs: VCC up, the VPP pin and
// A9 both in the erase window, CE low and OE high; every word is FFFF when
// those conditions end, if they held for the erase pulse; a shorter pulse
// erases nothing and is a broken rule.
//
// Ratings (broken rules): VCC above its absolute maximum; a high voltage on a
// pin rated for none (all but VPP and A9), above the pin's rating, or on VPP
// or A9 while VCC is not up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_chip.h"

struct WordEpromPinout {
  int pinCount = 40;
  int vcc = 40;
  int gnd[2] = {11, 30};
  int ce = 2, oe = 20;
  int pgm = 0;       // /PGM; 0: programmed on CE
  int vpp = 1;       // VPP pin (OE on the 27C322, BYTE# on the 27C160)
  int byteMode = 0;  // BYTE#, shared with VPP; 0: word-wide only
  int data[16] = {};
  int address[21] = {};  // word lines A0.. (0 past the package's last)
};

// 27C1024/27C2048/27C4096 in the 40-pin DIP: VPP 1, CE 2, Q15..Q8 3..10, VSS
// 11 and 30, Q7..Q0 12..19, OE 20, A0..A8 21..29, A9..A15 31..37, A16 38, pin
// 39 /PGM (27C1024, 27C2048) or A17 (27C4096), VCC 40. `withPgm` picks pin 39.
const WordEpromPinout& Dip40WordEpromPins(bool withPgm);
// The same parts in the 44-pin PLCC: the DIP's pins in order with pins 1, 12,
// 23 and 34 not connected.
const WordEpromPinout& Plcc44WordEpromPins(bool withPgm);
// 27C400/27C800/27C160 in the 42-pin DIP: A18 1, A17 2, A7..A0 3..10, CE 11,
// VSS 12 and 31, OE 13, Q0, Q8, Q1, Q9, Q2, Q10, Q3, Q11 14..21, VCC 22, Q4,
// Q12, Q5, Q13, Q6, Q14, Q7, Q15/A-1 23..30, BYTE#/VPP 32, A16..A8 33..41,
// A19 42.
const WordEpromPinout& Dip42WordEpromPins();
// The 27C322: as above with OE/VPP on 13 and A20 on 32 (no BYTE#).
const WordEpromPinout& Dip42OeVppEpromPins();
// The 27V320 in the 44-pin SO: the 27C322's pins in order from pin 2 on the
// left (pins 2..22) and from pin 23 on the right (23..43); 1 and 44 not
// connected.
const WordEpromPinout& So44OeVppEpromPins();

struct WordEpromDescription {
  std::string name;
  uint32_t words = 0;  // a power of two
  const WordEpromPinout* pins = nullptr;
  int vppMv = 12750;
  int vppToleranceMv = 250;
  uint64_t programPulseNs = 95'000;  // the shortest pulse allowed (nominal less 5 %)
  int vccMinMv = 4500;               // reading and programming
  int vccMaxMv = 6500;
  // VCC during program pulses as the maker's algorithm gives it; 0: no
  // published window (and none checked).
  int programVccMinMv = 0;
  int programVccMaxMv = 0;
  int vccAbsoluteMaxMv = 7000;
  int vppAbsoluteMaxMv = 14000;
  int a9AbsoluteMaxMv = 13500;
  uint8_t manufacturerId = 0;
  uint8_t deviceId = 0;
  // Electrically erasable parts: VPP and A9 at eraseMv (0: none).
  int eraseMv = 0;
  int eraseToleranceMv = 500;
  uint64_t erasePulseNs = 0;
};

// The parts by name: "27C1024", "27C2048", "27C4096", "AT27C1024", "AT27C4096",
// "27C400", "27C800", "27C160", "27C322", "27V320", "W27C4096"; "-PLCC" after
// one of the 40-pin parts gives it in the 44-pin PLCC.
const std::vector<WordEpromDescription>& WordEpromParts();
// nullptr for a name not modelled (case matters).
const WordEpromDescription* FindWordEpromPart(std::string_view name);

class WordEprom : public SimChip {
 public:
  // Throws std::invalid_argument for a description its pin-out cannot carry.
  explicit WordEprom(WordEpromDescription description);

  std::string Name() const override { return d_.name; }
  int PinCount() const override { return d_.pins->pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  SimSupplyWindow SupplyWindow() const override { return {d_.pins->vcc, d_.vccMinMv, d_.vccMaxMv}; }

  const WordEpromDescription& description() const { return d_; }

  // The cells by word address, erased FFFF. A byte address b is the low
  // (b even) or high (b odd) byte of word b / 2.
  std::vector<uint16_t> memory;
  // Planted faults by word address: bits that never program (they stay 1),
  // bits that read back inverted.
  void StickBits(uint32_t word, uint16_t bits) { stuck_.push_back({word, bits}); }
  void CorruptRead(uint32_t word, uint16_t flip) { corrupt_.push_back({word, flip}); }
  // An erase that meets every condition leaves the cells as they are.
  bool neverErases = false;
  int erases = 0;  // erases that met every condition

 private:
  struct Fault {
    uint32_t word;
    uint16_t bits;
  };
  uint16_t Cell(uint32_t word) const;
  uint16_t Stuck(uint32_t word) const;
  void CheckRatings(const SimChipPins& pins, bool vccUp);
  std::string WindowFault(int vccMv, int vppMv) const;
  bool AtErase(const SimChipPins& pins, int pin) const;
  void Credit(uint64_t ns);
  void EndErase();
  uint32_t Bus(const SimChipPins& pins, const int* list, int count) const;

  WordEpromDescription d_;
  int lines_ = 0;
  std::vector<Fault> stuck_, corrupt_;
  uint64_t breached_ = 0;  // bit p-1: a breach on pin p stands

  // What the chip drives: a word, or a byte on Q0..Q7 (byte mode).
  bool driving_ = false;
  bool byteWide_ = false;
  uint16_t out_ = 0xFFFF;

  bool pulsing_ = false;
  uint64_t pulseSince_ = 0;
  uint32_t pulseAddress_ = 0;
  uint16_t pulseData_ = 0xFFFF;
  uint32_t chargeAddress_ = 0;
  uint16_t chargeData_ = 0xFFFF;
  uint64_t chargeNs_ = 0;
  bool badStrobe_ = false;  // a strobe outside the window, reported once

  bool erasing_ = false;
  uint64_t eraseSince_ = 0;
  uint64_t eraseNs_ = 0;
};
