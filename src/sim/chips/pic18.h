// PIC18 microcontrollers (flash PIC18FXX2 and PIC18F2xxx/4xxx, one-time
// programmable PIC18CXX2) in program/verify mode, modelled at their pins from
// the maker's programming guides.
//
// Program mode: VDD in its window first, then MCLR at VIHH, with PGC and PGD
// low and held low for kPic18EntryHoldNs before the first clock. MCLR at VIHH
// before VDD is reported: these parts know no VPP-first entry.
// Serial protocol: a 4-bit command, LSB first, taken on falling PGC edges,
// then a 16-bit operand. Reads (2 shift out TABLAT, 8 to 11 table reads) take
// eight operand clocks and drive TABLAT, LSB first, on PGD from the rising edge
// of operand clock 9 to that of the next frame.
//
// Command 0 executes a core instruction; only the ones a programmer needs are
// modelled (MOVLW; MOVWF to TBLPTRU/H/L, TABLAT, EEADR/EEADRH, EEDATA, EECON2,
// EECON1; MOVF EECON1/EEDATA,W; BSF/BCF EECON1; INCF TBLPTRL; GOTO; NOP), any
// other is reported. Table writes (12, 13 post-increment by 2) fill the write
// buffer at TBLPTR; 15 fills it and starts programming, which happens only when
// the next frame holds its fourth clock high for the part's programming time
// (a shorter hold programs nothing; on the OTP parts the holds add up). Program
// memory and IDs go through the buffer row at TBLPTR; a configuration byte
// (0x300000 + k) takes the operand's low byte at an even address and its high
// byte at an odd one. Programming only clears bits and only an erase sets them,
// except in the flash parts' configuration bytes, which take a written byte whole.
//
// Erase: table writes to 0x3C0005/0x3C0004 hold the bulk-erase code; the write
// of 0x3C0004 starts the erase, which runs for the part's erase time (NOP frames
// are allowed meanwhile, any other frame is lost and reported) and takes effect
// when it ends: program mode left earlier leaves the cells as they were.
// 0x3C0006 = 0 selects single-panel writes on the parts that have panels.
//
// Code protection (flash parts): a block whose CPn bit (CONFIG5L), the boot
// block with CPB or the data EEPROM with CPD (CONFIG5H) at 0 reads 0x00 through
// table reads and EECON1.RD; an erase that clears the configuration lifts it.
//
// Data EEPROM: EECON1.RD copies the byte at EEADRH:EEADR to EEDATA; EECON1.WR
// with WREN writes EEDATA there in the part's data-write time (preceded by 0x55,
// 0xAA to EECON2 where the part asks for it); WR reads 1 until the write ends.
//
// The OTP parts have no erase and no write buffer: blank is 0xFF; the table
// writes are the core's (12 TBLWT*, 13 TBLWT*+, 14 TBLWT*-, 15 TBLWT+*, the
// pointer moving one byte) and each latches the 16-bit operand for the word at
// TBLPTR; the next frame's held fourth clock is a programming pulse for it. A
// word is programmed once its pulses add up to the programming time, and no
// write sets a bit back to 1.
//
// Faults: stuck and misread cells of program memory, stuck cells of the
// configuration bytes (by their address, 0x300000 + k); neverReady: no erase,
// programming or data write ever ends (nothing changes, EECON1.WR stays 1).
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"

// P12: PGC and PGD stay low this long after MCLR reaches VIHH.
constexpr uint64_t kPic18EntryHoldNs = 2'000;

enum class Pic18Erase {
  kCode16,  // 16-bit code: block bits at 0x3C0005, boot/config/data/ID bits and 0x80 at 0x3C0004
  kCode8,   // 8-bit code at 0x3C0004: 0x80 chip, 0x81 data, 0x83 boot, 0x88-0x8B panels
  kNone,    // one-time programmable
};

struct Pic18Part {
  std::string name;
  int pinCount = 40;
  int vddPin = 32, vssPin = 31, mclrPin = 1, clockPin = 39, dataPin = 40;

