// The AND-type flash HN29V25611 (256 Mbit, 3.3 V) as its adapters give it to
// the programmer.
//
// The part keeps its array in sectors of 2048 data bytes (and 64 spare bytes
// each) behind a bus of its own; the adapters ("tsop29cmd2aa",
// "tsop29cmd2aaa", "mx44sop02", "mbm44sop08") put it on a 16-bit address and
// data bus and translate, and how they do is not public. The model therefore
// answers at the bus those adapters make (config_adapter_bus.h), and what it
// enforces there is, unless marked otherwise, our reading:
//
// - From the adapters' command table (the rows their bitstreams and pin maps
//   name): unlock 0xAA, 0x55 at word 0x555, 0x2AA (one row) or 0x5555,
//   0x2AAA (the other; the part takes both pairs); then 0x90: identifier,
//   0x80 + unlock + 0x10: chip erase. 0x70 reads the status, 0x00 the
//   array; 0x40 followed by a word at its address programs it (the adapters'
//   polled word program, which reads until DQ7 is high).
// - Our reading (no data sheet at hand; values as remembered are marked so
//   in FlashHN29V25611()): reads give the array after power-up and after
//   0x00, 0xF0 or 0xFF; the identifier gives the maker at even words and the
//   device at odd ones until one of those. After a program or erase, and
//   after 0x70, reads give the status (low byte; high byte 0): bit 7 ready,
//   bit 4 program error, which stays until a read command or power-off.
//   While the part is busy only 0x70 may be written. A program only clears
//   bits: a word that needs a 0 bit raised is a violation (erase first), and
//   the program ends at the longest program time with bit 4 set; a bit that
//   will not clear does the same without a violation. Any write the part has no command for, and a broken unlock
//   sequence, is a violation (the sector erase and the spare bytes are not
//   modelled). VCC out of its window switches the part off; VCC above its
//   absolute maximum, or a supply above it on any pin, is a violation; power
//   lost during a program or erase loses it (the cells keep what they held)
//   and is a violation. A write cycle under way as power comes up is ignored.
//
// The pins are those the adapter's wiring gives the part (the TSOP48 of the
// block-erase parts, the SO44 of the 29F parts), not its own package.
//
// The array is kept sector by sector, a sector only once written: an erased
// 256 Mbit part costs nothing.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/chips/byte_wide.h"
#include "sim/chips/flash_29w.h"
#include "sim/sim_chip.h"

struct AndFlashDescription {
  std::string name = "HN29V25611";
  uint32_t size = 32u << 20;    // bytes
  uint32_t sectorBytes = 2048;  // data bytes of a sector
  uint16_t manufacturerId = 0x07;
  uint16_t deviceId = 0x25;
  int vccMinMv = 3000;
  int vccMaxMv = 3600;
  int vccAbsoluteMaxMv = 4000;
  uint64_t programNs = 10'000;  // one word
  uint64_t programMaxNs = 500'000;
  uint64_t eraseNs = 1'000'000'000;  // the whole array
  uint64_t eraseMaxNs = 5'000'000'000;
};

// Values as remembered (no data sheet at hand): manufacturer 07H, device 25H,
// 256 Mbit in 2048-byte sectors, 3.3 V +-0.3 V. No source gives the absolute
// maximum, or the times a program or erase takes through the adapters: ours
// are 10 us (at most 0.5 ms, within the adapters' 1 ms poll) per word and
// 1 s (at most 5 s) for the chip.
AndFlashDescription FlashHN29V25611();

class AndFlash : public SimChip {
 public:
  enum class Mode { kArray, kStatus, kIdentifier };

  // On a 16-bit pin-out (the adapter's: AdapterBusChipPins). Throws
  // std::invalid_argument for a pin-out without WE or a size that is not a
  // power of two of whole sectors.
  AndFlash(AndFlashDescription description, const WideFlashPinout& pins);

  std::string Name() const override { return d_.name; }
  int PinCount() const override { return pins_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {pins_.vcc, d_.vccMinMv, d_.vccMaxMv}; }

  const AndFlashDescription& description() const { return d_; }
  const WideFlashPinout& pins() const { return pins_; }
  Mode mode() const { return mode_; }
  bool Identifying() const { return mode_ == Mode::kIdentifier; }
  bool Busy() const { return op_ != Op::kNone; }
  uint8_t Status() const;

  // The cell at a byte address (words low byte first), as stored: 0xFF erased.
  uint8_t Byte(uint32_t address) const;
  // Sets a cell as a chip that came with data holds it.
  void Plant(uint32_t address, uint8_t value);
  // Sectors that hold anything (an erase empties them all).
  size_t SectorsHeld() const { return sectors_.size(); }

  CellFaults faults;        // by byte address
  bool worstCase = false;   // programs and erases take the longest time
  bool neverReady = false;  // programs and erases never end

 private:
  enum class Step { kIdle, kUnlocked1, kUnlocked2, kEraseSetup, kEraseUnlocked1, kEraseUnlocked2, kProgramSetup };
  enum class Op { kNone, kProgram, kErase };

  void Write(uint32_t word, uint16_t data);
  void Command(uint32_t word, uint8_t code);
  void Broken(uint32_t word, uint8_t code, const char* why);
  void StartProgram(uint32_t word, uint16_t data);
  void StartErase();
  void Settle();
  void PowerLost();
  void CheckRatings(const SimChipPins& pins);
  void Refresh();
  bool AtUnlock(uint32_t word, bool first) const;
  uint32_t ByteOf(uint32_t word) const { return (word * 2) & (d_.size - 1); }
  uint16_t ReadValue() const;

  AndFlashDescription d_;
  WideFlashPinout pins_;
  int lines_ = 0;  // word lines A0.. the part decodes on this pin-out
  std::unordered_map<uint32_t, std::vector<uint8_t>> sectors_;

  uint64_t now_ = 0;
  uint64_t breached_ = 0;     // bit p-1: a supply breach on pin p stands
  uint64_t ratedSupply_ = 0;  // the supplies last checked (SupplyGeneration)
  bool powered_ = false, reading_ = false, writing_ = false, writeInhibit_ = false, driving_ = false;
  uint32_t address_ = 0, writeAddress_ = 0;  // word addresses
  uint16_t writeData_ = 0xFFFF, out_ = 0xFFFF;

  Mode mode_ = Mode::kArray;
  Step step_ = Step::kIdle;
  uint8_t errors_ = 0;  // status bit 4
  Op op_ = Op::kNone;
  uint64_t opEnd_ = 0;
  uint32_t opWord_ = 0;
  uint16_t opResult_ = 0xFFFF;
  bool opFails_ = false;
};
