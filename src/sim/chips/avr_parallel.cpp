#include "sim/chips/avr_parallel.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace avr_hv_command;

constexpr uint64_t kNotLow = UINT64_MAX;
// RESET and BS at 0 this long before 12 V (the classic parts).
constexpr uint64_t kAvrClassicSetupNs = 100;

AvrParallelPins Pins(std::array<int, 8> data, std::array<int, 9> control, AvrHvEntry entry, int xtal2 = 0) {
  AvrParallelPins p;
  p.data = data;
  p.xtal2 = xtal2;
  p.rdy = control[0];
  p.oe = control[1];
  p.wr = control[2];
  p.bs1 = control[3];
  p.xa0 = control[4];
  p.xa1 = control[5];
  p.pagel = control[6];
  p.bs2 = control[7];
  p.xtal1 = control[8];
  p.entry = entry;
  if (entry == AvrHvEntry::kBs1Low || entry == AvrHvEntry::kResetBsLow) {
    p.progEnable = {p.bs1, 0, 0, 0};
  } else if (p.pagel == p.bs1) {
    // One pin for BS1 and PAGEL: /WR takes PAGEL's place.
    p.progEnable = {p.xa1, p.xa0, p.bs1, p.wr};
  } else {
    p.progEnable = {p.pagel, p.xa1, p.xa0, p.bs1};
  }
  return p;
}

