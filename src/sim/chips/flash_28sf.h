// SST28SF040-type flash with 256-byte sectors and software data protection
// (32-pin: A18 on pin 1, /WE on pin 31), modelled from the maker's data sheet.
//
// Commands are write cycles: 20H then D0H at an address in the sector: sector
// erase; 30H 30H: chip erase; 10H then the data at its address: program (it
// only clears bits); 90H: identifier (address bit 0: manufacturer or device)
// until FFH; FFH: read. While the chip is protected, program and erase do
// nothing. Seven consecutive read cycles at 1823H, 1820H, 1822H, 0418H, 041BH,
// 0419H and 041AH (address bits A12..A0) release the protection; the same
// with 040AH last sets it. The protection is kept without power; the parts ship
// protected. While an operation runs, reads give DATA polling (DQ7 the
// complement of the programmed bit 7, 0 while erasing) and DQ6 toggling on
// each read cycle. A write while an operation runs, a command the part does
// not have, and power lost during an operation are violations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/flash_bus.h"

struct Flash28SFDescription {
  std::string name;
  uint32_t size = 0;
  uint32_t sectorSize = 256;
  uint8_t manufacturerId = 0xBF;
  uint8_t deviceId = 0;
  uint64_t programNs = 35'000;  // typical byte program
  uint64_t programMaxNs = 50'000;
  uint64_t sectorEraseNs = 2'000'000;
  uint64_t sectorEraseMaxNs = 4'000'000;
  uint64_t chipEraseNs = 20'000'000;
  uint64_t chipEraseMaxNs = 40'000'000;
  int vccMinMv = 4500;
  int vccMaxMv = 5500;
};

// The 4 Mbit part at 5 V. Values as remembered from the data sheet (none at hand).
Flash28SFDescription Flash28SF040();

class Flash28SF : public FlashBusChip {
 public:
  explicit Flash28SF(Flash28SFDescription description);

  const Flash28SFDescription& description() const { return description_; }
  bool DataProtected() const { return protected_; }
  void SetDataProtected(bool on) { protected_ = on; }
  bool Busy() const { return op_ != Op::kNone; }

  std::vector<uint8_t> memory;  // erased: FF
  CellFaults faults;
  bool worstCase = false;   // operations take the data sheet's longest times
  bool neverReady = false;  // operations never end

 protected:
  void Write(uint32_t address, uint8_t data) override;
  int Read(uint32_t address) const override;
  void ReadCycle(uint32_t address) override;
  void Settle() override;
  void PowerChanged(bool up) override;

 private:
  enum class Setup { kNone, kSectorErase, kChipErase, kProgram };
  enum class Op { kNone, kProgram, kErase };

  void Start(Op op, uint32_t first, uint32_t count, uint64_t typicalNs, uint64_t maxNs);

  Flash28SFDescription description_;
  bool protected_ = true;
  bool identifier_ = false;
  Setup setup_ = Setup::kNone;
  Op op_ = Op::kNone;
  uint64_t opEnd_ = 0;
  uint32_t opFirst_ = 0;
  uint32_t opCount_ = 0;
  uint8_t opData_ = 0xFF;
  bool toggle_ = false;
  int sequence_ = 0;  // read cycles of the protection sequence matched so far
};
