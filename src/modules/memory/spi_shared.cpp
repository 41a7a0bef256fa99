/*
 * Queues byte-level SPI traffic to a 25-series chip and builds whole-chip read, compare, page
 * program, erase wait and identification on top of it. Small helpers put select, shift and release
 * commands into the link's queue. Larger routines collect the answers 64 bytes at a time, mostly
 * through the shared ReplyBuffer, which the next reply overwrites. A module first selects a row,
 * which fixes size and pins, then hands its power-up and address sender to the chip-wide routines.
 * Failures go through SpiFail, which ends the operation electrically, so callers just return.
 */
#include "modules/memory/spi_shared.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/memory/id_check.h"
#include "shell/pictures.h"

// Each entry pairs a header contact with the chip's own pin in brackets. The header declares the
// array without a length, so "end" has to stay last.
const char* const kSpiIspLegend[] = {"1----SCK(6)", "3----SO(2)",  "5----CS(1)", "9----SI(5)",
                                     "4----VCC(8)", "2----GND(4)", "end"};

namespace {

constexpr uint8_t kFrameOut = 0x4A;
constexpr uint8_t kFrameIn = 0x4B;
constexpr uint8_t kShiftOut = 0x38;
constexpr uint8_t kShiftIn = 0x39;
constexpr uint8_t kChipSelectLine = 4;
constexpr uint8_t kFrameBits = 8;

uint32_t ChipSize(const MemoryState& s) { return s.lastAddress + 1; }

// The status a write enable must leave: enabled, not busy.
bool Enabled(uint8_t status) { return (status & (kSpiBusy | kSpiWriteEnabled)) == kSpiWriteEnabled; }

constexpr const char* kSpiNoWriteEnable = "ИМС не приняла разрешение записи!*芯片未接受写使能!";
constexpr const char* kSpiSampled = "Сверка выборочная: 64 байта из каждых 1024!*抽样校验: 每1024字节校验64字节!";

// Why a program or erase did not end as it should, or nullptr: the chip is
// still busy (from before the write enable, or after); the write enable did not
// take; it kept the write enable, which a chip that refused the instruction (a
// protected area) does.
const char* StatusFault(uint8_t enabled, uint8_t status) {
  // Busy is tested first because a busy chip ignores a write enable. With (enabled, status): 02,01
  // is still busy; 00,01 is no write enable; 02,02 is refused; 02,00 is fine.
  if ((enabled & kSpiBusy) || (Enabled(enabled) && (status & kSpiBusy))) return kMemChipStillBusy;
  if (!Enabled(enabled)) return kSpiNoWriteEnable;
  if (status & kSpiWriteEnabled) return kSpiRefused;
  return nullptr;
}

// A status fault said in the log, then reported at address with the status
// byte that shows it.
bool StatusFine(uint32_t address, uint8_t enabled, uint8_t status) {
  const char* cause = StatusFault(enabled, status);
  if (cause == nullptr) return true;
  LogLine(cause);
  // Reports the byte that proves the cause: the later status if the enable took, otherwise the
  // earlier byte that shows it did not.
  SpiFail(address, Enabled(enabled) ? status : enabled);
  return false;
}

}  // namespace

void SpiFrames() {
  PutCmd2(kFrameOut, kFrameBits);
  PutCmd2(kFrameIn, kFrameBits);
}

void SpiSelect() { SetControlLine(kChipSelectLine); }

void SpiRelease() { ClearControlLine(kChipSelectLine); }

void SpiOut(uint8_t byte) { PutCmd2(kShiftOut, byte); }

void SpiOutAddress(uint32_t address) {
  // Address 0x012345 goes out as 01, 23, 45; bits above the 24th are dropped.
  SpiOut(static_cast<uint8_t>(address >> 16));
  SpiOut(static_cast<uint8_t>(address >> 8));
  SpiOut(static_cast<uint8_t>(address));
}

void SpiIn(uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) PutCmd1(kShiftIn);
}

void SpiInstruction(uint8_t opcode) {
  SpiSelect();
  SpiOut(opcode);
  SpiRelease();
}

void SpiQueueStatus() {
  SpiSelect();
  SpiOut(kSpiReadStatus);
  SpiIn(1);
  SpiRelease();
}

