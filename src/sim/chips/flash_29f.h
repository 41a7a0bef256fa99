// 5 V byte-wide flash with the JEDEC command set (29F family, 32-pin pin-out:
// A18 on pin 1, /WE on pin 31), modelled at its pins.
//
// Commands are bus writes (CE and WE low, OE high): the address is taken when
// the later of CE and WE falls, the data from before the earlier one rises.
// Unlock cycles 0xAA at the first unlock address and 0x55 at the second,
// compared on the address lines the part decodes; then 0xA0 byte program,
// 0x80 + unlock + 0x10 chip erase or 0x30 sector erase (more sectors within
// the erase time-out), 0x90 autoselect, 0xF0 reset. While an embedded
// algorithm runs every read gives status (DQ7 data polling, DQ6 toggling on
// each read cycle, DQ5 exceeded timing limits, DQ3 erase started) and writes
// are ignored; after DQ5 only reset is taken. Protected sectors refuse program
// and erase; protection is set by the description, by Protect(), or with the
// high-voltage method (A9 and OE at 12 V, CE low, a WE pulse: A6 low protects
// the addressed sector, A6 high unprotects all). Erase suspend is not modelled.
//
// Times are the data sheet's: each internal cycle takes the typical time, or
// with `worstCase` the maximum the maker guarantees. Absolute maximum ratings:
// VCC 7 V; 12.5 V on A9, OE and RESET# (and on pin 1 where it is not
// connected), none on another pin, and none on those three while VCC is not up;
// a breach is reported as a broken rule. Autoselect by A9 needs VCC on the
// chip's own pin, as every other mode does. OE must be high before WE falls
// (read recovery before write): OE rising while CE and WE are low is a broken
// rule, though the part takes the cycle as a write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/byte_wide.h"
#include "sim/sim_chip.h"

struct FlashDescription {
  std::string name;
  uint32_t size = 0;               // bytes, a power of two, at most 512 KiB
  std::vector<uint32_t> sectors;   // sector sizes from address 0 up; they add up to size
  uint8_t manufacturerId = 0;
  uint8_t deviceId = 0;
  uint32_t unlock1 = 0x5555;
  uint32_t unlock2 = 0x2AAA;
  uint32_t unlockMask = 0x7FFF;    // address bits the command decoder compares
  bool resetPin = false;           // pin 1 is RESET# (low resets; 12 V unprotects for the while)
  bool highVoltageProtection = true;
  std::vector<int> protectedSectors;
  uint64_t programNs = 7'000;                 // typical byte program
  uint64_t programMaxNs = 300'000;            // the worst case of one byte
  uint64_t programLimitNs = 300'000;          // a byte that will not take gives up after this
  uint64_t sectorEraseNs = 1'000'000'000;     // typical, per sector
  uint64_t sectorEraseMaxNs = 8'000'000'000;  // the worst case of one sector
  uint64_t chipEraseNs = 0;                   // typical chip erase; 0: the sectors one after the other
  uint64_t chipEraseMaxNs = 0;                // its worst case; 0: the sectors' worst cases added
  bool worstCase = false;                     // every cycle takes its maximum time
  uint64_t eraseWindowNs = 50'000;            // sector-erase time-out
  uint64_t protectedProgramNs = 2'000;        // status shown for a refused program
  uint64_t protectedEraseNs = 100'000;        // status shown for a refused erase
  uint64_t protectPulseNs = 100'000;          // high-voltage protect pulse
  uint64_t unprotectPulseNs = 10'000'000;     // high-voltage unprotect pulse
  int vccMinMv = 4500;
  int vccMaxMv = 5500;
};

// The same part at the maker's worst-case times.
FlashDescription AtWorstCase(FlashDescription description);

// Uniform-sector parts with 0x5555/0x2AAA unlock.
FlashDescription Flash29fUniform(std::string name, uint32_t size, uint32_t sectorSize,
                                 uint8_t manufacturer, uint8_t device);
