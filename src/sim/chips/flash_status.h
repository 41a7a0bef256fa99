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
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/chips/flash_bus.h"

struct StatusFlashDescription {
  std::string name;
  uint32_t size = 0;
  std::vector<uint32_t> blocks;   // block sizes from address 0 up; they add up to size
  std::vector<int> lockedBlocks;  // blocks written only under the unlock voltage (the boot block)
  // Commands that set up a block erase (each confirmed by D0H).
  std::vector<uint8_t> eraseSetups = {0x20};
  uint8_t manufacturerId = 0x89;
  uint8_t deviceId = 0;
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

class StatusFlashCore {
 public:
  enum class Mode { kArray, kStatus, kIdentifier };
  // What the pins give a program or erase besides address and data.
  struct Conditions {
    int vppMv = 0;
    bool unlocked = false;  // the unlock voltage is on
  };

  // Throws std::invalid_argument for blocks that do not add up to the size.
  // Breaches go to `breach`: the Violation() of the chip that holds the core.
  StatusFlashCore(StatusFlashDescription description, SimBreach breach);

  void Write(uint64_t now, uint32_t address, uint8_t data, const Conditions& conditions);
  // The byte a read gives in the present mode.
  uint8_t Read(uint32_t address) const;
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

  std::vector<uint8_t> memory;  // erased: FF
  CellFaults faults;
  bool worstCase = false;   // internal operations take the data sheet's longest times
  bool neverReady = false;  // internal operations never end

 private:
  enum class Op { kNone, kProgram, kErase };
  enum class Setup { kNone, kErase, kProgram };

  bool VppInWindow(int mv) const;
  // False (with the status bits set) when the operation is refused.
  bool Allowed(uint32_t address, const Conditions& conditions, uint8_t errorBit);
  void Program(uint64_t now, uint32_t address, uint8_t data, const Conditions& conditions);
  void Erase(uint64_t now, uint32_t address, const Conditions& conditions);
  void Command(uint8_t data);
  std::string OpName() const;

  StatusFlashDescription description_;
  SimBreach breach_;
  std::vector<uint32_t> blockStart_;
  Mode mode_ = Mode::kArray;
  Setup setup_ = Setup::kNone;
  uint8_t errors_ = 0;  // status bits 5, 4, 3
  Op op_ = Op::kNone;
  uint64_t opEnd_ = 0;
  uint32_t opAddress_ = 0;
  uint8_t opResult_ = 0xFF;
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
