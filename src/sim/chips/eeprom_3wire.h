// 16-bit serial EEPROMs with the two-byte instruction set that the AK6420-type
// (most significant bit first), BR90-type and M6M80021 (least significant bit
// first) parts share. CS high selects; DI is taken at each rising edge of SK.
// In wire order every instruction opens with 1010:
//   1010 1xxx + address      READ: words stream out while the clock runs
//   1010 01xx + address + D  WRITE one word
//   1010 0011 + 8 bits       write enable, held until power goes
//   1010 1001 + bit number   (M6M80021) one status bit: 0 ready, 1 write-protected
// The address takes the low bits of the 16-bit instruction; on the larger
// parts its high bits sit in the first byte.
//
// Not modelled from the data sheets (they were not at hand): only the
// instructions above exist, and their forms, the address placement, the first
// data bit's timing and the start of the write cycle follow the instructions
// the programs send. The write cycle starts when the sixteenth data bit is in
// (the programs hold CS high through the write time); the chip takes no other
// instruction until it ends. The pins beside CS, SK, DI and DO (a program-enable
// or organisation pin) carry nothing in the model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"

struct ThreeWirePins {
  int cs, sk, di, dout, gnd, vcc;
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
  ChipFaults faults;  // byte addresses; neverReady also keeps the ready bit at 0
  bool writeProtected = false;  // writes are refused; status bit 1 reads 1
  BusyTime busyTime = BusyTime::Worst;

 private:
  enum class Op { None, Read, Write, Enable, Status, Ignore };

  void Rise(int di);
  void Fall();
  void Decode();
  void StartWrite();
  void NextOutput();
  uint16_t Word(uint32_t n) const;
  void Settle();

  ThreeWirePart part_;
  ChipClock clock_;
  InternalCycle cycle_;
  bool powered_ = false;
  bool overVoltage_ = false;
  bool lowClocked_ = false;
  bool wen_ = false;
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
  uint32_t pendingWord_ = 0;
  uint32_t pendingAddress_ = 0;
};