uint8_t SpiStatusByte() {
  SpiQueueStatus();
  // The whole reply stays in ReplyBuffer. SpiProgramPage and SpiWaitErase rely on that to pick up
  // a status byte queued before this one.
  FlushCommands();
  return ReadReply64(ReplyBuffer);
}

bool SpiRowServes(const SpiChipRow& row) { return row.name[0] != '\0'; }

// Given is asked first, so a selection without isp= counts as a socket chip.
bool SpiInCircuit(const SpiState& s) { return s.Given("isp=") && s.Key("isp=") != 0; }

BuiltInLogic SpiBuiltIn(const SpiState& s) { return SpiInCircuit(s) ? BuiltInLogic::kSpiEngine : BuiltInLogic::kNone; }

void TakeSpiRow(SpiState& s) {
  SpiChipRow& row = *s.chip;
  // The key's lower bound of 1 keeps this from going below 0: len= 65536 gives a last address of
  // 65535.
  row.lastAddress = s.Key("len=") - 1;
  s.lastAddress = static_cast<uint32_t>(row.lastAddress);
  // The 8-pin chip sits at the socket's foot, so chip pin n is socket pin 16 + n: ground 4 is at
  // 20, supply 8 at 24.
  s.pins = ChipPins{SocketPins(17, 24), kSpiGndPin, kSpiVccPin};
  // The row itself is changed, so SpiChipInfo later hands out no ground pin and no contact mask
  // for a chip on the cable.
  if (SpiInCircuit(s)) {
    row.vccPin = kSpiIspVccPin;
    row.gndPin = 0;
    row.contactMask = 0;
    s.pins = ChipPins{};
  }
}

void LoadSpiInCircuit() {
  ShowIspPicture(kSpiIspLegend);
  LoadFpgaBitstream("at25isp.bit");
}

ChipDescription SpiChipInfo(const SpiState& s, bool dataAfterCode) {
  const SpiChipRow& row = *s.chip;
  ChipDescription chip;
  chip.lastCodeAddress = row.lastAddress;
  // With 65536 bytes of code, data starts at 65536; without a data area, both start and size are
  // 0.
  chip.dataStart = dataAfterCode ? row.lastAddress + 1 : 0;
  chip.dataSize = dataAfterCode ? row.dataSize : 0;
  chip.gndPin = row.gndPin;
  chip.contactMask = row.contactMask;
  return chip;
}

void SpiStreamRead(const MemoryState& s) {
  const uint32_t size = ChipSize(s);
  for (uint32_t offset = 0; offset < size; offset += kSpiReply) {
    ShowProgress(static_cast<int32_t>(offset));
    SpiIn(kSpiReply);
    // A full reply goes straight into the buffer; writing a partial one there would overrun the
    // chip's image. A size of 100 takes 64 bytes directly, then copies 36. The loop condition
    // keeps offset below size, so the subtraction cannot wrap.
    if (size - offset >= kSpiReply) {
      ReadReply64(s.buffer + offset);
    } else {
      // Bytes past the chip's end are the chip's beginning again: not kept.
      ReadReply64(ReplyBuffer);
      std::memcpy(s.buffer + offset, ReplyBuffer, size - offset);
    }
  }
}

namespace {

// The first byte of ReplyBuffer [0, count) that differs from the buffer (or from
// 0xFF), count when none does.
uint32_t FirstDifference(const MemoryState& s, uint32_t address, uint32_t count, bool blank) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t wanted = blank ? 0xFF : s.buffer[address + i];
    if (ReplyBuffer[i] != wanted) return i;
  }
  return count;
}

}  // namespace

bool SpiStreamCompare(const MemoryState& s, bool blank) {
  const uint32_t size = ChipSize(s);
  for (uint32_t offset = 0; offset < size; offset += kSpiReply) {
    ShowProgress(static_cast<int32_t>(offset));
    SpiIn(kSpiReply);
    ReadReply64(ReplyBuffer);
    const uint32_t count = std::min(kSpiReply, size - offset);
    const uint32_t i = FirstDifference(s, offset, count, blank);
    if (i < count) {
      // SpiFail releases the chip, which is still selected here for the running READ.
      SpiFail(offset + i, ReplyBuffer[i]);
      return false;
    }
  }
  return true;
}

