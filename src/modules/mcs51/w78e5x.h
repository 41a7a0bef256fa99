// The Winbond W78E5xC/D, W78LE and W77E flash 8051s in parallel mode, shared by
// the W78E516 and W78E54D modules: their nine rows, the eight option-byte grid
// sets, the mode pins on P3.0-P3.3, the byte strobe on P3.4, P3.6 selecting
// the 4 KB area, the program-mode power-up and every operation. The 4 KB area
// sits in the buffer behind the code (or, on the smallest parts under W78E54D,
// in the window 0x3800-0x3FFF); a pass drives P3.6 high from its first block
// on. A module file keeps its key table, its lists and what its way differs in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/mcs51/mcs51_frame.h"

struct W78Row {
  char name[24];
  int32_t codeEnd;   // last address of the code flash, inclusive
  int32_t totalEnd;  // last buffer address with the 4 KB area, inclusive
};

constexpr W78Row MakeW78Row(const char* name, int32_t codeEnd, int32_t totalEnd) {
  W78Row row{};
  CopyName(row.name, name);
  row.codeEnd = codeEnd;
  row.totalEnd = totalEnd;
  return row;
}

// Rows 0 to 8: ChipIndex k is row k, no placeholder.
constexpr W78Row kW78e5xRows[] = {
    MakeW78Row("0: W78E51C (4K)", 0x0FFF, 0x0FFF),
    MakeW78Row("1: W78E52C (8K)", 0x1FFF, 0x1FFF),
    MakeW78Row("2: W78E54C (16K+4K)", 0x3FFF, 0x3FFF),
    MakeW78Row("3: W78E58B  (32K+4K)", 0x7FFF, 0x8FFF),
    MakeW78Row("4: W78LE58  (32K+4K)", 0x7FFF, 0x8FFF),
    MakeW78Row("5: W78E516B (64K+4K)", 0xFFFF, 0x10FFF),
    MakeW78Row("6: W78LE516 (64K+4K)", 0xFFFF, 0x10FFF),
    MakeW78Row("7: W77LE516 (64K+4K)", 0xFFFF, 0x10FFF),
    MakeW78Row("8: W77E532 (128K+4K)", 0x1FFFF, 0x20FFF),
};
constexpr size_t kW78e5xRowCount = std::size(kW78e5xRows);

// The option-byte grid sets cfg= chooses from (0 to 7).
extern const char* const kW78e5xGrid[];
constexpr DeviceKey kW78e5xGridKey{"cfg=", KeyKind::kVariant, 0, 0, 7, false};

// Where the passes put the 4 KB area.
struct W78Layout {
  uint32_t codeEnd;    // last code address
  uint32_t areaStart;  // first buffer address read with P3.6 high; blocks between are skipped
  uint32_t last;       // last buffer address of the pass
};

// What a module changes of the shared behaviour.
struct W78Way {
  const char* idByte0Mode;  // P3.3 P3.2 P3.1 P3.0 for the first identification byte
  // Rows 0 and 1 show their boot area in the window 0x3800-0x3FFF, where a
  // read drives P3.6 high from the end of the code on.
  bool bootWindow;
  bool blankCheckKey;  // bla= 1 leaves the 4 KB area out of the blank check
};

struct W78State : Mcs51State {
  W78State(const Mcs51Bus& b, const W78Way& w) : Mcs51State(b), way(&w) {}
  const W78Way* way;
  const W78Row* chip = nullptr;
  W78Layout layout{};        // of the pass under way
  bool areaSelected = false;  // P3.6 went high in the pass under way
};

// The bus: bits 8-15 on P2.0-P2.7, bit 16 on P3.7; mode pins P3.3 to P3.0.
extern const Mcs51Bus kW78e5xBus;

// Choose: the row of ChipIndex and the placement.
bool W78Choose(W78State& s, W78Row (&table)[kW78e5xRowCount]);
// Set-up: package picture, configuration, ground, and 5000 mV for the logic
// high the write routes to EA.
void W78SetUp(W78State& s);
ChipDescription W78Chip(const W78State& s);
// Whether the chip's boot area is shown in the window 0x3800-0x3FFF.
bool W78InBootWindow(const W78State& s);
// The last buffer address the describe reports.
uint32_t W78ShownEnd(const W78State& s);

void W78Erase(W78State& s);
void W78BlankCheck(W78State& s);
void W78Write(W78State& s);
void W78Verify(W78State& s);
void W78Read(W78State& s);
void W78WriteOption(W78State& s);
void W78ReadId(W78State& s);

extern const char* const kW78e5xList[];
