// Samsung S3-series flash microcontrollers in their tool-program mode, seen at
// the six pins that mode uses: VDD, VSS, TEST (the programming voltage), SDAT,
// SCLK and RESET.
//
// The maker does not publish the tool-program protocol. What follows is our own
// reading of the command stream the programmer sends, not a published rule;
// sizes, supply ranges, pin assignments and the flash times are recalled from
// the data sheets and not checked against them.
// - Tool mode: VDD inside its range (VSS grounded) for at least
//   kS3PowerSettleNs, then 12 V (kS3VppMinMv to kS3VppMaxMv) on TEST, then the
//   entry key: the first two SCLK rises sample SDAT 1, then 0. TEST falling
//   below the high-voltage level leaves the mode. RESET plays no part: the
//   in-circuit connection leaves it optional.
// - SDAT is open-drain on both sides: the line is low when either pulls it low.
// - Frames: nine SCLK clocks. The chip takes SDAT at the rises of the first
//   eight, most significant bit first; the frame ends at the ninth clock's fall.
// - Commands (frames after the key):
//     61 AH AL      read stream from address AH:AL: the chip puts each bit on
//                   SDAT after SCLK falls (the first at the fall that ends the
//                   command), lets go after the eighth, and steps to the next
//                   address when the ninth falls; the address wraps at the end
//     60 AH AL      write stream from AH:AL: each following frame programs one
//                   byte and steps the address
//     E0 15 55 AA   chip erase: every byte to 0xFF, the protections cleared
//     E0 0E p 00    protection: p 3F no read (reads then answer 0x00), 3E write
//                   protect (later writes are ignored), 3D LCD lock
// - Programming only clears bits; a byte that would need a 0 to become 1 is
//   reported (the flash wants an erase first) and keeps the bits it can.
// - A program or protection cycle lasts kS3Program, an erase kS3Erase, from the
//   ninth fall of the frame that starts it. SCLK edges during a cycle are lost
//   (reported once per cycle).
// Reported as broken rules: TEST at a high voltage without VDD or before VDD
// settled, VPP outside its window, VDD falling under VPP, VPP falling during a
// cycle (its effect is lost), a wrong entry key, a command the chip does not
// know, a write past the last address, clocks lost in a cycle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"

constexpr uint64_t kS3PowerSettleNs = 1'000'000;
constexpr int kS3VppMinMv = 11'500;
constexpr int kS3VppMaxMv = 12'500;
constexpr BusySpan kS3Program = {20'000, 30'000};
constexpr BusySpan kS3Erase = {32'000'000, 70'000'000};

constexpr uint8_t kS3ReadCommand = 0x61;
constexpr uint8_t kS3WriteCommand = 0x60;
constexpr uint8_t kS3SpecialCommand = 0xE0;
constexpr uint8_t kS3EraseCode = 0x15;
constexpr uint8_t kS3ProtectCode = 0x0E;
constexpr uint8_t kS3NoReadCode = 0x3F;
constexpr uint8_t kS3WriteProtectCode = 0x3E;
constexpr uint8_t kS3LcdLockCode = 0x3D;

// How the part reaches the programmer.
enum class S3Package {
  kDip,      // DIP/SOP: VSS 1, TEST 4, RESET 7 (from 14 pins), SDAT n-2, SCLK n-1, VDD n
  kSdip42,   // VDD 10, VSS 11, TEST 14, RESET 17, SDAT 8, SCLK 9
  kQfp44,    // VDD 9, VSS 10, TEST 13, RESET 16, SCLK 8, SDAT 11
  kQfp44New  // the later QFP44 pin-out: SDAT 7 in place of 11
};

struct SamsungS3Part {
  std::string name;
  uint32_t flashBytes = 4096;
  int pinCount = 20;
  S3Package package = S3Package::kDip;
  int vdd = 0, vss = 0, test = 0, sdat = 0, sclk = 0, reset = 0;  // reset 0: none
  int vddMinMv = 2000, vddMaxMv = 5500;
};

// A part of `flashBytes` in a package of `pinCount` pins (DIP) or one of the
// 42/44-pin packages, with the package's tool-program pins.
SamsungS3Part SamsungS3PartIn(std::string name, uint32_t flashBytes, S3Package package, int pinCount = 0);

// The parts the catalogue knows ("S3F9454", "S3F9454-16PIN", "S3F94C4", ...).
const std::vector<SamsungS3Part>& SamsungS3Parts();
const SamsungS3Part* FindSamsungS3Part(std::string_view name);

class SamsungS3 : public SimChip {
 public:
  explicit SamsungS3(const SamsungS3Part& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {part_.vdd, part_.vddMinMv, part_.vddMaxMv}; }

  const SamsungS3Part& part() const { return part_; }
  // The flash as stored (erased: 0xFF); plant contents here.
  std::vector<uint8_t>& Flash() { return flash_; }
  const std::vector<uint8_t>& Flash() const { return flash_; }
  bool ReadProtected() const { return noRead_; }
  bool WriteProtected() const { return writeProtect_; }
  bool LcdLocked() const { return lcdLock_; }
  void SetProtections(bool noRead, bool writeProtect, bool lcdLock);
  // In tool mode, past the entry key.
  bool InToolMode() const { return mode_ == Mode::kCommand || mode_ == Mode::kRead || mode_ == Mode::kWrite; }

  // Stuck and misread cells; neverReady: a cycle, once started, never ends.
  ChipFaults faults;
  BusyTime busy = BusyTime::Typical;

 private:
  enum class Mode { kOff, kRun, kKey, kCommand, kRead, kWrite, kRefused };
  enum class Cycle { kNone, kProgram, kErase, kProtect };

  void Power(const SimChipPins& pins);
  void Vpp(const SimChipPins& pins);
  void Leave(const char* why);
  void Rise(int sdat);
  void Fall();
  void Frame(uint8_t byte);
  void Command(uint8_t byte);
  void Refuse(std::string why);
  void WriteByte(uint8_t byte);
  void StartCycle(Cycle cycle, uint64_t ns);
  void Finish();
  void LoadRead();
  void PutBit();

  SamsungS3Part part_;
  std::vector<uint8_t> flash_;
  bool noRead_ = false, writeProtect_ = false, lcdLock_ = false;

  ChipClock clock_;
  InternalCycle cycle_;
  Cycle running_ = Cycle::kNone;
  uint32_t cycleAddress_ = 0;
  uint8_t cycleData_ = 0;
  bool lostReported_ = false;

  Mode mode_ = Mode::kOff;
  uint64_t poweredAt_ = 0;
  bool vppHigh_ = false;
  int sclk_ = 0;
  int sdatIn_ = 1;  // SDAT as the chip reads it

  int keyBits_ = 0;
  int keyCount_ = 0;
  int bits_ = 0;  // clock rises in the frame so far (9 at the ninth)
  uint8_t shift_ = 0;
  std::vector<uint8_t> command_;
  uint32_t address_ = 0;
  uint8_t readByte_ = 0;
  int out_ = -1;  // SDAT: 0 pulled low, -1 let go
};
