/*
 * Simulates serial flash chips at the level of single SPI transactions, and builds the table of
 * parts that sets their opcodes, sizes, timings and protection scheme. Select clears what belongs
 * to one transaction, Received takes each byte and returns the answer or -1, and Deselect carries
 * out the instruction if its byte count fits. Program, Erase and WriteStatus on a non-volatile
 * part do not touch the contents themselves: they record a pending change and start a timed cycle,
 * and CycleDone applies it. The write enable, the auto-increment mode and the 0x50 arming outlive
 * a transaction, so an instruction can depend on the one before it.
 */
#include "sim/chips/flash_25.h"

#include <algorithm>

namespace {

constexpr int kWp = 3;
constexpr uint32_t k4K = 4096;
constexpr uint32_t k32K = 32768;
constexpr uint32_t k64K = 65536;
// Nanoseconds per millisecond, the unit of the erase, program and status times below.
constexpr uint64_t kMs = 1'000'000;

// Whole-chip erase time of the bigger parts grows with their size.
uint64_t ChipEraseNs(uint32_t size, uint64_t msPerMiB, uint64_t atLeastMs) {
  // The product is widened to 64 bits because 16 MiB times 2500 does not fit in 32. That case
  // gives 40000 ms, while 128 KiB at 2000 ms per MiB gives 250 ms and is raised to the minimum.
  uint64_t ms = uint64_t(size) * msPerMiB / (1u << 20);
  return std::max(ms, atLeastMs) * kMs;
}

// Counts up to the first power of two not below the size, so 128 KiB gives 17, or 0x11, and a size
// between two powers rounds up. The size must not exceed 2^31, or the shift would run out of its
// 32 bits.
uint8_t Capacity(uint32_t size) {
  uint8_t log2 = 0;
  while ((uint32_t(1) << log2) < size) ++log2;
  return log2;
}

// Parts with the common JEDEC identification: 0x9F, 0x90 and the 0xAB signature.
Flash25Part Jedec(const char* name, uint32_t size, uint8_t maker, uint8_t type, uint8_t device,
                  bool with90) {
  Flash25Part part;
  part.name = name;
  part.size = size;
  // Each entry holds the opcode, the number of address bytes before the answer, whether address
  // bit 0 picks the first byte, and the bytes themselves. 0x9F answers straight after the opcode,
  // 0xAB after three more bytes.
  part.ids = {{0x9F, 0, false, {maker, type, Capacity(size)}}, {0xAB, 3, false, {device}}};
  if (with90) part.ids.push_back({0x90, 3, true, {maker, device}});
  // Default by size, which a family helper can override afterwards, as the one with a bpBits
  // argument does.
  part.bpBits = part.bpUsed = size <= 256 * 1024 ? 2 : 3;
  return part;
}

Flash25Part W25X(const char* name, uint32_t size, uint8_t device) {
  Flash25Part part = Jedec(name, size, 0xEF, 0x30, device, true);
  // Erase size 0 means the whole chip; Deselect then expects the opcode alone, where a sized erase
  // needs three address bytes as well.
  part.erases = {{0x20, k4K, 120 * kMs}, {0xD8, k64K, 800 * kMs},
                 {0x60, 0, ChipEraseNs(size, 2000, 1000)}, {0xC7, 0, ChipEraseNs(size, 2000, 1000)}};
  return part;
}

Flash25Part W25Q(const char* name, uint32_t size, uint8_t device) {
  Flash25Part part = Jedec(name, size, 0xEF, 0x40, device, true);
  part.erases = {{0x20, k4K, 45 * kMs},
                 {0x52, k32K, 120 * kMs},
                 {0xD8, k64K, 150 * kMs},
                 {0x60, 0, ChipEraseNs(size, 2500, 1000)},
                 {0xC7, 0, ChipEraseNs(size, 2500, 1000)}};
  return part;
}

// Older parts of this kind erase 64 KiB with either block opcode; the 16 to
// 64 Mbit ones of the first series have no 4 KiB sectors: 20h erases 64 KiB too.
Flash25Part MX25L(const char* name, uint32_t size, uint8_t device, int bpBits, uint32_t sector = k4K) {
  Flash25Part part = Jedec(name, size, 0xC2, 0x20, device, true);
  part.erases = {{0x20, sector, 60 * kMs},
                 {0x52, k64K, 700 * kMs},
                 {0xD8, k64K, 700 * kMs},
                 {0x60, 0, ChipEraseNs(size, 3000, 1000)},
                 {0xC7, 0, ChipEraseNs(size, 3000, 1000)}};
  part.programNs = 1'400'000;
  part.bpBits = part.bpUsed = bpBits;
  return part;
}

// Sector erase (0xD8) and bulk erase (0xC7) only; the smallest have 32 KiB sectors.
Flash25Part M25P(const char* name, uint32_t size, uint8_t device) {
  Flash25Part part = Jedec(name, size, 0x20, 0x20, device, false);
  uint32_t sector = size <= 128 * 1024 ? k32K : k64K;
  part.erases = {{0xD8, sector, 600 * kMs}, {0xC7, 0, ChipEraseNs(size, 8000, 1000)}};
  // Without its own unit, ProtectedFrom would count in steps of at least 64 KiB. With 32 KiB, the
  // values 1, 2 and 3 on a 128 KiB part protect the upper quarter, the upper half and everything.
  if (size <= 128 * 1024) part.protectUnit = sector;
  part.programNs = 1'400'000;
  part.statusNs = 5 * kMs;
  return part;
}

// The first M25P05 and M25P10: no JEDEC identification, only the electronic
// signature of ABh, and 128-byte pages (their -A successors are M25P parts).
Flash25Part M25PWithoutRdid(const char* name, uint32_t size, uint8_t signature) {
  Flash25Part part = M25P(name, size, signature);
  // Replaces the whole list set up by Jedec, so 0x9F matches nothing in Received and the
  // transaction is ignored.
  part.ids = {{0xAB, 3, false, {signature}}};
  part.pageSize = 128;
  return part;
}

// Identification by 0x15 only; 32 KiB sectors (0x52) and chip erase 0x62.
Flash25Part AT25F(const char* name, uint32_t size, uint8_t device, uint32_t page) {
  Flash25Part part;
  part.name = name;
  part.size = size;
  part.pageSize = page;
  part.ids = {{0x15, 0, false, {0x1F, device}}};
  part.erases = {{0x52, k32K, 1100 * kMs}, {0x62, 0, 2200 * kMs}};
  part.fastRead = false;
  part.bpBits = part.bpUsed = 2;
  // A quarter of the chip per step: value 1 protects the top quarter, 2 the top half, and 3 shifts
  // the unit to the full size, which protects all of it.
  part.protectUnit = size / 4;
  part.programNs = 2 * kMs;
  return part;
}

Flash25Part AT26DF(const char* name, uint32_t size, uint8_t device1, uint8_t device2) {
  Flash25Part part;
  part.name = name;
  part.size = size;
  part.ids = {{0x9F, 0, false, {0x1F, device1, device2, 0x00}}};
  part.erases = {{0x20, k4K, 50 * kMs},
                 {0x52, k32K, 250 * kMs},
                 {0xD8, k64K, 400 * kMs},
                 {0x60, 0, ChipEraseNs(size, 5000, 1000)},
                 {0xC7, 0, ChipEraseNs(size, 5000, 1000)}};
  // Protection is one flag per 64 KiB sector, changed by 0x36 and 0x39 or all at once through a
  // status write, instead of a range set by status bits.
  part.protect = Flash25Protect::Sectors;
  part.programNs = 1 * kMs;
  return part;
}

// Byte program only, word auto-increment, volatile status that comes up protected.
Flash25Part SST25VFB(const char* name, uint32_t size, uint8_t device) {
  Flash25Part part;
  part.name = name;
  part.size = size;
  // A page of one byte makes Deselect refuse a 0x02 program that carries more than one data byte.
  part.pageSize = 1;
  part.ids = {{0x9F, 0, false, {0xBF, 0x25, device}},
              {0x90, 3, true, {0xBF, device}},
              {0xAB, 3, true, {0xBF, device}}};
  part.erases = {{0x20, k4K, 18 * kMs},
                 {0x52, k32K, 18 * kMs},
                 {0xD8, k64K, 18 * kMs},
                 {0x60, 0, 35 * kMs},
                 {0xC7, 0, 35 * kMs}};
  // Four protection bits can be written and read back, but just the lower three count towards the
  // protected range, so the fourth is stored without effect.
  part.bpBits = 4;
  part.bpUsed = 3;
  part.protectUnit = k64K;
  part.volatileStatus = true;
  part.ewsr = true;
  part.aai = Flash25Aai::Word;
  part.programNs = 10'000;
  return part;
}

// The older kind: byte auto-increment, identification by 0x90/0xAB only,
// and a status write enabled by 0x50 alone. D8h and C7h erase as 52h and 60h
// (the 32 KiB block, the chip); that D8h takes the 32 KiB block is our reading,
// these parts having no other block.
Flash25Part SST25VFA(const char* name, uint32_t size, uint8_t device) {
  Flash25Part part;
  part.name = name;
  part.size = size;
  part.pageSize = 1;
  part.ids = {{0x90, 3, true, {0xBF, device}}, {0xAB, 3, true, {0xBF, device}}};
  part.erases = {{0x20, k4K, 18 * kMs},
                 {0x52, k32K, 18 * kMs},
                 {0xD8, k32K, 18 * kMs},
                 {0x60, 0, 70 * kMs},
                 {0xC7, 0, 70 * kMs}};
  part.bpBits = part.bpUsed = 2;
  part.protectUnit = size / 4;
  part.volatileStatus = true;
  part.ewsr = true;
  // With this off, 0x06 does not open the status register; a status write needs 0x50 as the
  // instruction directly before it.
  part.wrenEnablesWrsr = false;
  part.aai = Flash25Aai::Byte;
  part.programNs = 20'000;
  return part;
}

constexpr uint32_t KiB(uint32_t n) { return n * 1024; }

}  // namespace

