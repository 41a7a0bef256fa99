// UV-erasable byte-wide EPROMs (2716 to 27C080) modelled at their pins.
//
// Modes as the makers define them: read (CE and OE low), output disable (OE
// high), standby (CE high), program, program verify, program inhibit, and the
// electronic signature (A9 at 12 V, A0 picks manufacturer or device code). On
// the NMOS parts (2716, 2764, 27128) a read, signature included, also wants
// VPP at VCC (a logic high) and, where there is one, /PGM high; under other
// conditions the outputs give no valid data and stay off. The CMOS parts
// read whatever their VPP pin holds below VCC. Absolute
// maximum ratings: VCC 7 V, the VPP pin up to its programming range, A9 of the
// parts with a signature 13.5 V, no high voltage on any other pin, and none on
// VPP or A9 while VCC is not up; a breach is reported as a broken rule.
// Programming needs VPP on the part's VPP pin within its tolerance and the
// part's program strobe; it only clears bits. Where the maker publishes the
// programming levels (VCC raised for the pulses and their verify, VPP), a
// strobe under a high voltage outside either window is a broken rule; for the
// other parts a pulse at a wrong VPP programs nothing. A byte is programmed once the
// strobe has been applied to the same address and data for the part's shortest
// specified pulse time (one pulse or several: pulses add up while address and
// data stay the same, as the cell's charge does). When several pins change at
// once, the strobe time until then counts for the address and data that stood
// before the change, and the chip then takes up the resulting state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/byte_wide.h"
#include "sim/sim_chip.h"

enum class EpromStrobe {
  kCeHighPulse,  // active-high pulse on CE/PGM with OE high (2716)
  kCeLowPulse,   // CE low with OE high, or with OE/VPP at VPP (2732, 27C256, 27C512, 27C040, 27C080)
  kPgmLowPulse,  // /PGM low with CE low and OE high (2764, 27128, 27C010, 27C020)
};

struct EpromDescription {
  std::string name;
  uint32_t size = 0;     // bytes, a power of two
  int pinCount = 28;     // 24, 28 or 32
  EpromStrobe strobe = EpromStrobe::kCeLowPulse;
  int vppPin = 1;        // chip pin that takes VPP; the OE pin where OE and VPP share one
  int pgmPin = 0;        // /PGM, for kPgmLowPulse
  int vppMv = 12750;     // programming voltage
  int vppToleranceMv = 250;
  uint64_t programPulseNs = 95'000;  // strobe time that programs a byte
  int vccMinMv = 4500;   // the supply the part works at, reading and programming
  int vccMaxMv = 6500;
  // VCC during program pulses as the maker's algorithm gives it; 0: no
  // published window (and none checked).
  int programVccMinMv = 0;
  int programVccMaxMv = 0;
  int vppAbsoluteMaxMv = 14000;  // the VPP pin's rating
  int a9AbsoluteMaxMv = 13500;   // A9's rating, on parts with a signature or a9Rated
  bool a9Rated = false;          // A9 takes a high voltage even without a signature
  int vccAbsoluteMaxMv = 7000;   // VCC's rating
  bool vppAtVccToRead = false;   // a separate VPP pin must sit at VCC in read and signature modes
  bool pgmHighToRead = false;    // /PGM must be high in read and signature modes
  bool hasSignature = false;
  uint8_t manufacturerId = 0;
  uint8_t deviceId = 0;
  // Where the part's pins are; nullptr: the JEDEC pin-out of pinCount.
  const ByteWidePinout* pinout = nullptr;
};

// Descriptions of the supported sizes. The older parts come at several
// programming voltages; tolerance and pulse follow from the voltage. The CMOS
// sizes carry ST's signature and programming levels (VPP 12.75 V +-0.25 V, VCC
// 6.25 V +-0.25 V: the M27C256B and M27C801 data sheets; the other sizes'
// sheets are not among our sources and are taken to follow them). Pass other
// signature bytes where a part differs.
EpromDescription Eprom2716(int vppMv = 25000);
EpromDescription Eprom2732(int vppMv = 21000);
EpromDescription Eprom2764(int vppMv = 12500);
EpromDescription Eprom27128(int vppMv = 12500);
EpromDescription Eprom27C256();
EpromDescription Eprom27C512();
EpromDescription Eprom27C010();
EpromDescription Eprom27C020();
EpromDescription Eprom27C040();
EpromDescription Eprom27C080();
// The CMOS EPROMs 57C51C (16K x 8) and 57C71C (32K x 8): 28 pins with data,
// supply, CE (20) and OE (22) where the JEDEC parts have them, but their own
// address lines: A0..A7 on pins 10 to 3, A8 to A14 on pins 2, 1, 27, 26, 25, 24,
// 23. VPP comes on pin 23 of the 57C51C, which has no A14, and on CE (pin 20) of
// the 57C71C. A byte is programmed by the quick 100 us pulse of CE and OE high
// with VPP at 12.75 V; pin 21 is no input of either part.
EpromDescription Eprom57C51C();
EpromDescription Eprom57C71C();
EpromDescription WithSignature(EpromDescription description, uint8_t manufacturer, uint8_t device);
// A CMOS size as Atmel makes it: maker 1E with its device byte, programmed at
// VPP 13.0 V +-0.25 V with VCC at 6.5 V +-0.25 V (the AT27C256R and AT27C040
// data sheets).
EpromDescription AsAtmelPart(EpromDescription description, uint8_t device);

class Eprom27 : public SimChip {
 public:
  // Throws std::invalid_argument for a description the pin-out cannot carry.
  explicit Eprom27(EpromDescription description);

  std::string Name() const override { return description_.name; }
  int PinCount() const override { return description_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override { return outputs_.Output(pin); }
  SimSupplyWindow SupplyWindow() const override;

  const EpromDescription& description() const { return description_; }

  std::vector<uint8_t> memory;  // erased: 0xFF
  CellFaults faults;

 private:
  void Credit(uint64_t ns);
  uint8_t Cell(uint32_t address) const;
  bool ReadConditions(const SimChipPins& pins) const;
  void CheckRatings(const SimChipPins& pins, bool vccUp);
  // Why a strobe at these levels breaks the published programming window; empty
  // when it does not (or the part has none).
  std::string WindowFault(int vccMv, int vppMv) const;

  EpromDescription description_;
  const ByteWidePinout* pins_;
  int lines_;
  DataOutputs outputs_;
  PinLevels levels_;
  SupplyGuard guard_;
  uint64_t unconnected_ = 0;  // address pins past the part's lines that serve nothing else

  // The program strobe applied since pulseSince_, to pulseAddress_ with pulseData_.
  bool pulsing_ = false;
  uint64_t pulseSince_ = 0;
  uint32_t pulseAddress_ = 0;
  uint8_t pulseData_ = 0xFF;
  // Strobe time gathered on one address and data so far.
  uint32_t chargeAddress_ = 0;
  uint8_t chargeData_ = 0xFF;
  uint64_t chargeNs_ = 0;
  bool badStrobe_ = false;  // a strobe outside the window, reported once
};
