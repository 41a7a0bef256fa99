/*
 * Models SPI serial EEPROMs one byte at a time. Select resets the transfer, Received decodes
 * opcode, address and data bytes, and Deselect decides whether the transfer takes effect. Reads
 * answer straight away, while writes gather in a page buffer, move to the pending fields at
 * deselect and reach memory or the status bits in CycleDone, when the timed cycle ends. The latch
 * wen_ gates both kinds of write and drops once such a cycle completes.
 */
#include "sim/chips/eeprom_25.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint8_t kWrsr = 0x01;
constexpr uint8_t kWrite = 0x02;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kWrdi = 0x04;
constexpr uint8_t kRdsr = 0x05;
constexpr uint8_t kWren = 0x06;

Eeprom25Part Part(const char* name, uint32_t size, uint16_t page) {
  Eeprom25Part part;
  part.name = name;
  part.size = size;
  part.pageSize = page;
  // 512 bytes need nine address bits, yet that size sends one address byte and puts the ninth bit
  // in the opcode; larger parts send two bytes.
  part.addressBytes = size > 512 ? 2 : 1;
  part.a8InOpcode = size == 512;
  return part;
}

}  // namespace

const std::vector<Eeprom25Part>& Eeprom25Parts() {
  static const std::vector<Eeprom25Part> parts = {
      Part("25010", 128, 8),       Part("25020", 256, 8),       Part("25040", 512, 8),
      Part("25080", 1024, 32),     Part("25160", 2048, 32),     Part("25320", 4096, 32),
      Part("25640", 8192, 32),     Part("25128", 16384, 64),    Part("25256", 32768, 64),
      Part("25512", 65536, 128),
      // Parts of the same sizes with 16-byte pages.
      Part("25LC010A", 128, 16),   Part("25LC020A", 256, 16),   Part("25LC040A", 512, 16),
      Part("25LC080A", 1024, 16),  Part("25LC160A", 2048, 16),
  };
  return parts;
}

