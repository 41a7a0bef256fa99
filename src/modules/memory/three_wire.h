// What the 16-bit 3-wire serial EEPROM modules on the SPI byte engine share:
// their chip table (the chip's size is the device line's len=, the row gives
// package, configuration and socket pins), the selection and power-up, the
// streamed read and compare of the whole chip and the word-by-word write. The
// two families differ in bit order and address form, which they hand in as a
// ThreeWireForm.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/memory/memory_frame.h"

struct ThreeWireRow {
  char name[16];
  char bitstream[20];
  int32_t vccPin;
  int32_t gndPin;
  int32_t size;      // L, the value of len=, written at select
  int32_t dataSize;  // none
  uint64_t contactMask;
};

constexpr ThreeWireRow ThreeWireRowOf(const char* name, const char* bitstream, int32_t vcc, int32_t gnd,
                                      uint64_t mask) {
  ThreeWireRow row{};
  CopyName(row.name, name);
  CopyName(row.bitstream, bitstream);
  row.vccPin = vcc;
  row.gndPin = gnd;
  row.contactMask = mask;
  return row;
}

// Rows 1 and 2 for the older programmers, 11 and 12 (the same variants) from
// model 3100; the rows between are empty.
constexpr size_t kThreeWireRowCount = 13;

struct ThreeWireState : MemoryState {
  ThreeWireRow* chip = nullptr;
  uint32_t size = 0;   // L
  uint32_t reach = 0;  // bytes the address form reaches (0: all of L)
};

// dly= extra short waits per word; len= L; vcc= the chip's supply, which no
// default can guess.
extern const DeviceKey kThreeWireKeys[4];

extern const char* const kThreeWireList[];

// How a family talks to its chip: the bytes after chip select that start a
// read of the whole chip from word 0, the bytes that write the word at buffer
// offset i, and what a 64-byte reply needs to become buffer bytes.
struct ThreeWireForm {
  void (*startRead)(const ThreeWireState& s);
  void (*sendWord)(const ThreeWireState& s, uint32_t i);
  void (*toBuffer)(uint8_t* bytes, size_t n);
};

// The row of ChipIndex, moved to the rows from 11 on models 3100 and up (the
// moved variant stays in ChipIndex), and the chip's size.
bool ChooseThreeWireRow(ThreeWireState& s, ThreeWireRow (&table)[kThreeWireRowCount],
                        const ThreeWireRow (&rows)[kThreeWireRowCount]);
void ThreeWireInit(const ThreeWireState& s);
ChipDescription ThreeWireChip(const ThreeWireState& s);

void ThreeWireRead(ThreeWireState& s, const ThreeWireForm& form);
void ThreeWireVerify(ThreeWireState& s, const ThreeWireForm& form);
void ThreeWireWrite(ThreeWireState& s, const ThreeWireForm& form);
