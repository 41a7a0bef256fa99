// AT45DB-type DataFlash memories (D-series and the older B-series) in 8-pin
// packages, pins 1 SI, 2 SCK, 3 RESET#, 4 CS#, 5 WP#, 6 VCC, 7 GND, 8 SO, over
// the SPI side of spi_chip.h (mode 0).
//
// The main memory is `pages` pages of 264, 528 or 1056 bytes, with two SRAM
// buffers of a page each. An address is three bytes: the page number shifted
// left by the bits of a byte address (9, 10 or 11), then the byte. A D-series
// part set to power-of-two pages (0x3D 0x2A 0x80 0xA6, one-time, in force
// from the next power-up) has pages of 256, 512 or 1024 bytes and a shift of
// 8, 9 or 10; the extra bytes of each page are then out of reach.
//
// Instructions (both series unless marked D):
//   0xD7 (0x57) status, read over and over: bit 7 ready, bits 5..2 density,
//     bit 1 protection in force (D), bit 0 power-of-two pages (D)
//   0x03 (D) continuous read, 0x0B (D) with one dummy byte, 0xE8 (0x68) with
//     four: on across pages, round from the last page to the first
//   0xD2 (0x52) page read after four dummy bytes, round within the page
//   0xD4/0xD6 (0x54/0x56) buffer 1/2 read after one dummy byte, 0xD1/0xD3 (D)
//     without; 0x84/0x87 buffer 1/2 write; buffers wrap at their end
//   0x83/0x86 buffer to page with erase, 0x88/0x89 without (clears bits only),
//   0x82/0x85 page program through the buffer, 0x81 page erase, 0x50 block
//     erase (8 pages), 0x53/0x55 page to buffer
//   0x9F (D) identification: 0x1F, two device bytes, 0x00
//   0x77 (D) security register read (3 dummy bytes): 64 user bytes, 64 factory
//   0x9B 0x00 0x00 0x00 (D) + 64 bytes: programs the user half, once; uses buffer 1
//   0x32 (D) sector protection register read, 0x35 (D) sector lockdown
//     register read (3 dummy bytes each): a byte per sector; byte 0 holds sector
//     0a in bits 7..6 and 0b in bits 5..4
//   0x3D 0x2A 0x7F then 0xA9 / 0x9A enable / disable sector protection (D,
//     off at power-up), 0xCF erase the protection register (to 0xFF), 0xFC
//     program it (clears bits only) with the bytes that follow
// An instruction runs when CS# rises on a byte boundary. While the chip is busy
// it reads its status and the buffer its operation does not use, and ignores
// the rest. Program and erase wait 20 ms after power-up (tPUW) and CS# 50 µs
// (tVCSL). Pages of protected sectors (protection register, when protection is
// enabled or WP# is low) and of locked-down sectors refuse program and erase;
// WP# low also freezes the protection register. On the B-series WP# low
// protects the first 256 pages. Anything else is a simulator error.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/spi_chip.h"

enum class DataFlashSeries { B, D };

struct DataFlashPart {
  std::string name;
  DataFlashSeries series;
  uint32_t pages;        // a power of two
  uint32_t pageSize;     // 264, 528 or 1056
  uint32_t sectorPages;  // pages of each sector from sector 1 on; sector 0 is 0a (8 pages) and 0b
  uint8_t density;       // status bits 5..2
  uint8_t deviceId[2];   // 0x9F bytes after the maker's 0x1F
  BusySpan pageProgram;        // tP: buffer to page without erase, registers
  BusySpan pageEraseProgram;   // tEP: with erase, through the buffer, the page-size setting
  BusySpan pageErase;          // tPE: page erase, protection-register erase
  BusySpan blockErase;         // tBE
  BusySpan transfer;           // tXFR: page to buffer
  int minMv = 2700;
  int maxMv = 3600;
};

// Every DataFlash part modelled, by name ("AT45DB041D", "AT45DB161B", ...).
const std::vector<DataFlashPart>& DataFlashParts();
const DataFlashPart* FindDataFlashPart(std::string_view name);

