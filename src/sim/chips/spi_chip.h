// The pin side shared by SPI memories in 8-pin packages. The 25-series
// pin-out is 1 CS#, 2 SO, 3 WP#, 4 GND, 5 SI, 6 SCK, 7 HOLD#, 8 VCC; other
// families give theirs (SpiPinout).
//
// SI is sampled on the rising edge of SCK and SO changes on the falling edge
// (mode 0; mode 3 works the same way). The chip is selected by a falling edge
// of CS#, so a chip powered up with CS# low waits for CS# to go high first.
// SI changed in the same socket update as a rising SCK counts as set up before
// it. A clock edge in the same update as a CS# change is not counted: the chip
// needs set-up time after selection and hold time before release.
// HOLD# low pauses the chip (SO floats, clocks ignored); the pause starts and
// ends while SCK is low. RESET# low, on the chips that have it, ends any
// instruction and internal cycle and keeps the chip idle until it rises.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/chips/chip_common.h"

// Chip pins of the SPI lines; 0 for a line the package lacks.
struct SpiPinout {
  int cs, so, wp, gnd, si, sck, hold, vcc, reset;
};
constexpr SpiPinout k25SeriesPinout{1, 2, 3, 4, 5, 6, 7, 8, 0};

class SpiChip : public SimChip {
 public:
  int PinCount() const override { return 8; }
  void Inputs(const SimChipPins& pins) final;
  int Output(int pin) const final;
  void Advance(uint64_t ns) final;
  SimSupplyWindow SupplyWindow() const final;

  bool Busy() const { return cycle_.Running(); }

  // Mode-0 frames of `count` bits each (at most 8) whose edges change nothing
  // but SI and SCK, told at once: the same as Inputs() and Advance() at each
  // edge, without asking the socket again for pins that cannot have changed.
  // Where `out` is given, SI takes bit count-1-k of the frame's byte at the
  // start of bit k's low half; otherwise it stays. SO is sampled just before
  // each rising edge, as `soIdle` where the chip leaves it, into `in` (one
  // byte a frame, when given). The frames leave SCK low. False, with nothing
  // done, unless the chip is selected and clocking and every other pin is as
  // it last saw it: the caller then clocks edge by edge.
  struct Frames {
    const uint8_t* out = nullptr;
    uint8_t* in = nullptr;
    size_t frames = 1;
    int count = 8;
    uint64_t halfNs = 0;
    int soIdle = 1;
  };
  bool ClockFrames(const SimChipPins& pins, const Frames& frames);
  const SpiPinout& pinout() const { return pinout_; }

  std::vector<uint8_t> memory;  // erased to 0xFF
  ChipFaults faults;

 protected:
  SpiChip(uint32_t size, int minMv, int maxMv, SpiPinout pinout = k25SeriesPinout);

  // CS# fell: an instruction begins.
  virtual void Select(const SimChipPins& pins) = 0;
  // A whole byte came in; returns the byte to shift out next, or -1 to leave SO floating.
  virtual int Received(uint8_t byte) = 0;
  // CS# rose; `whole` when it rose on a byte boundary.
  virtual void Deselect(bool whole, const SimChipPins& pins) = 0;
  // Supply came up (volatile state to its power-up values) or went away.
  virtual void PowerUp() = 0;
  // The internal cycle ended: apply its effect.
  virtual void CycleDone() = 0;
  // RESET# fell: the instruction and the internal cycle are gone.
  virtual void Reset() {}
  // Every socket change: the level on the VCC pin, for parts that check its ceiling.
  virtual void SupplySeen(int) {}

  void StartCycle(uint64_t ns) { cycle_.Start(clock_, ns); }
  uint64_t Now() const { return clock_.Now(); }
  uint8_t ReadCell(uint32_t address) const { return faults.Read(address, memory[address]); }

 private:
  void Settle();
  bool SettleBusy();  // Settle(); whether a cycle still runs
  void PowerDown();
  // SCK changed to `sck` while selected; `si` is the level on SI.
  void Clock(int sck, int si);

  int minMv_;
  int maxMv_;
  SpiPinout pinout_;
  ChipClock clock_;
  InternalCycle cycle_;
  bool powered_ = false;
  int seenMv_ = 0;  // VCC at the last Inputs()
  int cs_ = 1;
  int sck_ = 0;
  bool selected_ = false;
  bool holding_ = false;
  bool resetting_ = false;
  int bits_ = 0;     // bits of the incoming byte so far
  uint8_t in_ = 0;
  int next_ = -1;    // byte to shift out from the next falling edge
  uint8_t out_ = 0;
  bool driving_ = false;
  int so_ = 1;
};
