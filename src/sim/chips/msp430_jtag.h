// MSP430 microcontrollers of the 1xx and 2xx families (CPU without the
// extended address range) as their 4-wire JTAG port sees them, from the
// maker's published guide to programming the MSP430 over JTAG and the parts'
// data sheets (pin-outs, memory maps, supply ratings).
//
// Pins: VCC, VSS, TCK, TMS, TDI (also TCLK), TDO, RST/NMI and, on parts that
// share the JTAG pins with port 1, TEST: JTAG works only while TEST is high;
// TEST rising resets the TAP. The part answers only while VCC lies in its
// operating range (1.8 V to 3.6 V) with VSS grounded; more than 4.1 V on VCC
// or a signal pin breaks its absolute maximum rating.
//
// The TAP is the standard state machine (sim/chips/jtag_tap.h); TDO is driven
// only in Shift-IR and Shift-DR. Instructions and data registers are shifted
// most significant bit first; the instruction values are those of the guide's
// most-significant-first tables:
//   0xC8 control-signal register (16 bit)     0x28 control-signal capture
//   0x82 data register (16 bit)               0xC2 quick data access
//   0xC1 address register (16 bit)            0x21 address capture
//   0xA1 data to address                      0xFF bypass
// Any other instruction is not modelled (reported, then treated as bypass).
// Capture-IR loads the JTAG identification, 0x89 (`jtagId`).
//
// Fuse: after power-up, or after TEST rises, the part senses its JTAG fuse
// when TMS goes low and high again without a TCK edge (the fuse check). Until
// a fuse check, and for good once the fuse is blown (`fuseBlown`), every
// instruction selects the one-bit bypass register: DR 0xAAAA then returns
// 0x5555, the guide's test for a blown fuse.
//
// Control-signal register (written under 0xC8): bit 0 R/W (1 read), 3
// HALT_JTAG, 4 BYTE, 10 TCE1 (JTAG takes the CPU), 11 POR (power-on reset
// while set), 12 RELEASE_LBYTE0, 13 TAGFUNCSAT. Captured with two status bits:
// 7 INSTR_LOAD (the CPU is about to fetch an instruction) and 9 TCE (the CPU
// is synchronised with JTAG). TCE1 synchronises at once unless RST is low or
// `neverSynchronises` is set. Test-Logic-Reset clears the register and hands
// the CPU back.
//
// While synchronised, TCLK is the CPU's clock: the level of TDI while the TAP
// rests in Run-Test/Idle (TDI changes in the other states are scan bits). Each
// rising TCLK edge is one CPU cycle:
// - running, about to fetch: the word the JTAG data register put on the bus
//   (a DR update under 0x82, taken by one cycle) or else the program's own
//   word at the PC is fetched and the PC steps by 2. Of the fed words the
//   model executes 0x4030 (MOV #n,PC: the next cycle takes n from the bus and
//   loads the PC) and 0x3FFF (JMP $); a word fetched from memory is stepped
//   over (the program itself is not run here). Any other fed word: reported.
// - HALT_JTAG set while about to fetch: the fetch happens (PC + 2) and the
//   CPU halts holding the instruction, which runs when HALT_JTAG is cleared.
// - halted under 0xA1: one memory access at the address register, read (R/W
//   1) into the data register or write of the data register; under 0xC2 the
//   PC steps by 2 and is the address of the access. So the guide's quick read
//   after loading the PC with start - 4 and halting reads start, start + 2...
// - after POR the CPU takes two cycles to load the reset vector.
//
// Memory (64 KiB address space): peripherals 0x0000-0x01FF, of which only the
// watchdog control word at 0x0120 is modelled (reads 0x69 in its high byte;
// a write must carry 0x5A there or it resets the CPU); RAM from 0x0200; the
// device-type word at 0x0FF0 in the boot ROM (the rest of it is not
// modelled); information memory from 0x1000; main flash up to 0xFFFF.
// Flash and information memory read as erased (0xFF) until a test sets them;
// writing them needs the flash controller, which is not modelled: a JTAG write
// there is reported and changes nothing. Accesses outside the part's map are
// reported.
//
// The device-type bytes at 0x0FF0 are those the open debuggers identify the
// parts by; no data sheet of these parts states them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/jtag_tap.h"

constexpr uint8_t kMsp430JtagId = 0x89;
constexpr int kMsp430MinMv = 1800;
constexpr int kMsp430MaxMv = 3600;
constexpr int kMsp430AbsoluteMaxMv = 4100;
constexpr uint16_t kMsp430Wdtctl = 0x0120;
constexpr uint16_t kMsp430DeviceType = 0x0FF0;
constexpr uint16_t kMsp430InfoStart = 0x1000;

// Chip pins of the JTAG port and supply (0: the package has none).
struct Msp430PinOut {
  int pinCount;
  int vcc, vss, tck, tms, tdi, tdo, rst, test;
};
// The 20-pin parts with TEST (SOWB/TSSOP 20, one numbering).
constexpr Msp430PinOut kMsp430Pins20 = {20, 2, 4, 15, 16, 17, 18, 7, 1};
// The 64-pin parts with dedicated JTAG pins (no TEST).
constexpr Msp430PinOut kMsp430Pins64 = {64, 1, 63, 57, 56, 55, 54, 58, 0};

