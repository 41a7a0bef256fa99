// The STK6000 8051 in its two-wire programming mode: a data line on P3.0 and a
// clock line on P3.1, byte frames acknowledged at a ninth clock between start
// and stop conditions (sim/chips/two_wire_slave.h).
//
// The maker publishes no programming interface for this part. The model is our
// own reading of the wire the programmer drives, kept consistent with it; its
// identification, sizes and times are ours as well (stand-ins):
// - Powered (VCC within 4.5..5.5 V, ground) and out of reset (RST low), the chip
//   is deaf until one frame carries the key 00 AA 7C; each key byte is
//   acknowledged as it matches, and the stop after the whole key enters the
//   mode (the key may come again in it). Power off or RST high leaves it.
// - Then a frame's first byte picks what it does: 7C the control register
//   (acknowledged only while no erase or lock runs, so "start, 7C, stop" polls
//   the chip); E0 / E2 set the byte pointer within half 0 / 1 of the selected
//   512-byte block (the next byte) and program each byte after that at the
//   pointer, which steps on; E1 / E3 read from the pointer of that half, one byte
//   after another while the host acknowledges. The E streams answer only after
//   7C 02 E0 has opened the code since the entry.
// - 7C 00 04 erases the whole code and the lock, 7C 00 08 sets the lock; either
//   starts at the stop and runs for its busy time, while the chip acknowledges
//   nothing. 7C 01 b selects block b (within the code), 7C 02 E0 opens the code.
// - A data byte programs from its eighth bit on for the byte program time; a
//   data byte completed before that time ended is lost (not acknowledged) and
//   breaks the rules: the host must pause after every byte. Programming only
//   clears bits. A locked chip reads 0xFF and takes no data byte.
// Any other byte, value or frame length breaks the rules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/two_wire_slave.h"
#include "sim/sim_chip.h"

class SimProgrammer;

constexpr BusySpan kStk6000ByteProgram{60'000, 90'000};
constexpr BusySpan kStk6000Erase{100'000'000, 300'000'000};
constexpr BusySpan kStk6000Lock{1'000'000, 5'000'000};
constexpr uint32_t kStk6000Block = 512;

// Pins as the DIP40 part numbers them.
constexpr int kStk6000Rst = 9;
constexpr int kStk6000Data = 10;   // P3.0
constexpr int kStk6000Clock = 11;  // P3.1
constexpr int kStk6000Xtal1 = 19;
constexpr int kStk6000Gnd = 20;
constexpr int kStk6000Ea = 31;
constexpr int kStk6000Vcc = 40;

struct Stk6000Part {
  std::string name;
  uint32_t codeSize = 4096;  // a multiple of kStk6000Block
  int minMv = 4500, maxMv = 5500;
};

const std::vector<Stk6000Part>& Stk6000Parts();

class Stk6000Chip : public SimChip {
 public:
  explicit Stk6000Chip(Stk6000Part part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return 40; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {kStk6000Vcc, part_.minMv, part_.maxMv}; }

  const Stk6000Part& part() const { return part_; }
  std::vector<uint8_t>& Code() { return code_; }
  bool Locked() const { return locked_; }
  bool InProgramMode() const { return entered_; }

  // Planted faults by code address; neverReady: an erase or lock never ends.
  ChipFaults faults;
  BusyTime busyTime = BusyTime::Typical;
  // Takes no entry and acknowledges nothing, as a missing chip.
  bool deaf = false;

 private:
  enum class Frame : uint8_t { None, Key, Control, Pointer, Read, Ignored };
  enum class Pending : uint8_t { None, Erase, Lock };

  void Power(const SimChipPins& pins);
  void Leave();
  void Tick();
  void Byte(uint8_t b);
  void FirstByte(uint8_t b);
  void ControlByte(uint8_t b);
  void DataByte(uint8_t b);
  void Stop();
  uint32_t Address() const { return block_ * kStk6000Block + half_ * 256 + pointer_; }
  uint8_t ReadCell() const;
  void Refuse(const std::string& why);

  Stk6000Part part_;
  std::vector<uint8_t> code_;
  bool locked_ = false;
  ChipClock clock_;
  TwoWireSlave bus_;
  bool powered_ = false;
  bool inReset_ = true;
  bool entered_ = false;
  bool keyDone_ = false;
  bool open_ = false;
  Frame frame_ = Frame::None;
  int position_ = 0;  // bytes of the frame so far
  uint8_t sub_ = 0;   // the control register's byte after 7C
  Pending pending_ = Pending::None;
  Pending running_ = Pending::None;
  InternalCycle cycle_;
  uint64_t programEnd_ = 0;
  uint32_t block_ = 0;
  uint32_t half_ = 0;
  uint32_t pointer_ = 0;
};

// Puts the chip where the named configuration reaches it: "stk6000_isp" on a
// target board at the end of the cable (RST and EA tied to the board's ground,
// VCC from the cable), "stk6000dip40" in the socket from row 1, and the 44-,
// 48- and 20-pin adapters ("stk6000_44pin", "stk6000_48pin", "stk6000_20pin").
// False for another name.
bool InsertStk6000(SimProgrammer& sim, std::shared_ptr<Stk6000Chip> chip, const std::string& configuration);
// The chip on a target board at the end of the cable of "stk6000_isp".
std::shared_ptr<SimChip> Stk6000OnIspCable(std::shared_ptr<Stk6000Chip> chip);
