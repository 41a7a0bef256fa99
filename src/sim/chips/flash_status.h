// Flash with a write state machine and a status register: the boot-block
// 28F001BX and 28F002BC, modelled from the makers' data sheets. The core takes
// bus writes and reads at command level, so that other pin front ends (the
// firmware hubs' parallel programming mode) can put it behind their pins; the
// 32-pin front end below is the byte-wide socket part.
//
// Commands: FFH read array, 90H identifier (address bit 0: manufacturer or
// device), 70H read status, 50H clear status, 20H (or another set-up the part
// has) then D0H at an address in the block: block erase, 40H (or 10H) then the
// data at its address: program.
// After a program, an erase or a set-up the part reads the status register
// until FFH (or 90H). Status: bit 7 ready, bit 5 erase error, bit 4 program
// error (both: a set-up not followed by its confirm), bit 3 VPP low. A program
// or erase refused (VPP low, a locked block) sets its error bit; a program
// only clears bits, and a bit that will not clear is a program error after the
// longest program time. While the state machine runs only 70H may be written;
// any other write, a command the part does not have, VCC, VPP or the unlock
// voltage lost during an operation, are violations. Erase suspend is not
// modelled.
//
// The 8- and 16-bit block-erase parts (boot-block 28F...C3 and B3, uniform
// 28F...J3) add: words on a 16-bit bus (the command in the low byte, status
// 00xxH), the identifier of word 0 and 1 and each block's lock state at its
// word 2 (bit 0 locked, bit 1 locked down); status bit 1 for a program or
// erase refused in a locked block. Lock commands are 60H then, at an address
// in the block, 01H lock, D0H unlock, 2FH lock down. C3: every block comes up
// locked after power-up or reset; a locked-down block unlocks only while WP#
// is high, and stays locked down until reset. J3: lock bits kept without
// power, D0H clears every one of them (an internal operation), 2FH is no
// command. A 60H not followed by one of these is a command sequence error.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/chips/flash_29w.h"
#include "sim/chips/flash_bus.h"

struct StatusFlashDescription {
  std::string name;
  uint32_t size = 0;
  std::vector<uint32_t> blocks;   // block sizes from address 0 up; they add up to size
  std::vector<int> lockedBlocks;  // blocks written only under the unlock voltage (the boot block)
  // Commands that set up a block erase (each confirmed by D0H).
  std::vector<uint8_t> eraseSetups = {0x20};
  uint16_t manufacturerId = 0x89;
  uint16_t deviceId = 0;
  bool wordWide = false;  // a 16-bit bus (words from even byte addresses)
  enum class Locking { kNone, kVolatile, kKept };
  Locking locking = Locking::kNone;
  uint64_t lockNs = 0;          // kKept: set one bit, clear them all
  uint64_t clearLocksNs = 0;
  const WideFlashPinout* package = nullptr;  // the pin-out of the pin-level part
  // VPP windows in which program and erase work; at or below the lock-out
  // they are refused with the VPP bit; anywhere else VPP is out of its rating.
  std::vector<std::pair<int, int>> vppWindows = {{11400, 12600}};
  int vppLockoutMv = 6500;
  uint64_t programNs = 9'000;              // typical byte program
  uint64_t programMaxNs = 300'000;
  uint64_t smallEraseNs = 1'000'000'000;   // blocks up to 16 KiB (boot, parameter)
  uint64_t smallEraseMaxNs = 7'000'000'000;
  uint64_t largeEraseNs = 2'400'000'000;   // main blocks
  uint64_t largeEraseMaxNs = 14'000'000'000;
  int vccMinMv = 4500;
  int vccMaxMv = 5500;
  // 32-pin front end: the pin whose 12 V unlocks the locked blocks and whose
  // low level resets the part (RP#, 0: none reachable), and whether 12 V on OE
  // unlocks them as well.
  int resetPin = 0;
  bool oeUnlocks = false;
};

