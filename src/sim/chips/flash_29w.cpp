/*
 * Simulates byte- and word-wide flash at its pins, and holds the table of parts and package
 * pin-outs it can be built from. A part name yields a description, and the constructor checks it
 * against the pin-out. From then on Inputs() turns pin levels into bus cycles for Command(), which
 * starts programs, page loads, erases and protection changes. They run on now_: Update() closes
 * load and erase windows and stores results, and Refresh() latches the value that Output() hands
 * out pin by pin. The array and the sector starts count bytes, while cycle addresses count words
 * in word mode, so they pass through ByteAddress() on the way to a cell.
 */
#include "sim/chips/flash_29w.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "sim/chips/chip_common.h"

namespace {

constexpr uint32_t K = 1024;
constexpr int kIdPinAbsoluteMaxMv = 12500;

// The small sectors are listed from address 0 up, as a bottom-boot part has them; a top-boot part
// gets the entire list reversed.
std::vector<uint32_t> Boot(bool top, std::vector<uint32_t> small, int mainCount) {
  std::vector<uint32_t> sectors = std::move(small);
  sectors.insert(sectors.end(), size_t(mainCount), 64 * K);
  if (top) std::reverse(sectors.begin(), sectors.end());
  return sectors;
}

// 16, 8, 8 and 32 KiB at the boot end, the rest in 64 KiB sectors.
std::vector<uint32_t> ClassicBoot(bool top, uint32_t size) {
  // The four small sectors fill exactly one 64 KiB block, hence the minus one: 2048 KiB gives 31
  // main sectors and 4 small ones.
  return Boot(top, {16 * K, 8 * K, 8 * K, 32 * K}, int(size / (64 * K)) - 1);
}

// Eight 8 KiB sectors at the boot end.
std::vector<uint32_t> EightBoot(bool top, uint32_t size) {
  // Eight times 8 KiB again replaces one main sector, so 4096 KiB gives 63 + 8 = 71 sectors.
  return Boot(top, std::vector<uint32_t>(8, 8 * K), int(size / (64 * K)) - 1);
}

WideFlashDescription Part(std::string name, std::vector<uint32_t> sectors, uint16_t manufacturer,
                          uint16_t device) {
  WideFlashDescription d;
  d.name = std::move(name);
  // Must precede the move of the vector below.
  for (uint32_t s : sectors) d.size += s;
  d.sectors = std::move(sectors);
  d.manufacturerId = manufacturer;
  d.deviceId = device;
  return d;
}

// Overwrites supply limits and times, so values special to a part have to be set after this call,
// as PageMode() does.
WideFlashDescription FiveVolt(WideFlashDescription d) {
  d.vccMinMv = 4500;
  d.vccMaxMv = 5500;
  d.vccAbsoluteMaxMv = 7000;
  d.programNs = 7'000;
  d.sectorEraseNs = 1'000'000'000;
  d.sectorEraseMaxNs = 8'000'000'000;
  return d;
}

// Byte-only 5 V parts of uniform 64 KiB sectors (unlock at 0x555/0x2AA on
// A10..A0, so 0x5555/0x2AAA reach them too).
WideFlashDescription ByteOnly(std::string name, int sectors, uint16_t manufacturer, uint16_t device) {
  WideFlashDescription d =
      FiveVolt(Part(std::move(name), std::vector<uint32_t>(size_t(sectors), 64 * K), manufacturer, device));
  d.wordWide = false;
  // Points to a static that lives as long as the program, so copies of the description can share
  // it.
  d.package = &Tsop40FlashPins();
  return d;
}

// The 16 Mbit page-mode parts: sixteen 128 KiB sectors, 128-byte pages, 5 V;
// the DIP42 part programs and erases with 10 V on VPP. Times as remembered
// from the data sheets (none at hand).
WideFlashDescription PageMode(std::string name, uint16_t device, bool dip42) {
  WideFlashDescription d = FiveVolt(Part(std::move(name), std::vector<uint32_t>(16, 128 * K), 0xC2, device));
  d.wordUnlock1 = 0x5555;
  d.wordUnlock2 = 0x2AAA;
  d.wordUnlockMask = 0x7FFF;
  // Makes AtUnlock() drop A-1 in byte mode, so either byte of an unlock word matches.
  d.byteModeDecodesAMinus1 = false;
  d.pageBytes = 128;
  d.pageLoadWindowNs = 100'000;
  d.pageProgramNs = 5'000'000;
  d.pageProgramMaxNs = 10'000'000;
  d.softProtect = true;
  d.softProtectNs = 500'000;
  d.sectorEraseNs = 1'000'000'000;
  d.sectorEraseMaxNs = 8'000'000'000;
  d.package = dip42 ? &Dip42FlashPins() : &Mx16Sop44FlashPins();
  // A nonzero vppMinMv makes VppGood() test the VPP pin, and Checked() then demands a package that
  // has one.
  if (dip42) {
    d.vppMinMv = 9500;
    d.vppMaxMv = 10500;
  }
  return d;
}

// MirrorBit parts: 0x227E at autoselect word 1 for every density, the part
// at words 0x0E/0x0F and in the CFI query (parts-notes.md; the 0x0E/0x0F codes
// are the emulator table's for the S29GL032M and S29GL064A). No source at hand
// gives the A parts' sector layout: uniform 64 KiB sectors here, which only a
// sector erase or protection would see; times and levels are the family
// defaults above.
WideFlashDescription MirrorBit(std::string name, uint32_t size, uint16_t id0E, uint16_t id0F) {
  WideFlashDescription d = Part(std::move(name), std::vector<uint32_t>(size / (64 * K), 64 * K), 0x01, 0x227E);
  // A nonzero first code is what makes Autoselect() answer at words 0x0E and 0x0F.
  d.extendedId[0] = id0E;
  d.extendedId[1] = id0F;
  d.cfiQuery = true;
  return d;
}

// A table entry holds a function, so a description is built when asked for and not at start-up.
// The lookup key and the name inside the description are separate strings that have to be kept
// equal.
struct Named {
  const char* name;
  WideFlashDescription (*make)();
};

const Named kParts[] = {
    {"29LV160T", [] { return Part("29LV160T", ClassicBoot(true, 2048 * K), 0x01, 0x22C4); }},
    {"29LV160B", [] { return Part("29LV160B", ClassicBoot(false, 2048 * K), 0x01, 0x2249); }},
    {"29LV320T", [] { return Part("29LV320T", EightBoot(true, 4096 * K), 0x01, 0x22F6); }},
    {"29LV320B", [] { return Part("29LV320B", EightBoot(false, 4096 * K), 0x01, 0x22F9); }},
    {"29LV640T", [] { return Part("29LV640T", EightBoot(true, 8192 * K), 0xC2, 0x22C9); }},
    {"29LV640B", [] { return Part("29LV640B", EightBoot(false, 8192 * K), 0xC2, 0x22CB); }},
    {"29F400T", [] { return FiveVolt(Part("29F400T", ClassicBoot(true, 512 * K), 0x01, 0x2223)); }},
    {"29F400B", [] { return FiveVolt(Part("29F400B", ClassicBoot(false, 512 * K), 0x01, 0x22AB)); }},
    {"29F800T", [] { return FiveVolt(Part("29F800T", ClassicBoot(true, 1024 * K), 0x01, 0x22D6)); }},
    {"29F800B", [] { return FiveVolt(Part("29F800B", ClassicBoot(false, 1024 * K), 0x01, 0x2258)); }},
    {"AT49BV321",
     [] {
       WideFlashDescription d = Part("AT49BV321", EightBoot(false, 4096 * K), 0x1F, 0x00C8);
       // Enables command 0xC0 and the register words 0x80 to 0x88 in autoselect.
       d.protectionRegister = true;
       d.accHighVoltage = true;  // its VPP pin
       d.programNs = 12'000;
       d.programMaxNs = 200'000;
       d.sectorEraseNs = 500'000'000;
       d.sectorEraseMaxNs = 10'000'000'000;
       return d;
     }},
    {"S29GL032A", [] { return MirrorBit("S29GL032A", 4096 * K, 0x221D, 0x2200); }},
    {"S29GL064A", [] { return MirrorBit("S29GL064A", 8192 * K, 0x220C, 0x2201); }},
    {"29F080", [] { return ByteOnly("29F080", 16, 0x01, 0xD5); }},
    {"29F016", [] { return ByteOnly("29F016", 32, 0x01, 0xAD); }},
    {"MBM29F080A", [] { return ByteOnly("MBM29F080A", 16, 0x04, 0xD5); }},
    {"MBM29F016A", [] { return ByteOnly("MBM29F016A", 32, 0x04, 0xAD); }},
    {"MX29F1610", [] { return PageMode("MX29F1610", 0xF1, false); }},
    {"MX29F1610A", [] { return PageMode("MX29F1610A", 0xFA, false); }},
    {"MX29F1611", [] { return PageMode("MX29F1611", 0xF7, false); }},
    {"MX29F1615", [] { return PageMode("MX29F1615", 0x6B, true); }},
};

const WideFlashDescription& Checked(const WideFlashDescription& d, const WideFlashPinout& pins) {
  auto fail = [&](const char* why) { throw std::invalid_argument(d.name + ": " + why); };
  // A word-wide part needs one address pin fewer than its byte count suggests, because A-1 arrives
  // on the DQ15 pin: 2 MiB is 21 byte lines but 20 address pins.
  int lines = AddressLines(d.size) - (d.wordWide ? 1 : 0);
  if (lines <= 0 || lines > int(std::size(pins.address))) fail("size does not fit the pin-out");
  for (int i = 0; i < lines; ++i) {
    // A pin number of 0 means the package has no such pin.
    if (pins.address[i] == 0) fail("size does not fit the pin-out");
  }
  for (int i = 0; i < (d.wordWide ? 16 : 8); ++i) {
    if (pins.data[i] == 0) fail("the pin-out has no such data bus");
  }
  // A word-wide part in a package without BYTE# runs in word mode only.
  if ((d.accHighVoltage && pins.wpAcc == 0) || (d.vppMinMv && pins.vpp == 0)) fail("the pin-out lacks a pin");
  // Wide enough that the sum cannot wrap round to a false match with the 32-bit size.
  uint64_t total = 0;
  for (uint32_t s : d.sectors) {
    if (s == 0) fail("empty sector");
    total += s;
  }
  if (total != d.size) fail("sectors do not add up to the size");
  for (int s : d.protectedSectors) {
    if (s < 0 || size_t(s) >= d.sectors.size()) fail("protected sector out of range");
  }
  return d;
}

}  // namespace

