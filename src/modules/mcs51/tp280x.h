// The PT2804 (64 KB) and PT2808 (128 KB) 8051s through the control port: the
// configuration maps programmer port 0 to the low address byte, port 1 to the
// high byte and port 2 to eight control lines of the chip; 0x21 puts a data
// byte on P0. Every change of a control line is one write of the whole
// control byte, which the module keeps from one operation to the next. TP2804
// and TP2808 are one design; TP2808 differs in its array, in control bit 6,
// which carries address bit 16, and in a few steps (TpDesign).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "modules/family_frame.h"
#include "modules/mcs51/mcs51_frame.h"

struct TpRow {
  char name[16];
  int32_t lastAddress;  // what read, blank check and verify cover, inclusive
};

struct TpDesign {
  int index;                 // which control byte the module keeps (0, 1)
  uint32_t arrayLast;        // the write covers 0 to here whatever the row
  bool a16;                  // control bit 6 is address bit 16
};

struct TpState : Mcs51State {
  explicit TpState(const TpDesign& d);
  const TpDesign* design;
};

constexpr DeviceKey kTpKeys[] = {{"vcc=", KeyKind::kVoltage, 5000, 2400, 5500, false}, kMcs51GridKey};
constexpr const char* kTpGrid[] = {"0: (只有一种类型)", "$end"};

// Both modules load the same configurations; the programming voltage is never routed.
inline constexpr Mcs51Placement kTpDip40{"tp2804.bit", Pin51::kGnd, Pin51::kVcc, Pin51::kEa, SocketPins(1, 40)};
inline constexpr Mcs51Placement kTpAdapter44{"tp2804p44.bit", Pin51::kGnd, 42, 33, 0xFF'7FEF'FDFFull};

bool ServesTpRow(const TpRow& row);

template <size_t N>
bool ChooseTp(TpState& s, TpRow (&table)[N], const TpRow (&rows)[N]) {
  const TpRow* row = SelectRow(s, table, rows, ServesTpRow);
  if (row == nullptr) return false;
  s.lastAddress = static_cast<uint32_t>(row->lastAddress);
  return ChooseMcs51Placement(s, kTpDip40, kTpAdapter44);
}

void SetUpTp(TpState& s);
ChipDescription TpChip(const TpState& s);

void TpErase(TpState& s);
void TpBlankCheck(TpState& s);
void TpWrite(TpState& s);
void TpVerify(TpState& s);
void TpRead(TpState& s);

// The control bytes of both modules as at process start (tests).
void ResetTpControl();