// Top (boot block at the high end) or bottom parts. Values as remembered from
// the data sheets (none at hand): identifiers 89H with 94H/95H and 7CH/7DH.
StatusFlashDescription Flash28F001BX(bool top);
// The 2 Mbit part as this socket reaches it: A17 on pin 30, neither RP# nor
// WP# on a pin, so its boot block stays locked.
StatusFlashDescription Flash28F002BC(bool top);
// Block-erase parts by name: the 16-bit boot-block "28F800C3T", "28F800C3B",
// "28F160C3T", "28F160C3B", "28F320C3T", "28F320C3B", "28F640C3T",
// "28F640C3B" (eight 8 KiB parameter blocks at the top or bottom, 64 KiB
// main blocks, block locking), the 8-bit "28F004B3T", "28F004B3B",
// "28F008B3T", "28F008B3B", "28F016B3T", "28F016B3B" (eight 8 KiB
// parameter blocks, no lock bits), the 5 V 8/16-bit "28F400B5T",
// "28F400B5B", "28F800B5T", "28F800B5B" (16 KiB boot block, unlocked by 12 V
// on RP#, two 8 KiB parameter blocks, 96 KiB, then 128 KiB blocks), and the
// uniform 128 KiB-block "28F320J3", "28F640J3" (16-bit, kept lock bits). Throws std::invalid_argument for
// another. Values as remembered from the data sheets (none at hand).
StatusFlashDescription BlockEraseFlashPart(const std::string& name);
std::vector<std::string> BlockEraseFlashPartNames();

class StatusFlashCore {
 public:
  enum class Mode { kArray, kStatus, kIdentifier };
  // What the pins give a program or erase besides address and data.
  struct Conditions {
    int vppMv = 0;
    bool unlocked = false;  // the unlock voltage is on
    bool word = false;      // a 16-bit cycle (BYTE# high on a 16-bit part)
    bool wpLow = false;     // WP# low: locked-down blocks stay locked
  };

  // Throws std::invalid_argument for blocks that do not add up to the size.
  // Breaches go to `breach`: the Violation() of the chip that holds the core.
  StatusFlashCore(StatusFlashDescription description, SimBreach breach);

  // Byte addresses; a 16-bit cycle writes or reads the word at an even one.
  void Write(uint64_t now, uint32_t address, uint16_t data, const Conditions& conditions);
  // The byte (word) a read gives in the present mode.
  uint16_t Read(uint32_t address, bool word = false) const;
  // Finish an operation that is due by now.
  void Settle(uint64_t now);
  // The conditions changed: an operation that needs them is lost.
  void ConditionsChanged(uint64_t now, const Conditions& conditions);
  // Reset (RP# low) or power lost: read array, status clear, an operation lost.
  void Reset(const char* why);

  bool Busy() const { return op_ != Op::kNone; }
  // When the running operation ends (0 when none runs, never for a part that never gets ready).
  uint64_t EndsAt() const { return !Busy() ? 0 : neverReady ? UINT64_MAX : opEnd_; }
  uint8_t Status() const;
  Mode mode() const { return mode_; }
  const StatusFlashDescription& description() const { return description_; }
  int BlockCount() const { return int(blockStart_.size()); }
  int BlockOf(uint32_t address) const;
  uint32_t BlockStart(int block) const { return blockStart_[size_t(block)]; }
  uint32_t BlockSize(int block) const { return description_.blocks[size_t(block)]; }
  bool Locked(int block) const;
  // Lock bits of the block-locking parts: bit 0 locked, bit 1 locked down.
  uint8_t LockState(int block) const { return lock_.empty() ? 0 : lock_[size_t(block)]; }
  void SetLockState(int block, uint8_t state) { lock_.at(size_t(block)) = state; }

  std::vector<uint8_t> memory;  // erased: FF
  CellFaults faults;
  bool worstCase = false;   // internal operations take the data sheet's longest times
  bool neverReady = false;  // internal operations never end

 private:
  enum class Op { kNone, kProgram, kErase, kLock, kClearLocks };
  enum class Setup { kNone, kErase, kProgram, kLock };

  bool VppInWindow(int mv) const;
  // False (with the status bits set) when the operation is refused.
  bool Allowed(uint32_t address, const Conditions& conditions, uint8_t errorBit);
  void Program(uint64_t now, uint32_t address, uint16_t data, const Conditions& conditions);
  void LockCommand(uint64_t now, uint32_t address, uint8_t data, const Conditions& conditions);
  void LockAll();
  void Erase(uint64_t now, uint32_t address, const Conditions& conditions);
  void Command(uint8_t data);
  std::string OpName() const;

  StatusFlashDescription description_;
  SimBreach breach_;
  std::vector<uint32_t> blockStart_;
  Mode mode_ = Mode::kArray;
  Setup setup_ = Setup::kNone;
  uint8_t errors_ = 0;  // status bits 5, 4, 3, 1
  std::vector<uint8_t> lock_;  // per block, on the block-locking parts
  Op op_ = Op::kNone;
  uint64_t opEnd_ = 0;
  uint32_t opAddress_ = 0;
  uint16_t opResult_ = 0xFFFF;
  int opBytes_ = 1;
  bool opFails_ = false;
  bool opNeedsUnlock_ = false;
};