// The default member values of WideFlashPinout serve as this package. The functions below start
// from the same defaults, so they must overwrite or clear what their own package lacks.
const WideFlashPinout& Tsop48FlashPins() {
  static const WideFlashPinout pins;
  return pins;
}

const WideFlashPinout& Tsop40FlashPins() {
  static const WideFlashPinout pins = [] {
    WideFlashPinout p;
    p.pinCount = 40;
    p.vcc = 30;
    p.vcc2 = 31;
    p.gnd[0] = 23;
    p.gnd[1] = 39;
    p.ce = 22;
    p.oe = 24;
    p.we = 9;
    p.reset = 10;
    p.byteMode = p.wpAcc = 0;
    p.ready = 12;
    const int data[8] = {25, 26, 27, 28, 32, 33, 34, 35};
    const int address[21] = {21, 20, 19, 18, 17, 16, 15, 14, 8, 7, 36, 6, 5, 4, 3, 2, 1, 40, 13, 37, 38};
    // Cleared first because the copies fill 8 data and 21 address entries; what lies beyond would
    // keep the default pins.
    std::fill(std::begin(p.data), std::end(p.data), 0);
    std::fill(std::begin(p.address), std::end(p.address), 0);
    std::copy(std::begin(data), std::end(data), p.data);
    std::copy(std::begin(address), std::end(address), p.address);
    return p;
  }();
  return pins;
}

