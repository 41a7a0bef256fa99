// The page protocol of the 89C51RA2..RD2-type flash parts in parallel mode, on
// the 8051 frame (mcs51_frame.h): no programming voltage (EA is a logic high);
// every command opens with 0x55, 0xAA strobed in the prefix pattern; code goes
// into the chip 128 bytes at a time and is committed by one program strobe per
// page; a status block holds BSB, BSV, HSB and SSB at 0, 1, 4 and 5 and the
// signature at 0x30, 0x31, 0x60 and 0x61. Five mode pins, P2.6, P2.7, P3.6,
// P3.7 and P3.3, always set together.
//
// The module files (T89C51RD2, AT89C51RD2, T89C51RC2) keep their chip table,
// their lists, the way they enter program mode and the operations that differ
// (erase, the status page, the HSB); the loops are here.
//
// What this adds to the frame's rules: every operation checks the supply once
// the chip is in program mode; erase, write and every status write read the
// chip back, as the chip gives no status of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "modules/mcs51/mcs51_frame.h"

// The chip row of the page-programmed parts.
struct Mcs51PageRow {
  char name[20];        // "1: P89C51RA2 8Kx8"; row 0 "Exit"
  uint8_t codes[4];     // 12, 19, 1, 1 in chip rows; read by no operation
  int32_t lastAddress;  // inclusive
  int32_t oscA;         // XTAL1: pin option off at power-up
  int32_t oscB;         // XTAL2: pin option on
};

constexpr Mcs51PageRow PageRow(const char* name, int32_t last) {
  Mcs51PageRow row{};
  CopyName(row.name, name);
  if (last != 0) {
    row.codes[0] = 12;
    row.codes[1] = 19;
    row.codes[2] = 1;
    row.codes[3] = 1;
    row.oscA = Pin51::kXtal1;
    row.oscB = Pin51::kXtal2;
  }
  row.lastAddress = last;
  return row;
}

// P89C51RA2, RB2, RC2 and RD2 in rows 1 to 4 (the RC2 module has the first three).
constexpr Mcs51PageRow kMcs51PageRows[] = {
    PageRow("Exit", 0),
    PageRow("1: P89C51RA2 8Kx8", 0x1FFF),
    PageRow("2:P89C51RB2 16Kx8", 0x3FFF),
    PageRow("3:P89C51RC2 32Kx8", 0x7FFF),
    PageRow("4:P89C51RD2 64Kx8", 0xFFFF),
};

// Mode pins in the order of every level string here: P2.6, P2.7, P3.6, P3.7, P3.3.
constexpr int8_t kPageModePins[] = {27, 28, 16, 17, 13};
// Bits 8 to 13 on P2.0-P2.5, bit 14 on P3.4, bit 15 on P3.5.
constexpr AddressLine kPageAddress[] = {{8, 21}, {9, 22}, {10, 23}, {11, 24}, {12, 25}, {13, 26}, {14, 14}, {15, 15}};
// The 32 KB parts' setter: bit 14 on P3.4, P3.5 held high after it.
constexpr AddressLine kPageAddress32K[] = {{8, 21}, {9, 22}, {10, 23}, {11, 24}, {12, 25}, {13, 26}, {14, 14}};
constexpr int kPageP35 = 15;

namespace page_mode {
constexpr const char* kRead = "LHHHH";         // then P2.7 low
constexpr const char* kSignature = "LLLLH";    // signature and status block
constexpr const char* kStatus = "LLLLL";       // status block (configuration read)
constexpr const char* kPrefix = "HLHLL";       // 0x55, 0xAA
constexpr const char* kPageLoad = "LHLHL";
constexpr const char* kPageProgram = "LHHHL";
constexpr const char* kChipErase = "HLLLL";
constexpr const char* kHsb = "HHLLL";
constexpr const char* kStatusLoad = "HHLHH";
constexpr const char* kStatusProgram = "HHLHL";
}  // namespace page_mode

constexpr uint32_t kPageBytes = 128;
constexpr uint32_t kStatusBsb = 0;
constexpr uint32_t kStatusBsv = 1;
constexpr uint32_t kStatusHsb = 4;
constexpr uint32_t kStatusSsb = 5;
constexpr uint8_t kHsbAfterErase = 0x7F;

// Options words of the status bytes.
constexpr int kOptionHsb = 0;
constexpr int kOptionBsb = 64;
constexpr int kOptionBsv = 65;
constexpr int kOptionSsb = 66;

