// What the 25-series SPI modules share: their chip row, the programmer's serial
// byte engine with the chip-select line, the status register, and the whole-chip
// read, compare and page-program loops they are built from.
#pragma once

#include <cstdint>
#include <span>

#include "modules/memory/memory_frame.h"

// One row of an SPI module's chip table; row 0 is "Exit". The chip's size comes
// from the device line (len=), not from the row.
struct SpiChipRow {
  char name[16];
  char bitstream[16];  // the configuration this row loads (one module chooses by row)
  int32_t vccPin;
  int32_t gndPin;
  int32_t lastAddress;  // len= - 1, written at select
  int32_t dataSize;
  uint8_t eraseOpcode;
  uint64_t contactMask;  // bit k-1 = socket pin k
};

// A table row; names and bitstream names are cut to 15 characters.
constexpr SpiChipRow SpiRow(const char* name, const char* bitstream, int32_t vccPin, int32_t gndPin,
                            uint8_t eraseOpcode, uint64_t contactMask) {
  SpiChipRow row{};
  CopyName(row.name, name);
  CopyName(row.bitstream, bitstream);
  row.vccPin = vccPin;
  row.gndPin = gndPin;
  row.eraseOpcode = eraseOpcode;
  row.contactMask = contactMask;
  return row;
}

constexpr int kSpiVccPin = 24;                 // chip pin 8 of an 8-pin chip at the socket's foot
constexpr int kSpiGndPin = 20;                 // chip pin 4
constexpr uint64_t kSpiDip8Mask = 0x00FF0000;  // socket pins 17 to 24
constexpr int kSpiIspVccPin = 22;

constexpr SpiChipRow kSpiExitRow = SpiRow("Exit", "", 0, 0, 0, 0);
constexpr SpiChipRow kSpiEmptyRow = SpiRow("", "", 0, 0, 0, 0);
// A row of the 8-pin socket placement (DIP8 rows check contact, the others not).
constexpr SpiChipRow SpiSocketRow(const char* name, const char* bitstream, uint8_t eraseOpcode, uint64_t mask) {
  return SpiRow(name, bitstream, kSpiVccPin, kSpiGndPin, eraseOpcode, mask);
}

// What an SPI module keeps: the memory state and the selected row.
struct SpiState : MemoryState {
  SpiChipRow* chip = nullptr;
};

// Keys the SPI modules read alike. len= the chip's size (the row does not say
// it), up to what the module's address form reaches.
constexpr DeviceKey SpiSizeKey(int32_t largest) { return {"len=", KeyKind::kSize, 0, 1, largest, true}; }
// dly= short waits a page program is given, less two (bounded so that an
// operation on a dead chip ends).
constexpr DeviceKey kSpiDelayKey{"dly=", KeyKind::kDelay, 0, 1, 1000, true};
// pag= bytes per page program.
constexpr DeviceKey kSpiPageKey{"pag=", KeyKind::kPage, 0, 1, 256, true};
// era= chip-erase time: era / 10 + 1 polls.
constexpr DeviceKey kSpiEraseKey{"era=", KeyKind::kDelay, 0, 1, 1'000'000, true};

// SPI instructions.
constexpr uint8_t kSpiWriteStatus = 0x01;
constexpr uint8_t kSpiPageProgram = 0x02;
constexpr uint8_t kSpiRead = 0x03;
constexpr uint8_t kSpiWriteDisable = 0x04;
constexpr uint8_t kSpiReadStatus = 0x05;
constexpr uint8_t kSpiWriteEnable = 0x06;
constexpr uint8_t kSpiEnableStatusWrite = 0x50;
constexpr uint8_t kSpiReadId = 0x90;
constexpr uint8_t kSpiJedecId = 0x9F;
constexpr uint8_t kSpiProductId = 0x15;
constexpr uint8_t kSpiChipErase = 0xC7;
constexpr uint8_t kSpiChipErase60 = 0x60;

// Status register bits.
constexpr uint8_t kSpiBusy = 0x01;
constexpr uint8_t kSpiWriteEnabled = 0x02;

// A program, erase or status write the chip refused: it kept its write enable
// or its status register, as a protected area or register does.
constexpr const char* kSpiRefused = "ИМС отказала: область защищена!*芯片拒绝: 区域受保护!";

constexpr uint32_t kSpiReply = 64;  // bytes shifted in per reply
constexpr uint32_t kSpiPageLimit = 256;

// The in-circuit wiring of the 10-pin header.
extern const char* const kSpiIspLegend[];

// Byte engine: 8-bit frames both ways (queued at select, before the configuration loads).
void SpiFrames();
void SpiSelect();
void SpiRelease();
void SpiOut(uint8_t byte);
void SpiOutAddress(uint32_t address);  // three bytes, most significant first
// n bytes in; they come back, in order, in the next reply.
void SpiIn(uint32_t n);
// select, opcode, release
void SpiInstruction(uint8_t opcode);
// Queues a status read; its byte lands in the next reply after those queued before.
void SpiQueueStatus();
// The status byte now (flushes the queue).
uint8_t SpiStatusByte();

