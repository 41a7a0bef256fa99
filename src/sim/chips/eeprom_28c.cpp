#include "sim/chips/eeprom_28c.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace {

constexpr uint32_t K = 1024;
constexpr uint64_t kUs = 1'000;
constexpr uint64_t kMs = 1'000'000;

constexpr uint32_t kCommandAddress1 = 0x5555;
constexpr uint32_t kCommandAddress2 = 0x2AAA;
constexpr uint32_t kCommandLines = 0x7FFF;  // A0..A14

// The commands as they open a load.
struct CommandByte {
  uint32_t address;
  uint8_t data;
};
constexpr CommandByte kProtect[3] = {{kCommandAddress1, 0xAA}, {kCommandAddress2, 0x55}, {kCommandAddress1, 0xA0}};
constexpr CommandByte kUnprotect[6] = {{kCommandAddress1, 0xAA}, {kCommandAddress2, 0x55}, {kCommandAddress1, 0x80},
                                       {kCommandAddress1, 0xAA}, {kCommandAddress2, 0x55}, {kCommandAddress1, 0x20}};
constexpr CommandByte kErase[6] = {{kCommandAddress1, 0xAA}, {kCommandAddress2, 0x55}, {kCommandAddress1, 0x80},
                                   {kCommandAddress1, 0xAA}, {kCommandAddress2, 0x55}, {kCommandAddress1, 0x10}};

Eeprom28Description Part(const char* name, uint32_t size, int pinCount, uint32_t pageSize) {
  Eeprom28Description d;
  d.name = name;
  d.size = size;
  d.pinCount = pinCount;
  d.pageSize = pageSize;
  return d;
}

// Byte writes without data protection: each byte its own internal write.
Eeprom28Description BytePart(const char* name, uint32_t size, int pinCount, uint64_t writeNs, bool chipClear) {
  Eeprom28Description d = Part(name, size, pinCount, 1);
  d.byteLoadNs = 0;
  d.writeNs = d.writeMaxNs = writeNs;
  d.dataProtection = false;
  d.chipClear = chipClear;
  return d;
}

// Page parts of the 28C kind: 150 us byte load, 5 ms typical and 10 ms
// longest write, 5 ms power-on delay, software data protection.
Eeprom28Description PagePart(const char* name, uint32_t size, int pinCount, uint32_t pageSize) {
  Eeprom28Description d = Part(name, size, pinCount, pageSize);
  d.writeNs = 5 * kMs;
  return d;
}

// The page parts that erase the whole chip on a six-byte command.
Eeprom28Description ErasablePart(const char* name, uint32_t size, int pinCount, uint32_t pageSize) {
  Eeprom28Description d = PagePart(name, size, pinCount, pageSize);
  d.softwareChipErase = true;
  return d;
}

// The Hitachi parts: bytes of a page follow each other within 30 us; 10 ms write.
Eeprom28Description HitachiPart(const char* name, uint32_t size, uint32_t pageSize, bool dataProtection) {
  Eeprom28Description d = Part(name, size, 28, pageSize);
  d.byteLoadNs = 30 * kUs;
  d.powerOnDelayNs = 0;
  d.dataProtection = dataProtection;
  return d;
}

std::vector<Eeprom28Description> MakeParts() {
  std::vector<Eeprom28Description> parts;
  // The 28C16, 28C17 and 28C64 write a byte in at most 1 ms and clear the chip;
  // the 2816A, 2817A and 2864A take 10 ms a byte.
  parts.push_back(BytePart("28C16", 2 * K, 24, 1 * kMs, true));
  parts.push_back(BytePart("2816A", 2 * K, 24, 10 * kMs, true));
  parts.push_back(BytePart("2817A", 2 * K, 28, 10 * kMs, false));
  parts.push_back(BytePart("28C17", 2 * K, 28, 1 * kMs, true));
  parts.push_back(BytePart("2864A", 8 * K, 28, 10 * kMs, true));
  parts.push_back(BytePart("28C64", 8 * K, 28, 1 * kMs, true));
  parts.push_back(ErasablePart("28C64B", 8 * K, 28, 64));
  Eeprom28Description c256 = PagePart("28C256", 32 * K, 28, 64);
  c256.chipClear = true;
  parts.push_back(c256);
  parts.push_back(ErasablePart("28C010", 128 * K, 32, 128));
  parts.push_back(ErasablePart("28C040", 512 * K, 32, 256));
  parts.push_back(HitachiPart("HN58C65", 8 * K, 32, false));  // the 32-byte page is unsourced
  parts.push_back(HitachiPart("HN58C256", 32 * K, 64, true));
  // From memory of the sheets: Xicor's pages close 100 us after the last byte;
  // the X28HC256 writes a page in 3 ms (5 ms at most), the X28C010 and its
  // 2 Mbit sibling in 5 ms (10 ms at most). The HN58C1001 is the Hitachi kind
  // with 128-byte pages in the 32-pin pin-out.
  Eeprom28Description x256 = PagePart("X28HC256", 32 * K, 28, 64);
  x256.byteLoadNs = 100 * kUs;
  x256.writeNs = 3 * kMs;
  x256.writeMaxNs = 5 * kMs;
  parts.push_back(x256);
  for (auto [name, size] : {std::pair{"X28C010", 128 * K}, std::pair{"X28C020", 256 * K}}) {
    Eeprom28Description x = PagePart(name, size, 32, 256);
    x.byteLoadNs = 100 * kUs;
    parts.push_back(x);
  }
  Eeprom28Description hn1001 = HitachiPart("HN58C1001", 128 * K, 128, true);
  hn1001.pinCount = 32;
  parts.push_back(hn1001);
  return parts;
}

