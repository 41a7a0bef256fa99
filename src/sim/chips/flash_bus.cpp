/*
 * Turns pin levels and voltages into byte-wide bus cycles for flash models that derive from it.
 * Inputs samples the pins, follows power, checks voltages, then reports finished writes and newly
 * begun reads through the virtual hooks. Settle runs before new levels are taken, so derived parts
 * finish due work under the old conditions. Output values come from Read, which Refresh asks again
 * after each change of pins or time while the part has power.
 */
#include "sim/chips/flash_bus.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace {

// The part's pin-out; 28 and 32 pins only.
FlashPinout PinoutOf(const std::string& name, uint32_t size, int pinCount) {
  if (pinCount != 28 && pinCount != 32) throw std::invalid_argument(name + ": no flash pin-out of that pin count");
  return WritablePins(name, size, pinCount, WritableLayout::kEeprom);
}

}  // namespace

const FlashPinout& FlashPins28() {
  static const FlashPinout pins = PinoutOf("28-pin flash", 0x8000, 28);
  return pins;
}

const FlashPinout& FlashPins32() {
  static const FlashPinout pins = PinoutOf("32-pin flash", 0x80000, 32);
  return pins;
}

// The name is moved into name_ first, so the pin-out must be built from name_ and not from the
// parameter; outputs_ in turn needs pins_ to be ready.
FlashBusChip::FlashBusChip(std::string name, uint32_t size, int pinCount, FlashSupply supply)
    : name_(std::move(name)),
      size_(size),
      pins_(PinoutOf(name_, size, pinCount)),
      lines_(AddressLines(size)),
      supply_(std::move(supply)),
      outputs_(pins_.data) {}

SimSupplyWindow FlashBusChip::SupplyWindow() const { return {pins_.vcc, supply_.vccMinMv, supply_.vccMaxMv}; }

void FlashBusChip::Advance(uint64_t ns) {
  now_ += ns;
  if (!powered_) return;
  Settle();
  Refresh();
}

void FlashBusChip::Inputs(const SimChipPins& pins) {
  if (pins.Now() > now_) now_ = pins.Now();
  if (powered_) Settle();
  for (int pin = 1; pin <= pins_.pinCount; ++pin) {
    level_[pin] = int8_t(pins.Level(pin) & 1);
    // Only a pin that reads high can carry a supply.
    mv_[pin] = level_[pin] ? pins.Millivolts(pin) : 0;
  }
  int vcc = pins.Millivolts(pins_.vcc);
  // VCC is stored even if the pin reads low, unlike the other pins, so Guard and Mv see its true
  // voltage.
  mv_[pins_.vcc] = vcc;
  bool powered = vcc >= supply_.vccMinMv && vcc <= supply_.vccMaxMv && pins.Grounded(pins_.gnd);
  if (powered != powered_) {
    powered_ = powered;
    if (powered) poweredSince_ = now_;
    reading_ = writing_ = false;
    writeInhibit_ = powered;
    PowerChanged(powered);
  }
  // Runs after the power state is updated, because Guard needs the new powered_ to tell a high
  // voltage that came before VCC.
  Guard();
  if (!powered_) {
    outputs_.Float();
    return;
  }
  PinsChanged();

  address_ = 0;
  for (int line = 0; line < lines_; ++line) address_ |= uint32_t(level_[pins_.address[line]]) << line;
  int ce = level_[pins_.ce];
  int oe = level_[pins_.oe];
  int we = level_[pins_.we];
  bool writing = ce == 0 && we == 0 && oe == 1;
  bool reading = ce == 0 && oe == 0 && we == 1;
  if (writing && !writing_) {
    writeAddress_ = address_;
  } else if (!writing && writing_) {
    // writeData_ still holds the levels of the previous call, since it is sampled further down and
    // only while the cycle lasts.
    if (!writeInhibit_) Write(writeAddress_, writeData_);
  }
  // Must follow the Write test: cleared any earlier, the cycle that was under way at power-up
  // would be carried out.
  if (!writing) writeInhibit_ = false;
  if (writing) {
    writeData_ = 0;
    for (int bit = 0; bit < 8; ++bit) writeData_ = uint8_t(writeData_ | level_[pins_.data[bit]] << bit);
  }
  writing_ = writing;
  // Called once per read cycle. An address change while CE and OE stay low gives new data through
  // Refresh but no new ReadCycle.
  if (reading && !reading_) ReadCycle(address_);
  reading_ = reading;
  Refresh();
}

void FlashBusChip::Refresh() {
  int value = powered_ && reading_ ? Read(address_) : -1;
  if (value < 0) {
    outputs_.Float();
  } else {
    outputs_.Drive(uint8_t(value));
  }
}

void FlashBusChip::Guard() {
  for (int pin = 1; pin <= pins_.pinCount; ++pin) {
    const int mv = mv_[pin];
    const char* breach = nullptr;
    if (pin == pins_.vcc) {
      if (mv > supply_.vccAbsoluteMaxMv) breach = ", above its rating";
    } else if (mv >= kHighVoltageMv) {
      breach = ", which takes no high voltage";
      // A pin not listed here keeps the breach set above; a listed one is judged by its own limit
      // and, where asked, by VCC being up.
      for (const HighVoltagePin& rated : supply_.highVoltagePins) {
        if (rated.pin != pin) continue;
        breach = mv > rated.maxMv ? ", above its rating" : rated.afterVcc && !powered_ ? " before VCC" : nullptr;
      }
    }
    const uint64_t bit = uint64_t(1) << (pin - 1);
    if (!breach) {
      breached_ &= ~bit;
    } else if (!(breached_ & bit)) {
      breached_ |= bit;
      Violation((pin == pins_.vcc ? "VCC at " + std::to_string(mv) + " mV"
                                  : std::to_string(mv) + " mV on pin " + std::to_string(pin)) +
                breach);
    }
  }
}
