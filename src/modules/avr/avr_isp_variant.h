// What the simpler AVR serial programming modules share (AT90ISP, ATMEGAISP,
// ATMEGA163ISP): one state, the row and device-line checks of a selection, the
// set-up, and the operations that do not differ between them (erase, the
// passes over flash and EEPROM, the byte-wise EEPROM write with its read-back,
// signature). Each module file keeps its chip table, its entry into
// programming mode, its texts and grid sets and the operations that differ.
#pragma once

#include <cstdint>
#include <span>

#include "modules/avr/avr_kit.h"
#include "modules/family_frame.h"

struct AvrVariantRow {
  char name[32];
  int vccPin;
  int gndPin;
  const char* configuration;  // nullptr: none
};

struct AvrVariantState : FrameState {
  AvrSpi spi;
  int vccPin = 0;
  int gndPin = 0;
  const char* configuration = nullptr;
  int clockPin = 0;  // socket pin fed with the programmer's clock; 0 none
  bool cableLegend = false;
  uint32_t flashSize = 0;
  uint32_t flashPage = 0;   // 0: byte by byte
  uint32_t eepromSize = 0;  // 0: none
  std::span<const char* const> gridRows;
  // ATMEGAISP and ATMEGA163ISP: what follows a flash page (short waits) and a
  // fuse or lock byte (ms), neither of which gives a status: at least the
  // slowest published cycle of the module's parts.
  int32_t pageWaits = 12;
  int32_t fuseWaitMs = 10;
  // The module's entry into programming mode: true with the chip listening
  // (power on); false with power off and ErrorFlag 1.
  bool (*enter)(AvrVariantState&) = nullptr;
  // Run in programming mode before a pass over flash or EEPROM: false, with
  // the protection's message and the power off, when the lock hides them.
  // nullptr: the chip gives no way to read its lock.
  bool (*readable)(AvrVariantState&) = nullptr;
};

// The device line's sizes and grid set once the module chose its row and
// placement (a socket placement only where the programmer takes a
// configuration): len= even, fps= whole words tiling the flash, cfg= naming a
// set.
bool AvrVariantTakeLine(AvrVariantState& s, const char* const* gridSets);
// Configuration, cable picture, levels and ground.
void AvrVariantInit(AvrVariantState& s);
// DeviceInfo: flash, then the EEPROM; no contact check.
ChipDescription AvrVariantChip(const AvrVariantState& s);
// The fixed list (its 32 left out without EEPROM), the grid set's rows, "$end".
void AvrVariantList(const AvrVariantState& s, const char** directives, const char* const* fixed);

bool AvrVariantPowered(AvrVariantState& s);
// Powered as above, for a step that programs: the chip must then answer the
// device line's signature (AvrSignatureAccepted).
bool AvrVariantLineChip(AvrVariantState& s);
void AvrVariantEnd();

void AvrVariantErase(AvrVariantState& s);
void AvrVariantRead(AvrVariantState& s);
void AvrVariantBlankCheck(AvrVariantState& s);
void AvrVariantVerify(AvrVariantState& s);
// The flash read back after a write: "Ошибка записи!" at the first byte that
// did not take.
bool AvrVariantWriteCheck(AvrVariantState& s);
void AvrVariantReadData(AvrVariantState& s);
// On the line's chip: byte by byte, ten short waits each, then read back
// (`mismatch` logged at a byte that did not take).
void AvrVariantWriteData(AvrVariantState& s, const char* mismatch);
// Signature bytes 0..2 into LastReadId; "MFA=..." for the maker's 0x1E, else
// `failed` and ErrorFlag 1. True when read.
bool AvrVariantReadId(AvrVariantState& s, const char* failed);
// Written bytes read back through `reads` (two instruction bytes each) and
// compared on the bits the grid names in words `firstWord`...: "Ошибка записи!"
// at the first that differs. Power goes off.
bool AvrVariantReadBack(AvrVariantState& s, const uint8_t (*reads)[2], const uint8_t* written, int32_t count,
                        int32_t firstWord);

// --- ATMEGAISP and ATMEGA163ISP ----------------------------------------------
// The lock byte of the serial set (58 00): the `readable` of these modules.
bool AvrFixedReadable(AvrVariantState& s);
// Power with RESET low, programming enable from step 0 on, slower after every
// 32 failed tries; no step answered: the hint, power off.
bool AvrFixedEnter(AvrVariantState& s);
// Pages of fps= bytes, pageWaits short waits each, then the flash read back.
void AvrFixedWrite(AvrVariantState& s);
// Fuse low and high from Options [0] and [1], read back.
void AvrFixedWriteFuses(AvrVariantState& s);
// The lock byte from Options [4], where the grid's lock rows live, read back.
void AvrFixedLock(AvrVariantState& s);
// Fuse low, high and lock into the log, the fuses into Options [0] and [1],
// and the speed step the chip answered at.
void AvrFixedReadFuses(AvrVariantState& s);
// Calibration bytes 0..n-1 (one reply); false when the chip did not enter.
bool AvrFixedCalibration(AvrVariantState& s, int32_t n, uint8_t* bytes);
