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
//
// The other loader families differ from it only in what StcLoaderVariant
// holds, again our reading of each writer's stream: the STC12C54 and
// STC12C2052 loaders talk 8 bits without parity, close frames with an 8-bit
// sum, take no 0x50 frame, switch to 594090 / c and then take five silent
// 0x80 checks, and report option bytes 1, 2, 3 at status bytes 28, 29, 30 and
// option bytes 0 and 3 again at 34 and 38; the STC12C56 and STC12C52 ones take
// a 41-byte option frame (the 40-byte one with an 8-bit sum for the 8-bit
// loaders) with option bytes 0..3 at payload 9, 11, 12 and 17. The STC12C54
// loader answers only the blocks below 512 and only the first option frame
// after a start (its writer sends the rest blind and the option frame three
// times); the STC10 and STC11 ones answer the erase with 16 bytes.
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

// The STC15F100 loader runs on its internal RC oscillator, answers the status
// request 0x80, takes two 0x65 calibration frames and then 0x8E, after which it
// understands only bit time 190 (answering 0x8E there, after a pause that
// lets the host retune: our reading, 10 ms), writes 64-byte blocks
// and keeps an RC trim word with the option bytes (0x8D: bytes 0, 1, 2 at 0..2,
// the RC word at 3 and 4, byte 3 at 12). The STC89 loader answers the sync
// with 68 00 length 50, counts, firmware at 20, its letter at 21, the option
// byte at 22 (bit 0 EN6T), MCU code at 24, an 8-bit sum and 16; a 0x8F and
// 0x8E pair picks a bit time from its speed table (timer reload 26: 1240, 13:
// 626), halved when EN6T is 0; it answers 0x80 checks and the erase with
// 46 B9 68 00 06 80 EE 16 and takes the mode frame 0x8D (b, FF, CC, FF) as its
// option byte without answering.
enum class StcLoaderStyle { kClassic, kStc15, kStc89 };

// What one loader family does differently on the line.
struct StcLoaderVariant {
  const char* name;
  uint16_t parity = 1;  // line format
  uint8_t charBits = 11;
  bool sum8 = false;                          // one checksum byte (the 8-bit sum) instead of two
  uint32_t speedNumerator = 297045;           // the bit time after the change: numerator / c
  bool wideStatus = false;                    // option bytes 1,2,3 at 28..30, 0 at 34, 3 at 38
  bool speedChecks = false;                   // 0x80 frames after the change, taken silently
  size_t erasePayload = 0;                    // payload bytes of the erase answer
  size_t optionPayload = 20;                  // 20: bytes 0..3 at 0,1,2,8; 32: at 9,11,12,17
  std::optional<size_t> optionAnswerPayload;  // unset: the frame is echoed
  bool optionAnsweredOnce = false;            // repeats of the option frame go unanswered
  uint32_t blindFrom = 0;                     // blocks from this address on are not answered (0: all are)
  std::vector<int> packages;                  // DIP pin counts the family comes in
  StcLoaderStyle style = StcLoaderStyle::kClassic;
};

const StcLoaderVariant& Stc12c5aVariant();

struct StcLoaderPart {
  std::string name;
  const StcLoaderVariant* variant = &Stc12c5aVariant();
  int pins = 40;  // the package it sits in by its plain name
  uint32_t flashBytes = 0;
  int minMv = 0;
  int maxMv = 0;
  std::array<uint8_t, 2> mcuCode{};  // status bytes 25 and 26 (stand-ins)
};

// STC12C5A08/16/32/40/48/52/56/60 S2 and AD, STC12LE5A the same; the
// STC12C56, STC12C52, STC10, STC11, STC11F0x, STC12C54 and STC12C2052 parts.
const std::vector<StcLoaderPart>& StcLoaderParts();
// The DIP16, DIP18 and DIP20 of the small parts (RST, RXD, TXD, XTAL2, XTAL1
// on pins 1 to 5; P1.0 and P1.1 on 10 and 11, 11 and 12, 12 and 13), and DIP40.
// DIP8 (the STC15F100 parts): P3.4 1, VCC 2, P3.3 3, GND 4, P3.2 5, TXD 6, RXD 7, P3.5 8.
const Mcs51Package& StcLoaderPackage(int pins);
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
  explicit StcLoader(const StcLoaderPart& part) : StcLoader(part, StcLoaderPackage(part.pins)) {}
  StcLoader(const StcLoaderPart& part, const Mcs51Package& package);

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
  // Answers the 0x50 frame with a frame that refuses the speed (the STC89:
  // answers its 0x80 checks 46 B9 68 00 06 81 EF 16).
  bool refuseSpeed = false;
  // The status frame starts with this byte instead of 0x46 (a garbled answer).
  std::optional<uint8_t> statusLead;
  // Sync bursts are answered only at this bit time (unset: at any).
  std::optional<uint16_t> syncBitTime;
  // The STC15's RC trim word as the last option frame left it.
  uint16_t rcWord = 0xFFFF;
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
  size_t Trailer() const { return v_.sum8 ? 2 : 3; }  // checksum and end byte
  UartLine Line(uint32_t bitTime) const { return {v_.parity, uint16_t(bitTime), v_.charBits}; }
  void Answer(uint8_t command, const std::vector<uint8_t>& payload, uint64_t readyAt, int lateCalls = 0);
  void SendStatus(uint64_t now);
  std::vector<uint8_t> CountPayload() const;
  void Stc89Speed(const std::vector<uint8_t>& payload);
  void FrameByte(uint8_t byte, uint64_t now);
  void Frame(uint64_t now);
  void Erase(uint64_t now);
  void WriteBlock(const std::vector<uint8_t>& payload, uint64_t now);

  StcLoaderPart part_;
  const StcLoaderVariant& v_;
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
  bool speedChanged_ = false;
  bool optionsAnswered_ = false;
  int calibrations_ = 0;
  uint64_t busyUntil_ = 0;
  int suppliedPin_ = 0;  // a signal pin carrying a supply, reported once
  std::vector<uint8_t> frame_;
  UartAnswers answers_;
};

// The chip on a target board at the end of the cable of "stc_isp": RXD, TXD
// and XTAL1 on the cable's lines, VCC from the cable, the board's ground; the
// board holds RST low and leaves P1.0 and P1.1 low.
std::shared_ptr<SimChip> StcLoaderOnIspCable(std::shared_ptr<StcLoader> chip);
