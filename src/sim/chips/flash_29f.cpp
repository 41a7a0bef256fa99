/*
 * Models a 32-pin byte-wide flash at its pins and builds the descriptions of the parts it can
 * play. Inputs() samples the socket, turns CE, OE and WE levels into write cycles and hands each
 * finished one to Command(), which walks the unlock steps and starts a program or an erase. Those
 * set phase_ and an end time; Update() stores the result once now_ reaches it, and Refresh() then
 * picks status, identifier or cell data for the outputs. Whatever moves now_ must call Update()
 * before phase_ is looked at, as Inputs() and Advance() do.
 */
#include "sim/chips/flash_29f.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

constexpr int kVccPin = 32;
constexpr int kGndPin = 16;
constexpr int kCePin = 22;
constexpr int kOePin = 24;
constexpr int kWePin = 31;
constexpr int kA9Pin = 26;
constexpr int kResetPin = 1;  // A18 on parts without RESET#

constexpr uint32_t K = 1024;
constexpr int kVccAbsoluteMaxMv = 7000;
constexpr int kIdPinAbsoluteMaxMv = 12500;  // A9, OE and RESET#

FlashDescription Make(std::string name, std::vector<uint32_t> sectors, uint8_t manufacturer,
                      uint8_t device) {
  FlashDescription d;
  d.name = std::move(name);
  // The sizes are summed before the next line moves the vector away; the other order would leave
  // size at 0.
  for (uint32_t s : sectors) d.size += s;
  d.sectors = std::move(sectors);
  d.manufacturerId = manufacturer;
  d.deviceId = device;
  return d;
}

// Boot-block layout: main sectors, then (top boot) a half-size sector, two
// parameter sectors and the boot sector, or the same mirrored at the bottom.
std::vector<uint32_t> BootLayout(bool top, int mainCount, uint32_t main, uint32_t half, uint32_t param,
                                 uint32_t boot) {
  // Flash29F002(true) gives 64, 64, 64, 32, 8, 8 and 16 KiB, 256 KiB in all; the bottom part has
  // the same list reversed, with the 16 KiB boot sector at address 0.
  std::vector<uint32_t> sectors(size_t(mainCount), main);
  for (uint32_t s : {half, param, param, boot}) sectors.push_back(s);
  if (!top) std::reverse(sectors.begin(), sectors.end());
  return sectors;
}

// The command decoder of these parts looks at A10..A0 only.
FlashDescription ShortUnlock(FlashDescription d) {
  // The long addresses still work under this mask: 0x5555 & 0x7FF is 0x555 and 0x2AAA & 0x7FF is
  // 0x2AA.
  d.unlock1 = 0x555;
  d.unlock2 = 0x2AA;
  d.unlockMask = 0x7FF;
  return d;
}

}  // namespace

FlashDescription Flash29fUniform(std::string name, uint32_t size, uint32_t sectorSize, uint8_t manufacturer,
                                 uint8_t device) {
  std::vector<uint32_t> sectors;
  // A sector size of 0 would divide by zero; the list stays empty instead and Checked() refuses it
  // in the constructor.
  if (sectorSize) sectors.assign(size / sectorSize, sectorSize);
  FlashDescription d = Make(std::move(name), std::move(sectors), manufacturer, device);
  // The requested size replaces the sum of the sectors, so a size that is not a multiple of
  // sectorSize shows up as a mismatch in Checked().
  d.size = size;
  return d;
}

FlashDescription AtWorstCase(FlashDescription d) {
  d.worstCase = true;
  return d;
}

FlashDescription Flash29F010() { return Flash29fUniform("29F010", 128 * K, 16 * K, 0x01, 0x20); }

FlashDescription Flash29F040() { return Flash29fUniform("29F040", 512 * K, 64 * K, 0x01, 0xA4); }

FlashDescription Flash39VF010() {
  FlashDescription d = Flash29fUniform("SST39VF010", 128 * K, 4 * K, 0xBF, 0xD5);
  d.vccMinMv = 2700;
  d.vccMaxMv = 3600;
  d.programNs = 14'000;
  d.programMaxNs = 20'000;
  d.sectorEraseNs = 18'000'000;
  d.sectorEraseMaxNs = 25'000'000;
  d.chipEraseNs = 70'000'000;
  d.chipEraseMaxNs = 100'000'000;
  d.highVoltageProtection = false;
  return d;
}

