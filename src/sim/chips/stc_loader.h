// The STC boot loaders in the chips' ROM (UART download) as they show on the
// serial line: STC12C5A, STC10/11, STC12C52/56, STC12C2052, STC12C54,
// STC15F10x and STC89. STC publishes no protocol. Source: the open
// reverse-engineered downloader's protocol notes and recorded session
// (../shared/reference/protocols/stc-loaders.md lists the files); the pins,
// supply ranges, flash sizes and option bits follow the data sheets.
//
// Documented (the source's notes), per behaviour:
//   frames  46 B9, 6A (host) or 68 (loader), a 16-bit length from that byte to
//           the end byte, command, payload, checksum (16-bit sum, or the 8-bit
//           sum on the STC89 and STC12C2052 loaders, which talk 8N1; the
//           others 8E1), 16
//   sync    0x7F from the host after power-on until the status frame comes
//   status  STC12 style: 0x50, eight 16-bit clock counts, BSL version,
//           stepping letter, 00, the MCU ID (frame bytes 25, 26), 0x8C, option
//           bytes from 28 (used: 28, 29, 30, 32). STC89: 68 00 length 00, the
//           counts, version, letter, option byte (22), ID (23, 24)
//   IDs     the MCU IDs the source lists (FindStcLoaderPart); the rest are
//           stand-ins of ours, marked so in BuildParts
//   set-up  50 .. 36 01 ID answered 0x8F (STC12 style loaders)
//   speed   8F C0 brt 3F ..: the new bit time is 16 (256 - brt) clocks;
//           STC89: 8F with the 16-bit reload r, 32 r clocks (16 r in 6-clock
//           mode); STC15F10x: 8E whose third byte d gives 230400 / d baud.
//           Both frames are answered at the new bit time: 8F echoed, 8E
//           answered 0x84 (STC12 style, STC12C52/56, STC15F10x) or echoed
//           (STC89, STC12C2052); after 8E the loader stays at the new speed
//   checks  80 .. 36 01 ID after the change, answered 0x80 (STC89, STC12C2052)
//   erase   0x84 with the count of 256-byte blocks to erase (payload byte 2;
//           STC89 byte 0): only those blocks from address 0 are erased.
//           Answered 0x00 (0x80 on STC89 and STC12C2052)
//   blocks  address, length, data; programmed bits 1 to 0; answered 0x00
//           (0x80 on STC89 and STC12C2052) with the data's 8-bit sum; the
//           STC15F10x takes 64-byte blocks
//   finish  69 .. answered 0x8D
//   options STC12 style answered 0x50, STC12C52/56 and STC12C2052 0x80,
//           STC15F10x 0x50; STC89: 8D, the option byte, FF FF FF, answered 0x8D
//   start   the STC89's option bit 2 clear: download only with P1.0, P1.1 low
// Our reading (no source gives it):
//   the payload of the answers beyond their command byte (the option and
//   confirm answers echo what they were sent; erase answers carry zero bytes
//   where the module's writer expects them); which frames' IDs are checked
//   (only the set-up's, not the finish and check frames'); the 8F answer
//   leaving the loader at the old bit time; the places of the option bytes
//   in the STC12C52/56 and 8-bit option frames and in the 8-bit loaders'
//   status; the STC15F10x calibration frames, its status request 0x80 and
//   its RC word; the whole
//   STC12C54 loader (no source names its protocol: taken as the STC12C2052's
//   line, with the writer's own quirks: only blocks below 512 and the first
//   option frame answered); the listen window, the clock count scale, the
//   pace and busy times; the internal RC frequency.
//
// The loader listens for kStcListenWindowNs after the chip starts to run (VCC
// in range, ground, a clock on XTAL1 unless the options pick the internal RC,
// RST low where option byte 0 bit 0 makes it the reset pin; with option byte 3
// bit 0 clear only while P1.0 and P1.1 are low). Two 0x7F in a row at its line
// format (any bit time) get the status frame at that bit time; after the
// window it runs the user program. A frame with a wrong header, length, sum or
// end byte, at other line settings, or while the loader is still busy is
// ignored; a command it does not know is a violation.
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

// kStc15: no XTAL pins (the internal RC), status on request (0x80), two 0x65
// calibration frames before 0x8E, 64-byte blocks, and an RC trim word kept with
// the option bytes (0x8D: bytes 0, 1, 2 at 0..2, the RC word at 3 and 4, byte
// 3 at 12). kStc89: the 68-first status, the reload speed frames, the option
// frame 8D b FF FF FF.
enum class StcLoaderStyle { kClassic, kStc15, kStc89 };

// What one loader family does differently on the line.
struct StcLoaderVariant {
  const char* name;
  uint16_t parity = 1;  // line format
  uint8_t charBits = 11;
  bool sum8 = false;                          // one checksum byte (the 8-bit sum) instead of two
  bool wideStatus = false;                    // option bytes 1,2,3 at 28..30, 0 at 34, 3 at 38
  bool checksAnswered = false;                // 0x80 frames after the change, answered 0x80
  size_t erasePayload = 0;                    // payload bytes of the erase answer
  size_t optionPayload = 20;                  // 20: bytes 0..3 at 0,1,2,8; 32: at 9,11,12,17
  std::optional<size_t> optionAnswerPayload;  // unset: the frame is echoed
  bool optionAnsweredOnce = false;            // repeats of the option frame go unanswered
  uint32_t blindFrom = 0;                     // blocks from this address on are not answered (0: all are)
  std::vector<int> packages;                  // DIP pin counts the family comes in
  StcLoaderStyle style = StcLoaderStyle::kClassic;
  // The answers' command bytes.
  uint8_t eraseAnswer = 0x00;
  uint8_t blockAnswer = 0x00;
  uint8_t confirmAnswer = 0x84;  // to 0x8E
  uint8_t optionAnswer = 0x50;
};

const StcLoaderVariant& Stc12c5aVariant();

struct StcLoaderPart {
  std::string name;
  const StcLoaderVariant* variant = &Stc12c5aVariant();
  int pins = 40;  // the package it sits in by its plain name
  uint32_t flashBytes = 0;
  int minMv = 0;
  int maxMv = 0;
  std::array<uint8_t, 2> mcuCode{};  // the MCU ID (status bytes 25 and 26)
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
// The writers' bit time after the speed change, 297045 / c in the bridge's
// ticks, close to the 16 (256 - 0xE6) clocks their speed frame asks for.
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
  // The bit time the loader takes after the speed change; unset: the one the frames ask for.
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
  // At bitTime where one is given (a speed change's answer), else at the loader's.
  void Answer(uint8_t command, const std::vector<uint8_t>& payload, uint64_t readyAt, int lateCalls = 0,
              uint32_t bitTime = 0);
  void SendStatus(uint64_t now);
  std::vector<uint8_t> CountPayload() const;
  // The bit time a speed frame asks for (0: none this loader could run at).
  uint32_t RequestedBitTime(uint8_t command, const std::vector<uint8_t>& payload) const;
  void FrameByte(uint8_t byte, uint64_t now);
  void Frame(uint64_t now);
  void Erase(const std::vector<uint8_t>& payload, uint64_t now);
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
