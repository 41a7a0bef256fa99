// C8051F microcontrollers as their C2 debug and programming port sees them,
// from the maker's published C2 interface description and its note on flash
// programming over C2. The model has the four pins that port uses:
// 1 C2CK (also /RST), 2 C2D, 3 VDD, 4 GND; a board or socket adapter puts them
// where its wiring says (see sim/config_c2.h).
//
// The wire: C2CK rests high. A low pulse of at most 5 us is a strobe; one of
// 20 us or more resets the part (the C2 interface with it); anything between
// is neither and is reported. The part takes C2D on each rising edge and, in
// the fields it sends, drives C2D from the falling edge to the next falling
// edge. A frame is START, a two-bit instruction (least significant bit first:
// 00 Data Read, 01 Data Write, 10 Address Read, 11 Address Write), then
//   Address Write: 8 address bits, STOP
//   Address Read:  8 status bits sent by the part, STOP
//   Data Write:    LENGTH (2 bits, 00 = one byte), 8 data bits, WAIT, STOP
//   Data Read:     LENGTH, WAIT, 8 data bits sent by the part, STOP
// The WAIT field is one strobe per bit the part drives, 0 while the register
// access is pending and 1 when it is done. After a reset the part wants 2 us
// before the first strobe.
//
// Registers (C2 addresses): DEVICEID 0x00 and REVID 0x01 (read only), FPCTL
// 0x02, and FPDAT at the family's address (0xB4, 0xAD on the C8051F34x). An
// Address Read returns the status of the flash programming interface: bit 1
// InBusy (a byte written to FPDAT not yet taken), bit 0 OutReady (a byte
// waiting in FPDAT). Flash programming is enabled by writing 0x02 and then
// 0x01 to FPCTL after a reset (0x02, 0x04, 0x01 also, the form that halts the
// core first); the part then needs 20 ms before the first flash command. Flash
// commands go through FPDAT, each answered with a status byte, 0x0D when the
// command is taken:
//   0x03 Device Erase: status; then the arming bytes 0xDE 0xAD 0xA5; the
//        whole flash, lock byte included, is erased; status at the end
//   0x06 Block Read: status; address high, low, length (0 = 256); status;
//        then the bytes one by one, each with OutReady
//   0x07 Block Write: status; address high, low, length; status; then the
//        bytes, each programmed in turn (InBusy while it is); status at the end
// A block that reaches past the lock byte, or touches a locked page, is
// refused at the second status (we answer 0x02 there; an unknown command gets
// 0x00). The other published commands are not modelled: reported and refused.
//
// Flash is erased to 0xFF and a write only clears bits; a write that would
// need a 0 to become 1 is reported (the data sheets require an erase first) and
// leaves the cell as the bits allow. Lock byte: the last byte of user flash.
// Its complement counts the pages locked from page 0 (0xFF none, 0x00 all); the
// page holding the lock byte is locked whenever any page is. Locked pages are
// neither read nor written over C2 until a Device Erase.
//
// Timing inside the part is our reading of the data sheets: each step of the
// programming interface (taking a byte, putting one out) lasts kC2FpiStepNs;
// a byte is written in the family's write cycle time and the device erase
// lasts the erase cycle time (typical or worst case, see `busy`).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"

constexpr int kC2ckPin = 1;
constexpr int kC2dPin = 2;
constexpr int kC2VddPin = 3;
constexpr int kC2GndPin = 4;

constexpr uint64_t kC2StrobeMaxLowNs = 5'000;
constexpr uint64_t kC2ResetLowNs = 20'000;
constexpr uint64_t kC2ResetRecoveryNs = 2'000;
constexpr uint64_t kC2ProgrammingSettleNs = 20'000'000;
constexpr uint64_t kC2FpiStepNs = 1'000;

constexpr uint8_t kC2DeviceIdAddress = 0x00;
constexpr uint8_t kC2RevIdAddress = 0x01;
constexpr uint8_t kC2FpctlAddress = 0x02;
constexpr uint8_t kC2InBusy = 0x02;
constexpr uint8_t kC2OutReady = 0x01;
constexpr uint8_t kC2CommandOk = 0x0D;
constexpr uint8_t kC2CommandInvalid = 0x00;
constexpr uint8_t kC2BadAddress = 0x02;