using E = AvrHvEntry;
// Control pins in the order RDY/BSY, /OE, /WR, BS1, XA0, XA1, PAGEL, BS2, XTAL1.
// ATmega8 and ATmega48/88/168, PDIP28: DATA on PB0-PB5, PC0-PC1; BS2 on PC2.
constexpr std::array<int, 8> kDip28Data{14, 15, 16, 17, 18, 19, 23, 24};
constexpr std::array<int, 9> kDip28Control{3, 4, 5, 6, 11, 12, 13, 25, 9};
// ATmega16/32/163/8535, PDIP40: DATA on PB0-PB7, control on PD1-PD7, BS2 on PA0.
constexpr std::array<int, 8> kDip40Data{1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::array<int, 9> kDip40Control{15, 16, 17, 18, 19, 20, 21, 40, 13};
// ATmega8515/161/162, PDIP40: control on PD1-PD7 (pins 11-17), BS2 on PA0 (pin 39).
constexpr std::array<int, 9> kDip40Vcc40Control{11, 12, 13, 14, 15, 16, 17, 39, 19};
// ATmega64/128, TQFP64: DATA on PB0-PB7 (10-17), control on PD1-PD7 (26-32),
// BS2 on PA0 (51), XTAL1 24.
constexpr std::array<int, 8> kTqfp64Data{10, 11, 12, 13, 14, 15, 16, 17};
constexpr std::array<int, 9> kTqfp64Control{26, 27, 28, 29, 30, 31, 32, 51, 24};

// ATtiny26, PDIP20: DATA on PA0-PA7 (20-17, 14-11); /WR PB0, XA0 PB1, XA1 and
// BS2 on PB2, BS1 and PAGEL on PB3, XTAL1 PB4, /OE PB5, RDY/BSY PB6.
constexpr std::array<int, 8> kTiny26Data{20, 19, 18, 17, 14, 13, 12, 11};
constexpr std::array<int, 9> kTiny26Control{9, 8, 1, 4, 2, 3, 4, 3, 7};
constexpr int kTiny26Agnd = 16;
// ATtiny2313, PDIP20: DATA on PB0-PB7 (12-19); RDY/BSY PD1, /OE PD2, /WR PD3,
// BS1 and PAGEL on PD4, XA0 PD5, XA1 and BS2 on PD6, XTAL1 PA0 (5).
constexpr std::array<int, 8> kTiny2313Data{12, 13, 14, 15, 16, 17, 18, 19};
constexpr std::array<int, 9> kTiny2313Control{3, 6, 7, 8, 9, 11, 8, 11, 5};

// XTAL2, the oscillator's output, in each package.
constexpr int kDip28Xtal2 = 10;
constexpr int kDip40Xtal2 = 12;
constexpr int kDip40Vcc40Xtal2 = 18;
constexpr int kTqfp64Xtal2 = 23;

// The classic parts (pin-outs from memory of their sheets): the ATmega8515's
// and ATmega8535's PD1-PD6 and XTAL1 in DIP40, the ATmega8's PD1-PD6 in DIP28
// (AT90S2333/4433; the ATtiny28 taken as the same), with neither PAGEL nor BS2.
constexpr std::array<int, 9> kAt90s8515Control{11, 12, 13, 14, 15, 16, 0, 0, 19};
constexpr std::array<int, 9> kAt90s8535Control{15, 16, 17, 18, 19, 20, 0, 0, 13};
constexpr std::array<int, 9> kAt90s2333Control{3, 4, 5, 6, 11, 12, 0, 0, 9};
// AT90S1200/2313, PDIP20: DATA on PB0-PB7 (12-19), RDY/BSY PD1 (3), /OE PD2,
// /WR PD3, BS PD4, XA0 PD5, XA1 PD6 (6-9, 11), XTAL1 5, XTAL2 4.
constexpr std::array<int, 9> kAt90s1200Control{3, 6, 7, 8, 9, 11, 0, 0, 5};
constexpr int kDip20Xtal2 = 4;

// AT90S4414/8515/4434/8535 read fuse and lock bits with BS at 1, the DIP28
// parts with BS at 0.
AvrParallelPins ClassicPins(std::array<int, 8> data, std::array<int, 9> control, int xtal2, int fuseReadBs) {
  AvrParallelPins p = Pins(data, control, AvrHvEntry::kResetBsLow, xtal2);
  p.byteWise = true;
  p.fuseReadBs = fuseReadBs;
  return p;
}

AvrParallelPins Tiny26Pins() {
  AvrParallelPins p = Pins(kTiny26Data, kTiny26Control, AvrHvEntry::kXtalPulses);
  p.agnd = kTiny26Agnd;
  return p;
}

AvrParallelPins Tiny2313Pins() {
  AvrParallelPins p = Pins(kTiny2313Data, kTiny2313Control, AvrHvEntry::kQuiet);
  p.startUpLimit = true;
  return p;
}

struct PartPins {
  const char* part;
  AvrParallelPins pins;
};

const std::vector<PartPins>& PinTable() {
  static const AvrParallelPins at90s8515 = ClassicPins(kDip40Data, kAt90s8515Control, kDip40Vcc40Xtal2, 1);
  static const AvrParallelPins at90s8535 = ClassicPins(kDip40Data, kAt90s8535Control, kDip40Xtal2, 1);
  static const AvrParallelPins at90s2333 = ClassicPins(kDip28Data, kAt90s2333Control, kDip28Xtal2, 0);
  static const AvrParallelPins at90s1200 = ClassicPins(kTiny2313Data, kAt90s1200Control, kDip20Xtal2, 1);
  static const std::vector<PartPins> table = {
      {"ATmega8", Pins(kDip28Data, kDip28Control, E::kXtalPulses, kDip28Xtal2)},
      {"ATmega48", Pins(kDip28Data, kDip28Control, E::kQuiet, kDip28Xtal2)},
      {"ATmega88", Pins(kDip28Data, kDip28Control, E::kQuiet, kDip28Xtal2)},
      {"ATmega168", Pins(kDip28Data, kDip28Control, E::kQuiet, kDip28Xtal2)},
      {"ATmega16", Pins(kDip40Data, kDip40Control, E::kXtalPulses, kDip40Xtal2)},
      {"ATmega32", Pins(kDip40Data, kDip40Control, E::kXtalPulses, kDip40Xtal2)},
      {"ATmega8535", Pins(kDip40Data, kDip40Control, E::kXtalPulses, kDip40Xtal2)},
      {"ATmega163", Pins(kDip40Data, kDip40Control, E::kBs1Low, kDip40Xtal2)},
      {"ATmega8515", Pins(kDip40Data, kDip40Vcc40Control, E::kXtalPulses, kDip40Vcc40Xtal2)},
      {"ATmega162", Pins(kDip40Data, kDip40Vcc40Control, E::kXtalPulses, kDip40Vcc40Xtal2)},
      {"ATmega161", Pins(kDip40Data, kDip40Vcc40Control, E::kBs1Low, kDip40Vcc40Xtal2)},
      {"ATmega64", Pins(kTqfp64Data, kTqfp64Control, E::kXtalPulses, kTqfp64Xtal2)},
      {"ATmega128", Pins(kTqfp64Data, kTqfp64Control, E::kXtalPulses, kTqfp64Xtal2)},
      {"ATtiny26", Tiny26Pins()},
      {"ATtiny2313", Tiny2313Pins()},
      {"AT90S4414", at90s8515},
      {"AT90S8515", at90s8515},
      {"AT90S4434", at90s8535},
      {"AT90S8535", at90s8535},
      {"AT90S2333", at90s2333},
      {"AT90S4433", at90s2333},
      {"ATtiny28", at90s2333},
      {"AT90S1200", at90s1200},
      {"AT90S2313", at90s1200},
  };
  return table;
}

}  // namespace