// Built on the first call and kept until the program ends, so references and pointers into the
// table stay valid.
const std::vector<Flash25Part>& Flash25Parts() {
  static const std::vector<Flash25Part> parts = {
      W25X("W25X10", KiB(128), 0x10),
      W25X("W25X20", KiB(256), 0x11),
      W25X("W25X40", KiB(512), 0x12),
      W25X("W25X80", KiB(1024), 0x13),
      W25Q("W25Q80", KiB(1024), 0x13),
      W25Q("W25Q16", KiB(2048), 0x14),
      W25Q("W25Q32", KiB(4096), 0x15),
      W25Q("W25Q64", KiB(8192), 0x16),
      W25Q("W25Q128", KiB(16384), 0x17),
      MX25L("MX25L512", KiB(64), 0x05, 2),
      MX25L("MX25L1005", KiB(128), 0x10, 2),
      MX25L("MX25L2005", KiB(256), 0x11, 2),
      MX25L("MX25L4005", KiB(512), 0x12, 3),
      MX25L("MX25L8005", KiB(1024), 0x13, 3),
      MX25L("MX25L1605", KiB(2048), 0x14, 4, k64K),
      MX25L("MX25L3205", KiB(4096), 0x15, 4, k64K),
      MX25L("MX25L6405", KiB(8192), 0x16, 4, k64K),
      MX25L("MX25L12805", KiB(16384), 0x17, 4),
      M25PWithoutRdid("M25P05", KiB(64), 0x05),
      M25P("M25P05-A", KiB(64), 0x05),
      M25PWithoutRdid("M25P10", KiB(128), 0x10),
      M25P("M25P10-A", KiB(128), 0x10),
      M25P("M25P20", KiB(256), 0x11),
      M25P("M25P40", KiB(512), 0x12),
      M25P("M25P80", KiB(1024), 0x13),
      M25P("M25P16", KiB(2048), 0x14),
      M25P("M25P32", KiB(4096), 0x15),
      M25P("M25P64", KiB(8192), 0x16),
      AT25F("AT25F512", KiB(64), 0x60, 256),
      AT25F("AT25F512A", KiB(64), 0x65, 256),
      AT25F("AT25F1024", KiB(128), 0x60, 256),
      AT26DF("AT25DF041A", KiB(512), 0x44, 0x01),
      AT26DF("AT26DF081A", KiB(1024), 0x45, 0x01),
      AT26DF("AT26DF161", KiB(2048), 0x46, 0x00),
      AT26DF("AT26DF321", KiB(4096), 0x47, 0x00),
      SST25VFA("SST25VF512A", KiB(64), 0x48),
      SST25VFA("SST25VF010A", KiB(128), 0x49),
      SST25VFB("SST25VF040B", KiB(512), 0x8D),
      SST25VFB("SST25VF080B", KiB(1024), 0x8E),
      SST25VFB("SST25VF016B", KiB(2048), 0x41),
      SST25VFB("SST25VF032B", KiB(4096), 0x4A),
  };
  return parts;
}