const Eeprom25Part* FindEeprom25Part(std::string_view name) {
  for (const Eeprom25Part& part : Eeprom25Parts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

Eeprom25::Eeprom25(const Eeprom25Part& part)
    : SpiChip(PowerOfTwoAtLeast(part.size), part.minMv, part.maxMv, part.pinout), part_(part) {
  // Size and page size minus one serve as address masks, so both must be powers of two, and a page
  // must fit the 256-entry buffers.
  part_.size = PowerOfTwoAtLeast(part.size);
  part_.pageSize = uint16_t(std::min(PowerOfTwoAtLeast(part.pageSize), std::min(part_.size, 256u)));
  if (part_.addressBytes < 1 || part_.addressBytes > 2) part_.addressBytes = 2;
}

void Eeprom25::PowerUp() {
  wen_ = false;
  pending_ = Pending::None;
}

uint8_t Eeprom25::Status() const {
  return uint8_t((Busy() ? 0x01 : 0x00) | (wen_ ? 0x02 : 0x00) | (status & part_.statusBits));
}

bool Eeprom25::Protected(uint32_t address) const {
  // BP = 1, 2, 3: the upper quarter, the upper half, all.
  switch (status >> 2 & 3) {
    // For 32768 bytes this protects from 24576 up.
    case 1: return address >= part_.size - part_.size / 4;
    case 2: return address >= part_.size / 2;
    case 3: return true;
    default: return false;
  }
}

void Eeprom25::Select(const SimChipPins&) {
  count_ = 0;
  ignore_ = false;
  loaded_ = 0;
}

int Eeprom25::Received(uint8_t byte) {
  ++count_;
  if (ignore_) return -1;
  if (count_ == 1) {
    opcode_ = byte & 0xF7;
    // While writing only the status can be read; unknown opcodes are ignored.
    bool known = (byte & 0xF0) == 0 && opcode_ >= kWrsr && opcode_ <= kWren;
    if (!known || (Busy() && opcode_ != kRdsr)) {
      ignore_ = true;
      return -1;
    }
    // On a 25040, opcode 0x0B is READ with bit 8 set, so address byte 0x10 selects 0x110.
    high_ = part_.a8InOpcode && (byte & 0x08) ? 0x100 : 0;
    address_ = 0;
    // data_ keeps bytes from earlier transfers; these flags limit programming to the bytes sent in
    // this one.
    if (opcode_ == kWrite) filled_.fill(false);
    return opcode_ == kRdsr ? Status() : -1;
  }
  if (opcode_ == kRdsr) return Status();
  if (opcode_ == kWrsr) {
    if (count_ == 2) value_ = byte;
    return -1;
  }
  if (opcode_ != kRead && opcode_ != kWrite) return -1;
  int addressEnd = 1 + part_.addressBytes;
  if (count_ <= addressEnd) {
    address_ = address_ << 8 | byte;
    if (count_ < addressEnd) return -1;
    address_ = (address_ | high_) & (part_.size - 1);
    // READ falls through, so the last address byte already returns the first cell, and each
    // further byte returns the next, wrapping at the end of the chip.
    if (opcode_ != kRead) return -1;
  } else if (opcode_ == kWrite) {
    // The page buffer wraps within the page.
    uint32_t offset = (address_ + uint32_t(count_ - addressEnd - 1)) & (part_.pageSize - 1u);
    // With 32-byte pages, three bytes sent from address 0x1E land at offsets 30, 31 and 0. Sending
    // more than a page overwrites the earliest bytes.
    data_[offset] = byte;
    filled_[offset] = true;
    ++loaded_;
    return -1;
  }
  int value = ReadCell(address_);
  address_ = (address_ + 1) & (part_.size - 1);
  return value;
}

void Eeprom25::Deselect(bool whole, const SimChipPins& pins) {
  if (ignore_ || !whole || count_ == 0) return;
  switch (opcode_) {
    case kWren:
      // The latch changes only if the opcode was the sole byte of the transfer.
      if (count_ == 1) wen_ = true;
      return;
    case kWrdi:
      if (count_ == 1) wen_ = false;
      return;
    case kWrsr:
      // WPEN with WP# low locks the status register.
      if (count_ != 2 || !wen_ || ((status & part_.statusBits & 0x80) && !pins.Level(pinout().wp))) return;
      if (part_.wpLocksWrites && !pins.Level(pinout().wp)) return;
      pending_ = Pending::Status;
      pendingStatus_ = value_ & part_.statusBits;
      StartCycle(part_.writeNs);
      return;
    case kWrite: {
      // A refused write leaves wen_ set. address_ is still the start address here, as WRITE does
      // not advance it.
      if (!wen_ || loaded_ == 0 || Protected(address_)) return;
      if (part_.wpLocksWrites && !pins.Level(pinout().wp)) return;
      pending_ = Pending::Write;
      pendingBase_ = address_ & ~uint32_t(part_.pageSize - 1);
      pendingData_ = data_;
      pendingFilled_ = filled_;
      StartCycle(part_.writeNs);
      return;
    }
  }
}

void Eeprom25::CycleDone() {
  if (pending_ == Pending::Write) {
    for (uint32_t i = 0; i < part_.pageSize; ++i) {
      // Bytes of the page that were not sent keep their old contents.
      if (!pendingFilled_[i]) continue;
      uint32_t address = pendingBase_ + i;
      memory[address] = faults.Programmed(address, pendingData_[i]);
    }
  } else if (pending_ == Pending::Status) {
    status = pendingStatus_;
  }
  pending_ = Pending::None;
  wen_ = false;
}

void Eeprom25::SupplySeen(int mv) {
  if (!part_.overVoltageBreaks) return;
  // Reported once per excursion; falling back to maxMv or below arms it again.
  if (mv > part_.maxMv && !overVoltage_) Violation("VCC at " + std::to_string(mv) + " mV, above the part's range");
  overVoltage_ = mv > part_.maxMv;
}
