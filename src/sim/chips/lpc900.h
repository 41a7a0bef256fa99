// Small flash 8051s of the LPC900 kind (8- to 28-pin parts) as their in-circuit
// programming port sees them: RST, the clock P0.5 (PCL), the data line P0.4
// (PDA), VDD and VSS.
//
// From the maker's flash description: the flash is driven through four
// registers, FMCON (command when written, status when read), FMADRL, FMADRH
// and FMDATA. Flash commands written to FMCON: 0x00 page load (clears the page
// register; each data byte then lands at FMADRL within the page and FMADRL
// moves on), 0x48 erase-program of the page FMADRH:FMADRL lies in (the low
// bits within the page are ignored; bytes not loaded become 0x00), 0x6C
// configuration access (FMADRL is the configuration index; a data write
// erase-programs that byte), 0x72 global erase (code and sector security
// bytes). The erased state is 0x00. Configuration bytes: 0 UCFG1, 2 boot
// vector, 3 boot status, 8 to 15 the security bytes of the 1 KB sectors,
// 16 to 18 the identification (read only). A sector whose security byte has
// SPEDIS (bit 1) set refuses page programs until a global erase.
//
// Our reading, from the programming sequences the programmer sends (the
// in-circuit protocol itself is not described in what we have):
// - Entry: RST held low while VDD comes up, then a train of high pulses on
//   RST; after at least five the part is in programming mode from the next
//   rising edge while RST stays high (the in-circuit sequence sends seven, the
//   register bridge five). RST low again leaves the mode and counts as one
//   more pulse of the train.
//   Without the entry the part runs its program and ignores the lines.
// - Frames of 8 bits, least significant first, PDA taken on each rising PCL
//   edge. The first byte names a register, bit 0 set for a read: 0x04/0x05
//   FMDATA with FMADRL moving on after the access, 0x08/0x09 FMADRL,
//   0x0A/0x0B FMADRH, 0x0C/0x0D FMDATA without moving, 0x0E/0x0F FMCON. A write
//   takes the next 8 bits as its value; for a read the part drives PDA with
//   the value, least significant bit first, from the falling edge that ends
//   the command byte, changing it at each falling edge, and releases PDA
//   after the eighth.
// - Status (FMCON read): 0xF0 while idle, with bit 1 set after a refused
//   operation (a secured sector, a read-only byte); 0x00 while busy.
// - FMCON command 0x19: the global CRC over the code (1 us per byte); FMDATA
//   reads then return its 32-bit result, low byte first: a CRC-32 of the
//   polynomial the maker's user manual gives (x^32 + x^26 + x^23 + x^22 +
//   x^16 + x^12 + x^11 + x^10 + x^8 + x^7 + x^5 + x^4 + x^2 + x + 1, that is
//   0x04C11DB7; the register starting at 0 and no reflection are ours), 0 for
//   erased code.
//   FMCON command 0x80: reading of code; each FMDATA read returns the byte at
//   FMADRH:FMADRL and, through 0x05, moves the address on with carry.
// - Busy times: page erase-program and configuration byte write 2 ms (3 ms at
//   worst), global erase 2 ms (3 ms).
// - Which package pin carries RST, PCL and PDA on the 14-, 16-, 20- and
//   28-pin parts, and the third identification byte, are ours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"

constexpr uint8_t kLpc900StatusIdle = 0xF0;
constexpr uint8_t kLpc900StatusBusy = 0x00;
constexpr uint8_t kLpc900Refused = 0x02;
constexpr uint8_t kLpc900Spedis = 0x02;
constexpr size_t kLpc900ConfigBytes = 19;
constexpr uint32_t kLpc900SectorSize = 1024;
constexpr uint8_t kLpc900Manufacturer = 0x15;
constexpr uint8_t kLpc900Device = 0xDD;

constexpr BusySpan kLpc900PageProgram{2'000'000, 3'000'000};
constexpr BusySpan kLpc900ConfigWrite{2'000'000, 3'000'000};
constexpr BusySpan kLpc900GlobalErase{2'000'000, 3'000'000};
constexpr uint64_t kLpc900QueryNsPerByte = 1'000;
constexpr int kLpc900EntryPulses = 5;

struct Lpc900Part {
  std::string name;
  int pinCount;
  uint32_t codeSize;
  uint32_t pageSize;
  int vdd, vss, rst, pcl, pda;
  uint8_t derivative;  // third identification byte
  int minMv = 2400;
  int maxMv = 3600;
};

// "P89LPC901", "P89LPC912", "P89LPC916", "P89LPC922", "P89LPC932".
const std::vector<Lpc900Part>& Lpc900Parts();
const Lpc900Part* FindLpc900Part(std::string_view name);

class Lpc900Flash : public SimChip {
 public:
  explicit Lpc900Flash(const Lpc900Part& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {part_.vdd, part_.minMv, part_.maxMv}; }

  const Lpc900Part& part() const { return part_; }
  std::vector<uint8_t>& Code() { return code_; }
  std::array<uint8_t, kLpc900ConfigBytes>& Config() { return config_; }
  bool InIcp() const { return mode_ == Mode::Icp; }
  bool Busy() const { return cycle_.Running(); }

  // Planted faults by code address; neverReady keeps every flash cycle busy.
  ChipFaults faults;
  BusyTime busyTime = BusyTime::Typical;

 private:
  enum class Mode { Off, Armed, Entering, Running, Icp };
  enum class Command { None, Load, Config, Query, Read };
  enum class Cycle { None, Page, ConfigByte, Erase, Query };

  void PowerDown();
  void RstEdge(int level);
  void ClockRising(int pda);
  void ClockFalling();
  void Frame(uint8_t command, uint8_t value);
  void FlashCommand(uint8_t code);
  void WriteData(uint8_t value, bool next);
  uint8_t ReadData(bool next);
  uint8_t ReadRegister(uint8_t command);
  void StartCycle(Cycle kind, uint64_t ns);
  void EndCycle();
  uint32_t Address() const { return uint32_t(adrh_) << 8 | adrl_; }
  void Step();
  bool Secured(uint32_t address) const;

  Lpc900Part part_;
  std::vector<uint8_t> code_;
  std::array<uint8_t, kLpc900ConfigBytes> config_{};

  ChipClock clock_;
  InternalCycle cycle_;
  Cycle cycleKind_ = Cycle::None;

  Mode mode_ = Mode::Off;
  int pulses_ = 0;
  bool powered_ = false;
  int rst_ = 0, pcl_ = 0;
  int strayBits_ = 0;

  // Frame shifting.
  int bits_ = 0;
  uint8_t shift_ = 0;
  bool haveCommand_ = false;
  uint8_t command_ = 0;
  bool sending_ = false;
  uint8_t out_ = 0;
  int outBits_ = 0;
  int pdaOut_ = -1;

  // Flash registers.
  uint8_t adrl_ = 0, adrh_ = 0;
  Command mode2_ = Command::None;
  std::vector<uint8_t> page_;
  uint32_t target_ = 0;
  uint8_t configValue_ = 0;
  uint8_t status_ = kLpc900StatusIdle;
  uint32_t result_ = 0;
  int resultIndex_ = 0;
};
