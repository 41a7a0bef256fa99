#include "sim/chips/flash_and.h"

#include <iterator>
#include <utility>

#include "sim/chips/chip_common.h"

AndFlashDescription FlashHN29V25611() { return {}; }

AndFlashStandIn::AndFlashStandIn(AndFlashDescription description, const WideFlashPinout& pins)
    : d_(std::move(description)), pins_(pins) {}

void AndFlashStandIn::Inputs(const SimChipPins& pins) {
  int vcc = pins.Millivolts(pins_.vcc);
  bool powered = vcc >= d_.vccMinMv && vcc <= d_.vccMaxMv && (pins.Grounded(pins_.gnd[0]) || pins.Grounded(pins_.gnd[1]));
  if (!powered) {
    powered_ = writing_ = reading_ = identifier_ = false;
    step_ = 0;
    return;
  }
  powered_ = true;
  int lines = 0;
  while (lines < int(std::size(pins_.address)) && pins_.address[lines]) ++lines;
  address_ = ReadBus(pins, pins_.address, lines);
  int ce = pins.Level(pins_.ce), oe = pins.Level(pins_.oe), we = pins_.we ? pins.Level(pins_.we) : 0;
  bool writing = ce == 0 && we == 0 && oe == 1;
  bool reading = ce == 0 && oe == 0 && (pins_.we == 0 || we == 1);
  if (writing && !writing_) writeAddress_ = address_;
  if (writing) writeData_ = uint16_t(ReadBus(pins, pins_.data, 16));
  if (writing_ && !writing && (pins_.we || ce == 1)) Command(writeAddress_, uint8_t(writeData_));
  if (reading && !reading_ && !identifier_) Violation("array read at " + Hex(address_, 6) + ": not modelled");
  writing_ = writing;
  reading_ = reading;
}

void AndFlashStandIn::Command(uint32_t word, uint8_t code) {
  const bool at1 = (word & 0x7FF) == 0x555 || (word & 0x7FFF) == 0x5555;
  const bool at2 = (word & 0x7FF) == 0x2AA || (word & 0x7FFF) == 0x2AAA;
  if (code == 0xF0 || code == 0xFF) {
    identifier_ = false;
    step_ = 0;
  } else if (step_ == 0 && at1 && code == 0xAA) {
    step_ = 1;
  } else if (step_ == 1 && at2 && code == 0x55) {
    step_ = 2;
  } else if (step_ == 2 && at1 && code == 0x90) {
    identifier_ = true;
    step_ = 0;
  } else {
    Violation("write of " + Hex(code) + " at " + Hex(word, 6) + ": the part's programming is not modelled");
    step_ = 0;
  }
}

int AndFlashStandIn::Output(int pin) const {
  if (!powered_ || !reading_ || !identifier_) return -1;
  uint16_t value = address_ & 1 ? d_.deviceId : d_.manufacturerId;
  for (int b = 0; b < 16; ++b) {
    if (pins_.data[b] == pin) return (value >> b) & 1;
  }
  return -1;
}
