/*
 * Simulates flash chips that are rewritten a whole page at a time. Write checks the timing and
 * hands each byte to Take, which opens a load and sorts command sequences from page data. A load
 * has no closing command: Settle ends it when no byte has come for the timeout, starts the write
 * cycle, and lets Finish change memory when the cycle is over. Until then Read answers with
 * polling bits. Protection changes travel with a load, while chip erase and the identifier mode
 * start their own cycles at once.
 */
#include "sim/chips/flash_29c.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

constexpr uint32_t kUnlock1 = 0x5555;
constexpr uint32_t kUnlock2 = 0x2AAA;
constexpr uint32_t kCommandLines = 0x7FFF;  // A14..A0
constexpr int kIdMinMv = 11400;             // A9 at the identifier voltage
constexpr int kIdMaxMv = 12600;

Flash29CDescription Atmel(const char* name, uint32_t size, int pinCount, uint32_t page, uint8_t device) {
  Flash29CDescription d;
  d.name = name;
  d.size = size;
  d.pinCount = pinCount;
  d.pageSize = page;
  d.deviceId = device;
  return d;
}

// The 29EE parts: a byte must follow within 100 us and the load ends 200 us
// after the last; the identifier mode is entered in 10 us.
Flash29CDescription Sst(const char* name, uint32_t size, uint32_t page, uint8_t device) {
  Flash29CDescription d = Atmel(name, size, 32, page, device);
  d.manufacturerId = 0xBF;
  d.byteLoadNs = 100'000;
  d.loadTimeoutNs = 200'000;
  d.identifierNs = 10'000;
  d.powerOnDelayNs = 100'000;
  d.shipsProtected = true;
  d.oeHighVoltage = false;
  return d;
}

const Flash29CDescription& Checked(const Flash29CDescription& d) {
  // Zero needs its own test, since 0 & (0 - 1) is 0 and would pass as a power of two.
  if (d.pageSize == 0 || (d.pageSize & (d.pageSize - 1)) || d.pageSize > d.size) {
    throw std::invalid_argument(d.name + ": page size is not a power of two within the part");
  }
  return d;
}

FlashSupply SupplyOf(const Flash29CDescription& d) {
  const FlashPinout& pins = d.pinCount == 28 ? FlashPins28() : FlashPins32();
  FlashSupply s = VccWindow(d.vccMinMv, d.vccMaxMv, {{pins.address[9], 13500, true}});
  if (d.oeHighVoltage) s.highVoltagePins.push_back({pins.oe, 13500, true});
  return s;
}

}  // namespace

const std::vector<Flash29CDescription>& Flash29CParts() {
  static const std::vector<Flash29CDescription> parts = {
      Atmel("29C256", 0x8000, 28, 64, 0xDC),
      Atmel("29C257", 0x8000, 32, 64, 0xDC),
      Atmel("29C512", 0x10000, 32, 128, 0x5D),
      Atmel("29C010A", 0x20000, 32, 128, 0xD5),
      Atmel("29C020", 0x40000, 32, 256, 0xDA),
      Atmel("29C040", 0x80000, 32, 256, 0x5B),  // 256-byte sectors: unsourced (the 29C040A's)
      Atmel("29C040A", 0x80000, 32, 256, 0xA4),
      Sst("29EE512", 0x10000, 128, 0x5D),
      Sst("29EE010", 0x20000, 128, 0x07),
      Sst("29EE020", 0x40000, 128, 0x10),
  };
  return parts;
}

