// XC9500 in-system programmable CPLDs as their JTAG port sees them.
//
// From the maker's boundary-scan descriptions: an 8-bit instruction register
// whose capture reads 000xxx01 (we put the ISP-mode flag in bit 4), the
// 32-bit IDCODE selected after Test-Logic-Reset, BYPASS (0xFF) and BYPASS for
// any code the part lacks; the boundary-scan instructions EXTEST, SAMPLE and
// INTEST may be loaded but a data scan under them is not modelled, nor one
// under FBLANK, FPGMI, FVFYI or USERCODE: each is reported.
//
// The in-system programming engine is our own reading: the maker's published
// material names the instructions but not their register layouts, which are
// taken from the command streams that program these parts:
//   0xE8 ISPEN   6-bit register; its update enters ISP mode.
//   0xEC FERASE  18-bit frame: bits 0-1 control, bits 2-17 an address. An
//   0xED FBULK   update with control 11 starts erasing the whole array (the
//                protection with it), once per load of the instruction:
//                later updates under it are polls. A capture returns 01 in
//                bits 0-1 once the erase is done, 00 while it runs.
//   0xEA FPGM    frame of jbs + 18 bits: control bits 0-1, jbs data bits,
//                the row address in the top 16 bits (block * 32 + row offset,
//                offsets 0-4, 8-12, 16-20). Control 01 loads the row into
//                the block buffer; 11 loads it and programs the block's
//                loaded rows. A 1 programs a cell; erased cells read 0.
//   0xEE FVFY    same frame: an update loads the address; the next capture
//                returns 01, the data of the row loaded before, and the
//                address. A read-protected part returns zeros.
//   0xF0 ISPEX   leaves ISP mode.
//   0xFE IDCODE, 0xFF BYPASS.
// The array: 108 blocks of 15 rows of jbs bits, jbs = 16 per function block.
// The read protection sits in the row at address 355 (block 11, offset 3):
// any of its data bits 8k - 2 (k = 1 .. jbs / 8) programmed protects the part
// until an erase.
//
// Timing (our figures: the data sheets give no per-operation times a stream
// could be checked against): an erase lasts eraseNs, a block program
// programNs. Any update of an ISP register while either runs, an ISP
// instruction outside ISP mode, or the supply lost before either ends breaks
// a rule; an erase cut short leaves the array as it was.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "sim/chips/jtag_device.h"

constexpr int kXc9500Blocks = 108;
constexpr int kXc9500RowsPerBlock = 15;
constexpr int kXc9500ProtectRowAddress = 11 * 32 + 3;
constexpr uint64_t kXc9500EraseNs = 40'000'000;
constexpr uint64_t kXc9500ProgramNs = 2'000'000;

struct Xc9500Part {
  const char* name;
  uint32_t idcode;
  int functionBlocks;  // jbs = 16 per block
  JtagPinOut pins;
  const char* package;
};

const std::vector<Xc9500Part>& Xc9500Parts();
// Case is ignored; "XC9572-PC84" picks that package. nullptr for an unknown name.
const Xc9500Part* FindXc9500Part(const std::string& name);

class Xc9500 : public JtagDevice {
 public:
  explicit Xc9500(const Xc9500Part& part);

  const Xc9500Part& part() const { return part_; }
  int RowBits() const { return 16 * part_.functionBlocks; }
  // Row index 0-14 of an address offset within a block, -1 for none.
  static int RowOfOffset(int offset);

  // Cells by block, row (0-14) and data bit.
  bool Cell(int block, int row, int bit) const;
  void SetCell(int block, int row, int bit, bool programmed);
  // The same cells by JEDEC fuse number (rows in order, 8 bits of each data
  // byte on rows 0-8, 6 on rows 9-14).
  uint32_t FuseCount() const;
  bool Fuse(uint32_t fuse) const;
  void SetFuse(uint32_t fuse, bool programmed);
  bool ReadProtected() const;
  bool ispMode() const { return isp_; }
  int erases() const { return erases_; }
  int blocksProgrammed() const { return programs_; }

  // Settings a test plants.
  uint64_t eraseNs = kXc9500EraseNs;
  uint64_t programNs = kXc9500ProgramNs;
  std::set<uint32_t> stuckFuses;  // cells that never program
  bool neverReady = false;        // erase and program never end

 protected:
  uint64_t CaptureIr() const override;
  uint64_t ResetInstruction() const override { return 0xFE; }
  int DrLength(uint64_t instruction) const override;
  JtagBits CaptureDr(uint64_t instruction) override;
  void UpdateDr(uint64_t instruction, const JtagBits& bits) override;
  void UpdateIr(uint64_t instruction) override;
  void PoweredDown() override;

 private:
  bool Busy() const { return Now() < busyUntil_; }
  size_t RowIndex(int block, int row) const { return size_t(block * kXc9500RowsPerBlock + row); }
  bool FuseAt(uint32_t fuse, int& block, int& row, int& bit) const;
  uint32_t FuseOf(int block, int row, int bit) const;
  void ProgramBlock(int block);

  const Xc9500Part& part_;
  std::vector<uint8_t> cells_;  // RowBits() per row
  bool isp_ = false;
  uint64_t busyUntil_ = 0;
  bool erasing_ = false;
  std::vector<uint8_t> beforeErase_;  // what a cut-short erase leaves
  int verifyAddress_ = 0;
  bool eraseArmed_ = false;
  std::vector<JtagBits> buffer_;  // rows loaded for the next program, by row
  int bufferBlock_ = -1;
  int erases_ = 0;
  int programs_ = 0;
};