WritablePinout PinsOf(const Eeprom28Description& d) {
  return WritablePins(d.name, d.size, d.pinCount, WritableLayout::kEeprom);
}

const Eeprom28Description& Checked(const Eeprom28Description& d) {
  PinsOf(d);  // throws for a part its pin-out cannot carry
  if (d.pageSize == 0 || d.pageSize > d.size || (d.pageSize & (d.pageSize - 1)) != 0) {
    throw std::invalid_argument(d.name + ": page size not a power of two within the size");
  }
  return d;
}

}  // namespace

const std::vector<Eeprom28Description>& Eeprom28Parts() {
  static const std::vector<Eeprom28Description> parts = MakeParts();
  return parts;
}

const Eeprom28Description* FindEeprom28Part(std::string_view name) {
  for (const auto& part : Eeprom28Parts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

Eeprom28C::Eeprom28C(Eeprom28Description description)
    : memory(Checked(description).size, 0xFF),
      description_(std::move(description)),
      pins_(PinsOf(description_)),
      lines_(AddressLines(description_.size)),
      commandMask_(std::min(description_.size - 1, kCommandLines)),
      outputs_(pins_.data),
      page_(description_.pageSize) {}

void Eeprom28C::Inputs(const SimChipPins& pins) {
  const Eeprom28Description& d = description_;
  clock_.Sync(pins.Now());
  Update();
  bool vccUp = SupplyGood(pins, pins_.vcc, pins_.gnd, d.vccMinMv, d.vccMaxMv);
  levels_.Take(pins, d.pinCount);
  for (std::string& breach : guard_.Check(
           pins, levels_, {d.pinCount, pins_.vcc, d.absoluteMaxMv, d.chipClear ? pins_.oe : 0, d.oeAbsoluteMaxMv}, vccUp))
    Violation(std::move(breach));
  if (!vccUp) {
    PowerDown();
    return;
  }
  if (!powered_) {
    powered_ = true;
    poweredAt_ = clock_.Now();
  }

  address_ = levels_.Bus(pins_.address, lines_);
  int ce = levels_[pins_.ce];
  int oe = levels_[pins_.oe];
  int we = levels_[pins_.we];
  int oeMv = pins.Millivolts(pins_.oe);
  bool clearing = d.chipClear && oeMv >= d.chipClearMinMv && oeMv <= d.chipClearMaxMv;
  // A shared level: OE at 12 V reads high.
  bool cycleOnPins = ce == 0 && we == 0 && oe == 1;
  Cycle kind = clearing ? Cycle::kClear : Cycle::kWrite;

  if (writing_ != Cycle::kNone && (!cycleOnPins || kind != writing_)) {
    EndCycle(ce == 1 || we == 1);
    needEdge_ = cycleOnPins;
  }
  if (!cycleOnPins) needEdge_ = false;
  if (cycleOnPins && writing_ == Cycle::kNone && !needEdge_) {
    writing_ = kind;
    writeAddress_ = address_;
    writeSince_ = clock_.Now();
  }
  if (writing_ == Cycle::kWrite) writeData_ = uint8_t(levels_.Bus(pins_.data, 8));

  bool reading = ce == 0 && oe == 0 && we == 1;
  if (reading && !reading_) toggle_ = !toggle_;
  reading_ = reading;
  Refresh();
}

void Eeprom28C::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Update();
  Refresh();
}

void Eeprom28C::PowerDown() {
  if (loadOpen_) Violation("VCC lost during a page load");
  if (cycle_.Running()) Violation("VCC lost during the internal write");
  cycle_.Abort();
  loadOpen_ = false;
  powered_ = false;
  reading_ = false;
  writing_ = Cycle::kNone;
  needEdge_ = false;
  outputs_.Float();
}

void Eeprom28C::Update() {
  if (loadOpen_ && clock_.Now() >= loadEnd_) StartWrite(loadEnd_);
  if (cycle_.Ended(clock_, faults)) Commit();
}

void Eeprom28C::Refresh() {
  if (!powered_ || !reading_) {
    outputs_.Float();
  } else if (Busy()) {
    outputs_.Drive(Status());
  } else {
    outputs_.Drive(faults.Read(address_, memory[address_]));
  }
}

uint8_t Eeprom28C::Status() const { return uint8_t((~last_ & 0x80) | (toggle_ ? 0x40 : 0x00)); }

void Eeprom28C::EndCycle(bool risingEdge) {
  Cycle ended = writing_;
  writing_ = Cycle::kNone;
  // OE falling or the 12 V leaving OE before CE or WE rise ends nothing cleanly.
  if (!risingEdge) {
    if (ended == Cycle::kClear) Violation("chip clear pulse ended by OE, not by WE");
    return;
  }
  if (writeSince_ < poweredAt_ + description_.powerOnDelayNs) return;  // power-on delay
  if (ended == Cycle::kClear) {
    ChipClear(clock_.Now() - writeSince_);
  } else {
    Take(writeAddress_, writeData_);
  }
}

void Eeprom28C::Take(uint32_t address, uint8_t data) {
  if (cycle_.Running()) return;  // the internal write ignores the bus
  if (!loadOpen_) {
    loadOpen_ = true;
    prefix_.clear();
    commandsOver_ = !description_.dataProtection;
    command_ = Command::kNone;
    page_.Clear();
  }
  last_ = data;
  if (!TakeCommandByte(address, data)) TakeData(address, data);
  loadEnd_ = clock_.Now() + description_.byteLoadNs;
  if (description_.byteLoadNs == 0) StartWrite(clock_.Now());
}

// A byte at the start of a load that continues a command.
bool Eeprom28C::TakeCommandByte(uint32_t address, uint8_t data) {
  if (commandsOver_ || command_ != Command::kNone) return false;
  const struct {
    const CommandByte* bytes;
    size_t length;
    Command command;
    bool offered;
  } sequences[] = {{kProtect, 3, Command::kProtect, true},
                   {kUnprotect, 6, Command::kUnprotect, true},
                   {kErase, 6, Command::kErase, description_.softwareChipErase}};
  size_t at = prefix_.size();
  auto same = [&](const CommandByte& expected, const Loaded& seen) {
    return (seen.address & commandMask_) == (expected.address & commandMask_) && seen.data == expected.data;
  };
  bool continues = false;
  for (const auto& sequence : sequences) {
    if (!sequence.offered || at >= sequence.length || !same(sequence.bytes[at], {address, data})) continue;
    bool prefix = true;
    for (size_t i = 0; i < at; ++i) prefix = prefix && same(sequence.bytes[i], prefix_[i]);
    if (!prefix) continue;
    continues = true;
    if (at + 1 == sequence.length) command_ = sequence.command;
  }
  if (!continues) {
    PrefixIsData();  // not a command after all
    return false;
  }
  prefix_.push_back({address, data});
  if (command_ != Command::kNone) prefix_.clear();
  return true;
}

void Eeprom28C::PrefixIsData() {
  commandsOver_ = true;
  std::vector<Loaded> earlier = std::move(prefix_);
  prefix_.clear();
  for (const Loaded& b : earlier) TakeData(b.address, b.data);
}

void Eeprom28C::TakeData(uint32_t address, uint8_t data) {
  commandsOver_ = true;
  if (!page_.Put(address, data)) {
    Violation("bytes for two pages in one load (at " + Hex(page_.PageStart(), 1) + " and " + Hex(address, 1) +
              ")");
  }
}

void Eeprom28C::StartWrite(uint64_t at) {
  PrefixIsData();  // a load that ended inside a command sequence loaded data
  loadOpen_ = false;
  // A protected chip writes only what follows the protect command; an erase writes no data.
  writesData_ = (!protected_ || command_ != Command::kNone) && command_ != Command::kErase;
  pendingCommand_ = command_;
  uint64_t length = command_ == Command::kErase ? description_.chipEraseNs
                    : worstCase                 ? description_.writeMaxNs
                                                : description_.writeNs;
  uint64_t end = at + length;
  cycle_.Start(clock_, end > clock_.Now() ? end - clock_.Now() : 0);
  if (cycle_.Ended(clock_, faults)) Commit();
}

void Eeprom28C::Commit() {
  if (writesData_ && page_.Started()) {
    const uint32_t base = page_.PageStart();
    for (uint32_t i = 0; i < page_.PageSize(); ++i) {
      if (page_.Filled(i)) memory[base + i] = faults.Programmed(base + i, page_.Data(i));
    }
  }
  if (pendingCommand_ == Command::kProtect) protected_ = true;
  if (pendingCommand_ == Command::kUnprotect) protected_ = false;
  if (pendingCommand_ == Command::kErase) Erase();
  pendingCommand_ = Command::kNone;
}

void Eeprom28C::ChipClear(uint64_t pulseNs) {
  if (Busy()) return;
  if (pulseNs < description_.chipClearNs) {
    Violation("chip clear pulse of " + std::to_string(pulseNs / kUs) + " us, shorter than " +
                         std::to_string(description_.chipClearNs / kUs) + " us");
    return;
  }
  Erase();
}

void Eeprom28C::Erase() {
  std::fill(memory.begin(), memory.end(), 0xFF);
  faults.ApplyStuck(memory, 0, uint32_t(memory.size()));
}
