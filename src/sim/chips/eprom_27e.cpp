#include "sim/chips/eprom_27e.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

constexpr uint32_t K = 1024;
constexpr uint64_t kUs = 1'000;
constexpr uint64_t kMs = 1'000'000;

// The 32-pin parts with OE/VPP on pin 24 and A18 on pin 1 (SST37VF, SST27SF040):
// the JEDEC EPROM pin-out otherwise; pin 31 is /PGM or unused.
constexpr ByteWidePinout kA18OnPin1 = {
    32, 32, 16, 22, 24, {13, 14, 15, 17, 18, 19, 20, 21}, {12, 11, 10, 9, 8, 7, 6, 5, 27, 26, 23, 25, 4, 28, 29, 3, 2, 30, 1}};

struct Family {
  int vppMv, vppToleranceMv, vppAbsoluteMaxMv;
  uint64_t programPulseNs;  // nominal; the shortest allowed (5 % less) programs
  int eraseMv, eraseToleranceMv;
  uint64_t erasePulseNs;  // nominal; the shortest allowed (5 % less) erases
  int vccMinMv, vccMaxMv, vccAbsoluteMaxMv;
  uint8_t manufacturer;
};

// 14 V erase of 100 ms on VPP and A9; 12 V programming with 100 us pulses.
constexpr Family kWinbond = {12000, 500, 14500, 100 * kUs, 14000, 500, 100 * kMs, 4500, 5500, 7000, 0xDA};
// 12 V erase of 100 ms on VPP and A9; 12 V programming with 20 us pulses.
constexpr Family kSst5V = {12000, 600, 13200, 20 * kUs, 12000, 600, 100 * kMs, 4500, 5500, 7000, 0xBF};
constexpr Family kSst3V = {12000, 600, 13200, 20 * kUs, 12000, 600, 100 * kMs, 2700, 3600, 4000, 0xBF};
// No published rules: the module's 12.5 V, a 100 us program and a 100 ms erase pulse.
constexpr Family kPtc = {12500, 300, 14000, 100 * kUs, 12500, 500, 100 * kMs, 4500, 5500, 7000, 0};

uint64_t Shortest(uint64_t nominalNs) { return nominalNs / 20 * 19; }

EeEpromDescription Part(const char* name, uint32_t size, int pinCount, EpromStrobe strobe, int vppPin, int pgmPin,
                        const Family& f, int device, const ByteWidePinout* pinout = nullptr) {
  EeEpromDescription e;
  EpromDescription& d = e.eprom;
  d.name = name;
  d.size = size;
  d.pinCount = pinCount;
  d.strobe = strobe;
  d.vppPin = vppPin;
  d.pgmPin = pgmPin;
  d.vppMv = f.vppMv;
  d.vppToleranceMv = f.vppToleranceMv;
  d.vppAbsoluteMaxMv = f.vppAbsoluteMaxMv;
  d.a9AbsoluteMaxMv = f.vppAbsoluteMaxMv;
  d.a9Rated = true;
  d.programPulseNs = Shortest(f.programPulseNs);
  d.vccMinMv = f.vccMinMv;
  d.vccMaxMv = f.vccMaxMv;
  d.vccAbsoluteMaxMv = f.vccAbsoluteMaxMv;
  d.pinout = pinout;
  if (device >= 0) d = WithSignature(d, f.manufacturer, uint8_t(device));
  e.eraseMv = f.eraseMv;
  e.eraseToleranceMv = f.eraseToleranceMv;
  e.erasePulseNs = Shortest(f.erasePulseNs);
  return e;
}