FlashDescription Flash39SF040() {
  // Times, manufacturer and the lack of high-voltage protection come from the 39VF010. Size and
  // sectors have to be replaced together, since Checked() compares them.
  FlashDescription d = Flash39VF010();
  FlashDescription sizes = Flash29fUniform("SST39SF040", 512 * K, 4 * K, 0xBF, 0xB7);
  d.name = sizes.name;
  d.size = sizes.size;
  d.sectors = sizes.sectors;
  d.deviceId = sizes.deviceId;
  d.vccMinMv = 4500;
  d.vccMaxMv = 5500;
  return d;
}

FlashDescription Flash39VF040() {
  FlashDescription d = Flash39VF010();
  FlashDescription sizes = Flash29fUniform("SST39VF040", 512 * K, 4 * K, 0xBF, 0xD7);
  d.name = sizes.name;
  d.size = sizes.size;
  d.sectors = sizes.sectors;
  d.deviceId = sizes.deviceId;
  return d;
}

FlashDescription Flash29F001(bool top) {
  return Make(top ? "29F001T" : "29F001B", BootLayout(top, 6, 16 * K, 16 * K, 4 * K, 8 * K), 0x01,
              top ? 0xED : 0x6D);
}

FlashDescription Flash29F002(bool top) {
  FlashDescription d = ShortUnlock(Make(top ? "29F002T" : "29F002B",
                                        BootLayout(top, 3, 64 * K, 32 * K, 8 * K, 16 * K), 0x01,
                                        top ? 0xB0 : 0x34));
  // Pin 1 is free for RESET# because 256 KiB needs just A0 to A17.
  d.resetPin = true;
  return d;
}

FlashDescription Flash29F004(bool top) {
  return ShortUnlock(Make(top ? "29F004T" : "29F004B", BootLayout(top, 7, 64 * K, 32 * K, 8 * K, 16 * K),
                          0x01, top ? 0x77 : 0x7B));
}

namespace {

const FlashDescription& Checked(const FlashDescription& d) {
  auto fail = [&](const char* why) { throw std::invalid_argument(d.name + ": " + why); };
  int lines = AddressLines(d.size);
  if (lines == 0 || lines > (d.resetPin ? 18 : 19)) fail("size does not fit the pin-out");
  // 64 bits wide, so that huge sector sizes cannot wrap round to a sum that happens to equal the
  // size.
  uint64_t total = 0;
  for (uint32_t s : d.sectors) {
    // An empty sector would share its start with the next one, and SectorOf() could not return it.
    if (s == 0) fail("empty sector");
    total += s;
  }
  if (d.sectors.empty() || total != d.size) fail("sectors do not add up to the size");
  for (int s : d.protectedSectors) {
    if (s < 0 || size_t(s) >= d.sectors.size()) fail("protected sector out of range");
  }
  return d;
}

}  // namespace

// memory is declared first in the class, so Checked() sees the description before it is moved
// from; the initialisers after that read description_ instead of the parameter.
Flash29f::Flash29f(FlashDescription description)
    : memory(Checked(description).size, 0xFF),
      description_(std::move(description)),
      pins_(ByteWidePins(32)),
      lines_(AddressLines(description_.size)),
      protected_(description_.sectors.size(), false),
      outputs_(pins_->data),
      eraseSectors_(description_.sectors.size(), false) {
  for (int i = 0; i < 18; ++i) addressPins_[i] = pins_->address[i];
  addressPins_[18] = kResetPin;  // A18
  // Address pins above the part's lines are marked as bit pin - 1 for the ratings check. A 128 KiB
  // part has 17 lines, so entries 17 and 18 are marked; pin 1 is left out where it is RESET#.
  for (int i = lines_; i < 19; ++i) {
    if (addressPins_[i] != kResetPin || !description_.resetPin) unconnected_ |= uint64_t(1) << (addressPins_[i] - 1);
  }
  uint32_t start = 0;
  for (uint32_t s : description_.sectors) {
    sectorStart_.push_back(start);
    start += s;
  }
  for (int s : description_.protectedSectors) protected_[size_t(s)] = true;
}

// Finds the first sector that starts above the address and steps back one. With 16 KiB sectors,
// 0x4000 finds the start 0x8000 at index 2 and gives sector 1. An address past the end gives the
// last sector.
int Flash29f::SectorOf(uint32_t address) const {
  auto next = std::upper_bound(sectorStart_.begin(), sectorStart_.end(), address);
  return int(next - sectorStart_.begin()) - 1;
}

