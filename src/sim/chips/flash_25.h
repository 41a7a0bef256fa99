// 25-series SPI serial flash in 8-pin packages (pins as in spi_chip.h): the
// JEDEC command set with block-protect bits, the sector-protected kind whose
// sectors come up protected, and the kind programmed by auto address
// increment (word or byte) with a volatile status register.
//
// While an internal cycle runs only the status can be read. A program or erase
// refused for protection starts nothing and leaves the write enable set; the
// enable is cleared when a program, erase or status write ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/spi_chip.h"

// An identification instruction: after the opcode and `addressBytes` bytes,
// the chip shifts out `bytes` over and over; with `a0Selects` the lowest
// address bit picks the first of them.
struct Flash25Id {
  uint8_t opcode;
  uint8_t addressBytes;
  bool a0Selects;
  std::vector<uint8_t> bytes;
};

// An erase instruction: `size` bytes at the aligned address, 0 for the whole chip.
struct Flash25Erase {
  uint8_t opcode;
  uint32_t size;
  uint64_t ns;
};

enum class Flash25Protect {
  BlockBits,  // BP bits protect an area at the top; status bit 7 locks them while WP# is low
  Sectors,    // each 64 KiB sector protected on its own; all protected at power-up
};

enum class Flash25Aai { None, Word, Byte };

struct Flash25Part {
  std::string name;
  uint32_t size;             // bytes, a power of two
  uint32_t pageSize = 256;   // 1: the program instruction takes exactly one byte
  std::vector<Flash25Id> ids;
  std::vector<Flash25Erase> erases;
  bool fastRead = true;      // 0x0B
  Flash25Protect protect = Flash25Protect::BlockBits;
  int bpBits = 3;            // writable BP bits from status bit 2 up
  int bpUsed = 3;            // how many of them count for the protected area
  uint32_t protectUnit = 0;  // bytes protected by BP = 1, doubling per step; 0: max(64 KiB, size / 64)
  bool volatileStatus = false;  // written at once; BP bits all set at power-up
  bool ewsr = false;            // 0x50 enables the next status write
  bool wrenEnablesWrsr = true;
  Flash25Aai aai = Flash25Aai::None;
  uint64_t programNs = 700'000;  // page, byte or auto-increment step
  uint64_t statusNs = 10'000'000;
  int minMv = 2700;
  int maxMv = 3600;
};

// Every 25-series flash part modelled, by name ("W25Q16", "SST25VF016B", ...).
const std::vector<Flash25Part>& Flash25Parts();
const Flash25Part* FindFlash25Part(std::string_view name);

class Flash25 : public SpiChip {
 public:
  explicit Flash25(const Flash25Part& part);

  std::string Name() const override { return part_.name; }
  const Flash25Part& part() const { return part_; }

  // The status register as RDSR shows it.
  uint8_t Status() const;
  bool WriteEnabled() const { return wel_; }
  bool Protected(uint32_t address) const;

  // Non-volatile status bits (BP, SRWD/BPL/SPRL); tests may preset them.
  uint8_t status = 0;
  // Sector protection flags of the sector-protected kind, one per 64 KiB.
  std::vector<uint8_t> sectorProtected;

 protected:
  void Select(const SimChipPins& pins) override;
  int Received(uint8_t byte) override;
  void Deselect(bool whole, const SimChipPins& pins) override;
  void PowerUp() override;
  void CycleDone() override;

 private:
  enum class Pending { None, Program, Erase, Status };

  int NextAfter(uint8_t byte);  // answer to a byte after the opcode
  int ReadNext();
  void WriteStatus(uint8_t value, bool wpLow);
  void Program(uint32_t address, const uint8_t* data, int count);
  void Erase(const Flash25Erase& erase);
  void AutoIncrement();
  bool AnyProtected(uint32_t first, uint32_t length) const;
  uint32_t ProtectedFrom() const;

  Flash25Part part_;
  const Flash25Erase* erase_ = nullptr;  // erase instruction being received
  const Flash25Id* id_ = nullptr;        // identification being answered
  bool wel_ = false;
  bool ewsrArmed_ = false;
  bool aaiMode_ = false;
  uint32_t aaiNext_ = 0;
  bool wpLow_ = false;

  // The instruction being received.
  uint8_t opcode_ = 0;
  int count_ = 0;  // bytes received, the opcode included
  bool ignore_ = false;
  uint32_t address_ = 0;
  int idIndex_ = 0;
  uint8_t first_ = 0;  // first data byte (status value, single-byte program)
  std::array<uint8_t, 256> data_{};
  std::array<bool, 256> filled_{};
  int loaded_ = 0;
  uint8_t aaiData_[2] = {};

  // The effect of the running internal cycle.
  Pending pending_ = Pending::None;
  uint32_t pendingBase_ = 0;
  uint32_t pendingLength_ = 0;
  std::array<uint8_t, 256> pendingData_{};
  std::array<bool, 256> pendingFilled_{};
  uint8_t pendingStatus_ = 0;
};