const AvrParallelPins* FindAvrParallelPins(const AvrPart& part) {
  // The low-voltage grades (a trailing L or V) share their part's pins.
  const std::string_view name = part.name;
  for (const PartPins& row : PinTable()) {
    if (name == row.part || (name.size() == std::strlen(row.part) + 1 && name.starts_with(row.part) &&
                             (name.back() == 'L' || name.back() == 'V'))) {
      return &row.pins;
    }
  }
  return nullptr;
}

uint64_t AvrStartUpNs(const AvrCore& core) {
  const AvrPart& part = core.part();
  if (!part.clocks) return kAvrNeverStarts;
  const uint8_t low = uint8_t(core.fuses[0]);
  const AvrClockSource& source = (*part.clocks)[low & part.ckselMask & 0x0F];
  if (source.kind != AvrClockSource::kInternal || source.hz == 0) return kAvrNeverStarts;
  static constexpr uint64_t kTimeOutNs[4] = {0, 4'000'000, 64'000'000, 64'000'000};
  constexpr uint64_t kCycles = 20;  // 6 CK, then 14 CK from reset
  return kTimeOutNs[(low >> 4) & 3] + kCycles * 1'000'000'000ull / source.hz;
}

AvrParallel::AvrParallel(const AvrPart& part)
    : core(AvrClassicParallel(part), Breach()), pins_(*FindAvrParallelPins(part)) {}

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
  for (size_t i = 0; i < pins_.progEnable.size(); ++i) {
    if (pins_.progEnable[i] && pins.Level(pins_.progEnable[i])) l.enable = uint8_t(l.enable | 1 << i);
  }
  return l;
}

bool AvrParallel::Powered(const SimChipPins& pins) const {
  const AvrPart& part = core.part();
  const int mv = pins.Millivolts(part.pins.vcc);
  const bool grounded = pins.Grounded(part.pins.gnd) || (pins_.agnd && pins.Grounded(pins_.agnd));
  return mv >= part.minMv && mv <= part.maxMv && grounded;
}

void AvrParallel::PowerDown() {
  mode_ = Mode::kOff;
  core.PowerDown();
}

