#include "sim/chips/avr_parallel.h"

#include <string>
#include <string_view>

namespace {

// Command bytes of the parallel interface.
constexpr uint8_t kChipErase = 0x80;
constexpr uint8_t kWriteFuse = 0x40;
constexpr uint8_t kWriteLock = 0x20;
constexpr uint8_t kWriteFlash = 0x10;
constexpr uint8_t kWriteEeprom = 0x11;
constexpr uint8_t kReadSignature = 0x08;
constexpr uint8_t kReadFuseLock = 0x04;
constexpr uint8_t kReadFlash = 0x02;
constexpr uint8_t kReadEeprom = 0x03;

// ATmega8 and ATmega48/88/168, PDIP28: DATA on PB0-PB5, PC0-PC1; BS2 on PC2.
constexpr AvrParallelPins kDip28Old{{14, 15, 16, 17, 18, 19, 23, 24}, 3, 4, 5, 6, 11, 12, 13, 25, 9, true};
constexpr AvrParallelPins kDip28New{{14, 15, 16, 17, 18, 19, 23, 24}, 3, 4, 5, 6, 11, 12, 13, 25, 9, false};
// ATmega16/32/8535, PDIP40: DATA on PB0-PB7, control on PD1-PD7, BS2 on PA0.
constexpr AvrParallelPins kDip40{{1, 2, 3, 4, 5, 6, 7, 8}, 15, 16, 17, 18, 19, 20, 21, 40, 13, true};
// ATmega8515, PDIP40: control on PD1-PD7 (pins 11-17), BS2 on PA0 (pin 39).
constexpr AvrParallelPins kDip40Vcc40{{1, 2, 3, 4, 5, 6, 7, 8}, 11, 12, 13, 14, 15, 16, 17, 39, 19, true};

bool StartsWith(std::string_view name, std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; }

}  // namespace

const AvrParallelPins* FindAvrParallelPins(const AvrPart& part) {
  if (part.pins.count == 28) {
    const bool newer = StartsWith(part.name, "ATmega48") || StartsWith(part.name, "ATmega88") ||
                       StartsWith(part.name, "ATmega168");
    return newer ? &kDip28New : &kDip28Old;
  }
  if (part.pins.count == 40) return part.pins.vcc == 40 ? &kDip40Vcc40 : &kDip40;
  return nullptr;
}

AvrParallel::AvrParallel(const AvrPart& part) : core(part, Breach()), pins_(*FindAvrParallelPins(part)) {}

void AvrParallel::Advance(uint64_t ns) {
  core.Advance(ns);
  Refresh();
}

AvrParallel::Levels AvrParallel::Read(const SimChipPins& pins) const {
  Levels l;
  l.reset = pins.Level(core.part().pins.reset);
  l.xtal1 = pins.Level(pins_.xtal1);
  l.pagel = pins.Level(pins_.pagel);
  l.wr = pins.Level(pins_.wr);
  l.oe = pins.Level(pins_.oe);
  l.xa0 = pins.Level(pins_.xa0);
  l.xa1 = pins.Level(pins_.xa1);
  l.bs1 = pins.Level(pins_.bs1);
  l.bs2 = pins.Level(pins_.bs2);
  for (int i = 0; i < 8; ++i) l.data = uint8_t(l.data | pins.Level(pins_.data[size_t(i)]) << i);
  return l;
}

void AvrParallel::PowerDown() {
  mode_ = Mode::kOff;
  core.PowerDown();
}

void AvrParallel::Inputs(const SimChipPins& pins) {
  core.Sync(pins.Now());
  const AvrPart& part = core.part();
  const int resetMv = pins.Millivolts(part.pins.reset);
  if (!SupplyGood(pins, part.pins.vcc, part.pins.gnd, part.minMv, part.maxMv)) {
    if (mode_ != Mode::kOff) PowerDown();
    Refresh();
    if (resetMv >= kAvrHvMinMv && !hvWithoutVcc_) Violation("12 V on RESET without VCC");
    hvWithoutVcc_ = resetMv >= kAvrHvMinMv;
    return;
  }
  hvWithoutVcc_ = false;
  const Levels now = Read(pins);
  if (mode_ == Mode::kOff) {
    mode_ = Mode::kRunning;
    core.PowerUp();
    xtalPulses_ = 0;
    last_ = now;
    if (resetMv >= kAvrHvMinMv) Violation("12 V on RESET before VCC");
    hv_ = resetMv >= kAvrHvMinMv;
    if (hv_) mode_ = Mode::kRefused;
    Refresh();
    return;
  }
  if (resetMv > kAvrHvMaxMv) Violation("RESET at " + std::to_string(resetMv) + " mV, above 12.5 V");
  Entry(pins.Now(), resetMv >= kAvrHvMinMv, now);
  if (mode_ == Mode::kProgramming) {
    if (now.xtal1 && !last_.xtal1) Load(now);
    if (now.pagel && !last_.pagel) Latch(now);
    if (!now.wr && last_.wr) Write(now);
  }
  last_ = now;
  Refresh();
}

