// What the SPI flash modules of the 8-pin socket place (SST25B, SST25VF010A,
// AT26DF) share beside spi_shared.h: their rows and list, the set-up, the
// power-up, the status write that unprotects, the opening of a write or erase
// (identification, power, unprotect), the chip erase and the auto-increment
// write of the SST parts. A module file keeps its opcodes, its keys and what
// its own chip does differently.
#pragma once

#include <cstdint>

#include "modules/list_join.h"
#include "modules/memory/spi_shared.h"

inline constexpr SpiChipRow kSpiDip8Rows[] = {
    kSpiExitRow,
    SpiSocketRow("1: DIP8", "", kSpiChipErase, kSpiDip8Mask),
    SpiSocketRow("2: DIP8", "", 0x62, kSpiDip8Mask),
    SpiSocketRow("x: DIP14", "", 0, 0),
};
constexpr size_t kSpiDip8RowCount = std::size(kSpiDip8Rows);

inline constexpr const char* kSpiDip8ListHead[] = {"$Fonc:",    "21 Стир.",          "22 Пров.",
                                                   "23 Зпс. ",  "24 Сверка",         "$DisTool:",
                                                   "20,25,29,26,30,31,"};
// The SST parts add the verify speed.
inline constexpr auto kSst25List =
    JoinLists(kSpiDip8ListHead, {"$Radio1:01,Сверка", "Быстрая", "Медленная", "$end"});

struct SpiDip8Chip {
  SpiPowerUp powerUp;
  SpiIdBy idBy;       // the identification checked before a write or erase
  int idBytes;
  uint8_t statusEnable;  // the instruction that allows the status write
  bool statusSettles;    // a long wait after the status write
};

// The socket's or the cable's configuration (and the chip's pins on screen
// where `showsPins`), the ground, the levels and the pull-ups.
void SetUpSpiDip8(const SpiState& s, bool showsPins);
// VCC off, a long wait, VCC on again, chip select released.
void SpiDip8PowerUp(const SpiState& s);
// The status register written with `value` (0: nothing protected).
void SpiDip8WriteStatus(const SpiDip8Chip& chip, uint8_t value);
// The identification checked, the chip powered and unprotected; false (the
// error set) when any of it failed.
bool SpiDip8Open(const SpiDip8Chip& chip);
// Write enable and `command`, then `polls` status polls; VCC off at the end.
void SpiDip8EraseChip(const SpiState& s, uint8_t command, uint32_t polls);
// The whole buffer by auto-address increment, `step` bytes per instruction
// from address 0, after the chip was opened; `firstWait` follows the first
// instruction. `endsWithDisable`: write disable ends the sequence (else
// switching VCC off does).
struct SstAutoWrite {
  uint8_t opcode;
  uint32_t step;
  uint8_t firstWait;
  uint8_t protectBits;
  bool endsWithDisable;
};
void SstAutoIncrementWrite(const SpiState& s, const SstAutoWrite& w);