constexpr SpiPinout kDataFlashPinout{4, 8, 5, 7, 1, 2, 0, 6, 3};

class DataFlash : public SpiChip {
 public:
  explicit DataFlash(const DataFlashPart& part);

  std::string Name() const override { return part_.name; }
  const DataFlashPart& part() const { return part_; }

  uint8_t Status() const;
  // Page size and the shift of the page number in force.
  bool PowerOfTwo() const { return binary_; }
  uint32_t PageSize() const;
  int PageShift() const;
  // Index in `memory` of a byte of a page, in the page size in force.
  uint32_t Cell(uint32_t page, uint32_t offset) const { return page * part_.pageSize + offset; }
  // The whole memory as it reads in the page size in force.
  std::vector<uint8_t> Image() const;
  // Sector of a page; sector 0 is 0a and 0b together.
  uint32_t SectorOf(uint32_t page) const;
  uint32_t SectorCount() const { return part_.pages / part_.sectorPages; }
  bool PageRefusesWrites(uint32_t page) const;

  // `memory` (pages x standard page size), `faults` (on `memory` indices) and
  // the busy times come from SpiChip and the part. What follows tests may preset.
  BusyTime timing = BusyTime::Typical;
  std::array<uint8_t, 128> security{};  // 64 user bytes (erased), 64 factory bytes
  bool securityProgrammed = false;
  std::vector<uint8_t> protection;      // sector protection register, as shipped all 0x00
  std::vector<uint8_t> lockdown;        // sector lockdown register, 0xFF = locked for good
  bool protectionEnabled = false;       // by 0x3D 0x2A 0x7F 0xA9, volatile
  bool powerOfTwoSet = false;           // the one-time setting, in force from the next power-up
  std::array<std::vector<uint8_t>, 2> buffers;

 protected:
  void Select(const SimChipPins& pins) override;
  int Received(uint8_t byte) override;
  void Deselect(bool whole, const SimChipPins& pins) override;
  void PowerUp() override;
  void CycleDone() override;
  void Reset() override;

 private:
  enum class Kind {
    Status, ArrayRead, PageRead, BufferRead, BufferWrite, ToPage, ToPageNoErase, ThroughBuffer,
    PageErase, BlockErase, ToBuffer, Id, SecurityRead, SecurityProgram, ProtectionRead, LockdownRead, Extended
  };
  struct Op {
    uint8_t code;
    Kind kind;
    int buffer;      // 1 or 2, 0 for none
    int dummies;     // bytes between the address and the data
    bool dOnly;
  };
  enum class Pending { None, Program, EraseProgram, Erase, BlockErase, Transfer, Security, ProtectErase, ProtectProgram, PowerOfTwo };

  static const Op* Find(uint8_t code);
  bool Allowed(const Op& op) const;
  int Answer();              // the next byte a read instruction shifts out
  uint32_t Page() const;     // page of the received address
  uint32_t Byte();           // byte of the received address, within the page (a byte past it is a violation)
  int ByteBits() const { return PageShift(); }
  void Start(Pending what, uint32_t page, const BusySpan& time, int buffer);
  bool ProgramAllowed(uint32_t page, const char* what);
  void RunExtended();
  bool ProtectedBySector(uint32_t page, const std::vector<uint8_t>& reg) const;

  DataFlashPart part_;
  bool binary_ = false;
  uint64_t poweredAt_ = 0;
  bool wpLow_ = false;

  // The instruction being received.
  const Op* op_ = nullptr;
  bool ignore_ = false;
  int count_ = 0;        // bytes received, the opcode included
  uint32_t address_ = 0;
  std::array<uint8_t, 4> extended_{};
  uint32_t next_ = 0;    // where the next byte read or written goes
  std::vector<uint8_t> data_;

  // The running internal cycle.
  Pending pending_ = Pending::None;
  uint32_t pendingPage_ = 0;
  std::vector<uint8_t> pendingData_;
  int busyBuffer_ = 0;
};
