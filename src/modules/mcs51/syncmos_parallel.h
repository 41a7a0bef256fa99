// What the SyncMOS parallel-mode modules share on the 8051 frame: the address
// wiring (bits 8 to 15 on P2.0-P2.7, and bit 16 on pin 30 for the 128 KB part),
// EA driven on both of its pins, the programming-pulse choice of SM8951 and
// SM89516, and the one chip table, placement and ISP-area box of SM59128 and
// SM59064.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "modules/mcs51/mcs51_frame.h"

constexpr AddressLine kSyncmosBits8To15[] = {{8, 21},  {9, 22},  {10, 23}, {11, 24},
                                             {12, 25}, {13, 26}, {14, 27}, {15, 28}};
constexpr AddressLine kSyncmosBits8To16[] = {{8, 21},  {9, 22},  {10, 23}, {11, 24}, {12, 25},
                                             {13, 26}, {14, 27}, {15, 28}, {16, 30}};

// Waits and strobes of these modules, beside the frame's 0x19..0x1C.
constexpr uint8_t kCmdSyncmosFill = 0x00;   // the shortest pause
constexpr uint8_t kCmdSyncmosPulse = 0x1D;  // a byte's programming pulse

// EA at `level` on pin 31 and, on the 44-pin adapter, on its second pin.
void SyncmosEa(int level);

// The command that times a byte's programming pulse, by the item of the
// "Задержка" box (30, 50 or 100 µs). A stored item outside the box is taken as
// `preselected`: without a pulse no byte would program, yet the write would pass.
uint8_t SyncmosPulseCommand(const FrameState& s, int32_t preselected);
// Options word of option box 1.
constexpr int kSyncmosBox1 = 128;

// --- SM59128 and SM59064 -------------------------------------------------------

struct Sm59Row {
  char name[16];
  int32_t lastAddress;  // inclusive
};
constexpr Sm59Row Sm59ChipRow(const char* name, int32_t last) {
  Sm59Row row{};
  CopyName(row.name, name);
  row.lastAddress = last;
  return row;
}
constexpr Sm59Row kSm59Rows[] = {
    Sm59ChipRow("Exit", 0),
    Sm59ChipRow("1: noname  4K", 0xFFF),
    Sm59ChipRow("2: noname  8K", 0x1FFF),
    Sm59ChipRow("3: noname  8K", 0x1FFF),
    Sm59ChipRow("4: noname  16K", 0x3FFF),
    Sm59ChipRow("5: noname 32K", 0x7FFF),
    Sm59ChipRow("6: SM59064 64K", 0xFFFF),
    Sm59ChipRow("7: SM59128 128K", 0x1FFFF),
};
constexpr size_t kSm59RowCount = std::size(kSm59Rows);
constexpr int32_t kSm59Row128K = 7;

// The ISP-area box: n pages of 512 bytes at the top of the code space.
#define SM59_ISP_ITEMS                                                                                         \
  "0: НетISP", "1: FE00-FFFF", "2: FC00-FFFF", "3: FA00-FFFF", "4: F800-FFFF", "5: F600-FFFF", "6: F400-FFFF", \
      "7: F200-FFFF", "8: F000-FFFF"
constexpr int32_t kSm59IspItems = 9;
constexpr uint32_t kSm59IspPage = 512;
constexpr uint32_t kSm59ConfigBase = 0x100;  // a configuration value v is programmed at 0x100 + 2v

struct Sm59State : Mcs51State {
  using Mcs51State::Mcs51State;
  Sm59Row table[kSm59RowCount];
  int32_t rowIndex = 0;
  uint32_t compareEnd = 0;  // blank check and verify stop before this address
};

// Row and placement of SM59128 and SM59064, with the module's bus for rows
// within 64 KB and for the row that drives bit 16 on pin 30 (none: a module
// whose cycle enable is pin 30 refuses that row, as every address set would
// break its cycle).
bool ChooseSm59(Sm59State& s, const Mcs51Bus& narrow, const Mcs51Bus* wide);
// Loads the placement's configuration and wiring, ground and the levels.
void SetUpSm59(const Sm59State& s, int32_t vppMv);
// The ISP area of the box, at the top of the chip: false ("Превышен диапазон!")
// for an item outside the box or one that would leave nothing to compare.
bool ChooseSm59IspArea(Sm59State& s, int32_t& pages);
// Block hook of blank check and verify: nothing from compareEnd on.
void Sm59StopAtIsp(Mcs51State& base, Mcs51Block& block);