const WideFlashPinout& Sop44FlashPins() {
  static const WideFlashPinout pins = [] {
    WideFlashPinout p;
    p.pinCount = 44;
    p.vcc = 23;
    p.gnd[0] = 13;
    p.gnd[1] = 32;
    p.ce = 12;
    p.oe = 14;
    p.we = 43;
    p.reset = 44;
    p.byteMode = 33;
    p.wpAcc = 0;
    p.ready = 1;  // on the parts that do not use it for A19
    const int data[16] = {15, 17, 19, 21, 24, 26, 28, 30, 16, 18, 20, 22, 25, 27, 29, 31};
    const int address[20] = {11, 10, 9, 8, 7, 6, 5, 4, 42, 41, 40, 39, 38, 37, 36, 35, 34, 3, 2, 1};
    // The address list here is shorter than the array and needs clearing, while the 16 data
    // entries are fully overwritten.
    std::fill(std::begin(p.address), std::end(p.address), 0);
    std::copy(std::begin(data), std::end(data), p.data);
    std::copy(std::begin(address), std::end(address), p.address);
    return p;
  }();
  return pins;
}

const WideFlashPinout& Mx16Sop44FlashPins() {
  static const WideFlashPinout pins = [] {
    WideFlashPinout p = Sop44FlashPins();
    // These parts have no reset or ready pin. The 2 MiB array takes all twenty address entries,
    // and the last of them is pin 1, which the plain SOP44 pin-out also names as ready.
    p.reset = 0;
    p.ready = 0;
    return p;
  }();
  return pins;
}

const WideFlashPinout& Dip42FlashPins() {
  static const WideFlashPinout pins = [] {
    WideFlashPinout p;
    p.pinCount = 42;
    p.vcc = 42;
    p.gnd[0] = 12;
    p.gnd[1] = 30;
    p.vpp = 31;
    p.ce = 11;
    p.oe = 13;
    // With no WE, Inputs() treats CE as the write strobe, and with no BYTE# pin the part stays in
    // word mode.
    p.we = p.reset = p.byteMode = p.wpAcc = p.ready = 0;
    const int data[16] = {14, 16, 18, 20, 22, 24, 26, 28, 15, 17, 19, 21, 23, 25, 27, 29};
    const int address[20] = {10, 9, 8, 7, 6, 5, 4, 3, 40, 39, 38, 37, 36, 35, 34, 33, 32, 2, 1, 41};
    std::fill(std::begin(p.address), std::end(p.address), 0);
    std::copy(std::begin(data), std::end(data), p.data);
    std::copy(std::begin(address), std::end(address), p.address);
    return p;
  }();
  return pins;
}

WideFlashDescription WideFlashPart(const std::string& name) {
  // The comparison is exact, including case; an unknown name throws rather than returning an empty
  // description.
  for (const Named& part : kParts) {
    if (name == part.name) return part.make();
  }
  throw std::invalid_argument("no wide flash part " + name);
}

std::vector<std::string> WideFlashPartNames() {
  std::vector<std::string> names;
  for (const Named& part : kParts) names.emplace_back(part.name);
  return names;
}