bool SpiBlockCompare(const MemoryState& s, bool blank) {
  const uint32_t size = ChipSize(s);
  // Anything but the fast item, which the operator must choose, compares every byte.
  const bool sampled = s.arg[128] == 0;
  const uint32_t step = sampled ? kMemBlock : kSpiReply;
  for (uint32_t block = 0; block < size; block += step) {
    SpiSelect();
    // Blocks are addressed with three bytes whatever sender the module has, so a chip with another
    // address form must be compared by stream.
    SpiSendAddress3(kSpiRead, block);
    ShowProgress(static_cast<int32_t>(block));
    SpiIn(kSpiReply);
    SpiRelease();
    ReadReply64(ReplyBuffer);
    const uint32_t count = std::min(kSpiReply, size - block);
    const uint32_t i = FirstDifference(s, block, count, blank);
    if (i < count) {
      SpiFail(block + i, ReplyBuffer[i]);
      return false;
    }
  }
  // A pass of a sampled compare vouches for the bytes it read only.
  if (sampled) LogLine(kSpiSampled);
  return true;
}

void SpiSendAddress3(uint8_t opcode, uint32_t address) {
  SpiOut(opcode);
  SpiOutAddress(address);
}

namespace {

// A program the chip refused while clearing its write enable anyway would pass
// on the status alone: the page is read back.
bool PageReadsBack(const SpiState& s, uint32_t page, uint32_t count, SpiAddressSender send) {
  // One READ serves the whole page: the chip stays selected between replies and counts its address
  // on. A count of 100 is fetched as 64 and then 36 bytes.
  SpiSelect();
  send(kSpiRead, page);
  for (uint32_t done = 0; done < count; done += kSpiReply) {
    const uint32_t n = std::min(kSpiReply, count - done);
    SpiIn(n);
    ReadReply64(ReplyBuffer);
    const uint32_t i = FirstDifference(s, page + done, n, false);
    if (i < n) {
      SpiFail(page + done + i, ReplyBuffer[i]);
      return false;
    }
  }
  SpiRelease();
  return true;
}

}  // namespace

bool SpiProgramPage(const SpiState& s, uint32_t page, SpiAddressSender send, bool poll) {
  // The page must start inside the chip, or the subtraction wraps. For a 1000-byte chip with pag=
  // 256, the page at 768 gets 232 bytes.
  const uint32_t count = std::min(static_cast<uint32_t>(s.Key("pag=")), ChipSize(s) - page);
  // The write enable needs its own select and release; the chip latches it when select ends.
  SpiInstruction(kSpiWriteEnable);
  SpiQueueStatus();  // the enable, seen in the first reply below
  SpiSelect();
  send(kSpiPageProgram, page);
  for (uint32_t i = 0; i < count; ++i) SpiOut(s.buffer[page + i]);
  // Ending the select starts the chip's internal write cycle, so the waits count from here.
  SpiRelease();

  // dly= is at least 1, so there are at least three waits and the polling loop always runs its
  // first pass, which fills in enabled.
  const int32_t waits = s.Key("dly=") + 2;
  uint8_t enabled = 0;
  uint8_t status = kSpiBusy;
  if (poll) {
    for (int32_t i = 0; i < waits && (status & kSpiBusy); ++i) {
      PutCmd1(kCmdShortWait);
      status = SpiStatusByte();
      // The first reply holds two status bytes: the one queued after the write enable, then the
      // one after the program. SpiStatusByte returned the former, so both are taken from
      // ReplyBuffer. A reply of 02 03 means enabled and now busy, and polling goes on.
      if (i == 0) {
        enabled = ReplyBuffer[0];
        status = ReplyBuffer[1];
      }
    }
  } else {
    for (int32_t i = 0; i < waits; ++i) PutCmd1(kCmdShortWait);
    SpiStatusByte();
    enabled = ReplyBuffer[0];
    status = ReplyBuffer[1];
  }
  // The read back runs only after a good status, because a busy chip does not answer a READ and a
  // fault has already been reported.
  return StatusFine(page, enabled, status) && PageReadsBack(s, page, count, send);
}