struct Msp430Part {
  const char* name;
  Msp430PinOut pins;
  uint32_t flashBytes;  // main flash, ending at 0xFFFF
  uint16_t infoBytes;   // information memory from 0x1000
  uint16_t ramBytes;    // RAM from 0x0200
  uint8_t deviceType[2];  // bytes at 0x0FF0, 0x0FF1
};

const std::vector<Msp430Part>& Msp430Parts();
// Case is ignored; nullptr for an unknown name.
const Msp430Part* FindMsp430Part(const std::string& name);

class Msp430Jtag : public SimChip {
 public:
  explicit Msp430Jtag(const Msp430Part& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pins.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  SimSupplyWindow SupplyWindow() const override { return {part_.pins.vcc, kMsp430MinMv, kMsp430MaxMv}; }

  const Msp430Part& part() const { return part_; }

  // Settings a test plants.
  bool fuseBlown = false;
  uint8_t jtagId = kMsp430JtagId;
  bool neverSynchronises = false;

  // The cells as stored (flash, information memory, RAM; the device type).
  uint8_t Byte(uint16_t address) const { return memory_[address]; }
  void SetByte(uint16_t address, uint8_t value) { memory_[address] = value; }
  uint16_t Word(uint16_t address) const;
  void SetWord(uint16_t address, uint16_t value);

  // Every memory write the CPU took over JTAG, in order.
  struct Write {
    uint16_t address;
    uint16_t value;
    bool byte;
  };
  const std::vector<Write>& Writes() const { return writes_; }
  // The watchdog control word's low byte (0x00 after a reset: running).
  uint8_t WatchdogControl() const { return wdtctl_; }
  bool WatchdogHeld() const { return (wdtctl_ & 0x80) != 0; }

  // Probes for tests of the model.
  bool Powered() const { return powered_; }
  TapState Tap() const { return tap_.state(); }
  uint8_t Instruction() const { return ir_; }
  bool Synchronised() const { return tce_; }
  bool Halted() const { return tce_ && (control_ & kHalt) != 0; }
  uint16_t Pc() const { return pc_; }

 private:
  static constexpr uint16_t kRead = 0x0001;
  static constexpr uint16_t kHalt = 0x0008;
  static constexpr uint16_t kByte = 0x0010;
  static constexpr uint16_t kInstrLoad = 0x0080;
  static constexpr uint16_t kTce = 0x0200;
  static constexpr uint16_t kTce1 = 0x0400;
  static constexpr uint16_t kPor = 0x0800;

  void PowerUp();
  void ResetTap();
  void Puc();
  void TckEdge(const JtagTap::Edge& edge, int tdi);
  void Capture(bool ir);
  void Update(bool ir);
  void WriteControl(uint16_t value);
  void TclkRising();
  void Execute(uint16_t word, bool fed);
  uint16_t FetchFromBus();
  bool Bypassed() const;
  bool Modelled(uint8_t instruction) const;
  uint16_t Read(uint16_t address, bool byte);
  void WriteMemory(uint16_t address, uint16_t value, bool byte);
  bool InFlash(uint32_t address) const;
  bool InInfo(uint32_t address) const;
  bool InRam(uint32_t address) const;
  void CheckRatings(const SimChipPins& pins);

  const Msp430Part& part_;
  std::vector<uint8_t> memory_;
  std::vector<Write> writes_;

  bool powered_ = false;
  bool jtagEnabled_ = false;
  bool fuseChecked_ = false;
  int tms_ = 1;
  bool tmsLowSinceEdge_ = false;
  JtagTap tap_;
  uint8_t ir_ = 0xFF;
  uint8_t irShift_ = 0;
  uint16_t drShift_ = 0;
  int bypass_ = 0;
  bool bypassSelected_ = true;
  uint16_t control_ = 0;
  bool tce_ = false;
  int tclk_ = -1;  // TCLK as last seen in Run-Test/Idle (-1: not yet)
  int rst_ = 1;

  // The CPU under JTAG.
  uint16_t pc_ = 0;
  bool aboutToFetch_ = true;
  bool awaitImmediate_ = false;
  bool holding_ = false;  // halted with a fetched instruction
  uint16_t held_ = 0;
  bool heldFed_ = false;
  int resetCycles_ = 0;
  uint16_t data_ = 0;     // JTAG data register
  uint16_t address_ = 0;  // JTAG address register
  bool busFed_ = false;   // data_ waits on the bus for the next fetch
  uint8_t wdtctl_ = 0;

  std::vector<bool> overRating_;  // by chip pin, already reported
};

// A fresh model of a part of Msp430Parts(); nullptr for an unknown name.
std::shared_ptr<Msp430Jtag> MakeMsp430Jtag(const std::string& name);