// The description is copied, not moved, because the same call also reads package from it.
Flash29w::Flash29w(WideFlashDescription description)
    : Flash29w(description, description.package ? *description.package : Tsop48FlashPins()) {}

// Checked() throws before the array is allocated if the description does not fit the pins.
Flash29w::Flash29w(WideFlashDescription description, const WideFlashPinout& pins)
    : memory(Checked(description, pins).size, 0xFF),
      d_(std::move(description)),
      pins_(pins),
      lines_(AddressLines(d_.size) - (d_.wordWide ? 1 : 0)),
      supplyPin_(pins_.vcc),
      protected_(d_.sectors.size(), false),
      eraseSectors_(d_.sectors.size(), false),
      page_(d_.pageBytes) {
  uint32_t start = 0;
  for (uint32_t s : d_.sectors) {
    start_.push_back(start);
    start += s;
  }
  for (int s : d_.protectedSectors) protected_[size_t(s)] = true;
  // Entry i stands for word 0x80 + i: 0 is the lock word, 1 to 4 are factory words and 5 to 8 are
  // free to program. For device 0x00C8 the first factory word becomes 0x10C8.
  protectionRegister.fill(0xFFFF);
  // The factory words carry a number of the part's own.
  for (size_t i = 1; i <= 4; ++i) protectionRegister[i] = uint16_t(0x1000 * i + d_.deviceId);
  protectionRegister[0] = 0xFFFE;  // the factory words come locked
}

// Steps back from the first sector that starts above the address. On the 29LV160B the starts are
// 0, 0x4000, 0x6000, 0x8000 and so on, so 0x7000 finds index 3 and gives sector 2.
int Flash29w::SectorOf(uint32_t byteAddress) const {
  auto next = std::upper_bound(start_.begin(), start_.end(), byteAddress);
  return std::max(0, int(next - start_.begin()) - 1);
}

// Gives the bit latched by Refresh(), or -1 for a pin the chip does not drive. In byte mode that
// includes DQ8 to DQ15, so the pin of DQ15 is free to carry A-1.
int Flash29w::Output(int pin) const {
  if (!driving_) return -1;
  int bits = wordMode_ ? 16 : 8;
  for (int b = 0; b < bits; ++b) {
    if (pins_.data[b] == pin) return (out_ >> b) & 1;
  }
  return -1;
}

void Flash29w::CheckRatings(const SimChipPins& pins, bool vccUp) {
  const uint64_t supply = pins.SupplyGeneration();
  // Voltages are checked again just when the supply generation or the VCC state has changed; a
  // generation of 0 turns this shortcut off. vccUp is part of the test because a high voltage is
  // judged by it.
  if (supply != 0 && supply == ratedSupply_ && vccUp == ratedVccUp_) return;
  ratedSupply_ = supply;
  ratedVccUp_ = vccUp;
  for (int pin = 1; pin <= pins_.pinCount; ++pin) {
    int mv = pins.Millivolts(pin);
    const char* breach = nullptr;
    // Absent pins have number 0 and cannot match, since the loop starts at 1.
    bool idPin = pin == pins_.oe || pin == pins_.address[9] || pin == pins_.reset ||
                 (d_.accHighVoltage && pin == pins_.wpAcc) || pin == pins_.vpp;
    if (pin == pins_.vcc || pin == pins_.vcc2) {
      if (mv > d_.vccAbsoluteMaxMv) breach = "VCC above its absolute maximum";
    } else if (mv >= kHighVoltageMv) {
      breach = !idPin                     ? "a high voltage on a pin rated for none"
               : mv > kIdPinAbsoluteMaxMv ? "above its rating"
               : !vccUp                   ? "a high voltage before VCC"
                                          : nullptr;
    }
    // One bit per pin remembers a breach already reported, so a lasting overvoltage gives one
    // violation and a new one only after the pin has been back within its limits.
    uint64_t bit = uint64_t(1) << (pin - 1);
    if (!breach) {
      breached_ &= ~bit;
    } else if (!(breached_ & bit)) {
      breached_ |= bit;
      Violation(std::to_string(mv) + " mV on pin " + std::to_string(pin) + ": " + breach);
    }
  }
}

