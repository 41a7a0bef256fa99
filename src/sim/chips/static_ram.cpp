/*
 * Builds the table of static RAM and NVRAM parts and runs one part from its pin levels and a
 * simulated clock. Inputs settles supply and retention first, then the write cycle, then the read
 * state, and Refresh turns the result into driven or floating outputs. Edges are found by
 * comparing the pins with members kept from the previous Inputs call, so it has to see pin changes
 * in order. Advance moves only the clock, which lets a held read start answering once the recovery
 * time has run out.
 */
#include "sim/chips/static_ram.h"

#include <utility>

namespace {

constexpr uint32_t K = 1024;
constexpr uint64_t kMs = 1'000'000;

StaticRamDescription Ram(const char* name, uint32_t size, int pinCount) {
  StaticRamDescription d;
  d.name = name;
  d.size = size;
  d.pinCount = pinCount;
  return d;
}

// Battery-backed parts: AB within 5 % of 5 V, Y and AD within 10 %; 6 V at
// most on any pin; 125 ms write protection after VCC comes back.
StaticRamDescription Nvram(const std::string& name, uint32_t size, int pinCount, bool tight) {
  StaticRamDescription d = Ram(name.c_str(), size, pinCount);
  d.batteryBacked = true;
  d.vccMinMv = tight ? 4750 : 4500;
  d.vccMaxMv = tight ? 5250 : 5500;
  d.retentionMv = 0;
  d.recoveryNs = 125 * kMs;
  d.absoluteMaxMv = 6000;
  return d;
}

std::vector<StaticRamDescription> MakeParts() {
  std::vector<StaticRamDescription> parts = {
      Ram("6116", 2 * K, 24), Ram("W24129", 16 * K, 28), Ram("62256", 32 * K, 28), Ram("62512", 64 * K, 32)};
  const struct {
    const char* name;
    uint32_t size;
    int pinCount;
    const char* wide;  // suffix of the 10 % part
  } nvrams[] = {{"DS1220", 2 * K, 24, "AD"},   {"DS1225", 8 * K, 28, "AD"},  {"DS1230", 32 * K, 28, "Y"},
                {"DS1245", 128 * K, 32, "Y"}, {"DS1249", 256 * K, 32, "Y"}, {"DS1250", 512 * K, 32, "Y"}};
  for (const auto& n : nvrams) {
    // One row yields two parts: DS1230 gives DS1230AB, working at 4750-5250 mV, and DS1230Y,
    // working at 4500-5500 mV.
    parts.push_back(Nvram(std::string(n.name) + "AB", n.size, n.pinCount, true));
    parts.push_back(Nvram(n.name + std::string(n.wide), n.size, n.pinCount, false));
  }
  return parts;
}

WritablePinout PinsOf(const StaticRamDescription& d) {
  return WritablePins(d.name, d.size, d.pinCount, WritableLayout::kRam);
}

// Used in the first member initialiser, so a bad description throws before the memory is allocated
// and before the description is moved from.
const StaticRamDescription& Checked(const StaticRamDescription& d) {
  PinsOf(d);  // throws for a part its pin-out cannot carry
  return d;
}

}  // namespace

const std::vector<StaticRamDescription>& StaticRamParts() {
  static const std::vector<StaticRamDescription> parts = MakeParts();
  return parts;
}

// The match is case-sensitive and null means unknown. "DS1230" (6 characters) finds the
// 8-character DS1230AB, while "DS12" fails the length test. The pointer refers to the static
// table.
const StaticRamDescription* FindStaticRamPart(std::string_view name) {
  for (const auto& part : StaticRamParts()) {
    if (part.name == name) return &part;
  }
  // A bare NVRAM name is its 5 % part.
  for (const auto& part : StaticRamParts()) {
    if (part.batteryBacked && part.name.size() == name.size() + 2 && part.name.starts_with(name) &&
        part.name.ends_with("AB")) {
      return &part;
    }
  }
  return nullptr;
}

StaticRam::StaticRam(StaticRamDescription description)
    : memory(Checked(description).size, 0x00),
      description_(std::move(description)),
      pins_(PinsOf(description_)),
      lines_(AddressLines(description_.size)),
      outputs_(pins_.data) {}

// With recoveryNs at 0 a part works as soon as VCC is in the window; an NVRAM that enters it at 10
// ms works from 135 ms on.
bool StaticRam::Working() const {
  return inWindow_ && clock_.Now() - windowSince_ >= description_.recoveryNs;
}

void StaticRam::Inputs(const SimChipPins& pins) {
  const StaticRamDescription& d = description_;
  clock_.Sync(pins.Now());
  // Without ground the supply counts as 0 mV, which also costs a static RAM its data.
  int vcc = pins.Grounded(pins_.gnd) ? pins.Millivolts(pins_.vcc) : 0;
  bool inWindow = vcc >= d.vccMinMv && vcc <= d.vccMaxMv;
  levels_.Take(pins, d.pinCount);
  for (std::string& breach : guard_.Check(pins, levels_, {d.pinCount, pins_.vcc, d.absoluteMaxMv, 0, 0}, inWindow))
    Violation(std::move(breach));
  // Only entering the window restarts the recovery time, so a dip out of it costs an NVRAM the
  // full 125 ms again.
  if (inWindow && !inWindow_) windowSince_ = clock_.Now();
  inWindow_ = inWindow;
  bool retaining = d.batteryBacked || vcc >= d.retentionMv;
  // Only a fall from retained to not retained is a loss; before the first power-up the initial
  // zeros stay.
  if (retaining_ && !retaining) LoseData();
  retaining_ = retaining;

  address_ = levels_.Bus(pins_.address, lines_);
  int ce = levels_[pins_.ce];
  int we = levels_[pins_.we];
  bool writing = Working() && ce == 0 && we == 0;
  if (writing && !writing_) {
    writeAddress_ = address_;
    addressMoved_ = false;
  }
  if (writing && address_ != writeAddress_ && !addressMoved_) {
    addressMoved_ = true;
    Violation("address changed during a write cycle");
  }
  // Stores the byte sampled by the previous call, so this must precede the sampling below. If VCC
  // left the window or the address moved, the cell keeps its old value.
  if (writing_ && !writing && Working() && !addressMoved_) {
    memory[writeAddress_] = faults.Programmed(writeAddress_, writeData_);
  }
  // The data as it stood before the rising edge.
  if (writing) writeData_ = uint8_t(levels_.Bus(pins_.data, 8));
  writing_ = writing;
  reading_ = ce == 0 && levels_[pins_.oe] == 0 && we == 1;
  Refresh();
}

void StaticRam::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Refresh();
}

void StaticRam::Refresh() {
  if (reading_ && Working()) {
    outputs_.Drive(faults.Read(address_, memory[address_]));
  } else {
    outputs_.Float();
  }
}

// Cells without enough supply settle as they will: a pattern that differs from
// one loss to the next.
void StaticRam::LoseData() {
  ++losses_;
  // The count is raised first so that it changes the seed: the first loss of a 62256 starts from
  // 0x9E3779B9 + 0x8000 = 0x9E37F9B9.
  uint32_t state = 0x9E3779B9u * uint32_t(losses_) + description_.size;
  for (uint8_t& cell : memory) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    cell = uint8_t(state >> 24);
  }
  faults.ApplyStuck(memory, 0, uint32_t(memory.size()));
}