void AvrParallel::Entry(uint64_t now, bool hv, const Levels& l) {
  const bool enablePins = !l.pagel && !l.xa1 && !l.xa0 && !l.bs1;
  if (hv && !hv_) {
    hv_ = true;
    hvAt_ = now;
    if (pins_.xtalPulsesFirst && xtalPulses_ < kAvrEntryXtalPulses) {
      Violation("12 V on RESET after " + std::to_string(xtalPulses_) + " XTAL1 pulses, not the " +
                std::to_string(kAvrEntryXtalPulses) + " asked for: not in programming mode");
      mode_ = Mode::kRefused;
    } else if (!enablePins) {
      Violation("12 V on RESET with PAGEL, XA1, XA0, BS1 not all at 0: not in programming mode");
      mode_ = Mode::kRefused;
    } else {
      mode_ = Mode::kProgramming;
    }
    return;
  }
  if (!hv && hv_) {
    // RESET down from 12 V ends programming; the pulses count again from here.
    hv_ = false;
    mode_ = Mode::kRunning;
    xtalPulses_ = 0;
  }
  if (!hv) {
    if (l.reset) {
      xtalPulses_ = 0;
    } else if (l.xtal1 && !last_.xtal1) {
      ++xtalPulses_;
    }
    return;
  }
  const bool changed = l.pagel != last_.pagel || l.xa1 != last_.xa1 || l.xa0 != last_.xa0 || l.bs1 != last_.bs1;
  if (mode_ == Mode::kProgramming && changed && now - hvAt_ < HoldNs()) {
    Violation("PAGEL, XA1, XA0 or BS1 changed within " + std::to_string(HoldNs()) +
              " ns of 12 V on RESET: not in programming mode");
    mode_ = Mode::kRefused;
  }
}

uint64_t AvrParallel::HoldNs() const { return pins_.xtalPulsesFirst ? kAvrOldProgEnableHoldNs : kAvrProgEnableHoldNs; }

bool AvrParallel::Early(uint64_t now, const char* what) {
  if (pins_.xtalPulsesFirst || now - hvAt_ >= kAvrFirstCommandNs) return false;
  Violation(std::string(what) + " within 300 us of 12 V on RESET, ignored");
  return true;
}

void AvrParallel::Load(const Levels& l) {
  if (Early(core.Now(), "XTAL1 load")) return;
  switch (l.xa1 << 1 | l.xa0) {
    case 0:
      (l.bs1 ? addressHigh_ : addressLow_) = l.data;
      break;
    case 1:
      (l.bs1 ? dataHigh_ : dataLow_) = l.data;
      break;
    case 2:
      command_ = l.data;
      break;
    default:
      break;  // idle
  }
}

void AvrParallel::Latch(const Levels& l) {
  if (Early(core.Now(), "PAGEL pulse")) return;
  if (command_ == kWriteFlash && l.bs1) {
    core.LoadFlashPage(addressLow_, false, dataLow_);
    core.LoadFlashPage(addressLow_, true, dataHigh_);
  } else if (command_ == kWriteEeprom && !l.bs1) {
    core.LoadEepromPage(addressLow_, dataLow_);
  }
}

void AvrParallel::Write(const Levels& l) {
  if (Early(core.Now(), "/WR pulse")) return;
  const uint32_t address = uint32_t(addressHigh_) << 8 | addressLow_;
  switch (command_) {
    case kChipErase:
      core.ChipErase();
      break;
    case kWriteFlash:
      if (!l.bs1) core.WriteFlashPage(address);
      break;
    case kWriteEeprom:
      if (!l.bs1) core.WriteEepromPage(address);
      break;
    case kWriteFuse:
      if (!(l.bs1 && l.bs2)) core.WriteFuse(l.bs2 ? 2 : l.bs1, dataLow_, false);
      break;
    case kWriteLock:
      core.WriteLock(dataLow_);
      break;
    default:
      Violation("/WR pulse with command " + Hex(command_) + ", which writes nothing");
      break;
  }
}

int AvrParallel::Driven() {
  const Levels& l = last_;
  const uint32_t address = uint32_t(addressHigh_) << 8 | addressLow_;
  switch (command_) {
    case kReadFlash:
      return core.ReadFlash(address * 2 + uint32_t(l.bs1));
    case kReadEeprom:
      return core.ReadEeprom(address);
    case kReadFuseLock:
      if (!l.bs2) return l.bs1 ? core.ReadLock() : core.ReadFuse(0);
      return l.bs1 ? core.ReadFuse(1) : core.ReadFuse(2);
    case kReadSignature:
      return l.bs1 ? core.Calibration(addressLow_) : core.Signature(addressLow_);
    default:
      return -1;
  }
}

void AvrParallel::Refresh() {
  busy_ = mode_ == Mode::kProgramming && core.Busy();
  out_ = mode_ == Mode::kProgramming && !last_.oe ? Driven() : -1;
}

int AvrParallel::Output(int pin) const {
  if (mode_ != Mode::kProgramming) return -1;
  if (pin == pins_.rdy) return busy_ ? 0 : 1;
  if (out_ < 0) return -1;
  for (size_t i = 0; i < 8; ++i) {
    if (pins_.data[i] == pin) return (out_ >> i) & 1;
  }
  return -1;
}
