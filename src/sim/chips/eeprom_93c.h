// 93-series Microwire serial EEPROMs in 8-pin packages, modelled at their pins:
// 1 CS, 2 SK, 3 DI, 4 DO, 5 GND, 6 ORG (PE on the 93S parts), 7 NC (PRE on
// the 93S parts), 8 VCC.
//
// With CS high, DI is taken at each rising edge of SK. Low bits before the
// start bit (a 1) are ignored; then come two opcode bits and the address, whose
// width follows the size and the organisation (ORG high or left open: 16 bits a
// location, low: 8). Where the address field is wider than the memory, its top
// bit is not decoded. READ 10 answers with a dummy 0 at the last address bit,
// then the data, most significant bit first, one bit per rising edge, and goes
// on with the next location for as long as the clock runs. WRITE 01 and ERASE
// 11 take one location, ERAL 00 10 and WRAL 00 01 all of them, EWEN 00 11 and
// EWDS 00 00 switch writing on and off (off at power-up). A programming
// instruction runs when CS falls after all its bits (later bits are ignored);
// a disabled chip starts nothing. During the self-timed cycle the chip takes no
// instruction; with CS high again DO shows busy (0), then ready (1), until the
// next start bit. Every write erases its locations first. ERAL and WRAL need
// VCC of 4.5 V or more.
//
// The 93S parts are 16-bit only. PE high lets WRITE and WRALL run; with PRE
// high the instructions reach the protect register: READ shows it (address,
// then the protect flag, 0 = on, then the one-time bit, 0 = frozen), PREN
// (00 11, needs EWEN) arms the next PRWRITE (01 and an address: the locations
// from that address up refuse writes), PRCLEAR (11 and all ones) or PRDS
// (00 00: freezes the register for good); those three need PE high. WRALL is
// refused while protection is on. The page write (11 with PRE low) is not
// modelled.
//
// Memory is kept as bytes: in 8-bit organisation address a is byte a; in
// 16-bit organisation word w is bytes 2w (low half) and 2w + 1 (high half).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"

struct Eeprom93Part {
  std::string name;
  uint32_t size;       // bytes
  int addressBits8;    // address bits in 8-bit organisation; 0: the part has none
  int addressBits16;   // address bits in 16-bit organisation
  bool protectRegister = false;  // pin 6 PE, pin 7 PRE and the protect register
  int minMv = 2700;
  int maxMv = 5500;
  BusySpan write{3'000'000, 10'000'000};  // WRITE, ERASE, ERAL, WRAL and the protect register
};

// Every 93-series part modelled, by name ("93C46", "93C86", "93S46", ...).
const std::vector<Eeprom93Part>& Eeprom93Parts();
const Eeprom93Part* FindEeprom93Part(std::string_view name);

class Eeprom93 : public SimChip {
 public:
  explicit Eeprom93(const Eeprom93Part& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return 8; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override;

  const Eeprom93Part& part() const { return part_; }
  bool Busy() const { return cycle_.Running(); }
  bool WriteEnabled() const { return enabled_; }
  // A word of the 16-bit organisation as the chip reads it.
  uint16_t Word(uint32_t word) const;

  std::vector<uint8_t> memory;  // erased to 0xFF
  ChipFaults faults;
  BusyTime timing = BusyTime::Typical;

  // The protect register of the 93S parts, as shipped: all ones, protection off.
  struct ProtectRegister {
    uint32_t address = 0xFFFF;
    bool on = false;
    bool frozen = false;  // PRDS ran: no protect-register instruction changes it again
  } protect;
  bool Protected(uint32_t word) const;

 private:
  enum class Phase { Idle, Instruction, Data, Reading, Done };
  // What an instruction does when CS falls; the programming ones then run as
  // the chip's internal cycle.
  enum class Pending { None, Enable, Disable, Arm, Write, EraseAll, WriteAll, ProtectWrite, ProtectClear, ProtectFreeze };

  void Rising(const SimChipPins& pins);
  void CsFell(const SimChipPins& pins);
  void Decode(const SimChipPins& pins);
  void StartRead(bool protectRegister);
  int NextReadBit();
  void Run(Pending what, const SimChipPins& pins);
  bool Allowed(Pending what, const SimChipPins& pins);
  void PowerDown();
  void Commit();
  void Store(uint32_t location, uint16_t value, bool wide);
  uint16_t Load(uint32_t location) const;
  int AddressBits() const { return wide_ ? part_.addressBits16 : part_.addressBits8; }
  uint32_t Locations() const { return wide_ ? part_.size / 2 : part_.size; }
  int DataBits() const { return wide_ ? 16 : 8; }

  Eeprom93Part part_;
  ChipClock clock_;
  InternalCycle cycle_;
  bool powered_ = false;
  int cs_ = 0;
  int sk_ = 0;
  bool enabled_ = false;
  bool prenArmed_ = false;
  bool status_ = false;  // DO shows ready/busy while CS is high

  Phase phase_ = Phase::Idle;
  bool wide_ = true;     // 16-bit organisation, taken at the start bit
  int bits_ = 0;         // bits after the start bit
  uint32_t shift_ = 0;
  uint32_t opcode_ = 0;
  uint32_t address_ = 0;
  bool pre_ = false;     // the instruction reaches the protect register
  Pending ready_ = Pending::None;  // runs when CS falls
  uint16_t data_ = 0;

  // Reading: the bits still to come from the current location.
  bool readProtect_ = false;
  uint32_t readAt_ = 0;
  uint32_t outWord_ = 0;
  int outLeft_ = 0;
  int do_ = -1;

  // The effect of the running cycle.
  Pending pending_ = Pending::None;
  uint32_t pendingAddress_ = 0;
  uint16_t pendingData_ = 0;
  bool pendingWide_ = true;
};
