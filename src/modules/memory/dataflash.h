// What the three DataFlash modules share (AT45DB, AT45DB_P512, AT45DBXXXB):
// their chip table, the page geometry, the placements by programmer model,
// firmware and package, the power-up with its page-size test, and the
// operations, each told what the member differs in by its traits. They drive
// the chip through the SPI byte engine of the 25-series modules (spi_shared.h).
//
// A page address is the page number shifted left by the bits of a byte address
// (9, 10, 11 for pages of 264, 528, 1056 bytes; 8, 9, 10 for 256, 512, 1024),
// in three bytes. The code buffer holds the pages back to back; the D-series
// security register (64 bytes the user programs once, 64 factory bytes) follows
// the chip as its data area.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ground/shell_state.h"
#include "modules/memory/spi_shared.h"

// What a member requires of the page size the chip is set to (status bit 0).
enum class DataFlashPages : uint8_t {
  kStandard,    // 264, 528 or 1056: a chip set to power-of-two pages is refused
  kPowerOfTwo,  // 256, 512 or 1024: a chip not yet set is refused
  kUnchecked,   // the B-series has no such setting
};

struct DataFlashTraits {
  DataFlashPages pages;
  bool seriesD;        // security register, protection registers, continuous read, identification
  bool hasVtm2011;     // model 2011 places the chip in its own rows
  int32_t writePolls;  // status polls a page program is given
  const char* selectNote;   // logged at selection, or nullptr
  const char* vtm2011Note;  // logged at selection on model 2011
};

// The row of these modules: as the 25-series row, without a configuration name.
constexpr SpiChipRow kDataFlashRows[] = {
    kSpiExitRow,
    SpiSocketRow("1: DIP8", "", 0, kSpiDip8Mask),
    SpiRow("2: DIP8", "", 0, 0, 0, kSpiDip8Mask),
    SpiRow("x: DIP14", "", 0, 0, 0, 0),
};
constexpr size_t kDataFlashRowCount = sizeof kDataFlashRows / sizeof kDataFlashRows[0];

// Where the chip sits, chosen at selection.
enum class DataFlashPlace : uint8_t { kVtm2011, kInCircuit, kTurned, kFoot };

struct DataFlashState : SpiState {
  const DataFlashTraits* traits = nullptr;
  DataFlashPlace place = DataFlashPlace::kFoot;
  uint32_t pageSize = 0;
  uint32_t pages = 0;
  uint32_t sectors = 0;  // bytes of the sector protection register
  uint32_t pageShift = 0;
  uint32_t dataStart = 0;  // the security register's buffer offset: the chip's size
};

// DataFlash instructions.
constexpr uint8_t kDfStatus = 0xD7;
constexpr uint8_t kDfContinuousRead = 0x03;
constexpr uint8_t kDfPageRead = 0xD2;
constexpr uint8_t kDfBufferWrite = 0x84;
constexpr uint8_t kDfBufferToPage = 0x88;  // without built-in erase
constexpr uint8_t kDfPageErase = 0x81;
constexpr uint8_t kDfSecurityRead = 0x77;
constexpr uint8_t kDfSecurityProgram = 0x9B;
constexpr uint8_t kDfProtectionRead = 0x32;
constexpr uint8_t kDfLockdownRead = 0x35;
constexpr uint8_t kDfJedecId = 0x9F;

// Status bits.
constexpr uint8_t kDfReady = 0x80;
constexpr uint8_t kDfPowerOfTwo = 0x01;

constexpr uint32_t kDfSecurityUser = 64;  // bytes the user programs
constexpr uint32_t kDfSecuritySize = 128;

// Keys the DataFlash modules read alike. len= the chip's size, with room for the
// security register after it in the code buffer.
constexpr DeviceKey kDataFlashSizeKey{"len=", KeyKind::kSize, 0, 1,
                                      static_cast<int32_t>(kCodeBufferSize - kDfSecuritySize), true};
// pkg= 8: the 8-pin package in the socket (the only one placed there).
constexpr DeviceKey kDataFlashPackageKey{"pkg=", KeyKind::kVariant, 0, 0, 8, false};
// sec= sectors, one byte each in the protection register.
constexpr DeviceKey kDataFlashSectorKey{"sec=", KeyKind::kSector, 0, 1, 64, true};
// cfg= the protection grid: 4, 8, 16 or 32 sectors.
constexpr DeviceKey kDataFlashGridKey{"cfg=", KeyKind::kVariant, 0, 0, 3, false};

// The protection grids cfg= chooses: set v shows sectors 0a and 0b (bits 0 and
// 1 of Options [0]) and sectors 1 to (4 << v) - 1 (bit 0 of Options [k]).
extern const char* kDataFlashGridSets[];
extern const char* const kDataFlashIspLegend[];

// Choose: the row of ChipIndex, the placement, the page geometry from pag= and
// `shifts` ({size, shift} pairs, a size of 0 ending them), and the checks of
// len=, pkg=, cfg= against the rest. Sends nothing.
struct DataFlashShift {
  uint32_t size;
  uint32_t shift;
};
bool DataFlashChoose(DataFlashState& s, SpiChipRow (&table)[kDataFlashRowCount], const DataFlashShift* shifts);
// Set-up: the byte engine's frames, the firmware message, the placement's
// picture and configuration, ground, 3.3 V, no VPP, pull-ups.
void DataFlashInit(DataFlashState& s);
// The cables reach the chip in circuit through their own SPI engine.
BuiltInLogic DataFlashBuiltIn(const DataFlashState& s);
ChipDescription DataFlashChip(const DataFlashState& s);

// The operations, named as the member that has them all.
void AT45DB_Read(DataFlashState& s);
void AT45DB_Verify(DataFlashState& s);
void AT45DB_BlankCheck(DataFlashState& s);
void AT45DB_Write(DataFlashState& s);
void AT45DB_Erase(DataFlashState& s);
void AT45DB_ReadId(DataFlashState& s);
void AT45DB_ReadConfig(DataFlashState& s);
void AT45DB_WriteConfig(DataFlashState& s);

// Power-of-two pages (AT45DB_P512): a chip not yet set gets the one-time
// setting, which is in force from the next power-up. False after a failure
// (power off, ErrorFlag).
bool AT45DB_P512_SetPowerOfTwoPages(DataFlashState& s);
