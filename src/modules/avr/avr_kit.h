// What the AVR serial programming modules share, on the family frame
// (modules/family_frame.h): the serial lines as the serial-programming
// configurations take them (bit by bit through programmer ports or commands, or
// a whole byte per command), the instructions, the programming-enable search
// over the speed steps, the passes over flash and EEPROM (read, blank check,
// verify), calibration bytes and their copy into the buffer, the clock option
// lists and the configuration grid sets looked up by their header number. A
// module keeps its chip table, its entry sequence and the operations that
// differ.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "modules/family_frame.h"

// --- Serial lines ------------------------------------------------------------

// How bits reach the chip. Programmers up to model 2049 clock every bit through
// ports 5 (MOSI in bit 7), 3 (SCK up) and 2 (SCK down); newer ones take the
// commands 0x64/0x65 (MOSI), 0x63/0x62 (SCK), and at step 0 shift a whole byte
// with 0x66. Each step above 1 adds step - 1 delay units to each half-period.
struct AvrSpi {
  bool ports = false;
  int32_t step = 0;
};
constexpr int32_t kAvrSteps = 10;        // 0 fastest .. 9 slowest
constexpr int32_t kAvrTriesPerStep = 32;
constexpr int32_t kAvrLastPortModel = 2049;

// Programmer ports and commands of the serial-programming configurations.
constexpr uint8_t kAvrResetPort = 0;  // 1 high, 0 low
constexpr uint8_t kAvrMosiPort = 5;
constexpr uint8_t kAvrMosiBit = 0x80;
constexpr uint8_t kAvrSckUpPort = 3;
constexpr uint8_t kAvrSckDownPort = 2;
constexpr uint8_t kAvrCapture = 0x01;  // the byte just shifted in joins the next reply
constexpr uint8_t kAvrDelayUnit = 0x00;
constexpr uint8_t kAvrShortWait = 0x1A;
constexpr uint8_t kAvrLongWait = 0x1B;

// The line of the connected programmer: ports up to model 2049.
bool AvrClocksByPorts();

