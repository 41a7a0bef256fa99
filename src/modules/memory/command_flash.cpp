/*
 * Gives flash modules the bus steps for command writes, plus whole-chip loops for verify, blank
 * check and read. Each loop starts with ReadSetup and reaches EndRead only when every step
 * succeeded; a failure returns at once. On the write side, CommandFlashBus must come before
 * CommandWrite, and again after CommandFlashReadBack, which leaves the port in read mode with OE
 * low.
 */
#include "modules/memory/command_flash.h"

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/memory/jedec_flash.h"
#include "shell/apply_chip.h"

void CommandWrite(uint8_t byte) {
  WritePort(2, byte);
  PutCmd1(kCmdWriteStrobe);
}

void CommandFlashReadAddress(MemoryState& s, uint32_t address) { JedecBlockAddress(s, address); }

void CommandFlashBus(MemoryState& s, uint32_t address) {
  SetPortMode(s.writeMode);
  CommandFlashReadAddress(s, address);
  SetPinHigh(kMemOePin);
  SetPinLow(kMemCePin);
}

void CommandFlashStepTo(MemoryState& s, uint32_t& driven, uint32_t a) {
  constexpr uint32_t kCounterHalf = 0x40000;
  if (a == driven) return;
  // From 0x3FFFE to 0x3FFFF is a counter step; from 0x3FFFF to 0x40000 the address is driven
  // whole.
  if (a == driven + 1 && a % kCounterHalf != 0) {
    PutCmd1(kCmdNextAddress);
  } else {
    CommandFlashReadAddress(s, a);
  }
  // The caller keeps this value between calls, so it must match the address really on the bus or
  // the next step lands wrong.
  driven = a;
}

void CommandFlashEnd() {
  ShowProgress(-1);
  PowerDown();
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  FlushCommands();
}

bool CommandFlashReadBack(MemoryState& s, const AddressRange& range, uint32_t block) {
  SetPortMode(s.readMode);
  CommandFlashReadAddress(s, block);
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  // A failure returns with CE and OE still low.
  if (!FetchBlock(block, ReplyBuffer) || !CompareBlock(s, range, block)) return false;
  SetPinHigh(kMemCePin);
  return true;
}

namespace {

bool ReadSetup(MemoryState& s) {
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  if (!PowerUp(kJedecVccPin)) return false;
  SetPortMode(s.readMode);
  SetPinHigh(kJedecWePin);
  return true;
}

void EndRead() {
  ShowProgress(-1);
  SetAllPins(0);
  PowerDown();
}

}  // namespace

void CommandFlashVerify(MemoryState& s, bool stopAtEnd) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !ReadSetup(s)) return;
  for (uint32_t block = 0; block <= s.lastAddress; block += kMemBlock) {
    // Only blocks past the range's end are skipped; those before its start are still fetched.
    if (stopAtEnd && block > range.end) break;
    CommandFlashReadAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    if (!FetchBlock(block, ReplyBuffer) || !CompareBlock(s, range, block)) return;
  }
  EndRead();
}

void CommandFlashBlankCheck(MemoryState& s) {
  if (!ReadSetup(s) || !BlankCheckBlocks(s, CommandFlashReadAddress, 0)) return;
  EndRead();
}

void CommandFlashRead(MemoryState& s) {
  if (!ReadSetup(s)) return;
  for (uint32_t block = 0; block <= s.lastAddress; block += kMemBlock) {
    CommandFlashReadAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    // Data goes straight into the buffer, so a failure midway leaves the earlier blocks already
    // replaced.
    if (!FetchBlock(block, s.buffer + block)) return;
  }
  EndRead();
  SetAddressRange(static_cast<int32_t>(s.lastAddress));
}
