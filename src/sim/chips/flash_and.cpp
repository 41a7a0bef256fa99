/*
 * Simulates a 16-bit flash part at pin level, turning voltages and levels into write cycles,
 * commands, timed operations and driven data. Inputs settles what is due, checks ratings and
 * supply, and hands a finished write cycle to Write, which takes it as program data or passes it
 * to Command. Starting a program or erase only records what is to happen and when; Settle applies
 * it once now_ reaches opEnd_, so Inputs and Advance call it before they refresh the outputs.
 * Cells live in a sparse map of sectors, where an absent sector reads as erased.
 */
#include "sim/chips/flash_and.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "sim/chips/chip_common.h"

namespace {

constexpr uint8_t kReadArray = 0x00;
constexpr uint8_t kReset = 0xF0;
constexpr uint8_t kResetAlso = 0xFF;
constexpr uint8_t kReadStatus = 0x70;
constexpr uint8_t kProgramSetup = 0x40;
constexpr uint8_t kUnlock1 = 0xAA;
constexpr uint8_t kUnlock2 = 0x55;
constexpr uint8_t kIdentifier = 0x90;
constexpr uint8_t kEraseSetup = 0x80;
constexpr uint8_t kChipErase = 0x10;
constexpr uint8_t kReady = 0x80;
constexpr uint8_t kProgramError = 0x10;

}  // namespace

AndFlashDescription FlashHN29V25611() { return {}; }

AndFlash::AndFlash(AndFlashDescription description, const WideFlashPinout& pins)
    : d_(std::move(description)), pins_(pins) {
  if (pins_.we == 0) throw std::invalid_argument(d_.name + ": a pin-out without WE");
  // The size must be a power of two because Byte, Plant and ByteOf wrap addresses with size - 1 as
  // a mask.
  if (d_.sectorBytes == 0 || d_.size < d_.sectorBytes || d_.size != PowerOfTwoAtLeast(d_.size) ||
      d_.size % d_.sectorBytes != 0) {
    throw std::invalid_argument(d_.name + ": the size is no power of two of whole sectors");
  }
  // wordLines is the number of word address bits the size needs: 32 MiB is 2^25 bytes, so the loop
  // stops at 24. lines_ then counts wired address pins up to that number and ends at the first
  // zero entry.
  int wordLines = 0;
  while ((uint64_t(2) << wordLines) < d_.size) ++wordLines;
  while (lines_ < int(std::size(pins_.address)) && lines_ < wordLines && pins_.address[lines_]) ++lines_;
}

uint8_t AndFlash::Byte(uint32_t address) const {
  address &= d_.size - 1;
  auto sector = sectors_.find(address / d_.sectorBytes);
  return sector == sectors_.end() ? 0xFF : sector->second[address % d_.sectorBytes];
}

void AndFlash::Plant(uint32_t address, uint8_t value) {
  address &= d_.size - 1;
  auto sector = sectors_.find(address / d_.sectorBytes);
  if (sector == sectors_.end()) {
    // Storing 0xFF in an absent sector changes nothing a read can see, so no storage is made for
    // it.
    if (value == 0xFF) return;
    sector = sectors_.emplace(address / d_.sectorBytes, std::vector<uint8_t>(d_.sectorBytes, 0xFF)).first;
  }
  sector->second[address % d_.sectorBytes] = value;
}

uint8_t AndFlash::Status() const { return uint8_t((Busy() ? 0 : kReady) | errors_); }

