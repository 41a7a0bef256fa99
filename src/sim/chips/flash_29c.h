// Page-write flash of the 29C256 to 29C040A and 29EE010 kinds (28-pin: A14 on
// pin 1, /WE on 27; 32-pin: A18 on pin 1, /WE on 31), modelled from the makers'
// data sheets.
//
// Writing is a load: bytes of one page, each following the last within the
// byte-load cycle time; when none follows before the load times out, the
// internal write erases the whole page and programs the bytes loaded, so that
// the bytes not loaded read FF. Bytes of another page in the same load, a byte
// after the byte-load cycle time, a write during the internal write and
// within the power-on delay, and power lost in the internal write are
// violations (the byte is not taken). While a load or the internal write is
// under way, reads give DATA polling: DQ7 the complement of the last byte
// loaded (0 in a chip erase), DQ6 toggling on each read cycle.
//
// JEDEC software data protection, commands compared on A14..A0: AA at 5555, 55
// at 2AAA, A0 at 5555 at the start of a load protect the chip at the end of its
// internal write and let the bytes that follow in the load be written; AA 55
// 80 AA 55 20 the same way end the protection. A protected chip takes a plain
// load as an internal write that writes nothing. AA 55 80 AA 55 10 erases the
// whole chip. AA 55 90 enters the software identifier mode (address bit 0:
// manufacturer or device), AA 55 F0 or a single F0 leaves it; both take their
// identifier time. A9 at 11.5 to 12.5 V gives the identifier too. The
// protection is kept without power; the identifier mode is not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/flash_bus.h"

struct Flash29CDescription {
  std::string name;
  uint32_t size = 0;
  int pinCount = 32;
  uint32_t pageSize = 128;
  uint8_t manufacturerId = 0x1F;
  uint8_t deviceId = 0;
  uint64_t byteLoadNs = 150'000;        // a byte must follow the last within this (tBLC)
  uint64_t loadTimeoutNs = 150'000;     // the internal write starts when none followed this long
  uint64_t writeNs = 5'000'000;         // page write, typical
  uint64_t writeMaxNs = 10'000'000;     // and at most (tWC)
  uint64_t chipEraseNs = 20'000'000;
  uint64_t chipEraseMaxNs = 20'000'000;
  uint64_t identifierNs = 10'000'000;   // entering or leaving the software identifier mode
  uint64_t powerOnDelayNs = 5'000'000;  // writes are ignored this long after VCC comes up
  bool shipsProtected = false;
  bool oeHighVoltage = true;            // OE is rated for 12 V, as A9 is
  int vccMinMv = 4500;
  int vccMaxMv = 5500;
};

// The parts modelled ("29C256", "29C010A", "29EE010", ...): values as
// remembered from the data sheets (none at hand).
const std::vector<Flash29CDescription>& Flash29CParts();
const Flash29CDescription* FindFlash29CPart(std::string_view name);

class Flash29C : public FlashBusChip {
 public:
  explicit Flash29C(Flash29CDescription description);

  const Flash29CDescription& description() const { return description_; }
  bool DataProtected() const { return protected_; }
  void SetDataProtected(bool on) { protected_ = on; }
  bool IdentifierMode() const { return identifier_; }
  // A load or an internal operation is under way.
  bool Busy() const { return loadOpen_ || cycle_ != Cycle::kNone; }

  std::vector<uint8_t> memory;  // erased: FF
  CellFaults faults;
  bool worstCase = false;   // internal operations take the data sheet's longest times
  bool neverReady = false;  // internal operations never end

 protected:
  void Write(uint32_t address, uint8_t data) override;
  int Read(uint32_t address) const override;
  void ReadCycle(uint32_t address) override;
  void Settle() override;
  void PowerChanged(bool up) override;

 private:
  enum class Command { kNone, kProtect, kUnprotect, kChipErase, kIdentifierOn, kIdentifierOff };
  enum class Cycle { kNone, kWrite, kChipErase, kIdentifier };
  struct Loaded {
    uint32_t address;
    uint8_t data;
  };

  void Take(uint32_t address, uint8_t data);
  bool TakeCommandByte(uint32_t address, uint8_t data);
  void TakeData(uint32_t address, uint8_t data);
  void PrefixIsData();
  void CloseLoad(uint64_t at);
  void Start(Cycle cycle, uint64_t at, uint64_t ns);
  void Finish();

  Flash29CDescription description_;
  uint32_t commandMask_;
  bool protected_;
  bool identifier_ = false;
  bool toggle_ = false;

  // The load.
  bool loadOpen_ = false;
  uint64_t lastLoad_ = 0;
  std::vector<Loaded> prefix_;  // bytes that may still turn out a command
  bool commandsOver_ = false;
  Command command_ = Command::kNone;
  PageLoad page_;
  uint8_t last_ = 0xFF;

  // The internal operation.
  Cycle cycle_ = Cycle::kNone;
  uint64_t cycleEnd_ = 0;
  Command pending_ = Command::kNone;
  bool writesPage_ = false;
};
