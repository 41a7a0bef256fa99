// The classic AVR chips (AT90S1200 to AT90S8535) in high-voltage parallel
// mode, every control signal driven as a named socket pin (SetPinHigh /
// SetPinLow) and the chip's RDY/BSY handed to the programmer's ready wait.
// Two ways to reach the chip's data pins: the loaded generic configuration's
// data-port commands (0x26 b puts, 0x25 latches) with port modes 15 and 9, or,
// with no configuration, programmer port 0 (WritePort, 0x01 latches) with port
// modes 0 and 1. Everything above that is written once here; a module keeps
// its rows, its entry steps and the order of its operations.
//
// Every pass runs in a mode the caller entered; at a difference it switches
// VPP, then VCC, off and reports the address and the chip's byte. The ready
// wait goes on whether or not the chip got ready, so every write, erase, fuse
// and lock is read back before it reports success.
#pragma once

#include <cstdint>

#include "modules/family_frame.h"

// Socket pins of the chip's programming signals.
struct AvrPinSignals {
  int reset = 0;  // the /RESET pin's logic drive, under the 12 V
  int ready = 0;  // RDY/BSY
  int oe = 0;
  int wr = 0;
  int bs = 0;
  int xa0 = 0;
  int xa1 = 0;
  int xtal1 = 0;
};

enum class AvrPinData {
  kConfigurationPort,  // 0x26 b / 0x25, port modes 15 (drive) and 9 (read)
  kPort0,              // WritePort(0, b) / 0x01, port modes 0 (drive) and 1 (read)
};

struct AvrPinBus {
  AvrPinSignals pins;
  AvrPinData data = AvrPinData::kConfigurationPort;
  // The EEPROM address high byte is loaded for every chip, not only where the
  // EEPROM is larger than 256 bytes.
  bool eepromHighAlways = false;
};

// The chip's memories and where the buffer holds them.
struct AvrPinImage {
  uint8_t* buffer = nullptr;
  uint32_t flashSize = 0;   // bytes, whole words
  uint32_t eepromSize = 0;  // 0: none
};

// Socket pins of supply, ground and 12 V (the chip's /RESET).
struct AvrPinSupply {
  int vcc = 0;
  int gnd = 0;
  int vpp = 0;
};

// --- Primitives (queued, not flushed) ------------------------------------------

void AvrPinSet(int pin, bool high);
// Who drives the data pins: the programmer (false) or the chip (true).
void AvrPinDirection(const AvrPinBus& bus, bool chipDrives);
void AvrPinLoadCommand(const AvrPinBus& bus, uint8_t command);
void AvrPinLoadAddress(const AvrPinBus& bus, uint8_t value);
void AvrPinLoadData(const AvrPinBus& bus, uint8_t value);
void AvrPinCapture(const AvrPinBus& bus);
// /WR low, then high.
void AvrPinStrobe(const AvrPinBus& bus);
// The programmer waits for RDY/BSY high on the chip's pin.
void AvrPinReadyWait(const AvrPinBus& bus);
// The levels every entry starts from: /OE low, /WR high, RDY/BSY high and
// handed to the ready wait, XTAL1, XA0, XA1 low.
void AvrPinIdleLevels(const AvrPinBus& bus);

// --- Chip steps (queued) -------------------------------------------------------

void AvrPinQueueFlashWordRead(const AvrPinBus& bus, uint32_t word);
void AvrPinQueueFlashWordWrite(const AvrPinBus& bus, uint32_t word, uint16_t value);
void AvrPinQueueEepromRead(const AvrPinBus& bus, const AvrPinImage& image, uint32_t address);
void AvrPinQueueEepromWrite(const AvrPinBus& bus, const AvrPinImage& image, uint32_t address, uint8_t value);
void AvrPinQueueSignatureRead(const AvrPinBus& bus, uint8_t index);
// The three signature bytes, read in the mode entered (one reply), into `out`.
void AvrPinReadSignature(const AvrPinBus& bus, uint8_t* out);
// The fuse and lock byte (LB1 bit 7, LB2 bit 6, fuses below) with a capture.
void AvrPinQueueFuseLockRead(const AvrPinBus& bus);
// Chip erase and the fuse write are timed by how long /WR stays low.
void AvrPinQueueChipErase(const AvrPinBus& bus);
void AvrPinQueueFuseWrite(const AvrPinBus& bus, uint8_t value);
void AvrPinQueueLockWrite(const AvrPinBus& bus, uint8_t value);

// --- Protection choice ---------------------------------------------------------

// The lock byte of protection item 0..3 (both bits, LB1 only, LB2 only, none).
uint8_t AvrPinLockByte(int32_t item);
// The item a read fuse and lock byte shows (the same numbering).
int32_t AvrPinLockItem(uint8_t fuseLock);

// --- Passes --------------------------------------------------------------------

// After a mode entry: the supply check; a weak supply switches VPP, then VCC,
// off (CheckPower set ErrorFlag and said so).
bool AvrPinPowerGood();

enum class AvrPinPass { kRead, kBlankCheck, kVerify };

// The flash in blocks of `block` bytes (whole words, at most 64: one reply
// each), progress at each: copied into the buffer, or compared with 0xFF or
// the buffer. False at the first difference (progress at its block, `failed`
// logged when given, power off, its address and the chip's byte).
bool AvrPinFlashPass(const AvrPinBus& bus, const AvrPinImage& image, uint32_t block, AvrPinPass pass,
                     const char* failed = nullptr);
// The EEPROM, 64 bytes to a reply, into or against the data area (right after
// the flash), progress at each block.
bool AvrPinEepromPass(const AvrPinBus& bus, const AvrPinImage& image, AvrPinPass pass, const char* failed = nullptr);
// Every flash word written with its ready wait, progress and a flush every
// 256 bytes, then the flash read back: false at the first byte that did not
// take its value ("Ошибка записи!", power off, its address and the chip's byte).
bool AvrPinProgramFlash(const AvrPinBus& bus, const AvrPinImage& image);
// Every EEPROM byte written, progress and a flush every 256 bytes, then read
// back the same way (the address a data-area offset).
bool AvrPinProgramEeprom(const AvrPinBus& bus, const AvrPinImage& image);

// The fuse and lock byte, read in the mode entered (one reply).
uint8_t AvrPinReadFuseLock(const AvrPinBus& bus);
// Before a pass: false, with the protection's message and the power off, when
// LB1 and LB2 both programmed hide flash and EEPROM.
bool AvrPinReadable(const AvrPinBus& bus);
// Chip erase, then the lock bits, the first flash block and the first EEPROM
// block read: a chip still locked or not blank there was not erased
// ("Ошибка очистки!", power off; address 0 and the fuse and lock byte, or the
// first byte not 0xFF and its value).
bool AvrPinEraseChecked(const AvrPinBus& bus, const AvrPinImage& image);
// The fuse byte written, then read back: false when a bit of `bits` (those the
// chip has) did not take its value ("Ошибка записи!", power off, address 0 and
// the byte read).
bool AvrPinProgramFuse(const AvrPinBus& bus, uint8_t value, uint8_t bits);
// The lock byte of protection item 0..3 written, then read back: false when
// LB1 and LB2 do not show the item ("Ошибка защиты!", power off, address 0 and
// the byte read). Lock bits only program: a chip locked harder than the item
// fails until it is erased.
bool AvrPinProgramLock(const AvrPinBus& bus, int32_t item);
