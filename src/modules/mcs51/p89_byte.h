// The Philips 40-pin flash 8051s programmed one byte per strobe in parallel
// mode (P89C51Uxx, BP, RA+..RD+, RA2..RD2, X2), on the 8051 frame
// (mcs51_frame.h) with the chip rows and the address setter of the page
// modules (mcs51_page.h): port 0 the low address byte, bits 8 to 13 on
// P2.0-P2.5, bit 14 on P3.4, bit 15 on P3.5. Four mode pins set as one pattern
// in the order P2.6, P3.7, P3.1, P3.0; P2.7 and P3.3 (and P3.6 on some) are
// driven apart. Each operation is chosen by the pattern, P2.7 and P3.3, with
// EA/VPP at the generation's level while the chip programs.
//
// The module files (PHI89RX2, P89C51RX2XX, PHI89C51, PHI89NEW) keep their chip
// table, levels, entry, strobes, the addresses of their lock and status bytes
// and their lists; this unit holds what all four share.
//
// What these modules keep beyond their chips' timed strobes: every operation
// checks VCC after the entry and before EA/VPP carries the programming level;
// every path ends VPP, then VCC, off; the chips give no status, so write and
// erase read the code back, and the lock and status writes read their bytes
// back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/device_list.h"
#include "modules/mcs51/mcs51_frame.h"
#include "modules/mcs51/mcs51_page.h"

// Mode pins of every pattern string here: P2.6, P3.7, P3.1, P3.0.
constexpr int8_t kP89ModePins[] = {27, 17, 11, 10};
constexpr int kP89P27 = Pin51::P2(7);
constexpr int kP89P33 = Pin51::P3(3);
constexpr int kP89P36 = Pin51::P3(6);
constexpr Mcs51Bus kP89Bus{kPageAddress, kP89ModePins};

// Options words of the grid and the word grid.
constexpr int kP89OptionLocks = 0;   // bits 0-2 lock bits 1-3, bit 3 the module's fourth row
constexpr int kP89OptionStatus = 64;
constexpr int kP89OptionVector = 65;

constexpr const char* kP89ConfigNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

struct P89State : Mcs51State {
  P89State() : Mcs51State(kP89Bus) {}
  const Mcs51PageRow* chip = nullptr;  // the selected row
};

// The row of ChipIndex (rows without a last address name no chip) and the
// placement; sends nothing. `adapter` is the placement on the 44-pin adapter.
template <class Row, size_t N>
bool ChooseP89Row(P89State& s, Row (&table)[N], const Row (&rows)[N], const Mcs51PageRow& (*page)(const Row&),
                  const Mcs51Placement& adapter = kMcs51Adapter44) {
  const Row* row = SelectRow(s, table, rows);
  if (row == nullptr) return false;
  const Mcs51PageRow& chip = page(*row);
  if (chip.lastAddress <= 0 || !Mcs51FitsBuffer(static_cast<uint32_t>(chip.lastAddress))) {
    return Refuse(s, VariantRefusal(ChipIndex));
  }
  if (!ChooseMcs51Placement(s, kMcs51Dip40, adapter)) return false;
  s.chip = &chip;
  s.lastAddress = static_cast<uint32_t>(chip.lastAddress);
  return true;
}
inline const Mcs51PageRow& P89PageRow(const Mcs51PageRow& row) { return row; }

// Package set-up and the levels of op 1 (a level of 0 is not set).
void SetUpP89(P89State& s, int32_t vppMv, int32_t vccMv);
ChipDescription P89Chip(const P89State& s);

// --- Primitives ------------------------------------------------------------------

void P89Pattern(const P89State& s, const char* levels);
// The supply checked with VCC on, then VPP onto `pin` and the supply checked
// again: false, with VPP then VCC off and ErrorFlag 1, when it is weak.
bool P89VppOn(int pin);

// One byte's strobe: the data on P0, PROG low over `waits` pauses `wait`, PROG
// high; with `p33Low` P3.3 low around it.
struct P89Strobe {
  uint8_t wait;
  int waits;
  bool p33Low;
};
void P89ProgramByte(const P89Strobe& strobe, uint8_t b);
// The erase pulse: P2.7 high, P3.3 low, PROG low over `waits` pauses, PROG high,
// the same pauses again, P3.3 high.
void P89ErasePulse(uint8_t wait, int waits);
// The status byte and boot vector as Options[64] and [65] ask: VPP on, their
// own erase pulse (HLLL), then each programmed (HLHL, addresses 0 and 1).
// False when VPP does not come on.
bool P89WriteStatusAndVector(P89State& s, const P89Strobe& strobe, int eraseWaits);

// --- Identification ----------------------------------------------------------------

// "R=(%02x,%02x,%02x)  S=(%02x,%02x,%02x)" after the module's signature read
// (false when it failed), and the compare: `alsoAccepts` may pass another
// answer, else Mcs51IdAccepted on three bytes. False, ErrorFlag 1, when the
// chip is not the line's and the operator stops: nothing is written then.
bool CheckP89Id(P89State& s, bool (*readId)(P89State&), bool (*alsoAccepts)(const P89State&) = nullptr);
// Before a lock whose read-back a bus no chip drives could pass: the
// signature read and a maker's code in it (it stays readable under the lock).
// False, ErrorFlag 1, with the reason logged, when no chip answers.
bool P89ChipAnswers(P89State& s, bool (*readId)(P89State&));

// --- Options -----------------------------------------------------------------------

uint8_t P89Option(const P89State& s, int word);
// Whether bit k of Options[0] asks for its cell to be programmed.
bool P89Asks(const P89State& s, int bit);
// Whether the lock byte of the configuration read shows every lock bit of the
// first `bits` that Options[0] asked for as programmed (a programmed bit reads 0).
bool P89LocksTook(const P89State& s, uint8_t lockByte, int bits);
// Before a lock of the lock bits (Options[0] bits 0 to 2) and, where
// `clockCell`, the clock bit (bit 3), given the lock byte and whether the
// clock bit read programmed before: a grid that asks for none would program
// nothing, and where every cell asked already reads programmed the read-back
// could show nothing (a bus that no chip drives reads them so too): the chip
// may be locked already. False, ErrorFlag 1, said in the log.
bool P89LockCanStart(const P89State& s, uint8_t lockBefore, bool clockCell, bool clockBefore);
// Whether the lock byte shows lock bit 2, which makes the code read 0xFF.
constexpr bool P89LockHides(uint8_t lockByte) { return (lockByte & 0x02) == 0; }
