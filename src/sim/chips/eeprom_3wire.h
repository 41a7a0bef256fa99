// 16-bit serial EEPROMs with the two-byte instruction set that the AK6420-type
// (most significant bit first), BR90-type and M6M80021 (least significant bit
// first) parts share. DI is taken at each rising edge of SK.
//
// Sources: AKM's AK6420A/40A/80A and AK6480C data sheets, its AK9844 data
// sheet (the same 16-bit instruction style), ROHM's BR9010..BR9016 data
// sheets; only excerpts were at hand, never a full instruction table. No
// source was found for the M6M80021. What each behaviour rests on:
//
// AK6420-type
//   documented  CS is active low and SK idles high: an instruction starts
//               when CS falls while SK is high. DO changes at SK's falling
//               edges. Writes need the write enable; writes are self-timed.
//               A hardware write-protect pin exists.
//   sibling     (AK9844, not confirmed for these parts) a 7-bit op-code and a
//               9-bit field: READ 1010100, WRITE 1010010, WREN 1010001 1,
//               WRDS 1010000 0; the write starts at the 32nd rising edge and DO
//               then shows ready (1) or busy (0) while CS stays low.
//   our reading a CS fall with SK low starts no instruction and is reported;
//               CS high ends one; the write-protect pin is package pin 6 and
//               protects while low;
//               the 2 Kbit part takes its word address in bits 8..2; the write
//               time (the C version gives 5 ms at most, the A versions nothing).
// BR90-type
//   documented  WC (pin 6) low refuses writes; R/B (pin 7) shows the write
//               cycle; writes erase the word first and are self-timed. The
//               turned package is the same pin-out moved by two pins (R/B 1,
//               VCC 2, ..., WC 8).
//   our reading R/B reads 0 while the write runs (its name's sense); the
//               op-codes (1010 1xxx READ, 1010 01xx WRITE, 1010 0011 WREN);
//               the address in the instruction's low bits read
//               backwards, the write's start at the 16th data bit, the write
//               time, and the bus: these parts share the AK parts' bitstream,
//               so they take CS active low as the AK parts do (the excerpts
//               give no polarity).
// M6M80021 (no source: all our reading) CS high selects; 1010 1001 + bit
//   number reads one status bit (0 ready, 1 write-protected); the first data
//   bit comes at the rising edge after the instruction.
//
// Our reading for every part (no excerpt says it): it takes no instruction
// during its write cycle (a broken rule), the M6M80021's status read aside.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"

struct ThreeWirePins {
  int cs, sk, di, dout, gnd, vcc;
  int protect;  // write-protect input, low protects (0: none)
  int ready;    // ready/busy output, 1 ready (0: none)
};

enum class ThreeWireBus {
  kStartOnCsFallWithSkHigh,  // CS active low, instruction start as the AK parts document it
  kCsLow,                    // selected while CS is low
  kCsHigh,                   // selected while CS is high
};

enum class ThreeWireOpcodes {
  kSevenBit,  // 7-bit op-code + 9-bit field (the AKM style)
  kLoose,     // 1010 1xxx READ, 1010 01xx WRITE, 1010 0011 WREN
};

struct ThreeWirePart {
  std::string name;
  uint32_t words;
  bool lsbFirst;
  // Address: the instruction's low `fieldBits` bits (in wire order). Most
  // significant bit first: the field shifted right by `shift`; least significant
  // first: the field read backwards (A0 first).
  int fieldBits;
  int shift;
  bool statusInstruction;  // 1010 1001 reads a status bit
  // The data bit after the instruction's sixteenth clock: at its falling edge
  // (false), or at the next rising edge (true).
  bool outputOnRise;
  int pinCount;
  ThreeWirePins pins;
  int minMv;
  int maxMv;
  BusySpan write;
  ThreeWireBus bus;
  ThreeWireOpcodes opcodes;
  bool readyOnDo;  // DO shows ready/busy after a write while still selected
};

const std::vector<ThreeWirePart>& ThreeWireParts();
const ThreeWirePart* FindThreeWirePart(std::string_view name);
// Parts whose package pin-out is the standard one turned by two pins (VCC on
// pin 2), which the older programmers take turned end for end at row 12.
bool ThreeWireRotated(const ThreeWirePart& part);

class ThreeWireEeprom : public SimChip {
 public:
  explicit ThreeWireEeprom(const ThreeWirePart& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {part_.pins.vcc, part_.minMv, part_.maxMv}; }

  const ThreeWirePart& part() const { return part_; }
  bool Busy() const { return cycle_.Running(); }
  bool WriteEnabled() const { return wen_; }

  // Word n: bytes 2n (low) and 2n + 1 (high); erased to 0xFF.
  std::vector<uint8_t> memory;
  ChipFaults faults;  // byte addresses; neverReady also keeps the ready signals at 0
  bool writeProtected = false;  // writes are refused; status bit 1 reads 1
  BusyTime busyTime = BusyTime::Worst;

 private:
  enum class Op { None, Read, Write, Enable, Disable, Status, Ignore };

  bool Active(int cs) const;
  void ChipSelect(int cs, int sk);
  void Rise(int di);
  void Fall();
  void Decode();
  Op OpOf(uint32_t cw) const;
  void StartWrite();
  void NextOutput();
  uint16_t Word(uint32_t n) const;
  bool Ready() const { return !Busy() && !faults.neverReady; }
  void Settle();

  ThreeWirePart part_;
  ChipClock clock_;
  InternalCycle cycle_;
  bool powered_ = false;
  bool overVoltage_ = false;
  bool lowClocked_ = false;
  bool wen_ = false;
  bool protectLow_ = false;  // the write-protect pin's level at the last change
  int cs_ = 0;
  int sk_ = 0;
  bool selected_ = false;
  int bits_ = 0;         // rising edges since selection
  uint32_t shift_ = 0;   // bits in, in wire order
  Op op_ = Op::None;
  uint32_t address_ = 0;
  uint32_t statusBit_ = 0;
  int outBits_ = 0;      // data bits shifted out
  int do_ = -1;
  bool showsReady_ = false;  // DO carries the ready signal
  uint32_t pendingWord_ = 0;
  uint32_t pendingAddress_ = 0;
};
