// The SST two-block flash 8051s in their external host mode, shared by the
// SST89C5X, P89V51RD2 and SST89E554 modules, on the 8051 frame
// (mcs51_frame.h): no programming voltage, four mode pins (P3.7, P3.6, P2.7,
// P2.6, P3.3 released by the pin option), address bits 14 and 15 on P3.4 and
// P3.5, a signature step (RST pulsed, the identification read) before every
// mode change, one ALE/PROG pulse per byte or bit, and the walk over both
// blocks that skips the gap between them. The 564RD's second block lies
// behind the block select; the module that selects it keeps it at buffer
// 0x10000.
//
// The chips give no status: a write reads its bytes back, an erase reads the
// chip back blank, a configuration write reads the bits back where the chip
// shows them. Every path ends VPP, then VCC, off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "modules/mcs51/mcs51_frame.h"

struct Sst89Row {
  char name[16];
  int32_t block0End;    // last address of block 0 (0: no chip)
  int32_t block1Start;  // first address of block 1; at or below block0End: behind the block select
  bool lowVoltage;      // the V parts: 2.7 to 3.6 V
  bool configBits;      // SC0, SC1 and the clock bit (the RC/RD parts); else RB0/RB1 (C5x)
};

constexpr Sst89Row MakeSst89Row(const char* name, int32_t block0End, int32_t block1Start, bool lowVoltage = false,
                                bool configBits = true) {
  Sst89Row row{};
  CopyName(row.name, name);
  row.block0End = block0End;
  row.block1Start = block1Start;
  row.lowVoltage = lowVoltage;
  row.configBits = configBits;
  return row;
}

// Whether block 1 lies behind the block select (the 564RD).
constexpr bool Sst89BehindSelect(const Sst89Row& row) { return row.block1Start <= row.block0End; }

// Where block 1 of the 564RD sits in the buffer, and its size.
constexpr uint32_t kSst89Bank1 = 0x10000;
constexpr uint32_t kSst89Bank1Size = 0x2000;

// Mode pins P3.7, P3.6, P2.7, P2.6 of each command.
namespace sst89_mode {
constexpr const char* kSignature = "LLLL";
constexpr const char* kRead = "HHLL";
constexpr const char* kWrite = "HHHL";
constexpr const char* kErase = "LLLH";
constexpr const char* kSb1 = "HHHH";
constexpr const char* kSb2 = "LLHH";
constexpr const char* kSb3 = "LHLH";
constexpr const char* kSelect = "HLLH";  // block select, SC0, SC1; RB1 on the C5x
constexpr const char* kClock = "HLLL";   // clock bit; RB0 on the C5x
}  // namespace sst89_mode

// Security bits SB1, SB2, SB3 (grid bits 0-2) in the order they are programmed.
extern const char* const kSst89SecurityModes[3];

constexpr const char* kSst89ConfigNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

// What a module's walk shows as progress.
enum class Sst89Shown : uint8_t {
  kPlain,       // the buffer offset
  kLow15,       // offset AND 0x7FFF
  kLow16,       // offset AND 0xFFFF
  kBlock0Mask,  // block 0 end AND offset
};

struct Sst89State;

// What the three modules do differently.
struct Sst89Way {
  uint32_t signatureAddress;  // set in the signature step: 0x30, or 0 (the reply then holds 0x30 at 0x30)
  bool banks;                 // the 564RD's block 1 at buffer 0x10000, behind the block select
  uint32_t writeGroup;        // bytes per bulk write: 256 or 64
  Sst89Shown readShown, blankShown, verifyShown, writeShown;
  // The program-mode entry: supplies on and the chip in host mode. False,
  // with everything off, when the supply is weak.
  bool (*enter)(Sst89State&);
};

struct Sst89State : Mcs51State {
  explicit Sst89State(const Sst89Way& w);
  const Sst89Way* way;
  const Sst89Row* chip = nullptr;
  int32_t vccMv = 5000;
};

// The bus: bits 8-13 on P2.0-P2.5, 14 on P3.4, 15 on P3.5; mode pins P3.7, P3.6, P2.7, P2.6.
extern const Mcs51Bus kSst89Bus;

// --- Selection -------------------------------------------------------------------