void Flash29w::Inputs(const SimChipPins& pins) {
  now_ = pins.Now();
  // Work that was due by now completes first, so the power and VPP tests below see just what is
  // really still running.
  Update();
  // Two VCC pins are joined inside: the part runs from either.
  supplyPin_ = pins_.vcc2 && pins.Millivolts(pins_.vcc2) > pins.Millivolts(pins_.vcc) ? pins_.vcc2 : pins_.vcc;
  int vcc = pins.Millivolts(supplyPin_);
  bool powered = vcc >= d_.vccMinMv && vcc <= d_.vccMaxMv && pins.Grounded(pins_.gnd[0]) &&
                 pins.Grounded(pins_.gnd[1]);
  CheckRatings(pins, powered);
  tempUnprotect_ = powered && pins_.reset && pins.Millivolts(pins_.reset) >= kIdVoltageMinMv;
  bool reset = pins_.reset && pins.Level(pins_.reset) == 0;
  vppMv_ = pins_.vpp ? pins.Millivolts(pins_.vpp) : 0;
  const bool running = phase_ == Phase::kProgram || phase_ == Phase::kErase;
  // A reset during the operation is not reported, only lost power; with neverReady the report is
  // left out.
  if (!powered && powered_ && running && !neverReady) {
    Violation("power lost while the chip was busy: the cells it wrote are undefined");
  }
  // programRefused_ is also set for protection and register operations and for an erase refused
  // for its VPP, so those are not reported here.
  if (powered && running && !VppGood() && !programRefused_) {
    Violation("VPP left its window while the chip was busy: the cells it wrote are undefined");
    Abort();
  }
  if (!powered || reset) {
    Abort();
    powered_ = reading_ = writing_ = driving_ = false;
    return;
  }
  bool poweringUp = !powered_;
  powered_ = true;
  wordMode_ = d_.wordWide && (pins_.byteMode == 0 || pins.Level(pins_.byteMode) == 1);
  address_ = ReadBus(pins, pins_.address, lines_);
  // In byte mode the address becomes a byte address with A-1 as its lowest bit: word 0x555 with
  // A-1 low is 0xAAA.
  if (d_.wordWide && !wordMode_) address_ = address_ << 1 | uint32_t(pins.Level(pins_.data[15]) & 1);
  idVoltage_ = pins.Millivolts(pins_.address[9]) >= kIdVoltageMinMv;
  // Without WE the part writes on CE with OE high.
  int ce = pins.Level(pins_.ce), oe = pins.Level(pins_.oe), we = pins_.we ? pins.Level(pins_.we) : 0;
  bool writing = ce == 0 && we == 0 && oe == 1;
  bool reading = ce == 0 && oe == 0 && (pins_.we == 0 || we == 1);
  if (writing && !writing_) {
    writeAddress_ = address_;
    writeSince_ = now_;
    hvPulse_ = pins.Millivolts(pins_.oe) >= kIdVoltageMinMv;
    // A write already under way when power or reset ends is seen but not carried out.
    writeInhibit_ = poweringUp;
  }
  // Without WE, a read whose CE falls before OE looks like a write at first. It ends with CE still
  // low, and asking for CE high keeps it from being taken as a command.
  if (writing_ && !writing && !writeInhibit_ && (pins_.we || ce == 1)) {
    if (hvPulse_) {
      if (idVoltage_) ProtectPulse();
    } else {
      Command(writeAddress_, writeData_);
    }
  }
  // Sampled after the test above, which needs the data from before the edge.
  if (writing) writeData_ = uint16_t(ReadBus(pins, pins_.data, wordMode_ ? 16 : 8));
  if (reading && !reading_) toggle_ = !toggle_;
  writing_ = writing;
  reading_ = reading;
  Refresh();
}

void Flash29w::Advance(uint64_t ns) {
  now_ += ns;
  Update();
  Refresh();
}

void Flash29w::Refresh() {
  // The value is latched here, so Output() gives a consistent word even when the pins are asked
  // one after the other.
  driving_ = powered_ && reading_;
  if (driving_) out_ = ReadValue();
}

uint16_t Flash29w::ReadValue() const {
  // The order sets the priority: status hides everything while an operation or window is open,
  // then comes the query, then the identifier, then the array.
  if (phase_ != Phase::kIdle) return Status();
  if (query_) return Query();
  if (autoselect_ || idVoltage_) return Autoselect();
  uint32_t a = ByteAddress(address_);
  if (a >= memory.size()) return 0xFFFF;
  uint16_t low = faults.Read(a, memory[a]);
  if (!wordMode_) return low;
  // The lower byte address goes to DQ0 to DQ7: bytes 34 12 in the array read as 0x1234.
  return uint16_t(low | faults.Read(a + 1, memory[a + 1]) << 8);
}

uint16_t Flash29w::Status() const {
  uint16_t status = toggle_ ? 0x40 : 0x00;
  switch (phase_) {
    case Phase::kPageLoad:
    case Phase::kProgram: status |= ~programData_ & 0x80; break;
    case Phase::kFailed: status |= (~programData_ & 0x80) | 0x20; break;
    case Phase::kErase: status |= 0x08; break;
    default: break;
  }
  // Both halves carry the same status. While 0x1234 is programmed, DQ7 of the low byte is 0, so
  // the word reads 0x8080, or 0xC0C0 with the toggle bit set.
  return uint16_t(status | status << 8);
}

