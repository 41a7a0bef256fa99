#include "modules/memory/jedec_flash.h"

#include <algorithm>

#include "catalogue/device_id_read.h"
#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/memory/id_check.h"
#include "shell/apply_chip.h"

namespace {

constexpr uint8_t kToggleBit = 0x40;     // DQ6
constexpr uint8_t kTimeLimitBit = 0x20;  // DQ5

// A8..A17 as the frame has them, then A18.
constexpr int8_t kJedecHighPins[11] = {31, 30, 27, 29, 8, 32, 33, 7, 6, 34, kJedecPin1};

// Reading wants WE high: a flash with CE, OE and WE low is in no read cycle,
// and a read leaves every pin low.
void ReadSetup(MemoryState& s) {
  SetPinHigh(kJedecWePin);
  SetPortMode(s.readMode);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
}

}  // namespace

void JedecSetAddress(MemoryState& s, uint32_t address) { DriveAddress(s, address, kJedecHighPins); }

void JedecBlockAddress(MemoryState& s, uint32_t address) {
  SetPinHigh(kJedecWePin);
  JedecSetAddress(s, address);
}

void QueueRun(uint8_t command, int n) {
  for (int i = 0; i < n; ++i) PutCmd1(command);
}

void QueueByteProgram(MemoryState& s, uint32_t address, uint8_t byte) {
  PutCmd2(kCmdUnlock1, 0xAA);
  PutCmd2(kCmdUnlock2, 0x55);
  PutCmd2(kCmdUnlock1, 0xA0);
  JedecSetAddress(s, address);
  WritePort(2, byte);
  PutCmd1(kCmdWriteStrobe);
}

void QueueChipErase() {
  PutCmd2(kCmdUnlock1, 0xAA);
  PutCmd2(kCmdUnlock2, 0x55);
  PutCmd2(kCmdUnlock1, 0x80);
  PutCmd2(kCmdUnlock1, 0xAA);
  PutCmd2(kCmdUnlock2, 0x55);
  PutCmd2(kCmdUnlock1, 0x10);
}

void JedecResetPins() {
  SetVccPin(0);
  SetAllPins(0);
  SetAllPins(255);
}

bool JedecCheckId(int32_t vppMv, int holdHighPin) { return SignatureAccepted(kJedecVccPin, vppMv, holdHighPin); }

bool TakeChipAddressRange(const MemoryState& s, AddressRange& range) {
  range.start = static_cast<uint32_t>(s.arg[64]);
  range.end = static_cast<uint32_t>(s.arg[65]);
  if (range.end > s.lastAddress) range.end = s.lastAddress;
  range.bufferStart = range.start;
  if (range.start <= range.end) return true;
  LogLine("Превышен диапазон!");
  ErrorFlag = 1;
  return false;
}

BlockStep StepOf(const AddressRange& range, uint32_t block) {
  if (block > range.end) return BlockStep::kDone;
  if (block + (kMemBlock - 1) < range.start) return BlockStep::kSkip;
  return BlockStep::kWrite;
}

void QueueBlockBytes(MemoryState& s, const AddressRange& range, uint32_t block, uint8_t tail, int tailCount) {
  for (uint32_t a = block; a < block + kMemBlock; ++a) {
    if (!range.Holds(a)) continue;
    QueueByteProgram(s, a, RangeByte(s, range, a));
    QueueRun(tail, tailCount);
  }
}

bool ReadBackBlock(MemoryState& s, const AddressRange& range, uint32_t block) {
  // A byte that would not take leaves the chip showing status until a reset;
  // the read-back must see the cells to name the byte that failed.
  PutCmd2(kCmdUnlock1, kCmdReset);
  SetPortMode(s.readMode);
  JedecBlockAddress(s, block);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  return FetchBlock(block, ReplyBuffer) && CompareBlock(s, range, block);
}

EmbeddedState JedecStatus(MemoryState& s) {
  constexpr int kReads = 3;
  SetPortMode(s.readMode);
  SetPinHigh(kJedecWePin);
  SetPinLow(kMemCePin);
  for (int i = 0; i < kReads; ++i) {
    // Each read cycle is one OE fall: the toggle bit changes from one to the next.
    SetPinHigh(kMemOePin);
    SetPinLow(kMemOePin);
    PutCmd1(kCmdLatchData);
  }
  uint8_t read[kReads];
  ReadReply64(ReplyBuffer);
  std::copy(ReplyBuffer, ReplyBuffer + kReads, read);
  if (((read[0] ^ read[1]) & kToggleBit) == 0) return EmbeddedState::kReady;
  if ((read[1] & kTimeLimitBit) == 0) return EmbeddedState::kBusy;
  return ((read[1] ^ read[2]) & kToggleBit) != 0 ? EmbeddedState::kFailed : EmbeddedState::kReady;
}

