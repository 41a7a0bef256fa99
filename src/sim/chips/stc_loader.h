// The STC boot loaders in the chips' ROM (UART download) as they show on the
// serial line: STC12C5A, STC10/11, STC12C52/56, STC12C2052, STC12C54,
// STC15F10x and STC89. STC publishes no protocol. Source: the open
// reverse-engineered downloader's protocol notes and recorded session
// (../shared/reference/protocols/stc-loaders.md lists the files); the pins,
// supply ranges, flash sizes and option bits follow the data sheets.
//
// The source names each loader's protocol family: stc89 (STC89), stc12a
// (STC12C2052), stc12b (STC12C52/56), stc12 (STC10, STC11, STC12C5A) and
// stc15a (STC15F10x). It names none for the STC12C54.
// Documented (the source's notes), per behaviour:
//   frames  46 B9, 6A (host) or 68 (loader), a 16-bit length from that byte to
//           the end byte, command, payload, checksum (16-bit sum, or the 8-bit
//           sum on the STC89 and STC12C2052 loaders, which talk 8N1; the
//           others 8E1), 16
//   sync    0x7F from the host after power-on until the status frame comes
//   clock   the status frame's counts c: f = baud x c x 12 / 7 (STC89 in
//           six-clock mode: x 6 / 7), baud the line's at the sync
//   status  STC12 style: 0x50, eight 16-bit clock counts, BSL version,
//           stepping letter, 00, the MCU ID (frame bytes 25, 26), 0x8C, option
//           bytes from 28 (stc12: MSR0..MSR2 at 28..30, MSR3 at 32; stc12a:
//           MSR3 at 34). STC89: 68 00 length 00, the counts, version, letter,
//           option byte (22), ID (23, 24)
//   IDs     the MCU IDs the source lists (FindStcLoaderPart); the rest are
//           stand-ins of ours, marked so in BuildParts
//   set-up  50 .. 36 01 ID answered 0x8F (stc12b, stc12, stc15a)
//   speed   8F C0 brt 3F ..: the new bit time is 16 (256 - brt) clocks;
//           STC89: 8F with the 16-bit reload r, 32 r clocks (16 r in 6-clock
//           mode); STC15F10x: 8E whose third byte d gives 230400 / d baud.
//           Both frames are answered at the new bit time: 8F echoed, 8E
//           answered 0x84 (stc12b, stc12, stc15a) or echoed (stc89, stc12a);
//           after 8E the loader stays at the new speed
//   checks  80 00 00 36 01 ID after the change, answered 0x80 (stc89, stc12a)
//   erase   the count of 256-byte blocks to erase, from address 0: 84 count
//           33 x 6 (stc89), 84 FF 00 count 00 00 size .. (stc12a); the stc12
//           loaders expect 512-byte aligned erases. Answered 0x00 (0x80 on
//           stc89 and stc12a)
//   blocks  address, length, data; programmed bits 1 to 0; answered 0x00
//           (0x80 on stc89 and stc12a) with the data's 8-bit sum; the
//           STC15F10x takes 64-byte blocks
//   finish  69 00 00 36 01 ID answered 0x8D (stc12b, stc12, stc15a; the stc89
//           and stc12a loaders have none)
//   options stc12: 8D MSR0 MSR1 MSR2 MSR3, FF x 4, MSR3, FF x 7, the clock in
//           4 bytes, answered 0x50; stc12a and stc12b: 8D MSR0 MSR1 MSR2 FF
//           MSR3, clock (4), MSR3 FF MSR0 MSR1, FF x 4, MSR2, FF x 7, clock
//           (4), FF x 3, answered 0x80; stc15a answered 0x50; STC89: 8D, the
//           option byte, FF FF FF, answered 0x8D
//   option bits  MSR0 bit 0 the reset pin, MSR1 bit 1 the external clock,
//           MSR3 bit 0 clear: download only with P1.0 and P1.1 low (STC89:
//           bit 2 of its option byte)
// Our reading (no source gives it):
//   the payload of the answers beyond their command byte (the option and
//   confirm answers echo what they were sent; erase answers carry zero bytes
//   where the module's writer expects them); the bytes before 36 01 of the
//   set-up frame (the source's notes give 00 and 07; the loader is taken not
//   to check them) and of the STC12C54's checks (04, its writer's); which
//   bytes the loader checks: the ID of every frame that carries one (another
//   ID is a broken rule), the fixed bytes of the documented finish and check
//   frames, and that the two places of each option byte in the option frame
//   agree (frames that break these are broken rules); the erase layout of the
//   stc12b, stc12 and stc15a loaders (the count taken at payload byte 2, as on
//   stc12a) and what an stc12 loader does with an odd count (a broken rule
//   here); the option bytes' places in the stc12b status (as stc12's) and past
//   MSR3 in the stc12a status; the clock field of the option frames (not
//   checked); the STC15F10x calibration frames, its status request 0x80, its
//   status layout (the source gives it four counts and its option bytes at
//   frame bytes 28..40) and its RC word; the whole
//   STC12C54 loader (no source names its protocol: taken as the STC12C2052's
//   line, with the writer's own quirks: only blocks below 512 and the first
//   option frame answered); the listen window, the pace and busy times; the
//   internal RC frequency.
//
// The loader listens for kStcListenWindowNs after the chip starts to run (VCC
// in range, ground, a clock on XTAL1 unless the options pick the internal RC,
// RST low where MSR0 bit 0 makes it the reset pin; with MSR3 bit 0 clear only
// while P1.0 and P1.1 are low). Two 0x7F in a row at its line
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
  bool wideStatus = false;                    // MSR3 at status byte 34 (stc12a), not 32
  bool checksAnswered = false;                // 0x80 frames after the change, answered 0x80
  uint8_t checkLead = 0x00;                   // their first payload byte
  bool finishFrame = true;                    // 69 .. 36 01 ID answered 0x8D
  bool eraseBy512 = false;                    // erase counts of whole 512-byte sectors (stc12)
  size_t erasePayload = 0;                    // payload bytes of the erase answer
  // 20: MSR0..3 at 0..3, MSR3 again at 8; 32: MSR0..2 at 0..2 and again at
  // 11, 12, 17, MSR3 at 4 and 9.
  size_t optionPayload = 20;
  std::optional<size_t> optionAnswerPayload{};  // unset: the frame is echoed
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
// The clock count a loader reports for an oscillator of hz, caught at a bit
// time of syncBitTime bridge ticks: c = f x 7 / (12 x baud), or 6 in place
// of 12 for an STC89 in six-clock mode.
uint16_t StcClockCount(uint64_t hz, uint32_t syncBitTime, bool sixClock = false);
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

  // Option bytes 0..3 (MSR0..MSR3; the STC89 uses byte 0) as the loader
  // keeps them (factory: all 0xFF).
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
  bool SixClock() const;
  // The frame's ID at payload[at], payload[at + 1] is the chip's; another is a broken rule.
  bool OwnId(const char* frame, const std::vector<uint8_t>& payload, size_t at);
  void Finish(const std::vector<uint8_t>& payload, uint64_t now);
  void Check(const std::vector<uint8_t>& payload, uint64_t now);
  void TakeOptions(const std::vector<uint8_t>& payload, uint64_t now);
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
  uint32_t caughtAt_ = 0;  // the bit time of the sync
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
