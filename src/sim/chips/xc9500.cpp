/*
 * Models the JTAG programming engine as an array of cells, a one-block row buffer and a deadline.
 * UpdateIr arms an erase, UpdateDr takes frames that load rows or start an operation, and
 * CaptureDr reports readiness and the row asked for by the previous verify frame. Cells change the
 * moment an operation starts; only busyUntil_ makes it last, and Busy() compares the clock with
 * it. PoweredDown uses that deadline to decide whether an operation was cut short.
 */
#include "sim/chips/xc9500.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr uint64_t kIspen = 0xE8;
constexpr uint64_t kFpgm = 0xEA;
constexpr uint64_t kFerase = 0xEC;
constexpr uint64_t kFbulk = 0xED;
constexpr uint64_t kFvfy = 0xEE;
constexpr uint64_t kIspex = 0xF0;
constexpr uint64_t kIdcode = 0xFE;
// The part's other ISP and identification instructions: loadable, their
// registers not modelled.
constexpr uint64_t kUnmodelled[] = {0xE5 /* FBLANK */, 0xEB /* FPGMI */, 0xEF /* FVFYI */, 0xFD /* USERCODE */};
constexpr int kMinMv = 4500;
constexpr int kMaxMv = 5500;
// Offsets 5-7, 13-15 and 21-31 of each 32-address block hold no row, so offset 8 is row 5 and
// offset 20 is row 14.
constexpr int kRowOffsets[kXc9500RowsPerBlock] = {0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 16, 17, 18, 19, 20};

// PLCC44 and PLCC84 pin-outs; the larger parts reach the programmer only on a
// board at the end of the cable, numbered as its connector (1 TCK, 2 TMS,
// 3 TDI, 4 TDO, 5 VCC, 6 GND).
const JtagPinOut kPc44 = {44, 17, 16, 15, 30, {21, 32, 41}, {10, 23, 31}};
const JtagPinOut kPc84 = {84, 30, 29, 28, 59, {22, 38, 64, 73, 78}, {8, 16, 27, 42, 49, 60}};
const JtagPinOut kBoard = {6, 1, 2, 3, 4, {5}, {6}};

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

const std::vector<Xc9500Part>& Xc9500Parts() {
  static const std::vector<Xc9500Part> parts = {
      {"XC9536", 0x09502093, 2, kPc44, "PC44"},   {"XC9572", 0x09504093, 4, kPc44, "PC44"},
      {"XC9572", 0x09504093, 4, kPc84, "PC84"},   {"XC95108", 0x09506093, 6, kPc84, "PC84"},
      {"XC95144", 0x09508093, 8, kBoard, ""},     {"XC95216", 0x09512093, 12, kBoard, ""},
      {"XC95288", 0x09516093, 16, kBoard, ""},
  };
  return parts;
}

const Xc9500Part* FindXc9500Part(const std::string& name) {
  const std::string wanted = Upper(name);
  // Table order decides a bare name: "XC9572" finds the PC44 entry first, and PC84 needs the
  // suffix.
  for (const Xc9500Part& part : Xc9500Parts()) {
    if (wanted == part.name || (*part.package && wanted == std::string(part.name) + "-" + part.package)) return &part;
  }
  return nullptr;
}

// Each cell takes a whole byte, 108 * 15 * 32 = 51840 of them for two function blocks. The part is
// kept by reference and must outlive the device.
Xc9500::Xc9500(const Xc9500Part& part)
    : JtagDevice(part.name, part.pins, 8, kMinMv, kMaxMv),
      part_(part),
      cells_(size_t(kXc9500Blocks * kXc9500RowsPerBlock * 16 * part.functionBlocks), 0),
      buffer_(kXc9500RowsPerBlock) {}

int Xc9500::RowOfOffset(int offset) {
  for (int row = 0; row < kXc9500RowsPerBlock; ++row) {
    if (kRowOffsets[row] == offset) return row;
  }
  return -1;
}

bool Xc9500::Cell(int block, int row, int bit) const {
  return cells_[RowIndex(block, row) * size_t(RowBits()) + size_t(bit)] != 0;
}

void Xc9500::SetCell(int block, int row, int bit, bool programmed) {
  cells_[RowIndex(block, row) * size_t(RowBits()) + size_t(bit)] = programmed ? 1 : 0;
}

// The literal 108 is fuses per block and data byte, 9 rows of 8 plus 6 rows of 6; that it equals
// the block count is a coincidence.
uint32_t Xc9500::FuseCount() const { return uint32_t(kXc9500Blocks * 108 * (RowBits() / 8)); }