// The name must match exactly, case included; an unknown one gives null. The table is static, so
// the pointer stays valid while the program runs.
const Flash29CDescription* FindFlash29CPart(std::string_view name) {
  for (const Flash29CDescription& part : Flash29CParts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// The later initializers read description_, not the parameter, whose contents have been moved out
// by then; description_ must therefore be declared before those members. The mask drops command
// address lines a small part lacks.
Flash29C::Flash29C(Flash29CDescription description)
    : FlashBusChip(Checked(description).name, description.size, description.pinCount, SupplyOf(description)),
      memory(description.size, 0xFF),
      description_(std::move(description)),
      commandMask_(kCommandLines & (description_.size - 1)),
      protected_(description_.shipsProtected),
      page_(description_.pageSize) {}

void Flash29C::Write(uint32_t address, uint8_t data) {
  const Flash29CDescription& d = description_;
  if (cycle_ != Cycle::kNone) {
    Violation(Hex(data) + " written at " + Hex(address, 5) + " during the internal operation");
    return;
  }
  if (Now() - PoweredSince() < d.powerOnDelayNs) {
    Violation(Hex(data) + " written " + std::to_string((Now() - PoweredSince()) / 1000) +
              " us after VCC came up, within the power-on delay: not taken");
    return;
  }
  // A late byte is reported but still joins the load as long as the load is open. With a limit of
  // 100 us and a timeout of 200 us, that is a byte arriving 150 us after the last.
  if (loadOpen_ && Now() - lastLoad_ > d.byteLoadNs) {
    Violation("byte loaded " + std::to_string((Now() - lastLoad_) / 1000) + " us after the last, past the " +
              std::to_string(d.byteLoadNs / 1000) + " us byte-load cycle time");
  }
  Take(address, data);
}

void Flash29C::Take(uint32_t address, uint8_t data) {
  if (!loadOpen_) {
    loadOpen_ = true;
    prefix_.clear();
    commandsOver_ = false;
    command_ = Command::kNone;
    page_.Clear();
    // In the identifier mode a single F0 leaves it.
    if (identifier_ && data == 0xF0) {
      loadOpen_ = false;
      pending_ = Command::kIdentifierOff;
      Start(Cycle::kIdentifier, Now(), description_.identifierNs);
      return;
    }
  }
  lastLoad_ = Now();
  last_ = data;  // DATA polling shows the last byte written, command or data
  if (!commandsOver_ && TakeCommandByte(address, data)) return;
  TakeData(address, data);
}

// The length of prefix_ is the state of the decoder. AA 55 A0 makes the bytes that follow a
// protecting page load; AA 55 80 AA 55 ends in 20 to unprotect or 10 to erase the chip. Returns
// false when the byte belongs to the page, and the caller then stores it.
bool Flash29C::TakeCommandByte(uint32_t address, uint8_t data) {
  const uint32_t lines = address & commandMask_;
  const bool at1 = lines == (kUnlock1 & commandMask_);
  const bool at2 = lines == (kUnlock2 & commandMask_);
  bool matches = false;
  switch (prefix_.size()) {
    case 0:
    case 3: matches = at1 && data == 0xAA && (prefix_.empty() || prefix_[2].data == 0x80); break;
    case 1:
    case 4: matches = at2 && data == 0x55; break;
    case 2: matches = at1 && (data == 0xA0 || data == 0x80 || data == 0x90 || data == 0xF0); break;
    case 5: matches = at1 && (data == 0x20 || data == 0x10); break;
    default: break;
  }
  if (!matches) {
    // The bytes held back go into the page before the one that broke the sequence, which keeps the
    // order of loading: AA at 5555H followed by 12H at 5556H is two data bytes.
    PrefixIsData();
    return false;
  }
  prefix_.push_back({address, data});
  const size_t n = prefix_.size();
  if (n == 3 && (data == 0x90 || data == 0xF0)) {
    loadOpen_ = false;
    pending_ = data == 0x90 ? Command::kIdentifierOn : Command::kIdentifierOff;
    Start(Cycle::kIdentifier, Now(), description_.identifierNs);
  } else if (n == 3 && data == 0xA0) {
    command_ = Command::kProtect;
  } else if (n == 6 && data == 0x20) {
    command_ = Command::kUnprotect;
  } else if (n == 6) {
    loadOpen_ = false;
    const Flash29CDescription& d = description_;
    Start(Cycle::kChipErase, Now(), worstCase ? d.chipEraseMaxNs : d.chipEraseNs);
  } else {
    // The sequence is still open, so prefix_ is kept; after 80H at the third step it goes on to
    // six bytes.
    return true;
  }
  // A finished sequence is not page data. Setting commandsOver_ makes later bytes of this load
  // data even if they look like a command.
  prefix_.clear();
  commandsOver_ = true;
  return true;
}

void Flash29C::PrefixIsData() {
  commandsOver_ = true;
  std::vector<Loaded> bytes;
  bytes.swap(prefix_);
  for (const Loaded& b : bytes) TakeData(b.address, b.data);
}

void Flash29C::TakeData(uint32_t address, uint8_t data) {
  commandsOver_ = true;
  if (!page_.Put(address, data)) {
    Violation("byte at " + Hex(address, 5) + " loaded with the page at " + Hex(page_.PageStart(), 5) +
              ": bytes of two pages in one load");
  }
}

void Flash29C::CloseLoad(uint64_t at) {
  loadOpen_ = false;
  if (!commandsOver_) PrefixIsData();  // an unfinished command was data after all
  // A protected chip runs the write cycle of a plain load and writes nothing.
  writesPage_ = page_.Started() && (!protected_ || command_ != Command::kNone);
  // The protection change takes effect at the end of the cycle, and does so even if no data byte
  // followed the command.
  pending_ = command_;
  const Flash29CDescription& d = description_;
  // The cycle is timed from the moment the timeout ran out, not from the call that noticed it, so
  // its end does not depend on how often Settle runs.
  Start(Cycle::kWrite, at, worstCase ? d.writeMaxNs : d.writeNs);
}

void Flash29C::Start(Cycle cycle, uint64_t at, uint64_t ns) {
  cycle_ = cycle;
  cycleEnd_ = at + ns;
}

void Flash29C::Settle() {
  if (loadOpen_ && Now() >= lastLoad_ + description_.loadTimeoutNs) CloseLoad(lastLoad_ + description_.loadTimeoutNs);
  // Tested after the load is closed, so one late call can both close a load and finish its write.
  if (cycle_ != Cycle::kNone && !neverReady && Now() >= cycleEnd_) Finish();
}

void Flash29C::Finish() {
  switch (cycle_) {
    case Cycle::kWrite:
      if (writesPage_) {
        for (uint32_t i = 0; i < description_.pageSize; ++i) {
          uint32_t a = page_.PageStart() + i;
          // The page is replaced, not merged: bytes that were not loaded become FFH, and old
          // contents do not limit the new ones. Stuck bits read 1, so 12H with a stuck mask of 80H
          // is stored as 92H.
          if (a < memory.size()) memory[a] = page_.Filled(i) ? uint8_t(page_.Data(i) | faults.Stuck(a)) : 0xFF;
        }
      }
      if (pending_ == Command::kProtect) protected_ = true;
      if (pending_ == Command::kUnprotect) protected_ = false;
      break;
    case Cycle::kChipErase: std::fill(memory.begin(), memory.end(), uint8_t(0xFF)); break;
    case Cycle::kIdentifier: identifier_ = pending_ == Command::kIdentifierOn; break;
    case Cycle::kNone: break;
  }
  cycle_ = Cycle::kNone;
  pending_ = Command::kNone;
}

void Flash29C::ReadCycle(uint32_t) {
  if (Busy()) toggle_ = !toggle_;
}

int Flash29C::Read(uint32_t address) const {
  const uint8_t toggle = toggle_ ? 0x40 : 0x00;
  if (cycle_ == Cycle::kChipErase) return toggle;
  // Bit 7 is the complement of the last byte written: after 55H a poll gives 80H, or C0H while the
  // toggle is set.
  if (Busy()) return uint8_t((~last_ & 0x80) | toggle);
  int a9 = Mv(pins().address[9]);
  if (identifier_ || (a9 >= kIdMinMv && a9 <= kIdMaxMv)) {
    return address & 1 ? description_.deviceId : description_.manufacturerId;
  }
  return address < memory.size() ? faults.Read(address, memory[address]) : 0xFF;
}

void Flash29C::PowerChanged(bool up) {
  if (!up && (cycle_ == Cycle::kChipErase || (cycle_ == Cycle::kWrite && writesPage_))) {
    Violation(std::string("power lost during the ") + (cycle_ == Cycle::kWrite ? "page write" : "chip erase") +
              ": the cells it wrote are undefined");
  }
  // An open load is lost with its bytes, and an unfinished cycle never reaches Finish, so memory
  // stays as it was. protected_ is not touched and survives the loss of power.
  loadOpen_ = false;
  cycle_ = Cycle::kNone;
  pending_ = Command::kNone;
  identifier_ = false;
}