std::vector<EeEpromDescription> MakeParts() {
  using enum EpromStrobe;
  return {
      // The pin-outs of the 27C256, 27C512, 27C010, 27C020 and 27C040.
      // The W27E256's device byte is given by no source we have.
      Part("W27E256", 32 * K, 28, kCeLowPulse, 1, 0, kWinbond, 0x02),
      Part("W27E512", 64 * K, 28, kCeLowPulse, 22, 0, kWinbond, 0x08),
      Part("W27E010", 128 * K, 32, kPgmLowPulse, 1, 31, kWinbond, 0x01),
      Part("W27E020", 256 * K, 32, kPgmLowPulse, 1, 31, kWinbond, 0x85),
      Part("W27E040", 512 * K, 32, kCeLowPulse, 1, 0, kWinbond, 0x86),
      Part("W27C512", 64 * K, 28, kCeLowPulse, 22, 0, kWinbond, 0x08),
      Part("W27C010", 128 * K, 32, kPgmLowPulse, 1, 31, kWinbond, 0x01),
      Part("W27C020", 256 * K, 32, kPgmLowPulse, 1, 31, kWinbond, 0x85),
      Part("W27C040", 512 * K, 32, kCeLowPulse, 1, 0, kWinbond, 0x86),
      Part("SST27SF256", 32 * K, 28, kCeLowPulse, 1, 0, kSst5V, 0xA3),
      Part("SST27SF512", 64 * K, 28, kCeLowPulse, 22, 0, kSst5V, 0xA4),
      Part("SST27SF010", 128 * K, 32, kPgmLowPulse, 1, 31, kSst5V, 0xA5),
      Part("SST27SF020", 256 * K, 32, kPgmLowPulse, 1, 31, kSst5V, 0xA6),
      // No source knows the SST27SF040's device byte: A7 is unsourced.
      Part("SST27SF040", 512 * K, 32, kCeLowPulse, 24, 0, kSst5V, 0xA7, &kA18OnPin1),
      Part("SST37VF512", 64 * K, 32, kPgmLowPulse, 24, 31, kSst3V, 0xC4, &kA18OnPin1),
      Part("SST37VF010", 128 * K, 32, kPgmLowPulse, 24, 31, kSst3V, 0xC5, &kA18OnPin1),
      Part("SST37VF020", 256 * K, 32, kPgmLowPulse, 24, 31, kSst3V, 0xC6, &kA18OnPin1),
      Part("SST37VF040", 512 * K, 32, kPgmLowPulse, 24, 31, kSst3V, 0xC2, &kA18OnPin1),
      Part("28C010A", 128 * K, 32, kPgmLowPulse, 1, 31, kPtc, -1),
      Part("28C020", 256 * K, 32, kPgmLowPulse, 1, 31, kPtc, -1),
  };
}

}  // namespace

const std::vector<EeEpromDescription>& EeEpromParts() {
  static const std::vector<EeEpromDescription> parts = MakeParts();
  return parts;
}

const EeEpromDescription* FindEeEpromPart(std::string_view name) {
  for (const auto& part : EeEpromParts()) {
    if (part.eprom.name == name) return &part;
  }
  return nullptr;
}

EeEprom27::EeEprom27(const EeEpromDescription& description)
    : Eprom27(description.eprom),
      erase_(description),
      pins_(description.eprom.pinout ? description.eprom.pinout : ByteWidePins(description.eprom.pinCount)) {
  if (erase_.erasePulseNs == 0) throw std::invalid_argument(description.eprom.name + ": no erase pulse time");
}

bool EeEprom27::EraseConditions(const SimChipPins& pins) const {
  const EpromDescription& d = description();
  int vcc = pins.Millivolts(pins_->vcc);
  if (vcc < d.vccMinMv || vcc > d.vccMaxMv || !pins.Grounded(pins_->gnd)) return false;
  auto atErase = [&](int pin) {
    int mv = pins.Millivolts(pin);
    return mv >= erase_.eraseMv - erase_.eraseToleranceMv && mv <= erase_.eraseMv + erase_.eraseToleranceMv;
  };
  if (!atErase(d.vppPin) || !atErase(pins_->address[9])) return false;
  // OE high; where OE is the VPP pin it carries the erase voltage, which reads high.
  if (pins.Level(pins_->ce) != 0 || pins.Level(pins_->oe) != 1) return false;
  return d.strobe != EpromStrobe::kPgmLowPulse || pins.Level(d.pgmPin) == 0;
}

void EeEprom27::Inputs(const SimChipPins& pins) {
  uint64_t now = pins.Now();
  if (erasing_) eraseNs_ += now - eraseSince_;
  Eprom27::Inputs(pins);
  bool erasing = EraseConditions(pins);
  if (erasing && !erasing_) eraseNs_ = 0;
  if (!erasing && erasing_) EndErase();
  erasing_ = erasing;
  eraseSince_ = now;
}

void EeEprom27::EndErase() {
  if (eraseNs_ < erase_.erasePulseNs) {
    Violation("erase pulse of " + std::to_string(eraseNs_ / kUs) + " us, shorter than " +
              std::to_string(erase_.erasePulseNs / kUs) + " us");
    return;
  }
  ++erases;
  if (!neverErases) std::fill(memory.begin(), memory.end(), 0xFF);
}