bool Xc9500::FuseAt(uint32_t fuse, int& block, int& row, int& bit) const {
  if (fuse >= FuseCount()) return false;
  const uint32_t n = uint32_t(RowBits() / 8);
  block = int(fuse / (108 * n));
  uint32_t rest = fuse % (108 * n);
  uint32_t width = 8;
  // With n = 4, fuse 300 lies past the 288 fuses of rows 0-8. The remaining 12 give row 9, and 12
  // / 6 = 2 puts it in data byte 2, so bit 16.
  if (rest < 72 * n) {
    row = int(rest / (8 * n));
    rest %= 8 * n;
  } else {
    rest -= 72 * n;
    row = 9 + int(rest / (6 * n));
    rest %= 6 * n;
    width = 6;
  }
  bit = int(8 * (rest / width) + rest % width);
  return true;
}

uint32_t Xc9500::FuseOf(int block, int row, int bit) const {
  const uint32_t n = uint32_t(RowBits() / 8);
  const uint32_t width = row < 9 ? 8 : 6;
  // Inverse of FuseAt. Bits 6 and 7 of each byte on rows 9-14 are cells without a fuse number.
  if (uint32_t(bit % 8) >= width) return UINT32_MAX;  // not a fuse of the text
  const uint32_t rowStart = row < 9 ? 8 * n * uint32_t(row) : 72 * n + 6 * n * uint32_t(row - 9);
  return uint32_t(block) * 108 * n + rowStart + width * uint32_t(bit / 8) + uint32_t(bit % 8);
}

bool Xc9500::Fuse(uint32_t fuse) const {
  int block = 0, row = 0, bit = 0;
  return FuseAt(fuse, block, row, bit) && Cell(block, row, bit);
}

void Xc9500::SetFuse(uint32_t fuse, bool programmed) {
  int block = 0, row = 0, bit = 0;
  if (FuseAt(fuse, block, row, bit)) SetCell(block, row, bit, programmed);
}

bool Xc9500::ReadProtected() const {
  const int block = kXc9500ProtectRowAddress / 32;
  const int row = RowOfOffset(kXc9500ProtectRowAddress % 32);
  for (int k = 1; k <= RowBits() / 8; ++k) {
    if (Cell(block, row, 8 * k - 2)) return true;
  }
  return false;
}

uint64_t Xc9500::CaptureIr() const { return isp_ ? 0x11 : 0x01; }

int Xc9500::DrLength(uint64_t instruction) const {
  switch (instruction) {
    case kIspen: return 6;
    case kFerase:
    case kFbulk: return 18;
    case kFpgm:
    case kFvfy: return RowBits() + 18;
    case kIdcode: return 32;
    case 0x00:
    case 0x01:
    case 0x02: return 1;  // boundary scan: reported at the scan
    default:
      for (uint64_t code : kUnmodelled) {
        if (instruction == code) return 1;  // reported at the scan
      }
      return 0;
  }
}

JtagBits Xc9500::CaptureDr(uint64_t instruction) {
  const int frame = RowBits() + 18;
  switch (instruction) {
    case kIdcode: return JtagBitsOf(part_.idcode, 32);
    case kIspen: return JtagBitsOf(0, 6);
    case kFerase:
    case kFbulk: return JtagBitsOf(Busy() ? 0 : 1, 18);
    case kFpgm: return JtagBitsOf(Busy() ? 0 : 1, frame);
    case kFvfy: {
      // For 32 data bits the frame is 50 long: status in bits 0-1, data in 2-33, address in 34-49.
      // Protection or an address without a row leaves only the data zero.
      JtagBits bits(size_t(frame), 0);
      bits[0] = Busy() ? 0 : 1;
      const int block = verifyAddress_ >> 5;
      const int row = RowOfOffset(verifyAddress_ & 31);
      if (block < kXc9500Blocks && row >= 0 && !ReadProtected()) {
        for (int i = 0; i < RowBits(); ++i) bits[size_t(2 + i)] = Cell(block, row, i) ? 1 : 0;
      }
      for (int i = 0; i < 16; ++i) bits[size_t(RowBits() + 2 + i)] = uint8_t(verifyAddress_ >> i & 1);
      return bits;
    }
    default:
      Violation("data scan under instruction " + Hex(uint32_t(instruction), 2) + " (not modelled)");
      return JtagBits{0};
  }
}