  uint32_t programBytes = 32768;
  uint32_t dataBytes = 256;
  uint16_t deviceId = 0;         // DEVID2 << 8 | DEVID1, revision bits (DEVID1 4:0) 0
  uint32_t writeBuffer = 32;     // bytes per programmed row
  uint32_t bootBytes = 0x800;    // boot block [0, bootBytes)
  uint32_t blockBytes = 0x2000;  // code block k: [k * blockBytes, (k + 1) * blockBytes), boot excluded
  Pic18Erase erase = Pic18Erase::kCode16;
  bool panels = false;           // writes need single-panel mode (0x3C0006 = 0)
  bool eeUnlock = false;         // data writes need 0x55, 0xAA to EECON2
  // Configuration bytes 0x300000..0x30000D: bits implemented; others read 0.
  std::array<uint8_t, 14> configMask{};
  std::array<uint8_t, 14> configErased{};  // value after an erase (blank for OTP: 0xFF)

  int vddMinMv = 2000;
  int vddMaxMv = 5500;
  int vihhMinMv = 9000;
  int vihhMaxMv = 13500;

  uint64_t programNs = 1'000'000;   // P9: hold of the fourth clock
  uint64_t eraseNs = 5'000'000;     // bulk erase
  uint64_t dataWriteNs = 4'000'000;
};

const std::vector<Pic18Part>& Pic18Parts();
const Pic18Part* FindPic18Part(std::string_view name);

class Pic18 : public SimChip {
 public:
  explicit Pic18(const Pic18Part& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  void Advance(uint64_t ns) override;
  int Output(int pin) const override;
  SimSupplyWindow SupplyWindow() const override { return {part_.vddPin, part_.vddMinMv, part_.vddMaxMv}; }

  const Pic18Part& part() const { return part_; }
  bool InProgramMode() const { return programMode_; }
  uint32_t TablePointer() const { return tblptr_; }

  // Any byte of the chip's table-read space as stored (program memory from 0,
  // IDs 0x200000, configuration 0x300000, DEVID 0x3FFFFE; 0 elsewhere).
  uint8_t Byte(uint32_t address) const;
  std::vector<uint8_t> program;  // erased: 0xFF
  std::vector<uint8_t> data;     // erased: 0xFF
  std::array<uint8_t, 8> ids{};
  std::array<uint8_t, 14> config{};

  ChipFaults faults;  // stuck cells of program memory and configuration bytes

 private:
  void Power(const SimChipPins& pins);
  void Clock(int level, int dataLevel);
  void CommandTaken();
  void FrameDone();
  void Core(uint16_t instruction);
  void WriteRegister(uint8_t f, uint8_t value);
  uint8_t ReadRegister(uint8_t f) const;
  void Eecon1Changed(uint8_t before);
  void TableWrite(uint16_t operand, bool start);
  void Program(uint64_t heldNs);
  void OtpTableWrite(unsigned command, uint16_t operand);
  void OtpPulse(uint64_t heldNs);
  void BulkErase(uint8_t low);
  void EraseCode(uint32_t from, uint32_t to);
  void Settle();
  bool Protected(uint32_t address) const;
  uint8_t DataByte(uint16_t address) const;
  uint8_t Cleared(uint8_t stored, uint8_t wanted) const;

  Pic18Part part_;
  ChipClock clock_;
  bool powered_ = false;
  bool programMode_ = false;

  // Serial frame.
  int clockLevel_ = 0;
  int bit_ = 0;            // falling edges of the frame so far
  unsigned command_ = 0;
  uint16_t operand_ = 0;
  uint64_t fourthRose_ = 0;
  bool reading_ = false;
  int driving_ = -1;
  uint8_t out_ = 0;
  bool pendingGoto_ = false;

  // Core.
  uint8_t w_ = 0;
  uint32_t tblptr_ = 0;
  uint8_t tablat_ = 0;
  uint16_t eeadr_ = 0;
  uint8_t eedata_ = 0;
  uint8_t eecon1_ = 0;
  int unlock_ = 0;         // 0x55 then 0xAA seen on EECON2
  bool singlePanel_ = false;
  uint8_t eraseHigh_ = 0;

  std::vector<uint8_t> buffer_;
  bool programPending_ = false;
  uint32_t pendingAddress_ = 0;
  std::vector<uint64_t> heldNs_;  // OTP: hold time spent on each program byte
  std::array<uint64_t, 14> configHeldNs_{};
  std::array<uint64_t, 8> idHeldNs_{};

  uint64_t eraseEnds_ = 0;
  std::function<void()> erasing_;  // applied when the erase ends
  uint64_t enteredAt_ = 0;
  bool firstClock_ = false;
  bool highBefore_ = false;
  bool betweenBefore_ = false;
  bool dataBusy_ = false;
  uint64_t dataEnds_ = 0;
  uint16_t dataAddress_ = 0;
  uint8_t dataValue_ = 0;
};
