// STM8S parts as their ROM boot loader shows them on the serial line, from
// the maker's STM8 boot-loader manual and the data sheets.
//
// Start: after power-up or reset the loader runs when the flash is empty
// (its first byte at 0x8000 neither 0x82 nor 0xAC, the reset vector's
// opcodes) or the boot-loader option bytes are set (0x55 0xAA at 0x487E);
// the chip must not be read-out protected. With the option set and a
// program present it waits kStm8SyncWindowNs for 0x7F, then runs the
// program and stays silent; on an empty chip it waits for ever.
// Framing: 8 data bits with even parity (11 character bits), or on the
// parts that load through their LIN UART the reply mode: no parity (10
// character bits), and the host must send back every character the loader
// sends before the loader goes on (a missing or wrong one is a violation).
// Commands (byte and complement; ACK 0x79, NACK 0x1F) as on the STM32:
//   Read   0x11  address, N-1 and complement: N bytes
//   Write  0x31  address, N-1, at most 128 bytes, XOR: ACK when programmed;
//                the flash's block programming erases first, so any byte goes
//   Erase  0x43  0xFF 0x00: all flash; or N, N+1 sector codes (1 KiB), XOR
// Erased flash reads 0x00. Get, Go and Speed are not modelled (violation);
// there is no Get ID and no read-out command: those bytes are NACKed, as is an
// address outside flash. RAM, EEPROM and option bytes are not modelled.
// Data sheet: block programming with erase 6 ms (6.6 ms at most), block
// erase 3 ms (3.33 ms at most) per 128-byte block.
// LQFP32 pins: NRST 1, VSS 4, VDD 7, PD5 (TX) 30, PD6 (RX) 31; LQFP48 the
// same signals on 1, 4, 7, 46, 47 (our reading of the pin-outs).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/chips/stm32_loader.h"

constexpr uint32_t kStm8FlashBase = 0x8000;
constexpr uint64_t kStm8SyncWindowNs = 1'000'000'000;
constexpr uint32_t kStm8BlockBytes = 128;

class Stm8Loader : public StmLoaderCore {
 public:
  explicit Stm8Loader(const StmLoaderPart& part) : StmLoaderCore(part, 0x00) {}

  // Option bytes the loader looks at.
  bool bootOptionSet = false;
  bool readoutProtected = false;

 protected:
  bool Command(uint8_t command, uint64_t now) override;
  bool AddressOk(uint8_t command, uint32_t address) override;
  bool LoaderStarts() const override;
  uint64_t SyncWindowNs() const override;
  size_t LargestWrite() const override { return kStm8BlockBytes; }
  void Read(uint32_t address, size_t n, uint64_t now) override;
  bool Write(uint32_t address, const std::vector<uint8_t>& data, uint64_t now, uint64_t& doneAt) override;
  bool EraseAll(uint64_t now, uint64_t& doneAt) override;
  bool ErasePages(const std::vector<uint8_t>& sectors, uint64_t now, uint64_t& doneAt) override;

 private:
  bool Empty() const { return flash_.empty() || (flash_[0] != 0x82 && flash_[0] != 0xAC); }
};

// STM8S parts of the lists (LQFP32, 48 and 64).
const std::vector<StmLoaderPart>& Stm8LoaderParts();
const StmLoaderPart* FindStm8LoaderPart(const std::string& name);
// The adapters' places: 32-pin (supply 14) and 48-pin (supply 26), NRST wired.
extern const StmLoaderPlace kStm8Lqfp48Place;