void Xc9500::UpdateDr(uint64_t instruction, const JtagBits& bits) {
  const bool isp = instruction == kFpgm || instruction == kFvfy || instruction == kFerase || instruction == kFbulk;
  if (instruction != kIspen && !isp) return;  // IDCODE, or reported at the capture
  if (instruction == kIspen) {
    isp_ = true;
    return;
  }
  if (!isp_) {
    Violation("ISP instruction " + Hex(uint32_t(instruction), 2) + " outside ISP mode");
    return;
  }
  const bool erase = instruction == kFerase || instruction == kFbulk;
  // Once started, further updates under the same erase instruction are its polls.
  if (erase && !eraseArmed_) return;
  // Tested after the erase polls have returned, or each poll of a running erase would be reported.
  // FPGM has no such exemption: even a frame with control 00 is a violation while busy.
  if (Busy()) {
    Violation("ISP register updated while an erase or program runs");
    return;
  }
  const int control = int(JtagValueOf(bits, 0, 2));
  const int address = int(JtagValueOf(bits, erase ? 2 : RowBits() + 2, 16));
  if (erase) {
    // Any other control leaves the erase armed, so a later frame under the same instruction can
    // still start it.
    if (control != 3) return;
    eraseArmed_ = false;
    // Saved before the fill because the array goes blank at once, and PoweredDown needs the old
    // cells if the erase is cut short.
    beforeErase_ = cells_;
    std::fill(cells_.begin(), cells_.end(), 0);
    for (JtagBits& row : buffer_) row.clear();
    bufferBlock_ = -1;
    busyUntil_ = neverReady ? UINT64_MAX : Now() + eraseNs;
    erasing_ = true;
    ++erases_;
    return;
  }
  if (instruction == kFvfy) {
    verifyAddress_ = address;
    return;
  }
  // FPGM
  if (control == 0 || control == 2) return;
  const int block = address >> 5;
  const int row = RowOfOffset(address & 31);
  if (block >= kXc9500Blocks || row < 0) {
    Violation("program row at address " + std::to_string(address) + ", outside the array");
    return;
  }
  // The buffer holds rows of a single block. Rows left from another block are dropped, so they
  // can't be programmed at the wrong address.
  if (bufferBlock_ >= 0 && bufferBlock_ != block) {
    Violation("row of block " + std::to_string(block) + " loaded over rows of block " + std::to_string(bufferBlock_));
    for (JtagBits& r : buffer_) r.clear();
  }
  bufferBlock_ = block;
  buffer_[size_t(row)].assign(bits.begin() + 2, bits.begin() + 2 + RowBits());
  if (control == 3) ProgramBlock(block);
}

void Xc9500::UpdateIr(uint64_t instruction) {
  // Reloading the erase instruction is what permits another erase. Leaving ISP mode takes only the
  // instruction load, while entering it needs a data register update under ISPEN.
  eraseArmed_ = instruction == kFerase || instruction == kFbulk;
  if (instruction == kIspex) isp_ = false;
}

void Xc9500::ProgramBlock(int block) {
  for (int row = 0; row < kXc9500RowsPerBlock; ++row) {
    JtagBits& data = buffer_[size_t(row)];
    for (size_t i = 0; i < data.size(); ++i) {
      // Programming only sets cells; a 0 keeps what is there. Rows not loaded are empty and pass
      // through the loop untouched.
      if (!data[i] || stuckFuses.count(FuseOf(block, row, int(i)))) continue;
      SetCell(block, row, int(i), true);
    }
    data.clear();
  }
  bufferBlock_ = -1;
  busyUntil_ = neverReady ? UINT64_MAX : Now() + programNs;
  // Stays true after an erase until this point. Without clearing it, losing power during a program
  // would bring back the array from before the last erase.
  erasing_ = false;
  ++programs_;
}

void Xc9500::PoweredDown() {
  // A chip planted as never ready can only be powered down: no broken rule then.
  if (Busy() && !neverReady) Violation("supply lost while an erase or program runs");
  // An erase cut short leaves the array as it was, not blank.
  if (Busy() && erasing_) cells_ = beforeErase_;
  beforeErase_.clear();
  isp_ = false;
  // Reset only after the checks above, since Busy() reads it. Cells of a program cut short stay
  // programmed, as only an erase is rolled back.
  busyUntil_ = 0;
  for (JtagBits& row : buffer_) row.clear();
  bufferBlock_ = -1;
}
