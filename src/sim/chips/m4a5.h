// M4A5 5 V CPLDs (M4A5-32/32) as their JTAG port sees them.
//
// Source: an open boundary-scan tool's declaration of the 3.3 V sibling
// M4A3-64/32 (TQFP48), taken from the maker's description of that part. No
// description of the M4A5 itself was found, so even the JTAG facts below are
// the sibling's, not confirmed for this part:
//   sibling     a 6-bit instruction register; IDCODE 0x01 (32 bits); BYPASS
//               0x3F; USERCODE 0x10 (32 bits); EXTEST 0x00 and SAMPLE/PRELOAD
//               0x04 on a 98-bit boundary register (three cells per I/O, 32
//               I/O, two clock inputs); HIGHZ 0x11, CLAMP 0x20.
//   unconfirmed kM4a5_32_32Idcode carries part number 0x7486, which the
//               sibling's table gives the M4A3-64/32; the M4A5-32/32's own
//               code was not found.
// Not from the source: the instruction register captures 01 in its two low
// bits and Test-Logic-Reset selects IDCODE, as IEEE 1149.1 has it for a part
// with an IDCODE register; the 0000 above those two bits is our reading.
// Our reading: codes the part lacks, HIGHZ and CLAMP select BYPASS (their
// effect on the pins is not modelled); EXTEST reaches the sibling's 98-bit
// boundary register (this part's own length was not found), the register 0x02
// reaches below, and as the pins it samples and drives are not modelled a
// scan captures what was last shifted in.
//
// The programming engine is not published. Everything below is our own
// reading of the only trace there is, the command stream that programs these
// parts, and is marked so in the model:
//   0x02  the 98-bit boundary register (EXTEST's, above); the stream
//         preloads zeros and ignores its capture. (Unconfirmed: the sibling
//         reaches that register on 0x00 and 0x04, not 0x02.)
//   0x0F  5-bit mode register: 0x08 programming mode, 0x09 the same with the
//         special row selected (the row the write ends with), 0x00 normal.
//   0x03  80-bit row address, one-hot: register bit 79 - i selects row i.
//   0x04  378-bit row data register. (Unconfirmed, and in conflict with the
//         sibling, where 0x04 is SAMPLE/PRELOAD on the 98-bit boundary
//         register: if the M4A5 codes it so, the rows' data never arrives.)
//   0x05  bulk erase of the addressed rows (and the special row and the
//         security cell with them when every row is addressed): cells read 1.
//   0x06  program: cells of the addressed rows (or the special row) whose
//         data bit is 0 are cleared; a 1 leaves a cell as it is.
//   0x07  verify: the data register loads the addressed row reversed, shift
//         bit j = row bit (373 - j) mod 378; exactly one row addressed. In
//         mode 0x09 it loads the special row the same way, as program there
//         programs it whatever is addressed.
//   0x08  security: verify then reads every row erased until a bulk erase.
//   0x10  the 32-bit user code (the sibling's USERCODE).
// Erase, program and security act at the end of their time in
// Run-Test/Idle after the instruction's update: leaving Run-Test/Idle sooner
// cuts the pulse (nothing changes), losing the supply during it is a broken
// rule. The times are unsourced: our figures (eraseNs, programNs), the waits
// the stream leaves. Instructions 0x03 to 0x08 outside programming mode break a rule.
//
// Pins: numbered as our PLCC44 adapter carries them to the socket (TDI 8,
// TCK 11, VCC 20, GND 21, TMS 30, TDO 33); the part runs at 5 V +-10 %.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/chips/jtag_device.h"

constexpr int kM4a5Rows = 80;
constexpr int kM4a5RowBits = 378;
constexpr uint32_t kM4a5_32_32Idcode = 0x17486157;
constexpr uint64_t kM4a5EraseNs = 100'000'000;
constexpr uint64_t kM4a5ProgramNs = 50'000'000;

class M4a5 : public JtagDevice {
 public:
  explicit M4a5(std::string name = "M4A5-32/32", uint32_t idcode = kM4a5_32_32Idcode);

  void Inputs(const SimChipPins& pins) override;

  // Cells by row (0-79) and bit (0-377): true = erased (reads 1).
  bool Cell(int row, int bit) const { return cells_[size_t(row)][size_t(bit)] != 0; }
  void SetCell(int row, int bit, bool erased) { cells_[size_t(row)][size_t(bit)] = erased ? 1 : 0; }
  bool SpecialCell(int bit) const { return special_[size_t(bit)] != 0; }
  bool Secured() const { return secured_; }
  bool programmingMode() const { return mode_ == 0x08 || mode_ == 0x09; }
  int erases() const { return erases_; }
  int rowsProgrammed() const { return programs_; }

  // Settings a test plants.
  uint64_t eraseNs = kM4a5EraseNs;
  uint64_t programNs = kM4a5ProgramNs;
  uint32_t userCode = 0xFFFFFFFF;
  std::set<std::pair<int, int>> stuckCells;  // (row, bit) that never program
  std::set<int> stuckSpecialCells;           // bits of the special row that never program

 protected:
  uint64_t CaptureIr() const override { return 0x01; }
  uint64_t ResetInstruction() const override { return 0x01; }
  int DrLength(uint64_t instruction) const override;
  JtagBits CaptureDr(uint64_t instruction) override;
  void UpdateDr(uint64_t instruction, const JtagBits& bits) override;
  void UpdateIr(uint64_t instruction) override;
  void TestLogicReset() override;
  void PoweredDown() override;

 private:
  enum class Pulse { kNone, kErase, kProgram, kSecurity };
  void FinishPulse();
  std::vector<int> AddressedRows() const;

  uint32_t idcode_;
  std::vector<JtagBits> cells_;
  JtagBits special_;
  bool secured_ = false;
  int mode_ = 0;
  JtagBits preload_;
  JtagBits address_;
  JtagBits data_;
  Pulse pulse_ = Pulse::kNone;
  uint64_t pulseEnd_ = 0;
  int erases_ = 0;
  int programs_ = 0;
};
