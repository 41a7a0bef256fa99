#include "sim/chips/dataflash.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int kWp = 5;
constexpr uint8_t kMaker = 0x1F;
constexpr uint32_t kBlockPages = 8;
constexpr uint32_t kSector0aPages = 8;
constexpr size_t kSecurityUser = 64;
constexpr uint32_t kBSeriesWpPages = 256;
constexpr uint64_t kSelectAfterPowerUpNs = 50'000;    // tVCSL
constexpr uint64_t kWriteAfterPowerUpNs = 20'000'000;  // tPUW
constexpr uint64_t kUs = 1'000;
constexpr uint64_t kMs = 1'000'000;

// Busy times of the D-series data sheets: the 1 to 4 Mbit parts, and the larger ones.
struct Times {
  BusySpan program, eraseProgram, erase, block, transfer;
};
constexpr Times kSmallD{{2 * kMs, 4 * kMs}, {14 * kMs, 35 * kMs}, {13 * kMs, 32 * kMs},
                        {30 * kMs, 75 * kMs}, {200 * kUs, 200 * kUs}};
constexpr Times kLargeD{{3 * kMs, 6 * kMs}, {17 * kMs, 40 * kMs}, {15 * kMs, 35 * kMs},
                        {45 * kMs, 100 * kMs}, {200 * kUs, 200 * kUs}};
// The B-series data sheets give the longest times only.
constexpr Times kB{{14 * kMs, 14 * kMs}, {20 * kMs, 20 * kMs}, {8 * kMs, 8 * kMs},
                   {12 * kMs, 12 * kMs}, {250 * kUs, 250 * kUs}};

DataFlashPart Part(const char* name, DataFlashSeries series, uint32_t pages, uint32_t pageSize,
                   uint32_t sectorPages, uint8_t density, uint8_t id1, uint8_t id2, const Times& t) {
  DataFlashPart part;
  part.name = name;
  part.series = series;
  part.pages = pages;
  part.pageSize = pageSize;
  part.sectorPages = sectorPages;
  part.density = density;
  part.deviceId[0] = id1;
  part.deviceId[1] = id2;
  part.pageProgram = t.program;
  part.pageEraseProgram = t.eraseProgram;
  part.pageErase = t.erase;
  part.blockErase = t.block;
  part.transfer = t.transfer;
  return part;
}

DataFlashPart D(const char* name, uint32_t pages, uint32_t pageSize, uint32_t sectorPages, uint8_t density,
                uint8_t id1, uint8_t id2 = 0x00) {
  return Part(name, DataFlashSeries::D, pages, pageSize, sectorPages, density, id1, id2,
              pages * pageSize <= 2048 * 264 ? kSmallD : kLargeD);
}

// The B-series has no sector registers: the whole chip is one sector.
DataFlashPart B(const char* name, uint32_t pages, uint32_t pageSize, uint8_t density) {
  return Part(name, DataFlashSeries::B, pages, pageSize, pages, density, 0, 0, kB);
}

uint32_t PowerOfTwoBelow(uint32_t n) {
  uint32_t p = 1;
  while (p * 2 <= n) p *= 2;
  return p;
}

int Log2Ceiling(uint32_t n) {
  int bits = 0;
  while ((uint32_t(1) << bits) < n) ++bits;
  return bits;
}

}  // namespace

const std::vector<DataFlashPart>& DataFlashParts() {
  static const std::vector<DataFlashPart> parts = {
      D("AT45DB011D", 512, 264, 128, 0x3, 0x22),  D("AT45DB021D", 1024, 264, 128, 0x5, 0x23),
      D("AT45DB041D", 2048, 264, 256, 0x7, 0x24), D("AT45DB081D", 4096, 264, 256, 0x9, 0x25),
      D("AT45DB161D", 4096, 528, 256, 0xB, 0x26), D("AT45DB321D", 8192, 528, 128, 0xD, 0x27, 0x01),
      D("AT45DB642D", 8192, 1056, 256, 0xF, 0x28),
      B("AT45DB011B", 512, 264, 0x3),             B("AT45DB021B", 1024, 264, 0x5),
      B("AT45DB041B", 2048, 264, 0x7),            B("AT45DB081B", 4096, 264, 0x9),
      B("AT45DB161B", 4096, 528, 0xB),            B("AT45DB321B", 8192, 528, 0xD),
  };
  return parts;
}