void Flash29f::Protect(int sector, bool on) { protected_.at(size_t(sector)) = on; }

bool Flash29f::Protected(int sector) const { return protected_.at(size_t(sector)); }

// Temporary unprotection lifts the lock without touching protected_, so the flags hold again when
// pin 1 leaves the high voltage.
bool Flash29f::Locked(int sector) const { return protected_[size_t(sector)] && !tempUnprotect_; }

uint8_t Flash29f::Cell(uint32_t address) const {
  return address < memory.size() ? faults.Read(address, memory[address]) : 0xFF;
}

// Also fills levels_, from which Inputs() takes its address, control and data levels, so it has to
// run before them.
void Flash29f::CheckRatings(const SimChipPins& pins, bool vccUp) {
  SupplyGuard::Ratings ratings{32, kVccPin, kVccAbsoluteMaxMv, kA9Pin, kIdPinAbsoluteMaxMv};
  ratings.more[0] = {kOePin, kIdPinAbsoluteMaxMv};
  if (description_.resetPin) ratings.more[1] = {kResetPin, kIdPinAbsoluteMaxMv};
  ratings.unconnected = unconnected_;
  levels_.Take(pins, 32);
  for (std::string& breach : guard_.Check(pins, levels_, ratings, vccUp)) Violation(std::move(breach));
}

void Flash29f::Inputs(const SimChipPins& pins) {
  now_ = pins.Now();
  // Runs before the new levels are looked at, so a cycle whose time was already up stores its
  // result even if this very change removes power or resets the chip.
  Update();
  int vcc = pins.Millivolts(kVccPin);
  bool powered = vcc >= description_.vccMinMv && vcc <= description_.vccMaxMv && pins.Grounded(kGndPin);
  CheckRatings(pins, powered);
  bool reset = false;
  tempUnprotect_ = false;
  if (powered && description_.resetPin) {
    tempUnprotect_ = pins.Millivolts(kResetPin) >= kIdVoltageMinMv;
    reset = pins.Level(kResetPin) == 0;
  }
  if (!powered || reset) {
    // Power loss or a hardware reset ends whatever ran; the chip comes back reading.
    Abort();
    powered_ = false;
    // Clearing writing_ drops a write that was in progress: its end is not seen later, and no
    // command is taken from it.
    reading_ = writing_ = oeLow_ = false;
    outputs_.Float();
    return;
  }
  // True after a hardware reset too, because that path also clears powered_.
  bool poweringUp = !powered_;
  powered_ = true;

  // The levels the ratings check just took: the socket is not asked twice.
  address_ = levels_.Bus(addressPins_, lines_);
  idVoltage_ = pins.Millivolts(kA9Pin) >= kIdVoltageMinMv;
  int ce = levels_[kCePin];
  int oe = levels_[kOePin];
  int we = levels_[kWePin];
  bool writing = ce == 0 && we == 0 && oe == 1;
  bool reading = ce == 0 && oe == 0 && we == 1;
  // oeLow_ still holds the previous sample here and is updated just below.
  if (!poweringUp && oeLow_ && writing && !writing_) Violation("OE rose while CE and WE were low");
  oeLow_ = oe == 0;

  // Address and pulse kind are latched as the write begins; address changes later in the cycle
  // have no effect.
  if (writing && !writing_) {
    writeAddress_ = address_;
    writeSince_ = now_;
    hvPulse_ = pins.Millivolts(kOePin) >= kIdVoltageMinMv;
    // A write that was already under way as power came up is not taken.
    writeInhibit_ = poweringUp;
  }
  if (writing_ && !writing && !writeInhibit_) {
    // The data as it stood before the rising edge: data that changes with the
    // edge is not held long enough.
    if (hvPulse_) {
      if (idVoltage_) ProtectPulse();
    } else {
      Command(writeAddress_, writeData_);
    }
  }
  // Comes after the end-of-write test above, so Command() gets the sample from before the edge.
  if (writing) writeData_ = uint8_t(levels_.Bus(pins_->data, 8));
  // DQ6 flips once as a read begins, so two polls in a row differ in bit 0x40 while a read held
  // low keeps its value.
  if (reading && !reading_) toggle_ = !toggle_;
  writing_ = writing;
  reading_ = reading;
  Refresh();
}

