/*
 * Simulates a flash chip programmed byte by byte through bus cycles. Write decodes the two-step
 * commands through setup_, and Start only notes the operation and its end time. Settle changes
 * memory once that time has passed; until then Read gives status bits. ReadCycle follows the
 * addresses of successive reads to switch the data protection.
 */
#include "sim/chips/flash_28sf.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint32_t kSequence[7] = {0x1823, 0x1820, 0x1822, 0x0418, 0x041B, 0x0419, 0x041A};
constexpr uint32_t kProtectLast = 0x040A;
constexpr uint32_t kSequenceLines = 0x1FFF;  // A12..A0

}  // namespace

Flash28SFDescription Flash28SF040() {
  Flash28SFDescription d;
  d.name = "28SF040";
  d.size = 0x80000;
  d.deviceId = 0x04;
  return d;
}

Flash28SF::Flash28SF(Flash28SFDescription description)
    : FlashBusChip(description.name, description.size, 32, VccWindow(description.vccMinMv, description.vccMaxMv, {})),
      memory(description.size, 0xFF),
      description_(std::move(description)) {}

void Flash28SF::Start(Op op, uint32_t first, uint32_t count, uint64_t typicalNs, uint64_t maxNs) {
  if (protected_) return;  // the command is taken and does nothing
  op_ = op;
  opFirst_ = first;
  opCount_ = count;
  opEnd_ = Now() + (worstCase ? maxNs : typicalNs);
}

void Flash28SF::Write(uint32_t address, uint8_t data) {
  // Any write breaks the run of reads that changes the protection, which must then begin again at
  // its first address.
  sequence_ = 0;
  if (Busy()) {
    Violation(Hex(data) + " written while the " + (op_ == Op::kErase ? "erase" : "program") + " runs");
    return;
  }
  const Flash28SFDescription& d = description_;
  Setup setup = setup_;
  // A set-up lasts for one write, whatever that write holds: 20H then 10H starts nothing and is
  // not taken as a program set-up.
  setup_ = Setup::kNone;
  switch (setup) {
    case Setup::kProgram:
      opData_ = data;
      Start(Op::kProgram, address, 1, d.programNs, d.programMaxNs);
      return;
    case Setup::kSectorErase:
      // Anything but the confirm after a set-up leaves the chip reading.
      if (data == 0xD0) {
        // Clearing the low bits gives the sector start, 12345H becoming 12300H with 256-byte
        // sectors; sectorSize must be a power of two.
        Start(Op::kErase, address & ~(d.sectorSize - 1), d.sectorSize, d.sectorEraseNs, d.sectorEraseMaxNs);
      }
      return;
    case Setup::kChipErase:
      if (data == 0x30) Start(Op::kErase, 0, d.size, d.chipEraseNs, d.chipEraseMaxNs);
      return;
    case Setup::kNone: break;
  }
  switch (data) {
    case 0x10: setup_ = Setup::kProgram; return;
    case 0x20: setup_ = Setup::kSectorErase; return;
    case 0x30: setup_ = Setup::kChipErase; return;
    case 0x90: identifier_ = true; return;
    case 0xFF: identifier_ = false; return;
    default: Violation("command " + Hex(data) + " is not in the part's command set");
  }
}

void Flash28SF::Settle() {
  if (op_ == Op::kNone || neverReady || Now() < opEnd_) return;
  if (op_ == Op::kProgram) {
    // Programming only clears bits: F0H programmed with 3CH leaves 30H. Bits in the stuck mask
    // keep their old value.
    if (opFirst_ < memory.size()) memory[opFirst_] &= uint8_t(opData_ | faults.Stuck(opFirst_));
  } else {
    uint32_t end = std::min<uint32_t>(opFirst_ + opCount_, uint32_t(memory.size()));
    std::fill(memory.begin() + opFirst_, memory.begin() + end, uint8_t(0xFF));
  }
  op_ = Op::kNone;
}

void Flash28SF::ReadCycle(uint32_t address) {
  if (Busy()) {
    toggle_ = !toggle_;
    sequence_ = 0;
    return;
  }
  uint32_t lines = address & kSequenceLines;
  if (sequence_ == 6 && (lines == kSequence[6] || lines == kProtectLast)) {
    protected_ = lines == kProtectLast;
    sequence_ = 0;
  } else if (sequence_ < 6 && lines == kSequence[sequence_]) {
    ++sequence_;
  } else {
    // The read that breaks a run may be the first of a new one, so 1823H counts as step 1 here.
    sequence_ = lines == kSequence[0] ? 1 : 0;
  }
}

int Flash28SF::Read(uint32_t address) const {
  if (Busy()) {
    uint8_t dq7 = op_ == Op::kProgram ? uint8_t(~opData_ & 0x80) : 0x00;
    return dq7 | (toggle_ ? 0x40 : 0x00);
  }
  if (identifier_) return address & 1 ? description_.deviceId : description_.manufacturerId;
  return address < memory.size() ? faults.Read(address, memory[address]) : 0xFF;
}

void Flash28SF::PowerChanged(bool up) {
  if (!up && Busy()) {
    Violation(std::string("power lost during the ") + (op_ == Op::kErase ? "erase" : "program") +
              ": the cells it wrote are undefined");
  }
  // Settle never applies an operation dropped here, so memory keeps its earlier contents.
  // protected_ is left alone because it outlasts the supply.
  op_ = Op::kNone;
  setup_ = Setup::kNone;
  identifier_ = false;
  sequence_ = 0;
}