// The name must match exactly, including case; an unknown one gives a null pointer that the caller
// has to check.
const Flash25Part* FindFlash25Part(std::string_view name) {
  for (const Flash25Part& part : Flash25Parts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// Memory size is rounded up to a power of two, and there is one sector flag per started 64 KiB, so
// even a smaller chip has one. The flags start out protected.
Flash25::Flash25(const Flash25Part& part)
    : SpiChip(PowerOfTwoAtLeast(part.size), part.minMv, part.maxMv),
      sectorProtected((PowerOfTwoAtLeast(part.size) + k64K - 1) / k64K, 1),
      part_(part) {
  // Address wrapping and page offsets are done with masks such as size - 1, which work for powers
  // of two alone. The copy in part_ is adjusted here, and the caller's part stays as it was.
  part_.size = PowerOfTwoAtLeast(part.size);
  // A page size of 0 falls back to 256, and larger pages are cut to 256 or to the chip size,
  // whichever is less.
  uint32_t page = part.pageSize ? PowerOfTwoAtLeast(part.pageSize) : 256;
  part_.pageSize = std::min(page, std::min(part_.size, 256u));
  part_.bpBits = std::clamp(part_.bpBits, 0, 4);
  part_.bpUsed = std::clamp(part_.bpUsed, 0, part_.bpBits);
  // Erase sizes are powers of two no bigger than the chip (0 stays the whole chip).
  for (Flash25Erase& erase : part_.erases) {
    // Erase aligns its start with a mask of size - 1, so a size that is no power of two would give
    // a wrong start, and one larger than the chip would run past the end of memory.
    if (erase.size) erase.size = std::min(PowerOfTwoAtLeast(erase.size), part_.size);
  }
  for (Flash25Id& id : part_.ids) {
    // The answer index is taken modulo the number of bytes, so an empty list would divide by zero.
    if (id.bytes.empty()) id.bytes.push_back(0xFF);
  }
}

// Drops the enables, the auto-increment mode and any pending change. A non-volatile status keeps
// its value, while a volatile one comes up with every used protection bit set: 0x1C for three
// bits, 0x0C for two.
void Flash25::PowerUp() {
  wel_ = ewsrArmed_ = aaiMode_ = false;
  pending_ = Pending::None;
  if (part_.volatileStatus) status = uint8_t(((1u << part_.bpUsed) - 1) << 2);
  if (part_.protect == Flash25Protect::Sectors) {
    std::fill(sectorProtected.begin(), sectorProtected.end(), 1);
    status = 0;
  }
}

// Composes the register on each read, as busy, write enable and auto-increment mode live outside
// the status field.
uint8_t Flash25::Status() const {
  uint8_t busy = Busy() ? 0x01 : 0x00;
  uint8_t wel = wel_ ? 0x02 : 0x00;
  if (part_.protect == Flash25Protect::Sectors) {
    size_t set = size_t(std::count(sectorProtected.begin(), sectorProtected.end(), 1));
    // Bits 2 and 3 sum up the sector flags: 0x00 for none protected, 0x04 for some, 0x0C for all.
    // Bit 4 reports that WP# is high.
    uint8_t swp = set == 0 ? 0x00 : set == sectorProtected.size() ? 0x0C : 0x04;
    return uint8_t(busy | wel | swp | (wpLow_ ? 0x00 : 0x10) | (status & 0x80));
  }
  uint8_t bp = uint8_t(((1u << part_.bpBits) - 1) << 2);
  return uint8_t(busy | wel | (status & (bp | 0x80)) | (aaiMode_ ? 0x40 : 0x00));
}

// Returns the first protected address; protection runs from there to the top of the chip. The chip
// size means nothing is protected, 0 means everything is. Each step of the value doubles the
// range: on a 16 MiB part without its own unit, the unit is 256 KiB, and value 2 protects the top
// 512 KiB, from 0xF80000.
uint32_t Flash25::ProtectedFrom() const {
  uint32_t v = (status >> 2) & ((1u << part_.bpUsed) - 1);
  if (v == 0) return part_.size;
  uint32_t unit = part_.protectUnit ? part_.protectUnit : std::max(k64K, part_.size / 64);
  // The comparison is done in 64 bits because a 256 KiB unit shifted by 14, the case of value 15,
  // is 2^32 and would become 0 in 32 bits.
  if (v - 1 >= 31 || uint64_t(unit) << (v - 1) >= part_.size) return 0;
  return part_.size - (unit << (v - 1));
}

bool Flash25::Protected(uint32_t address) const {
  if (part_.protect == Flash25Protect::Sectors) return sectorProtected[address / k64K] != 0;
  return address >= ProtectedFrom();
}

// The length must be at least 1, as the last sector is found from first + length - 1.
bool Flash25::AnyProtected(uint32_t first, uint32_t length) const {
  if (part_.protect == Flash25Protect::Sectors) {
    for (uint32_t s = first / k64K; s <= (first + length - 1) / k64K; ++s) {
      if (sectorProtected[s]) return true;
    }
    return false;
  }
  // The protected range reaches the top of the chip, so comparing the end of the area is enough to
  // find an overlap.
  return first + length > ProtectedFrom();
}

// Leaves the write enable, the 0x50 arming and the auto-increment mode alone, since they carry
// over from earlier transactions.
void Flash25::Select(const SimChipPins& pins) {
  count_ = 0;
  ignore_ = false;
  erase_ = nullptr;
  id_ = nullptr;
  loaded_ = 0;
  wpLow_ = !pins.Level(kWp);
}

// The returned value is the chip's answer after this byte, so it goes out while the next one comes
// in. count_ includes the opcode, which makes it 1 for the opcode and 2 for the first byte after
// it.
int Flash25::Received(uint8_t byte) {
  ++count_;
  if (ignore_) return -1;
  if (count_ > 1) {
    // Worked out afresh for every byte, so a host can hold the chip selected and watch the busy
    // bit drop.
    if (opcode_ == 0x05) return Status();
    return NextAfter(byte);
  }
  opcode_ = byte;
  uint8_t aaiOpcode = part_.aai == Flash25Aai::Word ? 0xAD : 0xAF;
  // Busy: only the status can be read. Auto-increment mode takes only its own steps.
  if ((Busy() && byte != 0x05) ||
      (aaiMode_ && byte != 0x05 && byte != 0x04 && byte != aaiOpcode)) {
    // The rest of the transaction gets no answer, and Deselect does nothing with it.
    ignore_ = true;
    return -1;
  }
  if (byte == 0x05) return Status();
  // Looked up before the erase list and the fixed opcodes, so an identification opcode of the part
  // takes precedence over both.
  for (const Flash25Id& id : part_.ids) {
    if (id.opcode != byte) continue;
    id_ = &id;
    address_ = 0;
    idIndex_ = 0;
    return id.addressBytes == 0 ? id.bytes[size_t(idIndex_++) % id.bytes.size()] : -1;
  }
  for (const Flash25Erase& erase : part_.erases) {
    if (erase.opcode == byte) erase_ = &erase;
  }
  if (erase_) return -1;
  bool sectors = part_.protect == Flash25Protect::Sectors;
  switch (byte) {
    case 0x02:
      // Forgets the bytes of earlier programs; otherwise CycleDone would also program offsets that
      // this transaction did not send.
      filled_.fill(false);
      return -1;
    case 0x01: case 0x03: case 0x04: case 0x06:
      return -1;
    case 0x0B:
      if (part_.fastRead) return -1;
      break;
    case 0x50:
      if (part_.ewsr) return -1;
      break;
    case 0x36: case 0x39: case 0x3C:
      if (sectors) return -1;
      break;
    case 0xAD: case 0xAF:
      // A part accepts just the auto-increment opcode of its own width, 0xAD for words or 0xAF for
      // bytes.
      if (part_.aai != Flash25Aai::None && byte == aaiOpcode) return -1;
      break;
  }
  ignore_ = true;  // not an instruction of this part
  return -1;
}

int Flash25::ReadNext() {
  int value = ReadCell(address_);
  address_ = (address_ + 1) & (part_.size - 1);  // reads wrap at the end of memory
  return value;
}

// Handles the bytes after the opcode: first the address, if the instruction has one, then data in
// or out according to opcode_.
int Flash25::NextAfter(uint8_t byte) {
  if (id_) {
    if (count_ <= 1 + id_->addressBytes) {
      address_ = address_ << 8 | byte;
      if (count_ < 1 + id_->addressBytes) return -1;
      // With an odd address the answer starts at the second byte and then alternates, so 0x90
      // gives device, maker, device instead of maker, device, maker.
      idIndex_ = id_->a0Selects ? int(address_ & 1) : 0;
    }
    return id_->bytes[size_t(idIndex_++) % id_->bytes.size()];
  }
  bool aai = opcode_ == 0xAD || opcode_ == 0xAF;
  // Auto-increment carries an address in its first step only; once the mode is on, data follows
  // the opcode directly.
  bool addressed = erase_ ? erase_->size != 0
                          : opcode_ == 0x03 || opcode_ == 0x0B || opcode_ == 0x02 || opcode_ == 0x36 ||
                                opcode_ == 0x39 || opcode_ == 0x3C || (aai && !aaiMode_);
  if (addressed && count_ <= 4) {
    // The first address byte replaces the whole value, so nothing of an earlier address remains in
    // the upper bits.
    address_ = count_ == 2 ? byte : address_ << 8 | byte;
    if (count_ < 4) return -1;
    // Address bits above the chip size are dropped, so on a 1 MiB part 0x100000 is address 0.
    address_ &= part_.size - 1;
    // The first data byte has to be ready with the last address byte, because it goes out during
    // the next one.
    if (opcode_ == 0x03) return ReadNext();
    if (opcode_ == 0x3C) return sectorProtected[address_ / k64K] ? 0xFF : 0x00;
    return -1;  // fast read: a dummy byte first
  }
  switch (opcode_) {
    case 0x03:
    case 0x0B:
      // A fast read gets here first with its fifth byte, the dummy, so its data starts one byte
      // later than that of 0x03.
      return ReadNext();
    case 0x3C:
      return sectorProtected[address_ / k64K] ? 0xFF : 0x00;
    case 0x01:
      if (count_ == 2) first_ = byte;
      return -1;
    case 0x02: {
      // The page buffer wraps: bytes past the page's end go to its start.
      uint32_t offset = (address_ + uint32_t(count_ - 5)) & (part_.pageSize - 1);
      data_[offset] = byte;
      filled_[offset] = true;
      ++loaded_;
      return -1;
    }
    case 0xAD:
    case 0xAF: {
      // Data starts at the fifth byte in the first step and at the second byte in later ones.
      // Surplus bytes are not stored, and the count check in AutoIncrement then rejects the step.
      int index = count_ - (aaiMode_ ? 2 : 5);
      if (index >= 0 && index < 2) aaiData_[index] = byte;
      return -1;
    }
    default:
      return -1;
  }
}

// Instructions that change something take effect here, when the chip is deselected, and an
// unfitting byte count cancels them. The opcodes without a case, such as the reads, need nothing
// more.
void Flash25::Deselect(bool whole, const SimChipPins& pins) {
  wpLow_ = !pins.Level(kWp);
  bool armed = ewsrArmed_;
  // Cleared before the early return, so even an ignored or broken transaction uses up the arming;
  // the local copy keeps it for a status write in this one.
  ewsrArmed_ = false;  // the enable lasts for the next instruction only
  if (ignore_ || !whole || count_ == 0) return;
  if (erase_) {
    if (wel_ && count_ == (erase_->size ? 4 : 1)) Erase(*erase_);
    return;
  }
  switch (opcode_) {
    case 0x06:
      if (count_ == 1) wel_ = true;
      return;
    case 0x04:
      if (count_ == 1) wel_ = aaiMode_ = false;
      // Besides dropping the write enable, this is how a host leaves auto-increment mode.
      return;
    case 0x50:
      if (count_ == 1) ewsrArmed_ = true;
      return;
    case 0x01:
      // Either enable is enough if the part supports it: 0x50 directly before, or the write enable
      // from 0x06.
      if (count_ == 2 && ((part_.ewsr && armed) || (part_.wrenEnablesWrsr && wel_))) {
        WriteStatus(first_, wpLow_);
      }
      return;
    case 0x02:
      // A one-byte program takes exactly one data byte.
      if (wel_ && loaded_ > 0 && (part_.pageSize > 1 || loaded_ == 1)) Program(address_, nullptr, 0);
      return;
    case 0xAD:
    case 0xAF:
      AutoIncrement();
      return;
    case 0x36:
    case 0x39:
      // Needs the write enable, a full address and an unlocked register. The flag changes at once,
      // with no busy cycle.
      if (wel_ && count_ == 4 && !(status & 0x80)) {
        sectorProtected[address_ / k64K] = opcode_ == 0x36;
        wel_ = false;
      }
      return;
  }
}

void Flash25::WriteStatus(uint8_t value, bool wpLow) {
  if (part_.protect == Flash25Protect::Sectors) {
    if (status & 0x80) {
      // Locked: only unlocking, and only with WP# high.
      if (wpLow) return;
      // Sector flags stay as they are here, whatever bits 2 to 5 of the value say.
      status = value & 0x80;
    } else {
      // Bits 2 to 5 act on all sectors together: all ones protect them, all zeros release them,
      // and a mixture leaves the flags alone. Writing 0x80 therefore releases every sector and
      // then locks the register.
      uint8_t global = value & 0x3C;
      if (global == 0x3C) std::fill(sectorProtected.begin(), sectorProtected.end(), 1);
      if (global == 0x00) std::fill(sectorProtected.begin(), sectorProtected.end(), 0);
      status = value & 0x80;
    }
    wel_ = false;
    return;
  }
  if ((status & 0x80) && wpLow) return;  // hardware protected
  // Keeps the protection bits and bit 7 and drops the rest: with three protection bits the mask is
  // 0x9C.
  uint8_t writable = uint8_t((((1u << part_.bpBits) - 1) << 2) | 0x80);
  uint8_t next = value & writable;
  if (part_.volatileStatus) {
    status = next;
    wel_ = false;
    return;
  }
  // The old status, and with it the old protection, stays in force until CycleDone.
  pending_ = Pending::Status;
  pendingStatus_ = next;
  StartCycle(part_.statusNs);
}

// With data it programs count bytes from the address on; with a null pointer it programs the page
// buffer, whose filled_ flags mark the bytes that were sent. A protected address starts no cycle.
void Flash25::Program(uint32_t address, const uint8_t* data, int count) {
  if (data) {
    // One step of auto-increment programming.
    if (Protected(address)) return;
    pendingBase_ = address;
    pendingLength_ = uint32_t(count);
    for (int i = 0; i < count; ++i) {
      pendingData_[size_t(i)] = data[i];
      pendingFilled_[size_t(i)] = true;
    }
  } else {
    if (Protected(address)) return;
    // The buffer is indexed by offset within the page, so the base has to be the page's start:
    // 0x1200 for address 0x12F0 and 256-byte pages.
    pendingBase_ = address & ~(part_.pageSize - 1);
    pendingLength_ = part_.pageSize;
    pendingData_ = data_;
    pendingFilled_ = filled_;
  }
  pending_ = Pending::Program;
  StartCycle(part_.programNs);
}

// The first step brings opcode, three address bytes and data, so 6 bytes for words or 5 for bytes;
// later steps bring opcode and data, 3 or 2. aaiNext_ carries the address from one step to the
// next.
void Flash25::AutoIncrement() {
  int step = part_.aai == Flash25Aai::Word ? 2 : 1;
  if (!aaiMode_) {
    if (!wel_ || count_ != 4 + step) return;
    // A word step starts at an even address, so bit 0 of the given address is ignored.
    uint32_t first = address_ & ~uint32_t(step - 1);
    if (Protected(first)) return;
    aaiMode_ = true;
    aaiNext_ = first;
  } else if (count_ != 1 + step || aaiNext_ >= part_.size) {
    return;  // no rolling over past the end of memory
  }
  Program(aaiNext_, aaiData_, step);
  aaiNext_ += uint32_t(step);
}

void Flash25::Erase(const Flash25Erase& erase) {
  // An address anywhere in the block selects all of it: 0x012345 with a 4 KiB erase starts at
  // 0x012000.
  uint32_t first = erase.size ? address_ & ~(erase.size - 1) : 0;
  uint32_t length = erase.size ? erase.size : part_.size;
  // One protected sector in the area stops the whole erase, including a chip erase.
  if (AnyProtected(first, length)) return;
  pending_ = Pending::Erase;
  pendingBase_ = first;
  pendingLength_ = length;
  StartCycle(erase.ns);
}

void Flash25::CycleDone() {
  switch (pending_) {
    case Pending::Program:
      // Programming only clears bits; an erase sets them.
      for (uint32_t i = 0; i < pendingLength_; ++i) {
        if (!pendingFilled_[i]) continue;
        uint32_t address = pendingBase_ + i;
        // An old 0xF0 programmed with 0x3C becomes 0x30, before faults has its say on the result.
        memory[address] = faults.Programmed(address, memory[address] & pendingData_[i]);
      }
      pendingFilled_.fill(false);
      // In auto-increment mode the write enable stays set between steps, until 0x04 ends the mode.
      if (!aaiMode_) wel_ = false;
      break;
    case Pending::Erase:
      std::fill(memory.begin() + pendingBase_, memory.begin() + pendingBase_ + pendingLength_, 0xFF);
      // Has to follow the fill, which would otherwise overwrite what it puts into the area.
      faults.ApplyStuck(memory, pendingBase_, pendingLength_);
      wel_ = false;
      break;
    case Pending::Status:
      status = pendingStatus_;
      wel_ = false;
      break;
    case Pending::None:
      break;
  }
  pending_ = Pending::None;
}