void AvrParallel::Inputs(const SimChipPins& pins) {
  core.Sync(pins.Now());
  const AvrPart& part = core.part();
  const int resetMv = pins.Millivolts(part.pins.reset);
  if (!Powered(pins)) {
    if (mode_ != Mode::kOff) PowerDown();
    Refresh();
    // The order is VCC, then 12 V: 12 V with VCC switched off breaks it. A VCC
    // that is on but sags below the window (a weak supply) only keeps the chip
    // from entering, which the supply check after the entry finds.
    const bool withoutVcc = resetMv >= kAvrHvMinMv && pins.Millivolts(part.pins.vcc) == 0;
    if (withoutVcc && !hvWithoutVcc_) Violation("12 V on RESET without VCC");
    hvWithoutVcc_ = withoutVcc;
    return;
  }
  hvWithoutVcc_ = false;
  const Levels now = Read(pins);
  if (mode_ == Mode::kOff) {
    mode_ = Mode::kRunning;
    core.PowerUp();
    vccAt_ = pins.Now();
    xtalPulses_ = 0;
    resetLowAt_ = now.reset ? kNotLow : vccAt_;
    enableAt_ = vccAt_;
    pulse_ = 0;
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
    const bool latch = PagelShared() ? !now.pagel && last_.pagel : now.pagel && !last_.pagel;
    if (latch) Latch(now);
    if (!now.wr && last_.wr) Write(now);
    if (now.wr && !last_.wr) EndPulse();
  }
  if (now.reset) {
    resetLowAt_ = kNotLow;
  } else if (resetLowAt_ == kNotLow) {
    resetLowAt_ = pins.Now();
  }
  if (now.enable != last_.enable) enableAt_ = pins.Now();
  last_ = now;
  Refresh();
}

