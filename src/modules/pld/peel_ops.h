// The operations of the PEEL modules (22CV10, 20CG10, 18CV8), written once over
// each module's data. The FPGA configuration turns port 0 into a group address
// (eight chip rows), port 1 into a column address and then a data byte (one bit
// per row of the group), control lines into the strobes, and capture 0x01 into
// a read of the eight outputs. The configuration rows sit at addresses 17 to 26,
// column 44; protect at address 59.
//
// The code buffer holds the JEDEC map: chip row r, column c is fuse r x C + c.
// A module file keeps its chip row, its wiring and its row layout; nothing else.
#pragma once

#include <cstdint>
#include <span>

#include "modules/pld/fuse_frame.h"

// The control lines a configuration's wiring drives, and how a column is read.
struct PeelWiring {
  const char* configuration;  // what set-up loads
  int32_t pinCount;           // DIP24 or DIP20
  uint8_t strobe;             // held clear for a program pulse or a read
  std::span<const uint8_t> entryLines;  // set at entry, in order
  int32_t entryWaits;         // short waits after VCC and after VPP
  bool entryClearsPort1;      // port 1 written 0 before the lines
  void (*readColumn)(int32_t column);  // latch the column, capture its eight cells
};

// One chip: its row in the module's table, its geometry and its rows' layout.
struct PeelChip {
  char name[12];  // as the chip table stores it
  int8_t vppPin, vccPin;
  int32_t vppMv;
  int32_t columns;         // C
  int32_t groups;          // groups of eight chip rows the read and write walk
  bool addressDown;        // group g at address groups - 1 - g
  const int8_t* skip;      // leading rows of each group outside the map; nullptr none
  int32_t mapRows;         // JEDEC rows of the array
  int32_t configCells;     // per configuration row (I/O 0, 2, 4, 6); 0: none
  int32_t fuseCount;       // the JEDEC map
  int32_t fuseMapLines;    // lines the shell shows
  uint64_t contacts;       // 0: no contact check
  const PeelWiring* wiring;
};

struct PeelState : FuseState {
  const PeelChip* chip = nullptr;
};

constexpr int32_t kPeelVccMv = 5000;
constexpr int kPeelGndPin = 20;

// The chosen chip (choose) and its set-up; its DeviceInfo.
void Peel_Choose(PeelState& s, const PeelChip& chip);
void Peel_SetUp(PeelState& s);
ChipDescription Peel_Chip(const PeelState& s);

// The two ways of reading a column: the 24-pin wiring (latch on line 6, strobe
// line 1, port 1 released by line 0) and the 18CV8's (latches 11 and 9, strobe 4).
void Peel24_ReadColumn(int32_t column);
void Peel20_ReadColumn(int32_t column);

void Peel_Erase(PeelState& s);
void Peel_BlankCheck(PeelState& s);
void Peel_Write(PeelState& s);
void Peel_Verify(PeelState& s);
void Peel_Protect(PeelState& s);
void Peel_Read(PeelState& s);

constexpr FamilyOp<PeelState> kPeelOps[] = {{kOpErase, Peel_Erase},     {kOpBlankCheck, Peel_BlankCheck},
                                            {kOpWrite, Peel_Write},     {kOpVerify, Peel_Verify},
                                            {kOpProtect, Peel_Protect}, {kOpRead, Peel_Read}};
