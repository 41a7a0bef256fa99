// What the JEDEC-command flash modules share: the 32-pin placement with A18 on
// socket pin 5 and write enable on pin 35, their chip rows, the command
// sequences as the byte-bus configuration takes them (0x29 and 0x2A are bus
// writes at the two unlock addresses), the block-write step, and the read,
// verify and blank-check loops with this family's settings.
#pragma once

#include <cstdint>

#include "modules/memory/memory_frame.h"

constexpr int kJedecVccPin = 36;
constexpr int kJedecWePin = 35;
constexpr int kJedecA9Pin = 30;
constexpr int kJedecPin1 = 5;  // chip pin 1: A18, RESET# or unconnected, by chip
constexpr int32_t kJedecVppMv = 12000;
// The shortest program time the family gives a byte (30 us): the chip ignores
// every command while it programs, so the next byte's unlock cycles must wait.
constexpr int kJedecProgramNoOps = 3;

constexpr uint8_t kCmdUnlock1 = 0x29;  // one bus write at the first unlock address
constexpr uint8_t kCmdUnlock2 = 0x2A;  // one bus write at the second unlock address
constexpr uint8_t kCmdWriteStrobe = 0x2B;
constexpr uint8_t kCmdNoOp = 0x00;  // 10 us in the programmer
constexpr uint8_t kCmdPause1C = 0x1C;
constexpr uint8_t kCmdReset = 0xF0;  // the chip's reset command, one bus write anywhere

// What the family logs when the chip itself reports a failure.
constexpr const char* kJedecStillBusy = kMemChipStillBusy;
constexpr const char* kJedecEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kJedecWriteFailed = "Ошибка записи!*出错！";
// An operation that needs a second high-voltage pin on a programmer that drops it.
constexpr const char* kJedecNoSecondHighVoltage =
    "Этот программатор не подаёт второе высокое напряжение!*此编程器不能提供第二路高压!";

// The pins the contact check tests, by row.
constexpr uint64_t kMaskAll32 = SocketPins(5, 36);
constexpr uint64_t kMaskLessPin5 = SocketPins(6, 36);
constexpr uint64_t kMaskLessPins5And34 = SocketPins(6, 33) | SocketPins(35, 36);
constexpr uint64_t kMask28Low = SocketPins(8, 34);
constexpr uint64_t kMaskNone = 0;  // no contact check for the row

constexpr ChipRow JedecRow(const char* name, uint32_t last, int vppPin, uint64_t mask) {
  return MemoryRow(name, last, kJedecVccPin, vppPin, kJedecWePin, kJedecVppMv, mask);
}

// The frame's address setter with A18 on pin 5.
void JedecSetAddress(MemoryState& s, uint32_t address);
// The address of a block read or a block's programs, with WE driven high: the
// programmer's address counter takes pin 35 for its A18 and pin 5 for its A19,
// so a block read that crosses 0x3FFFF leaves WE low and A18 high.
void JedecBlockAddress(MemoryState& s, uint32_t address);

// n commands `command` in a row (waits, or 0x00 as program time).
void QueueRun(uint8_t command, int n);
// Byte program: three unlock cycles, the address and the byte, one WE strobe.
void QueueByteProgram(MemoryState& s, uint32_t address, uint8_t byte);
// Chip erase: the six cycles.
void QueueChipErase();
// VCC off, every socket pin low, then every one high.
void JedecResetPins();

// Before erase and write (and so Go): the maker and device bytes the chip
// answers to the catalogue's two-byte read (12 V on A9) against the device
// line's. A line without identification bytes is not checked. The read sets a
// programming level of its own: the module's `vppMv` is set again after it.
// False at a weak supply or a wrong chip the operator does not go on with.
bool JedecCheckId(int32_t vppMv, int holdHighPin = 0);

// The word grid's start and end when the module takes each byte from the code
// buffer at its own chip address (buffer start unused).
bool TakeChipAddressRange(const MemoryState& s, AddressRange& range);

// Whether the write loop has anything to do in block: stop (false, done) past
// the range's end; skip blocks wholly before its start.
enum class BlockStep { kWrite, kSkip, kDone };
BlockStep StepOf(const AddressRange& range, uint32_t block);

// Queues the byte program of every in-range address of the block, each
// followed by `tailCount` commands `tail` (its program time). WE must be high
// before the first: a cycle that starts with WE low loses its address.
void QueueBlockBytes(MemoryState& s, const AddressRange& range, uint32_t block, uint8_t tail, int tailCount);

// Reads the block just written back and compares its in-range bytes; false
// after reporting the first difference.
bool ReadBackBlock(MemoryState& s, const AddressRange& range, uint32_t block);

// The chip's own word on its embedded program or erase.
enum class EmbeddedState { kReady, kBusy, kFailed };
// Three reads with OE pulsed before each, in one reply: DQ6 toggling is an
// algorithm still running; DQ5 with it one past its time limit, when the third
// read still toggles (the data sheets' toggle-bit algorithm). Leaves the chip
// in a read cycle: read mode, WE high, CE and OE low.
EmbeddedState JedecStatus(MemoryState& s);

// How an erase is waited for: up to `polls` times `waits` commands `wait`,
// each followed by the status from poll `firstPoll` on; progress in steps of
// `step` (none when 0).
struct EraseWait {
  uint32_t polls;
  uint8_t wait;
  int waits;
  uint32_t step = 0;
  uint32_t firstPoll = 0;
};
// True once the chip is ready. A chip still busy after the last poll, or one
// that gave up: power off and the cause in the log, false.
bool JedecAwaitErase(MemoryState& s, const EraseWait& w);

// After a chip erase the chip reports done: a protected sector is left as it
// was all the same, so every byte is read back. False after logging the erase
// failure and reporting the first byte not erased at its address (power off).
bool JedecConfirmErased(MemoryState& s);

// The longest chip erase these families wait for, in 0x1C pauses (100 ms):
// 100 s, beyond the makers' worst case of the largest chips they serve (eight
// to eleven sectors of at most 8 s each).
constexpr uint32_t kJedecEraseLimitPauses = 1000;

// After the byte programs of a block (flushed): the chip must be ready within
// a few short waits and hold every in-range byte of the block, read back.
// False after reporting it: a chip still busy or one that gave up is said in
// the log, the first byte that differs is reported at its address. Leaves the
// bus ready for the next block's programs (write mode, CE low, OE high).
bool FinishBlock(MemoryState& s, const AddressRange& range, uint32_t block);

// The frame's read: every block from 0 into the code buffer (stopping after the
// first block that starts above `stopAbove`), then the word grid shows the whole
// chip. pulseCe raises and lowers CE once before the first block.
void JedecRead(MemoryState& s, uint32_t stopAbove, bool pulseCe = false);
// The frame's verify over every block (stopAtEnd: up to the block that holds the
// range's end).
void JedecVerify(MemoryState& s, const AddressRange& range, bool stopAtEnd);
// Every byte of the chip must read 0xFF; showLast shows the last address before
// the progress window closes.
void JedecBlankCheck(MemoryState& s, bool showLast);
