// The MSU29 flash 8051s in their parallel programming mode, at their pins in
// a DIP40 or PLCC44 package: MSU2951 to MSU2958 (4 to 32 KB) and the 64 KB
// MSU2964. No programming description of the maker was at hand: what follows
// is our reading of the programmers' wire behaviour, and every time below is
// ours.
//
// Both enter programming mode as an 8051 leaves reset: with VCC in its window
// (4.5 to 5.5 V), GND grounded, EA high and RST high, the chip takes nothing
// until it has seen 24 oscillator periods on XTAL1 (two machine cycles):
// rising edges the programmer drives, or time with the programmer's clock on
// the pin. After that it needs no clock. RST low or power lost leaves the mode.
// EA is a logic level (the programmers put at most 5 V on it); more than 6.5 V
// on it, or VCC above 7 V, breaks the rules.
//
// MSU2951..MSU2958: address A0-A7 on P1, A8 up on P2.0; data on P0; P3.0 to
// P3.3 low in every mode, P3.4 and P3.5 pick it, PSEN reads or writes:
//   PSEN low,  P3.5 P3.4 = L L   read: with ALE low and P3.7 high the chip
//                                drives P0 with the byte at the address
//   PSEN high, H H               program
//   PSEN high, L L               erase
//   PSEN high, H L               lock
// A strobe is P3.7 low, then high, with ALE low; mode, address and data are
// taken as P3.7 rises. Program: the byte programs in a 50 us cycle; a strobe
// during it, or power lost, breaks the rules and loses the byte. Lock: a
// 100 us cycle sets the lock. Erase with P0 0xFF: the array and the lock are
// erased once ALE has stayed low for 500 ms after the strobe, the shortest
// erase the programmers offer; ALE rising or power lost before then breaks
// the rules and erases nothing. An erase strobe with P0 0x00 is the
// programmers' pre-erase step, which has no effect the wire can show; other
// values are no command.
//
// MSU2964: a JEDEC-command flash array behind the 8051's pins, with the ports
// turned round: A0-A7 on P0, A8-A15 on P2, data on P1, ALE the chip enable,
// PSEN the output enable, P3.7 the write enable. P3.0..P3.3 pick the function
// (P3.4 to P3.6 high):
//   L L L L   the flash array: the command set, times and status of the 29F
//             model (flash_29f.h): unlock 0xAA at 0x5555 and 0x55 at 0x2AAA,
//             0xA0 byte program, 0x80 + unlock + 0x10 chip erase, 0x90
//             autoselect; the times of the 5 V 39SF-type core (14 us a byte,
//             20 at most; chip erase 70 ms, 100 at most)
//   H L L H   pre-erase: P3.7 low for at least 500 us with ALE low and PSEN
//             high erases the array and the lock
//   L H L H   lock: P3.7 low for at least 100 us likewise sets the lock
// While locked the array reads 0xFF and takes no write cycle; only the
// pre-erase clears the lock. The identification bytes are stand-ins.
//
// Programming only clears bits; erase gives 0xFF. A locked MSU2951..2958
// reads 0xFF and takes no program strobe; its erase clears the lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/flash_29f.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

struct Msu29Part {
  std::string name;
  uint32_t size = 0;      // bytes of the array
  bool jedec = false;     // MSU2964
};

// MSU2951 .. MSU2958, MSU2964.
const std::vector<Msu29Part>& Msu29Parts();
const Msu29Part* FindMsu29Part(std::string_view name);

// The reset an 8051 leaves before it takes programming commands: 24
// oscillator periods with RST high and the supply up.
class Mcs51ResetWait {
 public:
  // Levels and clock of one socket change; true once the reset is over.
  bool Update(uint64_t now, bool poweredWithRst, int xtal1Level, uint32_t clockHz);
  bool Done() const { return done_; }

 private:
  bool running_ = false;
  bool done_ = false;
  double periods_ = 0;     // edges counted and periods of the programmer's clock
  uint32_t clockHz_ = 0;   // the clock on XTAL1 since the last change
  uint64_t last_ = 0;
  int xtal1_ = 0;
};

class Msu2958 : public SimChip {
 public:
  Msu2958(const Msu29Part& part, const Mcs51Package& package);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return package_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {package_.pin[kMcs51Vcc], 4500, 5500}; }

  bool Locked() const { return locked; }
  bool Busy() const { return cycle_ != Cycle::kNone; }

  std::vector<uint8_t> code;  // erased: 0xFF
  bool locked = false;
  // Planted faults by address; neverReady: no program, lock or erase ever ends.
  ChipFaults faults;

 private:
  enum class Mode : uint8_t { kNone, kRead, kProgram, kErase, kLock };
  enum class Cycle : uint8_t { kNone, kProgram, kLock, kErase };

  int Level(const SimChipPins& pins, Mcs51Signal s) const { return pins.Level(package_.pin[s]); }
  Mode ModeOf(const SimChipPins& pins) const;
  void Strobe();
  void Settle();
  void PowerDown();
  void Refresh();

  Msu29Part part_;
  const Mcs51Package& package_;
  std::array<int8_t, 49> signalOf_;
  std::vector<Mcs51Signal> lines_;
  ChipClock clock_;
  Mcs51ResetWait reset_;

  bool powered_ = false;
  bool vccNoted_ = false;
  bool eaNoted_ = false;
  Mode mode_ = Mode::kNone;
  bool ready_ = false;
  int ale_ = 1;
  int p37_ = 1;
  uint32_t address_ = 0;
  uint8_t p0_ = 0xFF;

  Cycle cycle_ = Cycle::kNone;
  uint64_t cycleEnd_ = 0;
  uint32_t cycleAddress_ = 0;
  uint8_t cycleData_ = 0xFF;

  bool driving_ = false;
  uint8_t out_ = 0xFF;
};

class Msu2964 : public SimChip {
 public:
  Msu2964(const Msu29Part& part, const Mcs51Package& package);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return package_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {package_.pin[kMcs51Vcc], 4500, 5500}; }
  void TakeViolations(std::vector<std::string>& into) override;

  bool Locked() const { return locked; }
  // The flash array and its faults (flash->memory, flash->faults, flash->neverReady).
  Flash29f& Flash() { return *flash_; }
  std::vector<uint8_t>& code() { return flash_->memory; }

  bool locked = false;

 private:
  enum class Function : uint8_t { kNone, kFlash, kPreErase, kLock };
  class FlashView;
  // The levels of the control pins, read once per socket change.
  struct Lines {
    int p3[8];
    int ale, psen, rst, ea, xtal1;
  };

  int Level(const SimChipPins& pins, Mcs51Signal s) const { return pins.Level(package_.pin[s]); }
  Lines LinesOf(const SimChipPins& pins) const;
  static Function FunctionOf(const Lines& l);
  void ModePulse(const Lines& l);

  Msu29Part part_;
  const Mcs51Package& package_;
  std::array<int8_t, 49> flashPinOf_;  // chip pin -> pin of the flash array's 32-pin model, 0 none
  std::unique_ptr<Flash29f> flash_;
  ChipClock clock_;
  Mcs51ResetWait reset_;

  bool powered_ = false;
  bool vccNoted_ = false;
  bool eaNoted_ = false;
  Function function_ = Function::kNone;
  // A pre-erase or lock pulse of P3.7.
  bool pulseLow_ = false;
  Function pulseFunction_ = Function::kNone;
  uint64_t pulseSince_ = 0;
  int p37_ = 1;
  // What the array was last shown: its chip enable and supply.
  int arrayCe_ = 0;
  int arrayVcc_ = -1;
  bool arrayGrounded_ = false;
};