// The row of ChipIndex (rows without block 0 name no chip) and the last buffer
// address of the walk. `rule` as the module's rows begin. The placement
// (ChooseMcs51Placement) follows the module's other checks.
template <size_t N>
bool ChooseSst89Row(Sst89State& s, Sst89Row (&table)[N], const Sst89Row (&rows)[N], const RowRule& rule) {
  auto serves = [](const Sst89Row& row) { return row.block0End > 0 && row.block1Start > 0; };
  const Sst89Row* row = SelectRow(s, table, rows, +serves, rule);
  if (row == nullptr) return false;
  s.chip = row;
  s.lastAddress = s.way->banks && Sst89BehindSelect(*row) ? kSst89Bank1 + kSst89Bank1Size - 1 : 0xFFFF;
  return true;
}
// The supply of the line's vcc=: required for the V parts and within their
// 2.7-3.6 V; the 5 V parts take 4.5-5.5 V, or `fiveVoltMv` without the key.
bool ChooseSst89Supply(Sst89State& s, int32_t fiveVoltMv);
constexpr DeviceKey kSst89VccKey{"vcc=", KeyKind::kVoltage, 5000, 2700, 5500, false};

// Package picture, configuration, ground, VPP 0 and the chip's VCC level.
void SetUpSst89(Sst89State& s);
// The whole walk as code, no data area (every operation covers both blocks).
ChipDescription Sst89Chip(const Sst89State& s);

// --- Primitives ------------------------------------------------------------------

// The chip powered and in host mode, the supply checked: the entry of SST89C5X
// and SST89E554 (XTAL2 and P3.3 released, clock on XTAL1).
bool Sst89PowerUp(Sst89State& s);
// RST pulsed, the signature mode, the signature block read into ReplyBuffer:
// LastReadId[0], [1] the bytes at 0x30 and 0x31.
void Sst89SignatureStep(Sst89State& s);
// The reply byte of identification address `address` after the signature step.
uint8_t Sst89SignatureByte(const Sst89State& s, uint32_t address);
// One ALE/PROG pulse with `b` on P0, and the wait the cycle needs.
void Sst89Strobe(uint8_t b);
// A programming cycle in its own mode: the signature step, the mode pins, the
// address (kSst89StayAtSignature: where the signature step left it), one
// pulse with 0xFF.
constexpr uint32_t kSst89StayAtSignature = 0xFFFFFFFF;
void Sst89BitCycle(Sst89State& s, const char* mode, uint32_t address);

// --- Operations -----------------------------------------------------------------

// Read, blank check or verify of the walk: block 0, the gap skipped, block 1
// (behind the select from buffer 0x10000); the first difference at its buffer
// address with the chip's byte. Ends VPP, then VCC, off. The security bits
// cannot be read: a pass that shows only what a locked chip answers (its
// signature, and one level in every code byte) says the chip may be protected.
bool Sst89Pass(Sst89State& s, Mcs51Pass pass);
// Every byte of the walk, 0xFF included, then read back.
void Sst89Write(Sst89State& s);
// The chip erase: the waits inside the ALE/PROG pulse, then those after it
// (the chip's cycle runs from the pulse's end and must not be cut); then the
// chip read back blank, since it gives no status.
struct Sst89EraseWaits {
  std::span<const uint8_t> inPulse;
  std::span<const uint8_t> after;
  bool addressZero;  // address 0 set before the erase mode
};
void Sst89Erase(Sst89State& s, const Sst89EraseWaits& waits);
// After the entry: the signature step, and whether a chip answered it
// (Mcs51MakerAnswered); else everything off and "ИМС не отвечает!".
bool Sst89ChipAnswers(Sst89State& s);
// Security bits SB1-SB3 and then `extra` grid bits (bit 3 on) as Options[0]
// asks, each in its own mode, once the chip has answered its signature; a
// grid asking for none is refused. The chip shows none of the bits: the
// result line says the lock could not be read back.
void Sst89Protect(Sst89State& s, const char* const* extra, size_t extraCount);
// "MFA = %02x,%02x" after the signature step.
void Sst89ReadId(Sst89State& s);

// The configuration bits: SC0 (grid bit 3), SC1, the clock bit, as the module
// lists them, then read back where the chip shows them (SC0 at 0x60 bit 3,
// the clock bit at 0x61 bit 1).
struct Sst89ConfigBit {
  int gridBit;
  const char* mode;
  uint32_t address;
  uint32_t shownAt;  // identification address that shows it (0: none)
  uint8_t shownMask;
};
void Sst89WriteConfig(Sst89State& s, const Sst89ConfigBit* bits, size_t count);
// Whether Options[0] asks for grid bit `bit`.
bool Sst89Asks(const Sst89State& s, int bit);
