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
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/chips/flash_status.h"

// "82802AB" or "82802AC": uniform 64 KiB blocks. Throws std::invalid_argument
// for another name.
StatusFlashDescription Flash82802(const std::string& name);
// "AT49LL020", "AT49LL040" or "AT49LL080" with their block maps. Besides 20H
// they take 21H as the block-erase set-up (same D0H confirm): the command the
// programmer sends from a boundary block up, taken as given there and not
// confirmed against a data sheet (none at hand). Throws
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
  // When the running operation ends (0 when none runs, never for a part that never gets ready).
  uint64_t EndsAt() const { return !Busy() ? 0 : neverReady ? UINT64_MAX : opEnd_; }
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

// The part in the programmer's socket: the PLCC32 in its DIP32 adapter, pins
// numbered as the package's (pin 1 VPP, 2 RST#, 16 GND, 32 VCC). The address
// and data lines of the multiplexed parallel mode are the programmer's
// bitstream's business: it reaches the part through BusWrite and BusRead, one
// bus cycle each, and the part answers as its core does. The pins give the
// rest: VCC inside 3.0 to 3.6 V with ground on pin 16 powers it (above 4.0 V
// is a violation; power lost during an operation is one too), RST# low holds
// it in reset (an operation cut off is a violation), the level on VPP goes to
// the status-register parts' program and erase (the JEDEC parts take nothing
// from pin 1); above 13 V on it is a violation. A bus cycle while the part is unpowered or held in
// reset is a violation and reads FFH.
class FirmwareHubChip : public SimChip {
 public:
  static constexpr int kVppPin = 1;
  static constexpr int kResetPin = 2;
  static constexpr int kGndPin = 16;
  static constexpr int kVccPin = 32;

  int PinCount() const override { return 32; }
  void Inputs(const SimChipPins& pins) final;
  void Advance(uint64_t ns) final;
  SimSupplyWindow SupplyWindow() const override;

  void BusWrite(uint32_t address, uint8_t data);
  uint8_t BusRead(uint32_t address);
  // Nanoseconds until the running program or erase ends (0 when none runs).
  // A bitstream that polls the part learns as much a read cycle later; the
  // simulator skips the reads between, which change nothing.
  uint64_t BusyFor() const;
  // The address window: bus addresses wrap at it (higher lines reach no cell).
  virtual uint32_t Size() const = 0;

 protected:
  FirmwareHubChip(int vccMinMv, int vccMaxMv) : vccMinMv_(vccMinMv), vccMaxMv_(vccMaxMv) {}
  virtual void CoreWrite(uint64_t now, uint32_t address, uint8_t data) = 0;
  virtual uint8_t CoreRead(uint64_t now, uint32_t address) = 0;
  virtual void CoreSettle(uint64_t now) = 0;
  virtual void CoreReset(const char* why) = 0;
  virtual uint64_t CoreEndsAt() const = 0;
  virtual void VppChanged(uint64_t now) {}
  uint64_t Now() const { return now_; }
  int VppMv() const { return vppMv_; }

 private:
  bool Reachable(const char* what);

  int vccMinMv_;
  int vccMaxMv_;
  uint64_t now_ = 0;
  bool powered_ = false;
  bool held_ = false;   // RST# low
  bool overVcc_ = false;
  bool overVpp_ = false;
  int vppMv_ = 0;
};

// A core behind the pins: StatusFlashCore for 82802AB/AC and AT49LL0x0,
// JedecHubCore for SST49LF002A/003A/004A/008A.
template <typename Core>
class HubChip : public FirmwareHubChip {
 public:
  template <typename Description>
  explicit HubChip(Description description)
      : FirmwareHubChip(description.vccMinMv, description.vccMaxMv),
        core(std::move(description), Breach()),
        memory(core.memory),
        faults(core.faults),
        worstCase(core.worstCase),
        neverReady(core.neverReady) {}
  std::string Name() const override { return core.description().name; }
  uint32_t Size() const override { return core.description().size; }

  Core core;
  // The core's array, faults and switches, under the names every flash model uses.
  std::vector<uint8_t>& memory;
  CellFaults& faults;
  bool& worstCase;
  bool& neverReady;

 protected:
  void CoreWrite(uint64_t now, uint32_t address, uint8_t data) override;
  uint8_t CoreRead(uint64_t now, uint32_t address) override;
  void CoreSettle(uint64_t now) override { core.Settle(now); }
  void CoreReset(const char* why) override { core.Reset(why); }
  uint64_t CoreEndsAt() const override { return core.EndsAt(); }
  void VppChanged(uint64_t now) override {}
};

using StatusHubChip = HubChip<StatusFlashCore>;
using JedecHubChip = HubChip<JedecHubCore>;
template <>
void StatusHubChip::CoreWrite(uint64_t now, uint32_t address, uint8_t data);
template <>
uint8_t StatusHubChip::CoreRead(uint64_t now, uint32_t address);
template <>
void StatusHubChip::VppChanged(uint64_t now);
template <>
void JedecHubChip::CoreWrite(uint64_t now, uint32_t address, uint8_t data);
template <>
uint8_t JedecHubChip::CoreRead(uint64_t now, uint32_t address);
extern template class HubChip<StatusFlashCore>;
extern template class HubChip<JedecHubCore>;

// The nine parts by name ("82802AB", "82802AC", "AT49LL020", "AT49LL040",
// "AT49LL080", "SST49LF002A", "SST49LF003A", "SST49LF004A", "SST49LF008A");
// nullptr for another.
const std::vector<std::string>& FirmwareHubPartNames();
std::shared_ptr<FirmwareHubChip> MakeFirmwareHubChip(const std::string& name);