const DataFlashPart* FindDataFlashPart(std::string_view name) {
  for (const DataFlashPart& part : DataFlashParts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

const DataFlash::Op* DataFlash::Find(uint8_t code) {
  static const Op ops[] = {
      {0xD7, Kind::Status, 0, 0, false},        {0x57, Kind::Status, 0, 0, false},
      {0x03, Kind::ArrayRead, 0, 0, true},      {0x0B, Kind::ArrayRead, 0, 1, true},
      {0xE8, Kind::ArrayRead, 0, 4, false},     {0x68, Kind::ArrayRead, 0, 4, false},
      {0xD2, Kind::PageRead, 0, 4, false},      {0x52, Kind::PageRead, 0, 4, false},
      {0xD4, Kind::BufferRead, 1, 1, false},    {0xD6, Kind::BufferRead, 2, 1, false},
      {0x54, Kind::BufferRead, 1, 1, false},    {0x56, Kind::BufferRead, 2, 1, false},
      {0xD1, Kind::BufferRead, 1, 0, true},     {0xD3, Kind::BufferRead, 2, 0, true},
      {0x84, Kind::BufferWrite, 1, 0, false},   {0x87, Kind::BufferWrite, 2, 0, false},
      {0x83, Kind::ToPage, 1, 0, false},        {0x86, Kind::ToPage, 2, 0, false},
      {0x88, Kind::ToPageNoErase, 1, 0, false}, {0x89, Kind::ToPageNoErase, 2, 0, false},
      {0x82, Kind::ThroughBuffer, 1, 0, false}, {0x85, Kind::ThroughBuffer, 2, 0, false},
      {0x81, Kind::PageErase, 0, 0, false},     {0x50, Kind::BlockErase, 0, 0, false},
      {0x53, Kind::ToBuffer, 1, 0, false},      {0x55, Kind::ToBuffer, 2, 0, false},
      {0x9F, Kind::Id, 0, 0, true},             {0x77, Kind::SecurityRead, 0, 0, true},
      {0x9B, Kind::SecurityProgram, 1, 0, true}, {0x32, Kind::ProtectionRead, 0, 0, true},
      {0x35, Kind::LockdownRead, 0, 0, true},   {0x3D, Kind::Extended, 1, 0, true},
  };
  for (const Op& op : ops) {
    if (op.code == code) return &op;
  }
  return nullptr;
}

DataFlash::DataFlash(const DataFlashPart& part)
    : SpiChip(part.pages * part.pageSize, part.minMv, part.maxMv, kDataFlashPinout), part_(part) {
  part_.pages = PowerOfTwoAtLeast(part.pages);
  part_.pageSize = std::max<uint32_t>(part.pageSize, 1);
  part_.sectorPages = std::clamp<uint32_t>(PowerOfTwoAtLeast(part.sectorPages), 16, part_.pages);
  memory.assign(size_t(part_.pages) * part_.pageSize, 0xFF);
  protection.assign(SectorCount(), 0x00);
  lockdown.assign(SectorCount(), 0x00);
  for (auto& buffer : buffers) buffer.assign(part_.pageSize, 0x00);
  security.fill(0xFF);
  // Factory half: a number of this chip's own.
  uint32_t seed = 0x2545F491;
  for (char c : part_.name) seed = seed * 31 + uint8_t(c);
  for (size_t i = kSecurityUser; i < security.size(); ++i) {
    seed = seed * 1103515245 + 12345;
    security[i] = uint8_t(seed >> 16);
  }
}

uint32_t DataFlash::PageSize() const { return binary_ ? PowerOfTwoBelow(part_.pageSize) : part_.pageSize; }

int DataFlash::PageShift() const { return Log2Ceiling(PageSize()); }

uint32_t DataFlash::SectorOf(uint32_t page) const { return (page % part_.pages) / part_.sectorPages; }

uint8_t DataFlash::Status() const {
  uint8_t status = uint8_t((Busy() ? 0x00 : 0x80) | (part_.density & 0x0F) << 2);
  if (part_.series == DataFlashSeries::D) {
    if (protectionEnabled || wpLow_) status |= 0x02;
    if (binary_) status |= 0x01;
  }
  return status;
}

std::vector<uint8_t> DataFlash::Image() const {
  const uint32_t pageSize = PageSize();
  std::vector<uint8_t> image(size_t(part_.pages) * pageSize);
  for (uint32_t page = 0; page < part_.pages; ++page) {
    std::copy_n(memory.begin() + Cell(page, 0), pageSize, image.begin() + size_t(page) * pageSize);
  }
  for (const ChipFaults::Misread& m : faults.misread) {
    const uint32_t page = m.address / part_.pageSize, offset = m.address % part_.pageSize;
    if (page < part_.pages && offset < pageSize) image[size_t(page) * pageSize + offset] ^= m.flip;
  }
  return image;
}

bool DataFlash::ProtectedBySector(uint32_t page, const std::vector<uint8_t>& reg) const {
  const uint32_t sector = SectorOf(page);
  if (sector >= reg.size()) return false;
  if (sector > 0) return reg[sector] == 0xFF;
  const int shift = page % part_.pages < kSector0aPages ? 6 : 4;
  return (reg[0] >> shift & 3) == 3;
}

bool DataFlash::PageRefusesWrites(uint32_t page) const {
  if (part_.series == DataFlashSeries::B) return wpLow_ && page % part_.pages < kBSeriesWpPages;
  return ProtectedBySector(page, lockdown) || ((protectionEnabled || wpLow_) && ProtectedBySector(page, protection));
}

void DataFlash::PowerUp() {
  binary_ = part_.series == DataFlashSeries::D && powerOfTwoSet;
  poweredAt_ = Now();
  protectionEnabled = false;
  pending_ = Pending::None;
  busyBuffer_ = 0;
  // The buffers come up undefined: not the erased state a careless program would want.
  for (auto& buffer : buffers) std::fill(buffer.begin(), buffer.end(), 0x00);
}

void DataFlash::Reset() {
  pending_ = Pending::None;
  busyBuffer_ = 0;
  op_ = nullptr;
}

void DataFlash::Select(const SimChipPins& pins) {
  op_ = nullptr;
  count_ = 0;
  address_ = 0;
  next_ = 0;
  data_.clear();
  wpLow_ = !pins.Level(kWp);
  ignore_ = Now() - poweredAt_ < kSelectAfterPowerUpNs;
  if (ignore_) Violation("selected within 50 us of power-up");
}

bool DataFlash::Allowed(const Op& op) const {
  if (!Busy() || op.kind == Kind::Status) return true;
  const bool bufferOnly = op.kind == Kind::BufferRead || op.kind == Kind::BufferWrite;
  return bufferOnly && op.buffer != busyBuffer_;
}

uint32_t DataFlash::Page() const { return (address_ >> PageShift()) & (part_.pages - 1); }

uint32_t DataFlash::Byte() {
  const uint32_t byte = address_ & ((uint32_t(1) << PageShift()) - 1);
  if (byte < PageSize()) return byte;
  Violation("byte address " + std::to_string(byte) + " past a page of " + std::to_string(PageSize()));
  return byte % PageSize();
}

int DataFlash::Received(uint8_t byte) {
  ++count_;
  if (ignore_) return -1;
  if (count_ == 1) {
    op_ = Find(byte);
    if (!op_ || (op_->dOnly && part_.series == DataFlashSeries::B)) {
      Violation("instruction " + Hex(byte) + " not modelled");
      ignore_ = true;
      return -1;
    }
    if (!Allowed(*op_)) {
      ignore_ = true;  // busy: the chip does not hear it
      return -1;
    }
    if (op_->kind == Kind::Extended) extended_[0] = byte;
    if (op_->kind == Kind::Status) return Status();
    if (op_->kind == Kind::Id) return kMaker;
    return -1;
  }
  switch (op_->kind) {
    case Kind::Status:
      return Status();
    case Kind::Id: {
      const int k = count_ - 1;  // bytes sent so far: the maker, the device bytes, then 0
      return k <= 2 ? part_.deviceId[k - 1] : 0x00;
    }
    case Kind::Extended:
      if (count_ <= 4) {
        extended_[size_t(count_ - 1)] = byte;
      } else {
        data_.push_back(byte);
      }
      return -1;
    default:
      break;
  }
  const int start = 4 + op_->dummies;  // the byte after which data flows
  if (count_ <= 4) address_ = address_ << 8 | byte;
  const bool reads = op_->kind == Kind::ArrayRead || op_->kind == Kind::PageRead ||
                     op_->kind == Kind::BufferRead || op_->kind == Kind::SecurityRead ||
                     op_->kind == Kind::ProtectionRead || op_->kind == Kind::LockdownRead;
  if (reads) {
    if (count_ < start) return -1;
    if (count_ == start) next_ = op_->kind == Kind::SecurityRead || op_->kind == Kind::ProtectionRead ||
                                         op_->kind == Kind::LockdownRead
                                     ? 0
                                     : Page() * PageSize() + Byte();
    return Answer();
  }
  if (count_ == 4) {
    next_ = Byte();
  } else if (count_ > 4) {
    if (op_->kind == Kind::BufferWrite || op_->kind == Kind::ThroughBuffer) {
      auto& buffer = buffers[size_t(op_->buffer - 1)];
      buffer[next_] = byte;
      next_ = (next_ + 1) % PageSize();
    } else if (op_->kind == Kind::SecurityProgram) {
      data_.push_back(byte);
    }
  }
  return -1;
}

int DataFlash::Answer() {
  const uint32_t pageSize = PageSize();
  switch (op_->kind) {
    case Kind::ArrayRead:
    case Kind::PageRead: {
      const uint32_t page = next_ / pageSize, offset = next_ % pageSize;
      const uint8_t value = ReadCell(Cell(page, offset));
      if (op_->kind == Kind::PageRead) {
        next_ = page * pageSize + (offset + 1) % pageSize;
      } else {
        next_ = (next_ + 1) % (part_.pages * pageSize);
      }
      return value;
    }
    case Kind::BufferRead: {
      const uint32_t offset = next_ % pageSize;
      next_ = offset + 1;
      return buffers[size_t(op_->buffer - 1)][offset];
    }
    case Kind::SecurityRead:
      return next_ < security.size() ? security[next_++] : 0xFF;
    case Kind::ProtectionRead:
      return next_ < protection.size() ? protection[next_++] : 0xFF;
    case Kind::LockdownRead:
      return next_ < lockdown.size() ? lockdown[next_++] : 0xFF;
    default:
      return -1;
  }
}

void DataFlash::Deselect(bool whole, const SimChipPins& pins) {
  if (ignore_ || !op_) return;
  if (!whole) return;  // CS# off a byte boundary aborts the instruction
  wpLow_ = !pins.Level(kWp);
  const Kind kind = op_->kind;
  const bool action = kind == Kind::ToPage || kind == Kind::ToPageNoErase || kind == Kind::PageErase ||
                      kind == Kind::BlockErase || kind == Kind::ToBuffer;
  if (action && count_ != 4) {
    Violation("instruction " + Hex(op_->code) + " ended after " + std::to_string(count_) + " bytes, not 4");
    return;
  }
  const int buffer = op_->buffer;
  switch (kind) {
    case Kind::ToPage:
    case Kind::ThroughBuffer:
      if (count_ >= 4) Start(Pending::EraseProgram, Page(), part_.pageEraseProgram, buffer);
      return;
    case Kind::ToPageNoErase:
      Start(Pending::Program, Page(), part_.pageProgram, buffer);
      return;
    case Kind::PageErase:
      Start(Pending::Erase, Page(), part_.pageErase, 0);
      return;
    case Kind::BlockErase:
      Start(Pending::BlockErase, Page() & ~(kBlockPages - 1), part_.blockErase, 0);
      return;
    case Kind::ToBuffer:
      Start(Pending::Transfer, Page(), part_.transfer, buffer);
      return;
    case Kind::SecurityProgram:
      if (count_ < 4 || address_ != 0) {
        Violation("0x9B needs the address bytes 0x00 0x00 0x00");
        return;
      }
      if (securityProgrammed) return;  // programmed once already: the chip ignores it
      // The data goes through buffer 1 on its way.
      for (size_t i = 0; i < kSecurityUser; ++i) buffers[0][i] = 0xFF;
      for (size_t i = 0; i < data_.size(); ++i) buffers[0][i % kSecurityUser] = data_[i];
      Start(Pending::Security, 0, part_.pageProgram, 1);
      return;
    case Kind::Extended:
      RunExtended();
      return;
    default:
      return;
  }
}

void DataFlash::RunExtended() {
  const auto& b = extended_;
  if (count_ < 4 || b[1] != 0x2A || (b[2] != 0x7F && b[2] != 0x80)) {
    Violation("instruction 0x3D sequence not modelled");
    return;
  }
  if (b[2] == 0x80) {
    if (b[3] != 0xA6 || count_ != 4) {
      Violation("instruction 0x3D 0x2A 0x80 " + Hex(b[3]) + " not modelled");
    } else if (!powerOfTwoSet) {
      Start(Pending::PowerOfTwo, 0, part_.pageEraseProgram, 0);
    }
    return;
  }
  switch (b[3]) {
    case 0xA9:
      protectionEnabled = true;
      return;
    case 0x9A:
      if (!wpLow_) protectionEnabled = false;
      return;
    case 0xCF:
      if (!wpLow_) Start(Pending::ProtectErase, 0, part_.pageErase, 0);
      return;
    case 0xFC:
      if (!wpLow_) Start(Pending::ProtectProgram, 0, part_.pageProgram, 1);
      return;
    default:
      Violation("instruction 0x3D 0x2A 0x7F " + Hex(b[3]) + " not modelled");
      return;
  }
}

bool DataFlash::ProgramAllowed(uint32_t page, const char* what) {
  if (Now() - poweredAt_ < kWriteAfterPowerUpNs) {
    Violation(std::string(what) + " within 20 ms of power-up");
    return false;
  }
  return page == UINT32_MAX || !PageRefusesWrites(page);
}

void DataFlash::Start(Pending what, uint32_t page, const BusySpan& time, int buffer) {
  switch (what) {
    case Pending::Transfer:
      break;
    case Pending::BlockErase:
      if (!ProgramAllowed(UINT32_MAX, "erase")) return;
      for (uint32_t k = 0; k < kBlockPages; ++k) {
        if (PageRefusesWrites(page + k)) return;
      }
      break;
    case Pending::Program:
    case Pending::EraseProgram:
    case Pending::Erase:
      if (!ProgramAllowed(page, "program or erase")) return;
      break;
    default:  // the registers and the page-size setting
      if (!ProgramAllowed(UINT32_MAX, "register program")) return;
      break;
  }
  pending_ = what;
  pendingPage_ = page;
  pendingData_ = data_;  // status reads during the cycle start new instructions
  busyBuffer_ = buffer;
  StartCycle(time.Of(timing));
}

void DataFlash::CycleDone() {
  const uint32_t pageSize = PageSize();
  const auto erasePage = [&](uint32_t page) {
    for (uint32_t b = 0; b < part_.pageSize; ++b) {
      const uint32_t cell = Cell(page, b);
      memory[cell] = faults.Programmed(cell, 0xFF);
    }
  };
  const std::vector<uint8_t>* buffer = busyBuffer_ ? &buffers[size_t(busyBuffer_ - 1)] : nullptr;
  switch (pending_) {
    case Pending::EraseProgram:
      erasePage(pendingPage_);
      [[fallthrough]];
    case Pending::Program:
      for (uint32_t b = 0; b < pageSize; ++b) {
        const uint32_t cell = Cell(pendingPage_, b);
        memory[cell] = faults.Programmed(cell, uint8_t(memory[cell] & (*buffer)[b]));
      }
      break;
    case Pending::Erase:
      erasePage(pendingPage_);
      break;
    case Pending::BlockErase:
      for (uint32_t k = 0; k < kBlockPages; ++k) erasePage(pendingPage_ + k);
      break;
    case Pending::Transfer:
      for (uint32_t b = 0; b < pageSize; ++b) buffers[size_t(busyBuffer_ - 1)][b] = ReadCell(Cell(pendingPage_, b));
      break;
    case Pending::Security:
      for (size_t i = 0; i < kSecurityUser; ++i) security[i] &= buffers[0][i];
      securityProgrammed = true;
      break;
    case Pending::ProtectErase:
      std::fill(protection.begin(), protection.end(), 0xFF);
      break;
    case Pending::ProtectProgram:
      for (size_t i = 0; i < pendingData_.size() && i < protection.size(); ++i) protection[i] &= pendingData_[i];
      break;
    case Pending::PowerOfTwo:
      powerOfTwoSet = true;
      break;
    case Pending::None:
      break;
  }
  pending_ = Pending::None;
  busyBuffer_ = 0;
}
