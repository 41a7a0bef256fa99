// Firmware-hub flash in its parallel-programming (address/address multiplexed)
// mode, as a programmer reaches it: the status-register command set of
// flash_status.h at command level, under a 3.3 V supply. No block locking in
// that mode (the lock registers belong to the hub interface), so every block
// takes program and erase with VPP at 12 V or at VCC.
//
// Values as remembered from the data sheets (none at hand): identifiers 89H
// with ADH (82802AB, 512 KiB) and ACH (82802AC, 1 MiB), 1FH with the AT49LL
// codes below; times as the 82802 data sheets give them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/flash_status.h"

// "82802AB" or "82802AC": uniform 64 KiB blocks. Throws std::invalid_argument
// for another name.
StatusFlashDescription Flash82802(const std::string& name);
// "AT49LL020", "AT49LL040" or "AT49LL080" with their block maps. Throws
// std::invalid_argument for another name.
StatusFlashDescription FlashAt49ll(const std::string& name);

// The LPC/firmware-hub parts with the JEDEC command set, at command level:
// unlock cycles AAH at 5555H and 55H at 2AAAH (address bits 14..0 compared),
// then A0H byte program, 80H + unlock + 30H sector (4 KiB) erase at an
// address in it, 50H block erase, 10H (at 5555H) chip erase, 90H product
// identification (address 0 manufacturer, 1 device; F0H or the unlocked F0H
// leaves it). While an operation runs a read gives the status: DQ7 the
// complement of the programmed bit 7 (0 while erasing), DQ6 toggling on each
// read. Any write then, or a cycle outside the sequences, is a violation.
struct JedecHubDescription {
  std::string name;
  uint32_t size = 0;          // the address window, a power of two
  uint32_t firstAddress = 0;  // the array starts here (the 3 Mbit part sits at the top)
  uint32_t blockSize = 64 * 1024;
  uint32_t sectorSize = 4 * 1024;
  uint8_t manufacturerId = 0xBF;
  uint8_t deviceId = 0;
  uint64_t programNs = 14'000;  // typical byte program
  uint64_t programMaxNs = 20'000;
  uint64_t eraseNs = 18'000'000;  // sector or block
  uint64_t eraseMaxNs = 25'000'000;
  uint64_t chipEraseNs = 70'000'000;
  uint64_t chipEraseMaxNs = 100'000'000;
  int vccMinMv = 3000;
  int vccMaxMv = 3600;
};

// "SST49LF002A" (16 KiB blocks), "SST49LF003A" (array 20000H..7FFFFH),
// "SST49LF004A", "SST49LF008A". Identifiers BFH with 57H, 1BH, 60H, 5AH (from
// memory). Throws std::invalid_argument for another name.
JedecHubDescription FlashSst49lf(const std::string& name);

class JedecHubCore {
 public:
  JedecHubCore(JedecHubDescription description, SimBreach breach);

  void Write(uint64_t now, uint32_t address, uint8_t data);
  // A read cycle: the array, the identifier or the status (which toggles).
  uint8_t Read(uint64_t now, uint32_t address);
  void Settle(uint64_t now);
  // Power lost: back to reading the array, an operation lost.
  void Reset(const char* why);

  bool Busy() const { return op_ != Op::kNone; }
  bool IdentifierMode() const { return identifier_; }
  const JedecHubDescription& description() const { return description_; }

  std::vector<uint8_t> memory;  // the whole window; erased FF (below the array: always FF)
  CellFaults faults;
  bool worstCase = false;
  bool neverReady = false;

 private:
  enum class Op { kNone, kProgram, kErase };
  enum class Step { kRead, kUnlocked1, kUnlocked2, kProgram, kErase, kEraseUnlocked1, kEraseUnlocked2 };

  bool InArray(uint32_t address) const;
  void Command(uint64_t now, uint32_t address, uint8_t data);
  void StartErase(uint64_t now, uint32_t first, uint32_t length, bool chip);

  JedecHubDescription description_;
  SimBreach breach_;
  Step step_ = Step::kRead;
  bool identifier_ = false;
  Op op_ = Op::kNone;
  uint64_t opEnd_ = 0;
  uint32_t opAddress_ = 0;
  uint32_t opLength_ = 0;
  uint8_t opData_ = 0xFF;
  bool toggle_ = false;
};