void AndFlash::Inputs(const SimChipPins& pins) {
  // Advance may already have carried the clock past the time the pins report, and it must not run
  // backwards.
  now_ = std::max(now_, pins.Now());
  // Settling comes before the power check, so an operation whose time is up is stored and not
  // reported as lost.
  Settle();
  CheckRatings(pins);
  int vcc = std::max(pins.Millivolts(pins_.vcc), pins_.vcc2 ? pins.Millivolts(pins_.vcc2) : 0);
  bool powered = vcc >= d_.vccMinMv && vcc <= d_.vccMaxMv &&
                 (pins.Grounded(pins_.gnd[0]) || pins.Grounded(pins_.gnd[1]));
  if (!powered) {
    if (powered_) PowerLost();
    powered_ = reading_ = writing_ = false;
    Refresh();
    return;
  }
  const bool poweringUp = !powered_;
  powered_ = true;
  address_ = ReadBus(pins, pins_.address, lines_);
  int ce = pins.Level(pins_.ce), oe = pins.Level(pins_.oe), we = pins.Level(pins_.we);
  bool writing = ce == 0 && we == 0 && oe == 1;
  bool reading = ce == 0 && oe == 0 && we == 1;
  // The address is held from the first call that sees the cycle, while the data is sampled again
  // on each call until the cycle ends. Write therefore gets the last data seen before that end.
  if (writing && !writing_) {
    writeAddress_ = address_;
    writeInhibit_ = poweringUp;
  }
  if (writing) writeData_ = uint16_t(ReadBus(pins, pins_.data, 16));
  if (writing_ && !writing && !writeInhibit_) Write(writeAddress_, writeData_);
  writing_ = writing;
  reading_ = reading;
  Refresh();
}

void AndFlash::Advance(uint64_t ns) {
  now_ += ns;
  Settle();
  // A reader that holds CE and OE low sees the ready bit change here without a pin moving.
  Refresh();
}

int AndFlash::Output(int pin) const {
  if (!driving_) return -1;
  for (int b = 0; b < 16; ++b) {
    if (pins_.data[b] == pin) return (out_ >> b) & 1;
  }
  return -1;
}

void AndFlash::CheckRatings(const SimChipPins& pins) {
  const uint64_t supply = pins.SupplyGeneration();
  // An unchanged nonzero generation means these supplies were already checked. Zero is not taken
  // as a match, so the pins are then checked on each call.
  if (supply != 0 && supply == ratedSupply_) return;
  ratedSupply_ = supply;
  for (int pin = 1; pin <= pins_.pinCount; ++pin) {
    int mv = pins.Millivolts(pin);
    uint64_t bit = uint64_t(1) << (pin - 1);
    if (mv <= d_.vccAbsoluteMaxMv) {
      breached_ &= ~bit;
    } else if (!(breached_ & bit)) {
      breached_ |= bit;
      bool vcc = pin == pins_.vcc || pin == pins_.vcc2;
      Violation(std::to_string(mv) + " mV on pin " + std::to_string(pin) + ": " +
                (vcc ? "VCC above its absolute maximum" : "a supply above the part's absolute maximum"));
    }
  }
}

void AndFlash::PowerLost() {
  if (op_ == Op::kProgram) Violation("power lost while word " + Hex(opWord_, 6) + " was programmed");
  if (op_ == Op::kErase) Violation("power lost during the chip erase");
  op_ = Op::kNone;
  mode_ = Mode::kArray;
  step_ = Step::kIdle;
  errors_ = 0;
}

void AndFlash::Write(uint32_t word, uint16_t data) {
  if (Busy()) {
    if (uint8_t(data) == kReadStatus) {
      mode_ = Mode::kStatus;
      return;
    }
    Violation("write of " + Hex(data, 4) + " at word " + Hex(word, 6) + " while the " +
              (op_ == Op::kErase ? "chip erase" : "program") + " runs");
    return;
  }
  // Program data must be taken before Command sees it, or a word whose low byte is 0xF0 or 0x00
  // would act as a read command instead of being programmed.
  if (step_ == Step::kProgramSetup) {
    step_ = Step::kIdle;
    StartProgram(word, data);
    return;
  }
  Command(word, uint8_t(data));
}

// Both adapters' unlock addresses, 0x555/0x2AA and 0x5555/0x2AAA, agree on
// A10..A0, the lines the part decodes for them.
bool AndFlash::AtUnlock(uint32_t word, bool first) const { return (word & 0x7FF) == (first ? 0x555u : 0x2AAu); }