uint16_t Flash29w::Autoselect() const {
  // Word address of the cycle: A-1 is not decoded in byte mode.
  uint32_t word = d_.wordWide ? (wordMode_ ? address_ : address_ >> 1) : address_;
  if (d_.protectionRegister && word >= 0x80 && word <= 0x88 && word < d_.size / 2) {
    uint16_t value = protectionRegister[word - 0x80];
    // In byte mode A-1 picks the half of the register word: low at an even address, high at an odd
    // one.
    return wordMode_ ? value : uint16_t((address_ & 1) ? value >> 8 : value & 0xFF);
  }
  // Must come before the switch, where 0x0E & 3 is 2 and would give the protection state instead.
  if (d_.extendedId[0] != 0 && (word & 0xFF) >= 0x0E && (word & 0xFF) <= 0x0F) {
    const uint16_t value = d_.extendedId[(word & 0xFF) - 0x0E];
    return wordMode_ ? value : uint16_t(value & 0xFF);
  }
  uint16_t value = 0;
  switch (word & 3) {
    case 0: value = d_.manufacturerId; break;
    case 1: value = d_.deviceId; break;
    // The sector table counts bytes, so a word address is doubled first. The flag is shown as
    // stored, even while RESET# lifts the protection.
    case 2: value = protected_[size_t(SectorOf(d_.wordWide ? word * 2 : word))] ? 1 : 0; break;
    default: break;
  }
  return wordMode_ ? value : uint16_t(value & 0xFF);
}

uint16_t Flash29w::Query() const {
  // Offset n at word n; in byte mode at byte 2n, A-1 not decoded (as autoselect).
  const uint32_t offset = wordMode_ || !d_.wordWide ? address_ : address_ >> 1;
  switch (offset & 0xFF) {
    case 0x10: return 'Q';
    case 0x11: return 'R';
    case 0x12: return 'Y';
    // The size as a power of two: 4 MiB gives 22.
    case 0x27: return uint16_t(AddressLines(d_.size));
    default: return 0;
  }
}

bool Flash29w::AtQuery(uint32_t address) const {
  if (!d_.wordWide || wordMode_) return (address & 0xFF) == 0x55;
  // Word 0x55 is byte 0xAA, compared with one more address bit than in word mode.
  return (address & 0x1FF) == 0xAA;
}

// Returns to array reads and forgets a page still being loaded; array cells, sector protection and
// the protection register stay as they are.
void Flash29w::Abort() {
  step_ = Step::kRead;
  autoselect_ = false;
  query_ = false;
  phase_ = Phase::kIdle;
  page_.Clear();
}

bool Flash29w::VppGood() const { return !d_.vppMinMv || (vppMv_ >= d_.vppMinMv && vppMv_ <= d_.vppMaxMv); }

void Flash29w::Update() {
  // Both windows are closed before the busy test, and the work counts from the window's end. If 6
  // ms pass in one step after the last page byte, the load closes at 100 us and its 5 ms program
  // is finished in this same call.
  if (phase_ == Phase::kEraseWindow && now_ >= windowEnd_) StartErase(windowEnd_);
  if (phase_ == Phase::kPageLoad && now_ >= loadEnd_) ProgramPage();
  if (neverReady || now_ < busyUntil_) return;
  if (phase_ == Phase::kProgram) {
    // A refused operation leaves programCells_ empty, so it runs its time and changes nothing.
    for (auto [a, value] : programCells_) {
      if (a < memory.size()) memory[a] = value;
    }
    phase_ = programFails_ ? Phase::kFailed : Phase::kIdle;
  } else if (phase_ == Phase::kErase) {
    for (size_t s = 0; s < eraseSectors_.size(); ++s) {
      if (!eraseSectors_[s]) continue;
      std::fill(memory.begin() + std::ptrdiff_t(start_[s]), memory.begin() + std::ptrdiff_t(start_[s] + d_.sectors[s]),
                uint8_t(0xFF));
    }
    phase_ = Phase::kIdle;
  }
}

