// Command-register flash of the 28F256A to 28F020 kind (32-pin: VPP on pin 1,
// /WE on pin 31), modelled at its pins from the makers' data sheets.
//
// Commands are write cycles taken only while VPP is at VPPH; with VPP at VPPL
// the part is a read-only memory and a command register that VPP leaves is
// reset to reading. 00H read, 90H (or 80H) identifier, 20H 20H erase, A0H erase
// verify, 40H (or 10H) then the data program, C0H program verify, FFH reset.
// The program and erase pulses are timed from outside: each starts when its
// write cycle ends and lasts until the next write cycle ends (or VPP or VCC
// goes). Pulses on one byte with the same data add up, as the charge does; a
// byte programs once they reach the program time. Erase works on the whole
// array; the cells reach the erased state at different times, the last at the
// chip's erase time, so only a verify of every address shows the chip erased.
// The verify commands latch their address: reads then give that byte's
// margin read, whatever the address pins show, 6 us after the command.
//
// The published erase algorithm programs every byte to 00H before the first
// erase pulse: a pulse on cells that are not 00H over-erases them (they then
// stay at 1 and cannot be programmed) and is a violation. So is an erase beyond
// the algorithm's 1000 pulses of 10 ms, a read within 6 us of a write cycle, a
// read during a pulse, and a command not in the table.
//
// A9 at 11.5 to 13 V gives the identifier in reading mode: A0 low the
// manufacturer, high the device code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/flash_bus.h"

struct Flash28FDescription {
  std::string name;
  uint32_t size = 0;  // bytes, a power of two, at most 256 KiB
  uint8_t manufacturerId = 0x89;
  uint8_t deviceId = 0;
  int vppMinMv = 11400;  // VPPH
  int vppMaxMv = 12600;
  int vppReadMaxMv = 6500;           // VPPL: at or below it the command register is off
  uint64_t programNs = 10'000;       // pulse time that programs a typical byte
  uint64_t programMaxNs = 250'000;   // the slowest byte: 25 pulses of 10 us
  uint64_t eraseNs = 1'000'000'000;  // erase time of a typical chip (the last cell)
  uint64_t eraseMaxNs = 10'000'000'000;
  uint64_t eraseLimitNs = 10'000'000'000;  // 1000 pulses of 10 ms: beyond, cells over-erase
  uint64_t writeRecoveryNs = 6'000;  // write cycle to read (tWHGL)
  int vccMinMv = 4500;
  int vccMaxMv = 5500;
};

// The parts by size; identifiers are the original maker's.
Flash28FDescription Flash28F256A();
Flash28FDescription Flash28F512();
Flash28FDescription Flash28F010();
Flash28FDescription Flash28F020();

class Flash28F : public FlashBusChip {
 public:
  explicit Flash28F(Flash28FDescription description);

  const Flash28FDescription& description() const { return description_; }
  // A program or erase pulse is running.
  bool Pulsing() const { return pulse_ != Pulse::kNone; }
  // Erase time applied since the erase began (0 once a byte is programmed).
  uint64_t EraseTime() const { return eraseTotal_; }

  std::vector<uint8_t> memory;  // erased: FF
  CellFaults faults;
  bool worstCase = false;   // the slowest cells of the data sheet
  bool neverReady = false;  // no cell ever programs or erases

 protected:
  void Write(uint32_t address, uint8_t data) override;
  int Read(uint32_t address) const override;
  void ReadCycle(uint32_t address) override;
  void PowerChanged(bool up) override;
  void PinsChanged() override;

 private:
  enum class Mode { kRead, kIdentifier, kEraseSetup, kProgramSetup, kEraseVerify, kProgramVerify };
  enum class Pulse { kNone, kProgram, kErase };

  bool VppHigh() const;
  void EndPulse();
  void StartErase();
  void ApplyErase();
  void Reset();
  uint8_t Cell(uint32_t address) const;

  Flash28FDescription description_;
  Mode mode_ = Mode::kRead;
  Pulse pulse_ = Pulse::kNone;
  uint64_t pulseSince_ = 0;
  uint64_t lastWrite_ = 0;  // end of the last write cycle
  bool wrote_ = false;
  uint32_t latched_ = 0;    // address of the verify commands and of the program pulse
  uint8_t programData_ = 0xFF;
  // Program pulses gathered on one byte and data.
  uint32_t chargeAddress_ = 0;
  uint8_t chargeData_ = 0xFF;
  uint64_t chargeNs_ = 0;
  // The erase under way: its pulses since the last program.
  bool erasing_ = false;
  uint64_t eraseTotal_ = 0;
  bool eraseLimitNoted_ = false;
  std::vector<uint8_t> overErased_;  // bits that can no longer be programmed
};