FlashDescription Flash29F010();  // 8 x 16 KiB
FlashDescription Flash29F040();  // 8 x 64 KiB
// The SST 3 V part of 32 x 4 KiB sectors: 14 us a byte (20 at most), 70 ms a
// chip erase (100 at most), 18 ms a sector (25 at most).
FlashDescription Flash39VF010();
// Its 5 V sibling of 512 KiB in 128 x 4 KiB sectors, the same times.
FlashDescription Flash39SF040();
// The 3 V part of 512 KiB in 128 x 4 KiB sectors, the SST39VF010's times.
FlashDescription Flash39VF040();
// Boot-block parts, top (boot sector at the high end) or bottom.
FlashDescription Flash29F001(bool top);
FlashDescription Flash29F002(bool top);
FlashDescription Flash29F004(bool top);

class Flash29f : public SimChip {
 public:
  // Throws std::invalid_argument for a description the pin-out cannot carry.
  explicit Flash29f(FlashDescription description);

  std::string Name() const override { return description_.name; }
  int PinCount() const override { return 32; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override { return outputs_.Output(pin); }
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override;

  const FlashDescription& description() const { return description_; }
  int SectorCount() const { return int(sectorStart_.size()); }
  int SectorOf(uint32_t address) const;
  uint32_t SectorStart(int sector) const { return sectorStart_[size_t(sector)]; }
  uint32_t SectorSize(int sector) const { return description_.sectors[size_t(sector)]; }
  void Protect(int sector, bool on = true);
  bool Protected(int sector) const;
  // True while an embedded algorithm (or the erase time-out) keeps the chip busy.
  bool Busy() const { return phase_ != Phase::kIdle; }

  std::vector<uint8_t> memory;  // erased: 0xFF
  CellFaults faults;
  bool neverReady = false;      // embedded algorithms never finish

 private:
  enum class Step { kRead, kUnlocked1, kUnlocked2, kProgram, kErase, kEraseUnlocked1, kEraseUnlocked2 };
  enum class Phase { kIdle, kProgram, kEraseWindow, kErase, kFailed };

  void Command(uint32_t address, uint8_t data);
  void StartProgram(uint32_t address, uint8_t data);
  void StartErase(uint64_t at);
  void CheckRatings(const SimChipPins& pins, bool vccUp);
  void ProtectPulse();
  void Update();
  void Abort();
  void Refresh();
  uint8_t Cell(uint32_t address) const;
  bool Locked(int sector) const;
  uint8_t Status() const;
  uint8_t Autoselect() const;

  FlashDescription description_;
  const ByteWidePinout* pins_;
  int addressPins_[19];
  int lines_;
  std::vector<uint32_t> sectorStart_;
  std::vector<bool> protected_;
  DataOutputs outputs_;
  PinLevels levels_;
  SupplyGuard guard_;
  uint64_t unconnected_ = 0;  // address pins past the part's lines
  uint64_t now_ = 0;

  // Pins as last seen.
  bool powered_ = false;
  bool reading_ = false;     // CE, OE low, WE high
  bool oeLow_ = false;
  bool writing_ = false;     // CE, WE low, OE high
  bool hvPulse_ = false;     // the write is a high-voltage protect pulse
  bool writeInhibit_ = false;
  bool tempUnprotect_ = false;
  bool idVoltage_ = false;   // A9 at 12 V
  uint32_t address_ = 0;
  uint32_t writeAddress_ = 0;
  uint8_t writeData_ = 0xFF;
  uint64_t writeSince_ = 0;

  // Command state.
  Step step_ = Step::kRead;
  bool autoselect_ = false;
  Phase phase_ = Phase::kIdle;
  uint64_t busyUntil_ = 0;
  uint64_t windowEnd_ = 0;
  std::vector<bool> eraseSectors_;   // sectors picked for erase
  bool chipErase_ = false;           // the erase is the chip-erase command
  uint32_t programAddress_ = 0;
  uint8_t programData_ = 0xFF;
  uint8_t programResult_ = 0xFF;
  bool programRefused_ = false;
  bool programFails_ = false;
  bool toggle_ = false;              // DQ6
};