bool SpiWaitErase(uint32_t polls, uint32_t step) {
  uint8_t enabled = 0;
  uint8_t status = kSpiBusy;
  for (uint32_t i = 0; i < polls && (status & kSpiBusy); ++i) {
    ShowProgress(static_cast<int32_t>(step * i));
    PutCmd1(kCmdLongWait);
    status = SpiStatusByte();
    // As in SpiProgramPage, the first reply starts with the status the caller queued before the
    // erase. Exactly one such read must be waiting, or the two bytes are mistaken for each other.
    // With polls 0 nothing is read and the result is a missing write enable.
    if (i == 0) {
      enabled = ReplyBuffer[0];
      status = ReplyBuffer[1];
    }
  }
  return StatusFine(0, enabled, status);
}

bool SpiReadyToProgram(uint8_t protectMask) {
  const uint8_t status = SpiStatusByte();
  // The 0 stands in for the status after an operation, as none has run yet, so only the busy and
  // write-enable tests can fail. With protectMask 0x1C, status 0x02 passes and 0x0E is refused
  // below.
  if (!StatusFine(0, status, 0)) return false;
  if ((status & protectMask) == 0) return true;
  LogLine(kSpiRefused);
  SpiFail(0, status);
  return false;
}

void SpiLogId(int count) {
  std::string text = "ID=";
  for (int i = 0; i < count; ++i) {
    // Two hex digits and the terminator fit; bytes 0a 1b 2c with count 3 log as "ID=0a,1b,2c".
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", ReplyBuffer[i]);
    if (i > 0) text += ',';
    text += hex;
  }
  LogLine(text);
}

namespace {

// Power, the identification's four bytes into ReplyBuffer, chip released; false
// at a weak supply (power off, said in the log).
bool SpiFetchId(SpiPowerUp powerUp, SpiIdBy by) {
  powerUp();
  if (!PowerStillGood()) return false;
  SpiSelect();
  // READ ID expects three address bytes before the chip answers; the other two instructions are
  // answered right after the opcode.
  if (by == SpiIdBy::kReadId) {
    SpiSendAddress3(kSpiReadId, 0);
  } else {
    SpiOut(by == SpiIdBy::kJedec ? kSpiJedecId : kSpiProductId);
  }
  SpiIn(4);
  ReadReply64(ReplyBuffer);
  SpiRelease();
  return true;
}

}  // namespace

void SpiReadId(SpiPowerUp powerUp, SpiIdBy by, int count) {
  if (!SpiFetchId(powerUp, by)) return;
  SetVccPin(0);
  SpiLogId(count);
}

bool SpiCheckId(SpiPowerUp powerUp, SpiIdBy by, int count) {
  // A first byte of 0 counts as no identification, and the chip is not even powered up.
  if (ExpectedId[0] == 0) return true;
  if (!SpiFetchId(powerUp, by)) return false;
  SetVccPin(0);
  // The release was queued after the reply had been read; this sends it before IdAccepted, which
  // may wait for the operator.
  FlushCommands();
  return IdAccepted(ReplyBuffer, static_cast<size_t>(count));
}

void SpiFail(uint32_t address, uint8_t value) {
  // The release comes before FailAt, which takes the supply away.
  SpiRelease();
  FailAt(address, value);
}

void SpiReadChip(const MemoryState& s, SpiPowerUp powerUp, SpiAddressSender send) {
  powerUp();
  if (!PowerStillGood()) return;
  // Sends what the power-up queued before the chip is selected.
  FlushCommands();
  SpiSelect();
  send(kSpiRead, 0);
  SpiStreamRead(s);
  SpiRelease();
  ShowProgress(-1);
  SetVccPin(0);
}

void SpiCompareChip(const MemoryState& s, bool blank, SpiPowerUp powerUp, SpiCompareBy by,
                    SpiAddressSender send) {
  powerUp();
  if (!PowerStillGood()) return;
  if (by == SpiCompareBy::kBlocks) {
    FlushCommands();
    // A difference has already released the chip and cut the power through SpiFail, so the closing
    // steps are skipped.
    if (!SpiBlockCompare(s, blank)) return;
  } else {
    SpiSelect();
    send(kSpiRead, 0);
    if (!SpiStreamCompare(s, blank)) return;
  }
  // Ends the stream's single READ; the block compare has already released after each block.
  SpiRelease();
  ShowProgress(-1);
  SetVccPin(0);
}