struct C8051fPart {
  std::string name;
  uint8_t deviceId;  // DEVICEID: one value per family
  uint8_t revId;
  uint8_t fpdat;     // C2 address of FPDAT
  uint32_t lockAddress;  // last byte of user flash, the lock byte
  uint32_t pageBytes;
  int vddMinMv;
  int vddMaxMv;
  BusySpan writeByte;
  BusySpan deviceErase;
};

// Every part the simulator knows ("C8051F320", "C8051F340", ...).
const std::vector<C8051fPart>& C8051fParts();
const C8051fPart* FindC8051fPart(std::string_view name);

class C8051fC2 : public SimChip {
 public:
  explicit C8051fC2(const C8051fPart& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return 4; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {kC2VddPin, part_.vddMinMv, part_.vddMaxMv}; }

  const C8051fPart& part() const { return part_; }
  // The user flash, lock byte last; erased to 0xFF.
  std::vector<uint8_t>& flash() { return flash_; }
  const std::vector<uint8_t>& flash() const { return flash_; }
  uint8_t LockByte() const { return flash_[part_.lockAddress]; }
  // Flash programming enabled since the last reset.
  bool Programming() const { return programming_; }

  // Planted faults: stuck and misread cells; neverReady keeps InBusy set
  // after the first byte written to FPDAT.
  ChipFaults faults;
  BusyTime busy = BusyTime::Typical;
  // The part does not answer at all: C2D is never driven (DEVICEID reads 0xFF).
  bool absent = false;
  // Flash commands answered with a failing status at once.
  std::set<uint8_t> refusedCommands;
  // Start addresses of blocks refused after their address and length.
  std::set<uint32_t> refusedBlocks;

 private:
  enum class Field { Start, Ins, AddressIn, AddressOut, Length, DataIn, WriteWait, ReadWait, DataOut, Stop };
  enum class Fpi { Command, EraseArm, Address, ReadData, WriteData, Erasing };

  bool Powered(const SimChipPins& pins) const;
  void PowerDown();
  void Reset();
  void Falling();
  void Rising(int c2d);
  void RegisterWrite(uint8_t value);
  uint8_t RegisterRead();
  void FpctlWrite(uint8_t value);
  void FpdatWrite(uint8_t value);
  void Take(uint8_t value);
  void Command(uint8_t command);
  void Answer(uint8_t value);
  bool BlockAllowed() const;
  bool PageLocked(uint32_t address) const;
  void Program(uint32_t address, uint8_t value);
  void RunFpi();
  uint8_t Status() const;

  C8051fPart part_;
  std::vector<uint8_t> flash_;
  ChipClock clock_;
  bool powered_ = false;
  bool resetSeen_ = false;  // a reset since power-up
  bool heldAtPowerUp_ = false;  // powered up with C2CK low
  bool overVoltage_ = false;
  bool contention_ = false;
  int c2ck_ = 1;
  uint64_t fallAt_ = 0;
  uint64_t releasedAt_ = 0;  // end of the last reset
  bool recovering_ = false;

  // The frame in progress.
  Field field_ = Field::Start;
  int bit_ = 0;
  uint8_t shift_ = 0;
  uint8_t instruction_ = 0;
  uint8_t address_ = 0;
  uint8_t sending_ = 0;
  int out_ = -1;

  // Flash programming.
  int fpctlStep_ = 0;
  bool programming_ = false;
  uint64_t programmingAt_ = 0;
  Fpi fpi_ = Fpi::Command;
  uint8_t command_ = 0;
  int armed_ = 0;          // arming bytes of a device erase seen
  int addressBytes_ = 0;   // address and length bytes of a block seen
  uint32_t blockAddress_ = 0;
  uint32_t blockLength_ = 0;
  uint32_t done_ = 0;      // bytes of the block moved
  bool inBusy_ = false;
  bool outReady_ = false;
  uint8_t inData_ = 0;
  uint8_t outData_ = 0;
  uint64_t inBusyUntil_ = 0;
  bool answerPending_ = false;
  uint8_t answer_ = 0;
  uint64_t answerAt_ = 0;
  bool streaming_ = false;  // a block read has begun sending bytes
  bool eraseRunning_ = false;
  uint64_t eraseEnd_ = 0;
};