// The 32-pin part in the socket: VPP on pin 1, RP# (or A17) on pin 30, /WE on
// 31. RP# low holds the part in reset with its outputs off. 12 V on RP# (or,
// on the 28F001BX, on OE) unlocks the boot block for a program or erase begun
// under it, and stays until that has ended; 12 V on OE keeps the outputs off,
// so the status is read after it has gone. A9 at 11.4 to 13 V gives the
// identifier while reading the array.
class BootBlockFlash : public FlashBusChip {
 public:
  explicit BootBlockFlash(StatusFlashDescription description);

  StatusFlashCore core;
  // The core's array, faults and switches, under the names every flash model uses.
  std::vector<uint8_t>& memory;
  CellFaults& faults;
  bool& worstCase;
  bool& neverReady;

 protected:
  void Write(uint32_t address, uint8_t data) override;
  int Read(uint32_t address) const override;
  void Settle() override;
  void PowerChanged(bool up) override;
  void PinsChanged() override;

 private:
  StatusFlashCore::Conditions Conditions() const;
  bool held_ = false;  // RP# low
};

// Where the block-erase parts sit (chip pins as WideFlashPinout numbers them):
// the 16-bit 48-pin TSOP of the C3 parts: A0..A7 on 25..18, A8..A15 on 8..1,
// A16 48, A17..A19 on 17..15, A20 10, A21 9, DQ0..DQ15 as the 29F parts' TSOP,
// CE 26, OE 28, WE 11, RP# 12, VPP 13, WP# 14, VCC 37, VCCQ 47, VSS 27 and
// 46; no BYTE#. The J3 parts come in a 56-pin TSOP; the simulator seats them
// on these positions (VPEN on 13), word-only.
const WideFlashPinout& BlockEraseTsop48Pins();
// The 8-bit 40-pin TSOP of the B3 parts, laid out as the byte-only 29F parts'
// (flash_29w.h) with RP# on 10, VPP on 11 and WP# on 12.
const WideFlashPinout& BlockEraseTsop40Pins();
// The 44-pin SO of the 5 V boot-block parts: the 29F parts' 44-pin SO
// (flash_29w.h) with VPP on pin 1 (no A19) and RP# on 44.
const WideFlashPinout& BlockEraseSop44Pins();

// A block-erase part at its pins. Bus cycles as the 29F parts' (CE and WE
// low with OE high writes: address at the later fall, data before the first
// rise; CE and OE low with WE high reads). RP# low holds the part in reset
// (the core's Reset), and 12 V on it unlocks a boot block that needs it; WP#
// low keeps locked-down blocks locked. VCC and VCCQ, and the two VSS pins,
// are joined for the supply check. A high voltage on any pin but VPP and RP#,
// or above the highest VPP window by more than 1 V, is a violation.
class BlockEraseFlash : public SimChip {
 public:
  // Throws std::invalid_argument for a part the pin-out cannot carry.
  BlockEraseFlash(StatusFlashDescription description, const WideFlashPinout& pins);
  // In the part's own package.
  explicit BlockEraseFlash(StatusFlashDescription description);

  std::string Name() const override { return core.description().name; }
  int PinCount() const override { return pins_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override {
    return {pins_.vcc, core.description().vccMinMv, core.description().vccMaxMv};
  }
  const StatusFlashDescription& description() const { return core.description(); }
  const WideFlashPinout& pins() const { return pins_; }
  bool WordMode() const { return word_; }

  StatusFlashCore core;
  std::vector<uint8_t>& memory;  // bytes, words low byte first
  CellFaults& faults;            // by byte address
  bool& worstCase;
  bool& neverReady;

 private:
  void CheckRatings(const SimChipPins& pins, bool vccUp);
  StatusFlashCore::Conditions ConditionsOf(const SimChipPins& pins) const;
  void Refresh();

  WideFlashPinout pins_;
  int lines_ = 0;
  uint64_t now_ = 0;
  uint64_t breached_ = 0;
  bool powered_ = false, held_ = false, word_ = false;
  bool reading_ = false, writing_ = false, writeInhibit_ = false, driving_ = false;
  uint32_t address_ = 0, writeAddress_ = 0;  // byte addresses
  uint16_t writeData_ = 0xFFFF, out_ = 0xFFFF;
};