void Flash29w::Command(uint32_t address, uint16_t data) {
  // Commands are recognised by the low byte; in word mode the upper byte is ignored except as
  // data.
  uint8_t code = uint8_t(data);
  if (phase_ == Phase::kFailed) {
    if (code == 0xF0) Abort();
    return;
  }
  if (phase_ == Phase::kPageLoad) {
    // During a load, F0 is data like other bytes; the load closes by time.
    LoadPage(ByteAddress(address), data);
    return;
  }
  if (phase_ == Phase::kEraseWindow) {
    if (code == 0x30) {
      eraseSectors_[size_t(SectorOf(ByteAddress(address)))] = true;
      windowEnd_ = now_ + d_.eraseWindowNs;
    } else {
      Abort();
    }
    return;
  }
  if (phase_ != Phase::kIdle) return;  // the embedded algorithm ignores writes

  bool at1 = AtUnlock(address, true), at2 = AtUnlock(address, false);
  Step step = step_;
  // A byte that does not continue the sequence falls back to kRead, so a branch below sets step_
  // only to go on.
  step_ = Step::kRead;
  switch (step) {
    case Step::kRead:
    case Step::kU1:
      if (code == 0xF0) {
        autoselect_ = query_ = false;
      } else if (d_.cfiQuery && step == Step::kRead && code == 0x98 && AtQuery(address)) {
        query_ = true;
      } else if (query_) {
        return;  // the query takes nothing but its reset
      } else if (step == Step::kRead && at1 && code == 0xAA) {
        step_ = Step::kU1;
      } else if (step == Step::kU1 && at2 && code == 0x55) {
        step_ = Step::kU2;
      }
      return;
    case Step::kU2:
      if (code == 0xF0) {
        autoselect_ = query_ = false;
      } else if (!at1) {
        return;
      } else if (code == 0x90) {
        autoselect_ = true;
      } else if (code == 0xA0 && !autoselect_) {
        step_ = Step::kProgram;
      } else if (code == 0xC0 && d_.protectionRegister) {
        step_ = Step::kRegister;
      } else if (code == 0x80 && !autoselect_) {
        step_ = Step::kErase;
      } else if (code == 0x60 && d_.softProtect && !autoselect_) {
        step_ = Step::kProtect;
      }
      return;
    case Step::kProgram:
      // On page parts the first data byte opens a load; later bytes follow without a new unlock.
      if (d_.pageBytes) {
        LoadPage(ByteAddress(address), data);
      } else {
        StartProgram(ByteAddress(address), data);
      }
      return;
    case Step::kProtect:
      if (at1 && code == 0xAA) step_ = Step::kPU1;
      return;
    case Step::kPU1:
      if (at2 && code == 0x55) step_ = Step::kPU2;
      return;
    case Step::kPU2: SoftProtect(address, code); return;
    case Step::kRegister: ProgramRegister(address, data); return;
    case Step::kErase:
      if (at1 && code == 0xAA) step_ = Step::kEU1;
      return;
    case Step::kEU1:
      if (at2 && code == 0x55) step_ = Step::kEU2;
      return;
    case Step::kEU2:
      // Clears the picks of an earlier erase, which would otherwise be erased again along with the
      // new sector.
      eraseSectors_.assign(eraseSectors_.size(), false);
      if (code == 0x10 && at1) {
        eraseSectors_.assign(eraseSectors_.size(), true);
        StartErase(now_);
      } else if (code == 0x30) {
        eraseSectors_[size_t(SectorOf(ByteAddress(address)))] = true;
        phase_ = Phase::kEraseWindow;
        windowEnd_ = now_ + d_.eraseWindowNs;
      }
      return;
  }
}

bool Flash29w::AtUnlock(uint32_t address, bool first) const {
  if (!d_.wordWide) return (address & d_.byteUnlockMask) == (first ? d_.byteUnlock1 : d_.byteUnlock2);
  uint32_t word = first ? d_.wordUnlock1 : d_.wordUnlock2;
  if (wordMode_) return (address & d_.wordUnlockMask) == word;
  // Word 0x5555 matches at byte 0xAAAA as well as at 0xAAAB.
  if (!d_.byteModeDecodesAMinus1) return ((address >> 1) & d_.wordUnlockMask) == word;
  // A-1 decoded: word 0x555 is byte 0xAAA, word 0x2AA byte 0x555.
  return (address & (d_.wordUnlockMask << 1 | 1)) == (word << 1 | (first ? 0 : 1));
}

// Programming only clears bits: a 1 over a 0, or a cell that will not take,
// runs into the time limit and shows DQ5.
void Flash29w::StartProgram(uint32_t byteAddress, uint16_t data) {
  phase_ = Phase::kProgram;
  programAddress_ = byteAddress;
  programData_ = data;
  programCells_.clear();
  programRefused_ = (protected_[size_t(SectorOf(byteAddress))] && !tempUnprotect_) || !VppGood();
  programFails_ = false;
  if (programRefused_) {
    // A refused program shows status for 2 us and then returns to array reads.
    busyUntil_ = now_ + 2'000;
    return;
  }
  for (int i = 0; i < (wordMode_ ? 2 : 1); ++i) {
    uint32_t a = byteAddress + uint32_t(i);
    uint8_t cell = a < memory.size() ? memory[a] : 0xFF;
    uint8_t wanted = uint8_t(data >> (8 * i));
    // Cell 0x7F programmed with 0xFF stays 0x7F, which differs from the wanted byte, so the
    // operation fails after programMaxNs. One failing byte fails the word, yet both results are
    // stored.
    uint8_t got = uint8_t(cell & (wanted | faults.Stuck(a)));
    programCells_.emplace_back(a, got);
    programFails_ = programFails_ || got != wanted;
  }
  busyUntil_ = now_ + (programFails_ || d_.worstCase ? d_.programMaxNs : d_.programNs);
}

void Flash29w::LoadPage(uint32_t byteAddress, uint16_t data) {
  if (phase_ == Phase::kIdle) {
    page_.Clear();
    phase_ = Phase::kPageLoad;
  }
  for (uint32_t i = 0; i < (wordMode_ ? 2u : 1u); ++i) {
    // A byte outside the page is reported and does not extend the load, because the window is
    // moved only after the bytes are accepted.
    if (!page_.Put(byteAddress + i, uint8_t(data >> (8 * i)))) {
      Violation("page load at " + Hex(byteAddress, 6) + " outside the page at " + Hex(page_.PageStart(), 6));
      return;
    }
  }
  programData_ = data;
  loadEnd_ = now_ + d_.pageLoadWindowNs;
}