SimSupplyWindow Flash29f::SupplyWindow() const {
  return {kVccPin, description_.vccMinMv, description_.vccMaxMv};
}

void Flash29f::Advance(uint64_t ns) {
  now_ += ns;
  Update();
  // A read held through the end of a cycle thereby changes from status to data without a pin
  // moving.
  Refresh();
}

void Flash29f::Refresh() {
  if (!powered_ || !reading_) {
    outputs_.Float();
  } else if (phase_ != Phase::kIdle) {
    outputs_.Drive(Status());
  } else if (autoselect_ || idVoltage_) {
    outputs_.Drive(Autoselect());
  } else {
    outputs_.Drive(Cell(address_));
  }
}

uint8_t Flash29f::Status() const {
  // DQ7 is the complement of the byte being programmed: for 0x55, polls give 0x80 or 0xC0 until
  // the cell data, with DQ7 at 0, comes back.
  uint8_t status = toggle_ ? 0x40 : 0x00;
  switch (phase_) {
    case Phase::kProgram: status |= ~programData_ & 0x80; break;
    case Phase::kFailed: status |= (~programData_ & 0x80) | 0x20; break;
    case Phase::kErase: status |= 0x08; break;
    default: break;  // erase time-out: DQ7 and DQ3 low
  }
  return status;
}

uint8_t Flash29f::Autoselect() const {
  switch (address_ & 3) {
    case 0: return description_.manufacturerId;
    case 1: return description_.deviceId;
    case 2: return protected_[size_t(SectorOf(address_))] ? 0x01 : 0x00;
    default: return 0x00;
  }
}

// Cells change in Update() alone, so an operation ended here leaves the array as it was.
void Flash29f::Abort() {
  step_ = Step::kRead;
  autoselect_ = false;
  phase_ = Phase::kIdle;
}

void Flash29f::Update() {
  // The erase counts from the end of the window, not from now_. After one long step the lines
  // below can therefore finish it in the same call.
  if (phase_ == Phase::kEraseWindow && now_ >= windowEnd_) StartErase(windowEnd_);
  // neverReady holds a program or erase open, but the erase window above still runs out.
  if (neverReady || now_ < busyUntil_) return;
  if (phase_ == Phase::kProgram) {
    if (!programRefused_ && programAddress_ < memory.size()) memory[programAddress_] = programResult_;
    phase_ = programFails_ ? Phase::kFailed : Phase::kIdle;
  } else if (phase_ == Phase::kErase) {
    for (size_t s = 0; s < eraseSectors_.size(); ++s) {
      if (!eraseSectors_[s]) continue;
      uint32_t end = std::min<uint32_t>(sectorStart_[s] + description_.sectors[s], uint32_t(memory.size()));
      for (uint32_t a = sectorStart_[s]; a < end; ++a) memory[a] = 0xFF;
    }
    phase_ = Phase::kIdle;
  }
}