void AndFlash::Command(uint32_t word, uint8_t code) {
  // Checked ahead of step_, so these codes abandon a half-sent sequence at whatever address they
  // are written, without a violation.
  if (code == kReadArray || code == kReset || code == kResetAlso) {
    step_ = Step::kIdle;
    mode_ = Mode::kArray;
    errors_ = 0;
    return;
  }
  switch (step_) {
    case Step::kIdle:
      if (code == kReadStatus) {
        mode_ = Mode::kStatus;
      } else if (code == kProgramSetup) {
        step_ = Step::kProgramSetup;
      } else if (code == kUnlock1 && AtUnlock(word, true)) {
        step_ = Step::kUnlocked1;
      } else {
        Broken(word, code, "no command of the part");
      }
      return;
    case Step::kUnlocked1:
    case Step::kEraseUnlocked1:
      if (code == kUnlock2 && AtUnlock(word, false)) {
        step_ = step_ == Step::kUnlocked1 ? Step::kUnlocked2 : Step::kEraseUnlocked2;
      } else {
        Broken(word, code, "the unlock sequence broken");
      }
      return;
    case Step::kUnlocked2:
      if (code == kIdentifier && AtUnlock(word, true)) {
        mode_ = Mode::kIdentifier;
        step_ = Step::kIdle;
      } else if (code == kEraseSetup && AtUnlock(word, true)) {
        step_ = Step::kEraseSetup;
      } else {
        Broken(word, code, "no command of the part after the unlock");
      }
      return;
    case Step::kEraseSetup:
      if (code == kUnlock1 && AtUnlock(word, true)) {
        step_ = Step::kEraseUnlocked1;
      } else {
        Broken(word, code, "the erase sequence broken");
      }
      return;
    case Step::kEraseUnlocked2:
      if (code == kChipErase && AtUnlock(word, true)) {
        step_ = Step::kIdle;
        StartErase();
      } else {
        Broken(word, code, "no erase of the part (only the chip erase is modelled)");
      }
      return;
    case Step::kProgramSetup: return;  // taken by Write
  }
}

// The offending write is used up: a 0xAA sent where 0x55 was due does not count as a new first
// unlock. Mode and error bits stay as they were.
void AndFlash::Broken(uint32_t word, uint8_t code, const char* why) {
  Violation("write of " + Hex(code) + " at word " + Hex(word, 6) + ": " + why);
  step_ = Step::kIdle;
}

void AndFlash::StartProgram(uint32_t word, uint16_t data) {
  const uint32_t at = ByteOf(word);
  const uint16_t old = uint16_t(Byte(at) | Byte(at + 1) << 8);
  // Finds bits that would have to rise from 0 to 1. With 0xFF0F stored and 0xFFFF written, the
  // result stays 0xFF0F, differs from the data, and so takes the longest time and sets the error
  // bit in Settle.
  if (data & ~old) {
    Violation("program of " + Hex(data, 4) + " over " + Hex(old, 4) + " at word " + Hex(word, 6) +
              ": a 0 bit rises only by an erase");
  }
  const uint16_t stuck = uint16_t(faults.Stuck(at) | faults.Stuck(at + 1) << 8);
  op_ = Op::kProgram;
  opWord_ = word;
  opResult_ = uint16_t(old & (data | stuck));
  opFails_ = opResult_ != data;
  opEnd_ = now_ + ((opFails_ || worstCase) ? d_.programMaxNs : d_.programNs);
  mode_ = Mode::kStatus;
}

void AndFlash::StartErase() {
  op_ = Op::kErase;
  opEnd_ = now_ + (worstCase ? d_.eraseMaxNs : d_.eraseNs);
  mode_ = Mode::kStatus;
}

void AndFlash::Settle() {
  if (op_ == Op::kNone || neverReady || now_ < opEnd_) return;
  if (op_ == Op::kProgram) {
    const uint32_t at = ByteOf(opWord_);
    Plant(at, uint8_t(opResult_));
    Plant(at + 1, uint8_t(opResult_ >> 8));
    // The bit is only added here, so a later good program does not clear it.
    if (opFails_) errors_ |= kProgramError;
  } else {
    sectors_.clear();
  }
  op_ = Op::kNone;
}

uint16_t AndFlash::ReadValue() const {
  if (Busy() || mode_ == Mode::kStatus) return Status();
  if (mode_ == Mode::kIdentifier) return address_ & 1 ? d_.deviceId : d_.manufacturerId;
  const uint32_t at = ByteOf(address_);
  // Read faults are applied to the value on its way out; the stored cells are left as they are.
  return uint16_t(faults.Read(at, Byte(at)) | faults.Read(at + 1, Byte(at + 1)) << 8);
}

void AndFlash::Refresh() {
  driving_ = powered_ && reading_;
  if (driving_) out_ = ReadValue();
}
