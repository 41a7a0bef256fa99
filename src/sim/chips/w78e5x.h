// Winbond's 40-pin flash 8051s in their parallel writer modes, in a DIP40 or
// PLCC44 package. Two kinds:
//
// W78MtpFlash: the W78E51..W78E516, their B versions and the W77E54/58.
// Sources: a third party's quote of the W77E51's data sheet (not the maker's
// own document) and the W78E51B data sheet's front page. Documented there,
// and no more: the control pins RST, ALE, PSEN, P3.0..P3.3 (A9CTRL, A13CTRL,
// A14CTRL, OECTRL), CE on P3.6, OE on P3.7, A0 on P1.0 and VPP on EA, with
// A15-A0 on P2 and P1 and the data on P0; programming at 12.5 V on EA with CE
// low and OE high; erase and erase verify at 14.5 V (the W77E51's); VCC 4.5
// to 5.5 V. Everything else below is our reading: the 0.5 V window; the 12.5 V
// erase for every part here (no data sheet of these parts was at hand to say
// whether they take the W77E51's 14.5 V); reads from 3.0 V; the levels that enter the writer mode; the
// operation codes; the pulse times; the identification bytes; the option
// bytes and their bits. The chip is in its writer mode while VCC is up, RST
// high, ALE low and PSEN high. The address is A0-A7 on P1 and A8-A15 on P2,
// data on P0. The operation is picked by P3.0..P3.3 (listed in that order),
// CE on P3.6 and OE on P3.7 (1 high, 0 low):
//   read              0000  CE 0  OE 0          P0 drives the byte
//   program verify    0000  CE 1  OE 0  EA VPP  P0 drives the byte
//   program           0000  CE pulse  OE 1  EA VPP
//   erase             1000  CE pulse  OE 1  EA VPP
//   erase verify      1001  CE 1  OE 0  EA VPP  P0 drives the byte
//   identification    1000  CE 0  OE 0          A0 low the company byte
//                                               (0xDA), A0 high the device's
// Programming and erase take EA at 12.5 V +- 0.5 V and VCC at 4.5..5.5 V; the
// array reads from 3.0 V. A program pulse (CE low with the levels standing)
// clears the bits that are 0 on P0 when it lasts at least 95 us; an erase
// pulse of at least 95 ms returns code and option bytes to 0xFF. Without the
// programming voltage the same pulse only disables the outputs.
// The option bytes lie at the top of the address space: the security byte at
// 0xFFFF (bit 0 lock, 1 MOVC inhibit, 2 encryption, 7 the crystal range) and
// two more at 0xFFFE and 0xFFFD. 0xFFFF is never code; on the 64 KB parts
// 0xFFFE and 0xFFFD are code. With the lock bit programmed code reads answer
// 0xFF and code programming does nothing; the option bytes stay readable.
// The encryption's scrambling of reads is not published: a code read of a
// part with encryption on and lock off is reported, not answered.
//
// W78BootFlash: the C and D versions and the parts with a boot area
// (W78E51C..W77E532). No source: no writer mode of theirs is published, and
// every behaviour below is our reading of the writers' wire behaviour, not a
// documented fact. The chip enters its writer
// mode when RST falls while VCC is up, PSEN, ALE and EA are low and P2.6,
// P2.7 high; it leaves it when RST rises or power goes. The address is A0-A7
// on P1, A8-A15 on P2 and A16 on P3.7; P3.6 high selects the boot area (its
// size's low address bits), and there address 0xFFFF (A0-A15) is the option
// byte. P3.3..P3.0 (listed in that order) pick the operation, P3.5 selects
// the read (low) or write (high) states and P3.4 is the strobe:
//   read            LLLL  P3.5 L  P3.4 L        P0 drives the byte
//   identification  HHLH  P3.5 L  P3.4 L        0xDA
//                   HHLL  P3.5 L  P3.4 L        the device byte
//   program         LLLH  P3.5 H  P3.4 pulse    clears the 0 bits of P0
//   erase           LHHL  P3.5 H  P3.6 H  P3.4 falls: a self-timed cycle
//                   returns main flash, boot area and option byte to 0xFF
// No programming voltage: EA may carry up to VCC + 0.5 V. Program and erase
// need VCC at 4.5..5.5 V; reads work from the part's lowest supply. The
// writers hold the strobe low for one strobe wait: a program pulse of at
// least 5 us programs; the erase ends within the four long waits they give
// it. A programmed option bit 0 (the lock) makes code and boot reads answer
// 0xFF and their programming do nothing.
//
// Both: programming only clears bits; what breaks the rules above (a high
// voltage on EA before VCC or above its maximum, VCC above its absolute
// maximum, a short program or erase pulse, address or data changed during a
// pulse, program or erase with VCC low, power or the writer mode lost during
// a pulse or the erase cycle, a strobe during the erase cycle, an erase with
// P3.6 low) is a violation
// (sim_chip.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

enum class W78Kind : uint8_t { kMtp, kBoot };

struct W78e5xPart {
  std::string name;
  W78Kind kind = W78Kind::kMtp;
  uint32_t codeSize = 0;
  uint32_t bootSize = 0;  // the boot area of W78BootFlash parts
  uint8_t device = 0;
  int vccMinMv = 3000;  // the lowest supply the array reads at
  int vccMaxMv = 5500;
};

constexpr uint8_t kWinbondCompany = 0xDA;

