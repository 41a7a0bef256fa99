// dsPIC30F digital signal controllers in ICSP mode, modelled at their pins
// from the maker's flash programming guide.
//
// Program mode: VDD in its window and VSS grounded first, then MCLR at VIHH,
// with PGC and PGD low. MCLR at VIHH before VDD is reported.
// Serial protocol: a 4-bit command, LSB first, then 24 bits, each bit taken
// on a falling PGC edge. Command 0 (SIX) executes the 24-bit instruction when
// its last bit is in; command 1 (REGOUT) lets eight clocks pass, then drives
// the 16 bits of VISI, LSB first, each from the rising edge of its clock to
// the falling edge of the last. Any other command is reported.
//
// The core runs only the instructions a programmer needs: NOP, GOTO 0x100 (its
// second word a NOP), CLR W6/W7, MOV #lit16,Wn, MOV Wn to TBLPAG, VISI, NVMKEY
// or NVMCON, the table reads and writes of the programming sequences, and
// BSET/BCLR NVMCON.WR; any other is reported and does nothing. W0-W15 sit in
// data memory at 0x0000-0x001F, so the table instructions' [Wd] and [Ws] reach
// them; another data address is reported. The first instruction after entry
// other than a NOP must be the GOTO 0x100 that leaves the reset vector.
//
// Table space (TBLPAG:offset): program memory from 0 (two addresses per
// 24-bit word; TBLRDH.B at an odd address is the phantom byte 0), data EEPROM
// at the top of page 0x7F, configuration registers 0xF80000-0xF8000C, DEVID
// 0xFF0000, DEVREV 0xFF0002; other addresses read 0. Table writes fill the
// write latches: a program row of 32 words, an EEPROM row of 16 words, one
// configuration register.
//
// NVMCON operations, started by BSET NVMCON.WR right after 0x55 then 0xAA to
// NVMKEY: 0x4001 programs the latched program row, 0x4005 the latched EEPROM
// row (both only clear bits), 0x4008 writes the latched configuration register
// whole, 0x406E erases program memory, data EEPROM and the code-protection
// registers FBS, FSS and FGS (with VDD at 4.5 V or more). Each runs for its
// time, during which the core is stalled: any instruction but a NOP, and any
// REGOUT, is lost and reported. Its effect lands when it ends; program mode or
// power left earlier loses it. WR clears itself at the end; BCLR after that is
// harmless.
//
// Faults: stuck bits of program words and of configuration registers;
// neverReady: no cycle ever ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"

struct Dspic30Part {
  std::string name;
  int pinCount = 28;
  int mclrPin = 1, vddPin = 20, vssPin = 19, clockPin = 17, dataPin = 18;
  uint32_t programWords = 4096;  // 24-bit instruction words
  uint32_t eepromBytes = 1024;
  uint16_t deviceId = 0;
  uint16_t revision = 0x3003;

  int vddMinMv = 2500;
  int vddMaxMv = 5500;
  int eraseMinMv = 4500;  // bulk erase
  int vihhMinMv = 9000;
  int vihhMaxMv = 13250;

  uint64_t rowProgramNs = 2'000'000;
  uint64_t eepromRowNs = 2'000'000;
  uint64_t configWriteNs = 2'000'000;
  uint64_t bulkEraseNs = 4'000'000;
};

const std::vector<Dspic30Part>& Dspic30Parts();
const Dspic30Part* FindDspic30Part(std::string_view name);

// Table-space addresses.
constexpr uint32_t kDspic30Config = 0xF80000;
constexpr uint32_t kDspic30DevId = 0xFF0000;
constexpr uint32_t kDspic30EepromEnd = 0x800000;  // the data EEPROM ends at the top of page 0x7F
constexpr int kDspic30ConfigRegisters = 7;         // FOSC, FWDT, FBORPOR, FBS, FSS, FGS, FICD
constexpr uint32_t kDspic30RowWords = 32;
constexpr uint32_t kDspic30EepromRowWords = 16;

// A program word whose bits in `mask` keep `value` whatever is programmed or erased.
struct Dspic30Stuck {
  uint32_t word;
  uint32_t mask;
  uint32_t value;
};

class Dspic30 : public SimChip {
 public:
  explicit Dspic30(const Dspic30Part& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  void Advance(uint64_t ns) override;
  int Output(int pin) const override;
  SimSupplyWindow SupplyWindow() const override { return {part_.vddPin, part_.vddMinMv, part_.vddMaxMv}; }

  const Dspic30Part& part() const { return part_; }
  bool InProgramMode() const { return programMode_; }

  std::vector<uint32_t> program;  // 24-bit words, erased 0xFFFFFF
  std::vector<uint16_t> eeprom;   // 16-bit words, erased 0xFFFF
  std::array<uint16_t, kDspic30ConfigRegisters> config{};

  std::vector<Dspic30Stuck> stuck;
  std::vector<Dspic30Stuck> stuckConfig;  // `word`: the register's index (FOSC 0 .. FICD 6)
  bool neverReady = false;

 private:
  enum class Space { kNone, kProgram, kEeprom, kConfig };
  void Power(const SimChipPins& pins);
  // Power()'s and Clock()'s rare paths, kept out of them: they run at every
  // edge, and a text built inline costs them a guarded stack frame each time.
  void EnterProgramMode(const SimChipPins& pins, int mclrMv);
  void CommandDecoded();
  void Clock(int level, int dataLevel);
  void Execute(uint32_t instruction);
  void Table(uint32_t instruction);
  void MoveToRegister(uint32_t instruction);
  void StartCycle();
  void EndCycle();
  void Settle();
  uint16_t ReadData(uint16_t address, bool byte) const;
  void WriteData(uint16_t address, uint16_t value, bool byte);
  uint32_t TableRead(uint32_t address, bool high, bool byte) const;
  void TableWrite(uint32_t address, uint16_t value, bool high, bool byte);
  Space SpaceOf(uint32_t address, uint32_t* index) const;
  uint32_t Stuck(uint32_t word, uint32_t value) const;
  uint16_t StuckConfig(uint32_t index, uint16_t value) const;

  Dspic30Part part_;
  ChipClock clock_;
  bool programMode_ = false;
  bool highBefore_ = false;
  int vddMv_ = 0;

  // Serial frame.
  int clockLevel_ = 0;
  int bits_ = 0;  // falling edges of the frame so far
  uint32_t shift_ = 0;
  unsigned command_ = 0;
  int driving_ = -1;

  // Core.
  std::array<uint16_t, 16> w_{};
  uint16_t tblpag_ = 0;
  uint16_t visi_ = 0;
  uint16_t nvmcon_ = 0;
  int unlock_ = 0;  // 1: 0x55 written to NVMKEY; 2: then 0xAA, WR may be set next
  bool resetVectorLeft_ = false;
  bool gotoSecondWord_ = false;

  // Write latches.
  std::array<uint32_t, kDspic30RowWords> rowLatch_{};
  uint32_t rowWord_ = 0;  // first word of the latched program row
  bool rowLoaded_ = false;
  std::array<uint16_t, kDspic30EepromRowWords> eeLatch_{};
  uint32_t eeWord_ = 0;
  bool eeLoaded_ = false;
  uint16_t configLatch_ = 0xFFFF;
  uint32_t configIndex_ = 0;
  bool configLoaded_ = false;

  // The running NVM cycle.
  bool busy_ = false;
  uint16_t cycleOp_ = 0;
  uint64_t cycleEnds_ = 0;
};