void Flash29f::Command(uint32_t address, uint8_t data) {
  if (phase_ == Phase::kFailed) {
    // Exceeded timing limits: only a reset brings the chip back.
    if (data == 0xF0) Abort();
    return;
  }
  if (phase_ == Phase::kEraseWindow) {
    if (data == 0x30) {
      eraseSectors_[size_t(SectorOf(address))] = true;
      windowEnd_ = now_ + description_.eraseWindowNs;
    } else {
      Abort();  // anything else within the time-out cancels the erase
    }
    return;
  }
  if (phase_ != Phase::kIdle) return;  // the embedded algorithm ignores writes

  uint32_t mask = description_.unlockMask;
  bool at1 = (address & mask) == (description_.unlock1 & mask);
  bool at2 = (address & mask) == (description_.unlock2 & mask);
  Step step = step_;
  // Back to kRead by default: a byte that does not fit abandons the sequence. AA, AA, 55 does not
  // unlock, since the second AA is spent on the reset.
  step_ = Step::kRead;
  switch (step) {
    case Step::kRead:
    case Step::kUnlocked1:
      if (data == 0xF0) {
        autoselect_ = false;
      } else if (step == Step::kRead && at1 && data == 0xAA) {
        step_ = Step::kUnlocked1;
      } else if (step == Step::kUnlocked1 && at2 && data == 0x55) {
        step_ = Step::kUnlocked2;
      }
      return;
    case Step::kUnlocked2:
      if (data == 0xF0) {
        autoselect_ = false;
      } else if (!at1) {
        return;
      } else if (data == 0x90) {
        // Autoselect stays on until F0 or an abort; meanwhile A0 and 80 are not taken.
        autoselect_ = true;
      } else if (data == 0xA0 && !autoselect_) {
        step_ = Step::kProgram;
      } else if (data == 0x80 && !autoselect_) {
        step_ = Step::kErase;
      }
      return;
    case Step::kProgram:
      // Whatever byte comes here is data, F0 included.
      StartProgram(address, data);
      return;
    case Step::kErase:
      if (at1 && data == 0xAA) step_ = Step::kEraseUnlocked1;
      return;
    case Step::kEraseUnlocked1:
      if (at2 && data == 0x55) step_ = Step::kEraseUnlocked2;
      return;
    case Step::kEraseUnlocked2:
      if (data == 0x10 && at1) {
        // Chip erase picks the whole array and starts at once, while a sector erase first waits
        // for further sectors.
        eraseSectors_.assign(eraseSectors_.size(), true);
        chipErase_ = true;
        StartErase(now_);
      } else if (data == 0x30) {
        chipErase_ = false;
        eraseSectors_.assign(eraseSectors_.size(), false);
        eraseSectors_[size_t(SectorOf(address))] = true;
        phase_ = Phase::kEraseWindow;
        windowEnd_ = now_ + description_.eraseWindowNs;
      }
      return;
  }
}

void Flash29f::StartProgram(uint32_t address, uint8_t data) {
  phase_ = Phase::kProgram;
  programAddress_ = address;
  programData_ = data;
  programRefused_ = Locked(SectorOf(address));
  if (programRefused_) {
    programFails_ = false;
    busyUntil_ = now_ + description_.protectedProgramNs;
    return;
  }
  // Programming only clears bits; a 1 over a 0, or a cell that will not take,
  // runs into the time limit.
  uint8_t cell = address < memory.size() ? memory[address] : 0xFF;
  // Cell 0xF0 programmed with 0x3C gives 0x30, which differs from the data, so the cycle runs for
  // programLimitNs and ends in kFailed. The bits that did clear are stored all the same. Bits set
  // in Stuck() keep the cell's value.
  programResult_ = uint8_t(cell & (data | faults.Stuck(address)));
  programFails_ = programResult_ != data;
  const FlashDescription& d = description_;
  busyUntil_ = now_ + (programFails_ ? d.programLimitNs : d.worstCase ? d.programMaxNs : d.programNs);
}

void Flash29f::StartErase(uint64_t at) {
  const FlashDescription& d = description_;
  uint64_t count = 0;
  bool all = true;
  for (size_t s = 0; s < eraseSectors_.size(); ++s) {
    // Locked sectors drop out of the erase without an error, and if none is left the chip just
    // shows busy for protectedEraseNs.
    if (eraseSectors_[s] && Locked(int(s))) eraseSectors_[s] = false;
    if (eraseSectors_[s]) ++count;
    all = all && eraseSectors_[s];
  }
  uint64_t ns = count * (d.worstCase ? d.sectorEraseMaxNs : d.sectorEraseNs);
  // A whole chip may erase faster than its sectors one after the other.
  const uint64_t chipNs = d.worstCase ? d.chipEraseMaxNs : d.chipEraseNs;
  // The chip time applies when no sector was locked: the 39SF040 takes 70 ms rather than 128 x 18
  // ms. The 29F040 has no chip time and takes 8 x 1 s.
  if (chipErase_ && all && chipNs != 0) ns = chipNs;
  phase_ = Phase::kErase;
  busyUntil_ = at + (count ? ns : d.protectedEraseNs);
}

void Flash29f::ProtectPulse() {
  if (!description_.highVoltageProtection) return;
  uint64_t width = now_ - writeSince_;
  // Address bit 6 picks the action: set clears the protection of the whole chip, clear protects
  // the addressed sector. A pulse below the required width changes nothing.
  if ((writeAddress_ >> 6) & 1) {
    if (width >= description_.unprotectPulseNs) protected_.assign(protected_.size(), false);
  } else if (width >= description_.protectPulseNs) {
    protected_[size_t(SectorOf(writeAddress_))] = true;
  }
}