// "W78E51".."W77E58" (W78MtpFlash) and "W78E51C".."W77E532", with
// "W78E58B+4K" and "W78E516B+4K" for the boot-area versions of the names the
// MTP list also has (W78BootFlash).
const std::vector<W78e5xPart>& W78e5xParts();
const W78e5xPart* FindW78e5xPart(std::string_view name);

// What both kinds share: package, supply checks, the data port.
class W78e5xChip : public SimChip {
 public:
  W78e5xChip(const W78e5xPart& part, const Mcs51Package& package);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return package_.pinCount; }
  int Output(int pin) const override;
  SimSupplyWindow SupplyWindow() const override { return {package_.pin[kMcs51Vcc], part_.vccMinMv, part_.vccMaxMv}; }

  const W78e5xPart& part() const { return part_; }
  const Mcs51Package& package() const { return package_; }

  std::vector<uint8_t> code;  // erased: 0xFF
  ChipFaults faults;          // by code address

 protected:
  static constexpr int kProgramMinMv = 4500;
  static constexpr int kVccAbsMaxMv = 7000;

  int Level(const SimChipPins& pins, Mcs51Signal s) const { return pins.Level(package_.pin[s]); }
  int Mv(const SimChipPins& pins, Mcs51Signal s) const { return pins.Millivolts(package_.pin[s]); }
  // VCC over its rating; EA over `eaMaxMv` (`why` says what that limit is).
  void CheckVoltages(const SimChipPins& pins, int eaMaxMv, const char* why);
  bool Powered(const SimChipPins& pins) const;
  uint8_t DataPort(const SimChipPins& pins) const;
  uint32_t Lines(const SimChipPins& pins, int port, int count) const;
  void Drive(uint8_t value) {
    driving_ = true;
    out_ = value;
  }
  void Float() { driving_ = false; }
  bool ProgramSupply(const SimChipPins& pins, const char* what);
  uint8_t ReadCode(uint32_t address) const { return faults.Read(address, code[address]); }
  void ProgramCode(uint32_t address, uint8_t data) {
    code[address] = faults.Programmed(address, uint8_t(code[address] & data));
  }

  W78e5xPart part_;
  const Mcs51Package& package_;
  ChipClock clock_;

 private:
  bool vccOverNoted_ = false;
  bool eaNoted_ = false;
  bool driving_ = false;
  uint8_t out_ = 0xFF;
};

// The byte-level pulse both kinds time: levels taken when the strobe falls
// must stand until it rises.
struct W78Pulse {
  bool low = false;
  bool counts = false;
  uint64_t since = 0;
  int operation = 0;
  uint32_t address = 0;
  uint8_t data = 0xFF;
  bool bootArea = false;
};

class W78MtpFlash : public W78e5xChip {
 public:
  explicit W78MtpFlash(const W78e5xPart& part, const Mcs51Package& package = Mcs51Dip40());

  void Inputs(const SimChipPins& pins) override;

  // 0xFFFD, 0xFFFE, 0xFFFF (the security byte) in that order; on the 64 KB
  // parts the first two are code and these stay 0xFF.
  std::array<uint8_t, 3> options{0xFF, 0xFF, 0xFF};
  uint8_t Security() const { return options[2]; }

  static constexpr int kVppMinMv = 12000, kVppMaxMv = 13000, kVppAbsMaxMv = 14000;
  static constexpr uint64_t kProgramPulseNs = 95'000;
  static constexpr uint64_t kErasePulseNs = 95'000'000;

 private:
  enum Op { kNone, kRead, kVerify, kProgram, kErase, kEraseVerify, kIdentify };
  Op OpOf(const SimChipPins& pins) const;
  // Index into options for an option address, -1 for code.
  int OptionIndex(uint32_t address) const;
  // The byte a read answers, -1 where the chip does not answer.
  int ReadAt(uint32_t address);
  void PulseEnds();
  void Watch(int pattern, uint32_t address, uint8_t data, bool vpp);

  W78Pulse pulse_;
  int ce_ = 1;
  bool encryptedNoted_ = false;
  bool vppEarlyNoted_ = false;
};

class W78BootFlash : public W78e5xChip {
 public:
  explicit W78BootFlash(const W78e5xPart& part, const Mcs51Package& package = Mcs51Dip40());

  void Inputs(const SimChipPins& pins) override;
  void Advance(uint64_t ns) override;

  std::vector<uint8_t> boot;  // erased: 0xFF
  uint8_t option = 0xFF;
  ChipFaults bootFaults;  // by boot-area offset; neverReady is read from faults
  BusyTime busy = BusyTime::Worst;
  bool InWriterMode() const { return writer_; }
  bool Erasing() const { return erase_.Running(); }

  static constexpr uint64_t kProgramPulseNs = 5'000;
  static constexpr BusySpan kEraseTime{20'000'000, 30'000'000};

 private:
  enum Op { kNone, kRead, kCompany, kDevice, kProgram, kErase };
  Op OpOf(const SimChipPins& pins) const;
  void StrobeFalls(const SimChipPins& pins);
  void StrobeRises();
  void Program(uint32_t address, bool bootArea, uint8_t data);
  uint8_t ReadAt(uint32_t address, bool bootArea) const;
  bool Locked() const { return !(option & 1); }
  void Settle();
  void Refresh();

  InternalCycle erase_;
  W78Pulse pulse_;
  bool writer_ = false;
  bool powered_ = false;
  int rst_ = 0;
  int strobe_ = 1;
  // What the pins last showed in the writer mode.
  Op op_ = kNone;
  int pattern_ = 0;
  uint32_t address_ = 0;
  bool bootArea_ = false;
  uint8_t data_ = 0xFF;
  int vccMv_ = 0;
};
