// The PT2804 (64 KB) and PT2808 (128 KB) flash 8051s in their parallel
// programming mode, at their pins in a DIP40 or PLCC44 package. The maker
// publishes no programming description: the pins, the control sequences and
// every time below are our reading of the programmers' wire behaviour.
//
// The address is A0-A7 on P1 and A8-A15 on P2, data on P0; eight control
// lines C0..C7 on P3.0..P3.7. On the PT2808, C6 is A16; on the PT2804 it
// reaches nothing. Below, a control state is written as the byte of C7..C0
// with C6 left out (0).
//
// The chip works while VCC lies in 4.5 to 5.5 V and GND is grounded, from the
// first rise of C0 after VCC came up; C0 low, or power lost, stops it.
//   0xAF                     read: the chip drives P0 with the byte at the
//                            address
//   0xB1 > 0xB5 > 0x35 > 0x15   (C2 up, C7 down, C5 down, one at a time, C4
//                            high) opens a 64-byte page: each rise of C1
//                            (0x17) loads P0 at the address into the page
//   0x15 > 0x95 > 0x91 > 0xB1   (C7 up, C2 down, C5 up) closes it: the page's
//                            loaded bytes program in 500 us
//   0xA1 > 0xA5 > 0x25 > 0x05   (the opening with C4 low) starts the chip
//                            erase, which runs while 0x05 holds: leaving it
//                            after 100 ms or more leaves the array erased
// Breaking the rules: a byte of another page in one load, a page left other
// than by its closing sequence (its bytes are lost), a page opened or power
// lost while the last one programs (that one is lost), an erase left or power lost before
// 100 ms (nothing is erased), a byte past the array, VCC above 7 V.
// Programming only clears bits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/sim_chip.h"

struct Pt280xPart {
  std::string name;
  uint32_t size = 0;  // 64 or 128 KB; 128 KB parts take A16 on C6
};

// PT2804, PT2808.
const std::vector<Pt280xPart>& Pt280xParts();
const Pt280xPart* FindPt280xPart(std::string_view name);

class Pt280x : public SimChip {
 public:
  Pt280x(const Pt280xPart& part, const Mcs51Package& package);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return package_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {package_.pin[kMcs51Vcc], 4500, 5500}; }

  bool Busy() const { return programming_ || erasing_; }

  std::vector<uint8_t> code;  // erased: 0xFF
  // Planted faults by address; neverReady: no page program or erase ever ends.
  ChipFaults faults;

 private:
  int Level(const SimChipPins& pins, Mcs51Signal s) const { return pins.Level(package_.pin[s]); }
  void Control(uint8_t state);
  void Load();
  void Settle();
  void Stop(const char* why);
  void Refresh();

  Pt280xPart part_;
  const Mcs51Package& package_;
  std::array<int8_t, 49> signalOf_;
  ChipClock clock_;

  bool powered_ = false;
  bool vccNoted_ = false;
  bool working_ = false;
  int c0_ = 0;
  uint8_t state_ = 0;  // control lines, C6 left out
  int step_ = 0;       // how far an opening or closing sequence has come
  uint8_t base_ = 0;   // the state it started from
  uint32_t address_ = 0;
  uint8_t p0_ = 0xFF;

  bool loading_ = false;
  std::vector<std::pair<uint32_t, uint8_t>> page_;
  bool programming_ = false;
  uint64_t programEnd_ = 0;
  std::vector<std::pair<uint32_t, uint8_t>> programmed_;
  bool erasing_ = false;
  uint64_t eraseSince_ = 0;

  bool driving_ = false;
  uint8_t out_ = 0xFF;
};