bool JedecAwaitErase(MemoryState& s, const EraseWait& w) {
  EmbeddedState state = EmbeddedState::kBusy;
  for (uint32_t i = 0; i < w.polls && state == EmbeddedState::kBusy; ++i) {
    if (w.step != 0) ShowProgress(static_cast<int32_t>(i * w.step));
    QueueRun(w.wait, w.waits);
    if (i < w.firstPoll) {
      FlushCommands();
      continue;
    }
    state = JedecStatus(s);
  }
  if (state == EmbeddedState::kReady) return true;
  // A chip that gave up shows its status until a reset.
  SetPinHigh(kMemOePin);
  PutCmd2(kCmdUnlock1, kCmdReset);
  ShowProgress(-1);
  PowerDown();
  FailWith(state == EmbeddedState::kFailed ? kJedecEraseFailed : kJedecStillBusy);
  return false;
}

bool JedecConfirmErased(MemoryState& s) {
  SetPinHigh(kJedecWePin);
  SetPinHigh(kMemOePin);
  PutCmd2(kCmdUnlock1, kCmdReset);
  ReadSetup(s);
  return BlankCheckBlocks(s, JedecBlockAddress, 0, kJedecEraseFailed);
}

bool FinishBlock(MemoryState& s, const AddressRange& range, uint32_t block) {
  constexpr int kProgramPolls = 10;  // short waits: far past any byte's worst case
  EmbeddedState state = JedecStatus(s);
  for (int i = 0; i < kProgramPolls && state == EmbeddedState::kBusy; ++i) {
    PutCmd1(kCmdShortWait);
    state = JedecStatus(s);
  }
  const char* cause = state == EmbeddedState::kBusy     ? kJedecStillBusy
                      : state == EmbeddedState::kFailed ? kJedecWriteFailed
                                                        : nullptr;
  if (cause != nullptr) LogLine(cause);
  SetPinHigh(kMemOePin);  // the reset before the read-back is a write cycle
  if (!ReadBackBlock(s, range, block)) return false;
  if (cause != nullptr) {
    // Every byte read back right, yet the chip had not finished: still a failure.
    PowerDown();
    FailedCompareAt(static_cast<int32_t>(block), 0);
    return false;
  }
  // WE first: with CE and WE low, OE's rise would start a write cycle.
  SetPinHigh(kJedecWePin);
  SetPortMode(s.writeMode);
  SetPinLow(kMemCePin);
  SetPinHigh(kMemOePin);
  return true;
}

void JedecRead(MemoryState& s, uint32_t stopAbove, bool pulseCe) {
  SetGndPin(kMemGroundPin);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  if (!PowerUp(kJedecVccPin)) return;
  SetPortMode(s.readMode);
  JedecSetAddress(s, 0);
  SetPinHigh(kJedecWePin);
  if (pulseCe) SetPinHigh(kMemCePin);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  FlushCommands();
  for (uint32_t block = 0; block <= s.lastAddress; block += kMemBlock) {
    JedecBlockAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    if (!FetchBlock(block, s.buffer + block)) return;
    if (block > stopAbove) break;
  }
  ShowProgress(-1);
  SetAllPins(0);
  SetVccPin(0);
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
}

void JedecVerify(MemoryState& s, const AddressRange& range, bool stopAtEnd) {
  SetGndPin(kMemGroundPin);
  if (!PowerUp(kJedecVccPin)) return;
  ReadSetup(s);
  for (uint32_t block = 0; block <= s.lastAddress; block += kMemBlock) {
    JedecBlockAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    if (!FetchBlock(block, ReplyBuffer) || !CompareBlock(s, range, block)) return;
    if (stopAtEnd && uint64_t{block} + kMemBlock > range.end) break;
  }
  ShowProgress(-1);
  SetAllPins(0);
  SetVccPin(0);
}

void JedecBlankCheck(MemoryState& s, bool showLast) {
  SetGndPin(kMemGroundPin);
  if (!PowerUp(kJedecVccPin)) return;
  ReadSetup(s);
  if (!BlankCheckBlocks(s, JedecBlockAddress, 0)) return;
  if (showLast) ShowProgress(static_cast<int32_t>(s.lastAddress));
  ShowProgress(-1);
  SetAllPins(0);
  SetVccPin(0);
}