// The load window ran out: the loaded bytes program together.
void Flash29w::ProgramPage() {
  // Read before page_ is cleared at the end.
  const uint32_t start = page_.PageStart();
  phase_ = Phase::kProgram;
  programCells_.clear();
  programFails_ = false;
  programRefused_ = (protected_[size_t(SectorOf(start))] && !tempUnprotect_) || !VppGood();
  for (uint32_t offset = 0; !programRefused_ && offset < page_.PageSize(); ++offset) {
    uint32_t a = start + offset;
    // Bytes that were not loaded keep their old contents: there is no erase before this program.
    if (!page_.Filled(offset) || a >= memory.size()) continue;
    uint8_t wanted = page_.Data(offset);
    uint8_t got = uint8_t(memory[a] & (wanted | faults.Stuck(a)));
    programCells_.emplace_back(a, got);
    programFails_ = programFails_ || got != wanted;
  }
  uint64_t time = programFails_ || d_.worstCase ? d_.pageProgramMaxNs : d_.pageProgramNs;
  // Counted from the end of the window, so a late call does not lengthen the program.
  busyUntil_ = loadEnd_ + (programRefused_ ? 2'000 : time);
  page_.Clear();
}

// 0x40 unprotects every sector, 0x20 protects the one addressed.
void Flash29w::SoftProtect(uint32_t address, uint8_t code) {
  // Another code drops the sequence with no busy time.
  if (code != 0x40 && code != 0x20) return;
  // With VPP out of its window the flags stay as they are, but the chip still goes through the
  // busy time below.
  if (VppGood()) {
    if (code == 0x40) {
      protected_.assign(protected_.size(), false);
    } else {
      protected_[size_t(SectorOf(ByteAddress(address)))] = true;
    }
  }
  phase_ = Phase::kProgram;
  programCells_.clear();
  programRefused_ = true;  // no cell of the array changes
  programFails_ = false;
  programData_ = 0xFFFF;
  busyUntil_ = now_ + d_.softProtectNs;
}

void Flash29w::ProgramRegister(uint32_t address, uint16_t data) {
  uint32_t word = wordMode_ ? address : address >> 1;
  // The half not addressed is filled with ones, which leave it unchanged in the AND below: 0x34 at
  // byte 0x10A becomes 0xFF34 for word 0x85.
  if (!wordMode_) data = (address & 1) ? uint16_t(data << 8 | 0xFF) : uint16_t(data | 0xFF00);
  if (word < 0x80 || word > 0x88) {
    Violation("protection register program outside words 0x80..0x88: " + Hex(word, 4));
    return;
  }
  size_t i = word - 0x80;
  if (i >= 1 && i <= 4) {
    Violation("protection register program into a factory word: " + Hex(word, 4));
    return;
  }
  // The lock guards words 0x85 to 0x88; the lock word itself can still have bits cleared.
  if (i >= 5 && ProtectionRegisterLocked()) {
    Violation("protection register program after the register was locked: " + Hex(word, 4));
    return;
  }
  // Bits can go from 1 to 0 but not back. The register takes the value at once, while the array
  // path waits for Update().
  protectionRegister[i] &= data;
  phase_ = Phase::kProgram;
  programCells_.clear();
  programRefused_ = true;  // no cell of the array changes
  programFails_ = false;
  programData_ = data;
  busyUntil_ = now_ + (d_.worstCase ? d_.programMaxNs : d_.programNs);
}

void Flash29w::StartErase(uint64_t at) {
  uint64_t count = 0;
  // With VPP out of its window each picked sector is dropped below, and the flag keeps Inputs()
  // from reporting that VPP as lost during the erase.
  programRefused_ = !VppGood();
  for (size_t s = 0; s < eraseSectors_.size(); ++s) {
    if (eraseSectors_[s] && ((protected_[s] && !tempUnprotect_) || programRefused_)) eraseSectors_[s] = false;
    if (eraseSectors_[s]) ++count;
  }
  phase_ = Phase::kErase;
  // Sectors erase one after the other: a chip erase of the 29F400T takes 11 x 1 s. With none left,
  // the chip shows busy for 100 us.
  busyUntil_ = at + (count ? count * (d_.worstCase ? d_.sectorEraseMaxNs : d_.sectorEraseNs) : 100'000);
}

void Flash29w::ProtectPulse() {
  uint64_t width = now_ - writeSince_;
  // A6 of the cycle's address: bit 6 of the word address in word mode.
  bool a6 = ((d_.wordWide && !wordMode_ ? writeAddress_ >> 1 : writeAddress_) >> 6) & 1;
  // A6 high unprotects the whole chip and A6 low protects the addressed sector. A pulse that is
  // too short changes nothing and is reported, with its width cut to whole microseconds.
  if (a6) {
    if (width >= d_.unprotectPulseNs) {
      protected_.assign(protected_.size(), false);
    } else {
      Violation("unprotect pulse of " + std::to_string(width / 1000) + " us, under " +
                std::to_string(d_.unprotectPulseNs / 1000) + " us");
    }
  } else if (width >= d_.protectPulseNs) {
    protected_[size_t(SectorOf(ByteAddress(writeAddress_)))] = true;
  } else {
    Violation("protect pulse of " + std::to_string(width / 1000) + " us, under " +
              std::to_string(d_.protectPulseNs / 1000) + " us");
  }
}