// A row names a chip (the tables leave gaps of empty rows).
bool SpiRowServes(const SpiChipRow& row);

// Choose of the SPI modules: the row of ChipIndex (refused when it names no
// chip), its size from len=, its socket pins; with isp= 1 (where the module
// reads it) the row switched to the header's supply, without ground or contact
// check.
void TakeSpiRow(SpiState& s);
template <size_t N>
bool ChooseSpiRow(SpiState& s, SpiChipRow (&table)[N], const SpiChipRow (&rows)[N]) {
  s.chip = SelectRow(s, table, rows, SpiRowServes);
  if (s.chip == nullptr) return false;
  TakeSpiRow(s);
  return true;
}
// Whether the selection is in circuit (isp= 1 where the module reads it).
bool SpiInCircuit(const SpiState& s);
// In circuit the module runs on the cables' own SPI engine; in the socket it
// needs its configuration.
BuiltInLogic SpiBuiltIn(const SpiState& s);

// The in-circuit placement at set-up: the wiring picture and the in-circuit
// configuration.
void LoadSpiInCircuit();

// DeviceInfo of the selected row; dataAfterCode: [1] = size.
ChipDescription SpiChipInfo(const SpiState& s, bool dataAfterCode);

// After a READ from address 0 is queued (chip selected): the whole chip, 64
// bytes per reply, into the code buffer from offset 0.
void SpiStreamRead(const MemoryState& s);
// The same read compared with the code buffer, or with 0xFF (blank). False after
// reporting the first difference.
bool SpiStreamCompare(const MemoryState& s, bool blank);
// Verify and blank check by blocks, each its own READ of 64 bytes: every 64
// bytes, or, where the operator chose "Быстрая" (Options [128] 0), only the
// first 64 of every 1024, which a passing compare says in the log. False after
// reporting.
bool SpiBlockCompare(const MemoryState& s, bool blank);

using SpiAddressSender = void (*)(uint8_t opcode, uint32_t address);
// READ or page program with three address bytes.
void SpiSendAddress3(uint8_t opcode, uint32_t address);

// Read, verify and blank check of the whole chip, each framed by the module's
// power-up and ended with VCC off: the read and a streamed compare send one
// READ from address 0; a compare by blocks reads each block on its own.
using SpiPowerUp = void (*)();
enum class SpiCompareBy { kBlocks, kStream };
void SpiReadChip(const MemoryState& s, SpiPowerUp powerUp, SpiAddressSender send = SpiSendAddress3);
void SpiCompareChip(const MemoryState& s, bool blank, SpiPowerUp powerUp, SpiCompareBy by,
                    SpiAddressSender send = SpiSendAddress3);

// One page program: write enable, the page's bytes from the code buffer (to the
// chip's end at most), then up to dly + 2 short waits. poll: each wait followed
// by a status read, stopping once the chip is ready; else the waits, then one
// status read; then the page is read back. False when the chip did not take the
// write enable, is still busy, or kept the write enable (a protected page
// refuses the program): the cause in the log, reported at the page's address
// with the status byte; or when a byte reads back wrong: reported at its address.
bool SpiProgramPage(const SpiState& s, uint32_t page, SpiAddressSender send, bool poll);

// After the erase instruction (queued, with a status read queued just before
// it): polls ShowProgress(step × i), a long wait and the status, stopping once
// ready. False, the cause in the log and reported at address 0, when the write
// enable did not take, the chip is still busy after the last poll, or it kept
// the write enable.
bool SpiWaitErase(uint32_t polls, uint32_t step);

// Before a program by auto-address increment, which no page check follows: the
// chip must have taken the write enable and show none of the protection bits of
// protectMask; else false, the cause in the log, reported at address 0 with the
// status byte.
bool SpiReadyToProgram(uint8_t protectMask);

// "ID=.." with the first `count` bytes of the last reply.
void SpiLogId(int count);

// The identification: the module's power-up, JEDEC ID (9F) or READ ID (90 with
// address 0), four bytes read, VCC off, the first `count` logged.
// kProductId: the AT25F parts' own RDID (0x15), maker and device.
enum class SpiIdBy { kJedec, kReadId, kProductId };
void SpiReadId(SpiPowerUp powerUp, SpiIdBy by, int count);

// Before erase and write (and so Go): the chip's identification, read as
// SpiReadId reads it, against the device line's first `count` bytes. A line
// without identification bytes is not checked. A mismatch names both (power
// off) and goes on only where the operator chooses to; a weak supply fails.
bool SpiCheckId(SpiPowerUp powerUp, SpiIdBy by, int count);

// A failure reported at a chip address with a byte: chip released, VPP and VCC
// off, ErrorFlag 1.
void SpiFail(uint32_t address, uint8_t value);