struct Mcs51PageState;

// What a module does its own way.
struct Mcs51PageWay {
  int32_t vppMv;                       // set at selection, never routed
  void (*enter)(Mcs51PageState&);      // program-mode entry, queued and flushed
  bool strobeReads;                    // 64-byte replies of 0x22 strobes instead of 0x20
  int programStrobes;                  // per code page
  bool p35High;                        // P3.5 high after each address (32 KB parts)
};

struct Mcs51PageState : Mcs51State {
  Mcs51PageState(const Mcs51Bus& b, const Mcs51PageWay& w) : Mcs51State(b), way(&w) {}
  const Mcs51PageWay* way;
  const Mcs51PageRow* page = nullptr;  // the selected row
  uint8_t hsb = 0xFF;                  // last taken from Options[0] by a status write
  bool optionsRead = false;            // the configuration read filled Options since the selection
};

// --- Selection -------------------------------------------------------------------

// The row of ChipIndex and the placement; sends nothing.
template <size_t N>
bool ChoosePageRow(Mcs51PageState& s, Mcs51PageRow (&table)[N], const Mcs51PageRow (&rows)[N]) {
  const Mcs51PageRow* row =
      SelectRow(s, table, rows, +[](const Mcs51PageRow& r) { return r.lastAddress > 0; });
  if (row == nullptr || !ChooseMcs51Placement(s)) return false;
  s.page = row;
  s.lastAddress = static_cast<uint32_t>(row->lastAddress);
  s.optionsRead = false;
  return true;
}
// Package set-up, the module's VPP level (never routed) and 5 V.
void SetUpPage(Mcs51PageState& s);
ChipDescription PageChip(const Mcs51PageState& s);

// --- Primitives ------------------------------------------------------------------

void PageSetAddress(Mcs51PageState& s, uint32_t a);
// 0x21 b, then an ALE/PROG pulse.
void PageLoadByte(uint8_t b);
// ALE/PROG low over one long wait.
void PageProgramStrobe();
// The prefix pattern, 0x55 and 0xAA.
void PageSendPrefix(Mcs51PageState& s);
// The entry of the T89C51RD2 and T89C51RC2: VCC cycled, mode pins, RST, PSEN, EA,
// P3.0 and P3.1, address 0, ALE/PROG high, P2.7 low.
void PageEnterStandard(Mcs51PageState& s);
// The power-up every operation starts with, then the module's entry again and
// the supply check: false (VPP, VCC off, ErrorFlag 1) when it is weak.
bool PagePowerUp(Mcs51PageState& s);
// 256 bytes of the block at the address on the pins into `dest`.
void PageFetch256(Mcs51PageState& s, uint8_t* dest);
// The status block into ReplyBuffer, power left on.
void PageReadStatusBlock(Mcs51PageState& s, const char* pattern);

// --- Operations ------------------------------------------------------------------

void PageRead(Mcs51PageState& s);
void PageBlankCheck(Mcs51PageState& s);
void PageVerify(Mcs51PageState& s);
// All pages, after one prefix; then every byte read back.
void PageWrite(Mcs51PageState& s);
// Read mode after a program or erase, power still on, and the blank check of
// the whole code: how the erase learns it took.
bool PageEraseTook(Mcs51PageState& s);
// The signature: LastReadId = 0x30, 0x31, 0x60; "MFA = " with 0x61 too.
void PageReadId(Mcs51PageState& s);
// The status block into Options (BSB, BSV, HSB, SSB) and its line, with
// `hsbName` for byte 4.
void PageReadConfig(Mcs51PageState& s, const char* hsbName);
// The status block read back (power on, then off) and bytes 0, 1, 4, 5
// compared with `expected`; false with the configuration-write failure.
bool PageStatusTook(Mcs51PageState& s, const uint8_t* expected, bool hsbOnly);
// Power-up, a page of 0xFF loaded, the erase strobe and its wait; false
// (supplies off) when the supply failed.
bool PageEraseStrobe(Mcs51PageState& s);
// The status page read, its first six bytes replaced from Options, and the
// whole page written back: bytes 6 to 127 are the chip's own. With
// `chipLocks` the HSB and SSB go back as the chip has them.
void PageWriteStatusPage(Mcs51PageState& s, bool chipLocks);

// Low byte of an Options word.
uint8_t PageOption(const Mcs51PageState& s, int word);
