// The STC12C5A parts (STC12C5AxxS2/AD, 5 V, and STC12LE5AxxS2/AD, 3.3 V) as
// their ROM boot loader shows them on the serial line. STC does not publish
// the loader's protocol: the frames, checksums and answers below are our
// reading of the writer's own command stream, and the times are ours too. The
// pins, supply ranges, flash sizes and option bits follow the data sheet.
//
// Start: the loader listens for kStcListenWindowNs after the chip starts to
// run (VCC inside its range, ground, a clock on XTAL1 unless the options pick
// the internal RC, and RST low where option byte 0 bit 0 makes it the reset
// pin; with option byte 3 bit 0 clear only while P1.0 and P1.1 are low). In
// that window two 0x7F characters in a row at the family's parity and length
// (any bit time) make it answer with its status frame at that bit time; after
// the window it runs the user program and stays silent until the next start.
//
// Frames: the host's are 46 B9 6A, a 16-bit length counting from 0x6A to the
// end byte, a command, its payload, the 16-bit sum of the bytes from 0x6A to
// the payload's last, and 0x16; the loader's the same with 0x68 for 0x6A. A
// frame with a wrong header, length, sum or end byte, or any character at
// other line settings than the loader's, is ignored. The loader's answers:
//   status  command 0x50: bytes 6,7 the clock count c (oscillator in MHz =
//           c x 0.01656; the 16-bit counts up to byte 21 all c), 22 firmware
//           version, 23 its letter, 25,26 the MCU code, 28,29,30 and 32 the
//           option bytes 0..3
//   0x50    (09 00 36 01 and the MCU code): 46 B9 68 00 07 8F 00 FE 16
//   0x8F    announces the new speed: echoed
//   0x8E    confirms it: echoed at the old speed; from then on the loader
//           understands only the bit time 297045 / c
//   0x84    erases the whole flash to 0xFF; answered (9 bytes) when done
//   0x00    00 00 address 00 80 and 128 bytes: programmed (bits 1 to 0 only);
//           answered with 10 bytes (payload: the block's 8-bit sum)
//   0x69    end of writing: 9 bytes
//   0x8D    option bytes 0, 1, 2 at payload 0..2 and 3 at payload 8: kept,
//           reported by the next status frame; echoed (29 bytes)
// A frame that arrives while the loader is still erasing or programming is
// ignored; a command it does not know is a violation. The firmware version,
// its letter and the MCU codes are stand-ins of ours (STC publishes none).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/config_uart_bridge.h"
#include "sim/sim_chip.h"

struct StcLoaderPart {
  std::string name;
  uint32_t flashBytes = 0;
  int minMv = 0;
  int maxMv = 0;
  std::array<uint8_t, 2> mcuCode{};  // status bytes 25 and 26 (stand-ins)
  uint16_t parity = 1;               // the family's line format
  uint8_t charBits = 11;
};

// STC12C5A08/16/32/40/48/52/56/60 S2 and AD, STC12LE5A the same.
const std::vector<StcLoaderPart>& StcLoaderParts();
const StcLoaderPart* FindStcLoaderPart(const std::string& name);

constexpr uint64_t kStcListenWindowNs = 1'000'000'000;
// The bit time that follows the speed change: 297045 / c, in the bridge's ticks.
constexpr uint32_t kStcSpeedNumerator = 297045;
// c per hertz of the oscillator: c = f / 16560 (0.01656 MHz per count).
constexpr uint32_t kStcHzPerCount = 16560;
// The internal RC oscillator the options can pick (a stand-in frequency).
constexpr uint32_t kStcInternalRcHz = 11'000'000;

class StcLoader : public SimChip, public UartTarget {
 public:
  explicit StcLoader(const StcLoaderPart& part, const Mcs51Package& package = Mcs51Dip40());

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return package_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  void Advance(uint64_t ns) override { clock_.Advance(ns); }
  SimSupplyWindow SupplyWindow() const override;

  int RxdPin() const override { return Pin(Mcs51Port(3, 0)); }
  int TxdPin() const override { return Pin(Mcs51Port(3, 1)); }
  void UartReceived(uint8_t byte, const UartLine& line, uint64_t now) override;
  void ReceiveArmed(uint64_t now) override { answers_.Armed(now); }
  std::optional<UartChar> TakeSent(uint64_t until) override { return answers_.Take(until); }

  const StcLoaderPart& part() const { return part_; }
  int Pin(Mcs51Signal signal) const { return package_.pin[signal]; }
  std::vector<uint8_t>& Flash() { return flash_; }
  const std::vector<uint8_t>& Flash() const { return flash_; }

  // Option bytes 0..3 as the loader keeps them (factory: all 0xFF).
  std::array<uint8_t, 4> options{0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t firmwareVersion = 0x62;  // stand-ins
  char firmwareLetter = 'I';

  // What a test sets.
  // The clock count reported; unset: from the oscillator the chip runs on.
  std::optional<uint16_t> clockCount;
  // Sync bursts that pass unanswered after each start (6: the 7th is answered).
  int missedBursts = 0;
  // The loader never answers (its ROM loader disabled or broken).
  bool silentLoader = false;
  // The bit time the loader takes after the speed change; unset: 297045 / c.
  std::optional<uint32_t> newBitTime;
  // Answers the 0x50 frame with a frame that refuses the speed.
  bool refuseSpeed = false;
  // The erase answer comes this many receive calls late.
  int eraseLateCalls = 0;
  // The block at this address is answered with a short frame and not written.
  std::optional<uint32_t> shortAnswerAt;
  ChipFaults faults;
  BusyTime busy = BusyTime::Typical;

 private:
  enum class State { kOff, kSync, kFrames, kUserProgram };

  bool Running(const SimChipPins& pins) const;
  uint32_t OscillatorHz(const SimChipPins& pins) const;
  uint16_t ClockCount() const;
  UartLine Line(uint32_t bitTime) const { return {part_.parity, uint16_t(bitTime), part_.charBits}; }
  void Answer(uint8_t command, const std::vector<uint8_t>& payload, uint64_t readyAt, int lateCalls = 0);
  void SendStatus(uint64_t now);
  void FrameByte(uint8_t byte, uint64_t now);
  void Frame(uint64_t now);
  void Erase(uint64_t now);
  void WriteBlock(const std::vector<uint8_t>& payload, uint64_t now);

  StcLoaderPart part_;
  const Mcs51Package& package_;
  std::vector<uint8_t> flash_;
  ChipClock clock_;
  State state_ = State::kOff;
  uint64_t startedAt_ = 0;
  uint32_t oscillatorHz_ = 0;
  int syncRun_ = 0;  // 0x7F characters in a row
  int bursts_ = 0;   // bursts seen since the start
  uint32_t bitTime_ = 0;
  bool speedAnnounced_ = false;
  uint64_t busyUntil_ = 0;
  int suppliedPin_ = 0;  // a signal pin carrying a supply, reported once
  std::vector<uint8_t> frame_;
  UartAnswers answers_;
};

// The chip on a target board at the end of the cable of "stc_isp": RXD, TXD
// and XTAL1 on the cable's lines, VCC from the cable, the board's ground; the
// board holds RST low and leaves P1.0 and P1.1 low.
std::shared_ptr<SimChip> StcLoaderOnIspCable(std::shared_ptr<StcLoader> chip);