void AvrParallel::Entry(uint64_t now, bool hv, const Levels& l) {
  if (hv && !hv_) {
    hv_ = true;
    hvAt_ = now;
    const uint64_t startUp = pins_.startUpLimit ? AvrStartUpNs(core) : kAvrNeverStarts;
    if (pins_.entry == AvrHvEntry::kXtalPulses && xtalPulses_ < kAvrEntryXtalPulses) {
      Violation("12 V on RESET after " + std::to_string(xtalPulses_) + " XTAL1 pulses, not the " +
                std::to_string(kAvrEntryXtalPulses) + " asked for: not in programming mode");
      mode_ = Mode::kRefused;
    } else if (l.enable) {
      Violation("12 V on RESET with the prog-enable pins not all at 0: not in programming mode");
      mode_ = Mode::kRefused;
    } else if (pins_.entry == AvrHvEntry::kResetBsLow &&
               (resetLowAt_ == kNotLow || now - resetLowAt_ < kAvrClassicSetupNs ||
                now - enableAt_ < kAvrClassicSetupNs)) {
      Violation("12 V on RESET without RESET and BS held at 0 for 100 ns before: not in programming mode");
      mode_ = Mode::kRefused;
    } else if (startUp != kAvrNeverStarts && now - vccAt_ >= startUp) {
      Violation("12 V on RESET " + std::to_string((now - vccAt_) / 1'000) + " us after VCC, past the " +
                std::to_string(startUp / 1'000) + " us start-up delay the fuses select: the chip runs, " +
                "not in programming mode");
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
    pulse_ = 0;
  }
  if (!hv) {
    if (l.reset) {
      xtalPulses_ = 0;
    } else if (l.xtal1 && !last_.xtal1) {
      ++xtalPulses_;
    }
    return;
  }
  if (mode_ == Mode::kProgramming && l.enable != last_.enable && now - hvAt_ < HoldNs()) {
    Violation("a prog-enable pin changed within " + std::to_string(HoldNs()) +
              " ns of 12 V on RESET: not in programming mode");
    mode_ = Mode::kRefused;
  }
}

uint64_t AvrParallel::HoldNs() const {
  return pins_.entry == AvrHvEntry::kQuiet ? kAvrProgEnableHoldNs : kAvrOldProgEnableHoldNs;
}

bool AvrParallel::Early(uint64_t now, const char* what) {
  if (pins_.entry != AvrHvEntry::kQuiet || now - hvAt_ >= kAvrFirstCommandNs) return false;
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
      // The classic parts have one data latch; BS chooses at /WR.
      (l.bs1 && !pins_.byteWise ? dataHigh_ : dataLow_) = l.data;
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
  // On a shared pin BS1 is PAGEL itself: the command alone chooses.
  const bool shared = PagelShared();
  if (command_ == kWriteFlash && (shared || l.bs1)) {
    core.LoadFlashPage(addressLow_, false, dataLow_);
    core.LoadFlashPage(addressLow_, true, dataHigh_);
  } else if (command_ == kWriteEeprom && (shared || !l.bs1) && !core.part().parallelEepromBytes) {
    core.LoadEepromPage(addressLow_, dataLow_);
  }
}

void AvrParallel::Write(const Levels& l) {
  if (Early(core.Now(), "/WR pulse")) return;
  if (pins_.byteWise) {
    WriteByteWise(l);
    return;
  }
  const uint32_t address = uint32_t(addressHigh_) << 8 | addressLow_;
  switch (command_) {
    case kChipErase:
      core.ChipErase();
      break;
    case kWriteFlash:
      if (!l.bs1) core.WriteFlashPage(address);
      break;
    case kWriteEeprom:
      if (l.bs1) break;
      if (core.part().parallelEepromBytes) {
        core.WriteEeprom(address, dataLow_);
      } else {
        core.WriteEepromPage(address);
      }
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

void AvrParallel::WriteByteWise(const Levels& l) {
  const uint32_t address = uint32_t(addressHigh_) << 8 | addressLow_;
  switch (command_) {
    case kChipErase:
    case kWriteFuse:
      // These last while /WR stays low; EndPulse checks the width.
      if (command_ == kChipErase ? core.ChipErase() : core.WriteFuse(0, dataLow_, false)) {
        pulse_ = command_;
        pulseAt_ = core.Now();
      }
      break;
    case kWriteFlash:
      core.WriteFlashByte(address * 2 + uint32_t(l.bs1), dataLow_);
      break;
    case kWriteEeprom:
      core.WriteEeprom(address, dataLow_);
      break;
    case kWriteLock:
      // Data bit 1 is LB1, bit 2 LB2; 0 programs.
      core.WriteLock(uint8_t(0xFC | ((dataLow_ >> 1) & 0x03)));
      break;
    default:
      Violation("/WR pulse with command " + Hex(command_) + ", which writes nothing");
      break;
  }
}

void AvrParallel::EndPulse() {
  if (!pulse_) return;
  const uint8_t command = std::exchange(pulse_, 0);
  if (!core.Busy()) return;
  core.CancelCycle();
  const uint64_t needed = command == kChipErase ? core.part().eraseNs : core.part().fuseNs;
  Violation(std::string(command == kChipErase ? "chip erase" : "fuse programming") + " /WR pulse of " +
            std::to_string((core.Now() - pulseAt_) / 1'000) + " us, not the " + std::to_string(needed / 1'000) +
            " us it needs: nothing written");
}

int AvrParallel::ClassicFuseLock() const {
  const int lock = core.ReadLock();
  return (core.ReadFuse(0) & 0x3F) | (lock & 0x01) << 7 | (lock & 0x02) << 5;
}

int AvrParallel::Driven() {
  const Levels& l = last_;
  const uint32_t address = uint32_t(addressHigh_) << 8 | addressLow_;
  if (pins_.byteWise && command_ == kReadFuseLock) return l.bs1 == pins_.fuseReadBs ? ClassicFuseLock() : -1;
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
  // A timed pulse (erase, fuse) shows nothing on RDY/BSY.
  busy_ = mode_ == Mode::kProgramming && core.Busy() && !pulse_;
  out_ = mode_ == Mode::kProgramming && !last_.oe ? Driven() : -1;
}

int AvrParallel::Output(int pin) const {
  if (pin == pins_.xtal2 && mode_ != Mode::kOff) return last_.xtal1 ? 0 : 1;
  if (mode_ != Mode::kProgramming) return -1;
  if (pin == pins_.rdy) return busy_ ? 0 : 1;
  if (out_ < 0) return -1;
  for (size_t i = 0; i < 8; ++i) {
    if (pins_.data[i] == pin) return (out_ >> i) & 1;
  }
  return -1;
}