void AvrBitDelay(int32_t step);
// One byte, most significant bit first; queued, not flushed.
void AvrSpiByte(const AvrSpi& spi, uint8_t b);
// One four-byte instruction. A slow step queues many commands per byte: the
// queue is sent first when it could not hold the instruction.
void AvrInstruction(const AvrSpi& spi, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
// A reading instruction (b1 b2 b3 FF): the byte the chip answers joins the next reply.
void AvrQuery(const AvrSpi& spi, uint8_t b1, uint8_t b2, uint8_t b3);
// Short or long waits, queued.
void AvrWaits(uint8_t wait, int32_t count);

// --- Instructions of the serial instruction set --------------------------------

constexpr uint8_t kAvrProgramming = 0xAC;  // first byte of enable, erase, fuse and lock writes
constexpr uint8_t kAvrEnable = 0x53;       // and the echo that shows the chip in step
constexpr uint8_t kAvrChipErase = 0x80;
constexpr uint8_t kAvrReadFlashLow = 0x20;
constexpr uint8_t kAvrReadFlashHigh = 0x28;
constexpr uint8_t kAvrLoadFlashLow = 0x40;
constexpr uint8_t kAvrLoadFlashHigh = 0x48;
constexpr uint8_t kAvrWriteFlashPage = 0x4C;
constexpr uint8_t kAvrReadEeprom = 0xA0;
constexpr uint8_t kAvrWriteEeprom = 0xC0;
constexpr uint8_t kAvrLoadEepromPage = 0xC1;
constexpr uint8_t kAvrWriteEepromPage = 0xC2;
constexpr uint8_t kAvrReadSignature = 0x30;
constexpr uint8_t kAvrReadCalibration = 0x38;
constexpr uint8_t kAvrWriteLock = 0xE0;
// Fuse low, high and extended: the two bytes that read one, and the second
// byte of the AC instruction that writes it.
constexpr uint8_t kAvrReadFuse[3][2] = {{0x50, 0x00}, {0x58, 0x08}, {0x50, 0x08}};
constexpr uint8_t kAvrReadLock[2] = {0x58, 0x00};
constexpr uint8_t kAvrWriteFuse[3] = {0xA0, 0xA8, 0xA4};
// LB1 and LB2: both 1 (unprogrammed) = no lock mode.
constexpr uint8_t kAvrLockModeBits = 0x03;

// --- Entry -------------------------------------------------------------------

// Programming enable (AC 53 FF FF, the byte shifted in during the third byte
// kept), read back at once, up to 32 tries per step from `first` on; after a
// failed try `resync` gives the chip one clock pulse so that a frame off by a
// bit comes round. True with spi.step at the step whose try echoed 0x53.
bool AvrSearchEnable(AvrSpi& spi, int32_t first, void (*resync)(const AvrSpi&));
// No step answered: VPP, then VCC, off, ErrorFlag 1 and the hint in the log.
void AvrEntryFailed();
// CheckPower; a weak supply switches VPP, then VCC, off (CheckPower has logged
// it and set ErrorFlag).
bool AvrPowerGood();

// --- Identification ------------------------------------------------------------

constexpr size_t kAvrSignatureBytes = 3;

// Before erase, write, data write, configuration write and protect, in the
// programming mode just entered: `read` puts the three signature bytes the chip
// answers into the array it is given (LastReadId), and they are compared with
// the device line's. The line's chip, or a line without identification bytes:
// true, the mode kept. Another chip, or none answering: both named, and the
// operator may go on with it (IdAccepted), which powered it down, so
// `enterAgain` enters the mode again; else false (always in continuous mode).
// The lock bits hide flash and EEPROM, not the signature: a locked chip needs
// no exception here.
template <class Read, class EnterAgain>
bool AvrSignatureAccepted(Read&& read, EnterAgain&& enterAgain) {
  if (!LineCarriesId()) return true;
  read(LastReadId);
  if (std::equal(LastReadId, LastReadId + kAvrSignatureBytes, ExpectedId)) return true;
  return IdAccepted(LastReadId, kAvrSignatureBytes) && enterAgain();
}
// The signature bytes over the serial lines (one reply).
void AvrReadSignature(const AvrSpi& spi, uint8_t* out);

// --- Passes over the memories ------------------------------------------------

// What a pass does with each block the chip answers.
enum class AvrPass { kRead, kBlankCheck, kVerify };
// Flash bytes 0..size-1 in 64-byte blocks (32 word reads to one reply), with
// the progress bar: copied into the buffer, or compared with 0xFF or with the
// buffer. Only bytes of the chip are copied or compared. False after the first
// difference: progress at its address, VPP and VCC off, ErrorFlag 1, the
// address and the chip's byte.
bool AvrFlashPass(const AvrSpi& spi, uint8_t* buffer, uint32_t size, AvrPass pass);
// EEPROM bytes 0..size-1 at buffer offset `start` on, 64 to a reply, progress at
// address x scale: copied into the buffer or compared with it; a difference is
// also logged as `mismatch`.
bool AvrEepromPass(const AvrSpi& spi, uint8_t* buffer, uint32_t start, uint32_t size, int32_t scale, AvrPass pass,
                   const char* mismatch);
// The EEPROM's progress scale: flash addresses per EEPROM address (at least 1).
int32_t AvrEepromScale(uint32_t flashSize, uint32_t eepromSize);

// The log line of a fuse read: fuse low and lock for one fuse byte, low, high
// and lock for two, all three and lock otherwise.
std::string AvrFuseLine(int32_t count, const uint8_t* fuses, uint8_t lock);

// The lock byte (one reply).
uint8_t AvrReadLockByte(const AvrSpi& spi);
// LB1 and LB2 both programmed: the chip answers no flash or EEPROM read.
constexpr bool AvrLockHidesMemory(uint8_t lock) { return (lock & kAvrLockModeBits) == 0; }
// Before a pass: the lock byte read; false, with the protection's message and
// the power off, when it hides the memory.
bool AvrReadable(const AvrSpi& spi);

// --- Calibration -------------------------------------------------------------

constexpr int32_t kAvrMostCalibrationBytes = 4;
// Calibration bytes 0..n-1 (one reply) into out.
void AvrReadCalibration(const AvrSpi& spi, int32_t n, uint8_t* out);
// "Чтение калибровки:" and the bytes as "%02X," each.
void AvrLogCalibration(const uint8_t* bytes, int32_t n);
// The word grid of n (1..4) calibration bytes: its caption and one buffer
// address per byte, the 8 MHz row first (row j is Options [64 + j]); a chip
// whose bytes are other frequencies names its n (2 or more) rows itself.
void AvrAddCalibrationGrid(DirectiveBuilder& list, int32_t n, const char* const* rows = nullptr);
// How a module's calibration bytes map to word-grid rows.
struct AvrCalibrationCopy {
  bool lastRowFirst;         // byte k to row n - 1 - k; else row k
  const char* format;        // the log line of a copy: frequency name, buffer address
  const char* const* names;  // the frequency name of each row
};
// The names of the rows of AvrAddCalibrationGrid.
extern const char* const kAvrCalibrationNames[kAvrMostCalibrationBytes];
// Copies byte k into the buffer at its row's address when that is above 0 and
// below `limit` (the end of the chip's image), logging each copy; a default
// address (0FFFFF) copies nothing and logs nothing.
void AvrCopyCalibration(const FrameState& s, const uint8_t* bytes, int32_t n, uint32_t limit,
                        const AvrCalibrationCopy& how);
// On a chip already in programming mode: reads n calibration bytes, powers
// down, logs them and copies them as AvrCopyCalibration does.
void AvrTakeCalibration(const FrameState& s, const AvrSpi& spi, int32_t n, uint32_t limit,
                        const AvrCalibrationCopy& how);

// --- Option box and grid -----------------------------------------------------

constexpr size_t kAvrClockItems = 16;  // item k stands for CKSEL = k
extern const char* const kAvrClockList1[kAvrClockItems];
extern const char* const kAvrClockList2[kAvrClockItems];
// "$Radio1:01,Тактовый сигнал" and the items.
void AvrAddClockBox(DirectiveBuilder& list, const char* const* items);

// The rows of the grid set whose header reads as `number` (its leading digits:
// "07", "16", "0: "): the entries after it up to the next entry that begins
// below ':' or with '$' (the next header, "$end"). Empty when no header reads so.
std::span<const char* const> AvrGridSet(const char* const* sets, int32_t number);
// The bits of Options word `word` that the rows name.
uint32_t AvrGridBits(std::span<const char* const> rows, int32_t word);
// "$Grid1:" and the rows.
void AvrAddGrid(DirectiveBuilder& list, std::span<const char* const> rows);
