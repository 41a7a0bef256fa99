/*
 * Simulates the parallel programming mode of the PIC17C4x parts at their pins. Inputs runs Power
 * first to enter or leave the mode, then uses edges on PALE and PNEXT to set and step the address
 * and the low time of PPGM as a pulse. Each of these edges counts only with a clock on OSC1. Pulse
 * clears program bits from the bus data, or one configuration bit chosen by the address alone, and
 * Output shows the addressed word while PVER is low.
 */
#include "sim/chips/pic17c4x.h"

namespace {

// PM2, PM1, PM0: all programmed is the code-protected microcontroller.
constexpr uint16_t kProcessorMode = 0x8050;

Pic17c4xPart Part(const char* name, uint32_t words) {
  Pic17c4xPart part;
  part.name = name;
  part.programWords = words;
  return part;
}

}  // namespace

const std::vector<Pic17c4xPart>& Pic17c4xParts() {
  static const std::vector<Pic17c4xPart> parts = {
      Part("PIC17C42", 2048), Part("PIC17C42A", 2048), Part("PIC17C43", 4096), Part("PIC17C44", 8192),
  };
  return parts;
}

const Pic17c4xPart* FindPic17c4xPart(std::string_view name) {
  for (const Pic17c4xPart& part : Pic17c4xParts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

Pic17c4x::Pic17c4x(const Pic17c4xPart& part) : part_(part) {
  part_.programWords = PowerOfTwoAtLeast(part.programWords);
  // Program memory must end before the configuration locations, or Word would never reach them.
  if (part_.programWords > kConfigBase) part_.programWords = kConfigBase;
  program.assign(part_.programWords, kBlank);
}

uint16_t Pic17c4x::Word(uint32_t address) const {
  address &= 0xFFFF;
  if (address < part_.programWords) return program[address];
  // Unsigned subtraction wraps to a huge number below kConfigBase, so one comparison checks both
  // ends of the range.
  if (address - kConfigBase < kConfigLocations) {
    const uint16_t shown = uint16_t(config | ~kConfigBits);
    // The first eight locations show the low byte, the others the high byte, with the upper half
    // reading 0xFF. A shown value of 0x7FFF reads 0xFFFF at the first eight and 0xFF7F after them.
    return uint16_t(0xFF00 | (address - kConfigBase < 8 ? shown & 0xFF : shown >> 8));
  }
  return kBlank;
}

void Pic17c4x::SetWord(uint32_t address, uint16_t value) {
  // Addresses past the program memory are ignored, the configuration locations included.
  if (address < part_.programWords) program[address] = value;
}

void Pic17c4x::EraseByLight() {
  program.assign(part_.programWords, kBlank);
  config = kBlank;
  pulses_.Clear();
}

// Under protection program words read 0, while the configuration locations stay readable.
uint16_t Pic17c4x::Shown() const { return address_ < part_.programWords && protect_ ? 0 : Word(address_); }

int Pic17c4x::Output(int pin) const {
  if (!program_ || pver_) return -1;
  for (size_t bit = 0; bit < kPic17Bus.size(); ++bit) {
    if (kPic17Bus[bit] == pin) return (Shown() >> bit) & 1;
  }
  return -1;
}

void Pic17c4x::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  Power(pins);
  const int pale = pins.Level(kPic17Pale);
  const int pnext = pins.Level(kPic17Pnext);
  const int pver = pins.Level(kPic17Pver);
  const int ppgm = pins.Level(kPic17Ppgm);
  uint16_t bus = 0;
  for (size_t bit = 0; bit < kPic17Bus.size(); ++bit) bus = uint16_t(bus | pins.Level(kPic17Bus[bit]) << bit);
  if (program_) {
    if (pale && !pale_ && Clocked(pins, "PALE")) address_ = bus;
    // This comes after the PALE test, so if both lines rise in one call the loaded address is also
    // stepped.
    if (pnext && !pnext_ && Clocked(pins, "PNEXT")) address_ = (address_ + 1) & 0xFFFF;
    if (!ppgm && ppgm_) {
      // A pulse that starts without a clock leaves pulsing_ false, so its end is ignored too. The
      // data is taken here, and later bus changes do not matter.
      pulsing_ = Clocked(pins, "PPGM");
      pulseStart_ = clock_.Now();
      pulseData_ = bus;
    }
    if (ppgm && !ppgm_ && pulsing_) {
      pulsing_ = false;
      Pulse(clock_.Now() - pulseStart_);
    }
  }
  pale_ = pale, pnext_ = pnext, pver_ = pver, ppgm_ = ppgm;
}

bool Pic17c4x::Clocked(const SimChipPins& pins, const char* what) {
  // Callers test the edge first, so a missing clock is reported once per edge and not on every
  // call.
  if (pins.ClockHz(kPic17Osc1) > 0) return true;
  Violation(std::string(what) + " without a clock on OSC1: lost");
  return false;
}

void Pic17c4x::Power(const SimChipPins& pins) {
  vddMv_ = pins.Millivolts(kPic17Vdd);
  const int mclr = pins.Millivolts(kPic17Mclr);
  const bool powered = pins.Grounded(kPic17Vss) && vddMv_ >= part_.vddMinMv;
  const bool high = mclr >= part_.vihhMinMv;
  const bool rose = high && !highVoltage_;
  highVoltage_ = high;
  if (rose) vppReported_ = false;
  if (high && mclr > part_.vihhMaxMv && !vppReported_) {
    vppReported_ = true;
    Violation("MCLR at " + std::to_string(mclr) + " mV, above its " + std::to_string(part_.vihhMaxMv) + " mV maximum");
  }
  if (std::string low = LowVppReport(mclr, part_.vihhMinMv, lowVppReported_); !low.empty()) Violation(low);
  if (!powered) {
    if (program_ && pulsing_) Violation("power went off inside a programming pulse: nothing programmed");
    program_ = pulsing_ = false;
    if (rose) Violation("MCLR at VIHH before VDD: programming mode needs VDD first");
    return;
  }
  if (rose) {
    if (!pins.Level(kPic17Test)) {
      Violation("MCLR at VIHH with TEST low: no programming mode");
      // highVoltage_ is already set, so raising TEST afterwards does not help: MCLR must fall and
      // rise again.
      return;
    }
    program_ = true;
    address_ = 0;
    // All three bits must be 0: a config of 0x7FAF is protected, while 0x7FEF leaves 0x0040 and is
    // not.
    protect_ = (config & kProcessorMode) == 0;
    pale_ = pins.Level(kPic17Pale), pnext_ = pins.Level(kPic17Pnext);
    pver_ = pins.Level(kPic17Pver), ppgm_ = pins.Level(kPic17Ppgm);
    // If PPGM is already low on entry, no pulse is under way; it must go high and fall again.
    pulsing_ = false;
  } else if (!high && program_) {
    if (pulsing_) Violation("MCLR left VIHH inside a programming pulse: nothing programmed");
    program_ = pulsing_ = false;
  }
}

// Pulses of the same data at the same location add up; it takes the data
// (bits only from 1 to 0) once they reach its pulse time.
void Pic17c4x::Pulse(uint64_t held) {
  if (vddMv_ < part_.programVddMinMv) {
    Violation("programming pulse at VDD " + std::to_string(vddMv_) + " mV; it needs " +
              std::to_string(part_.programVddMinMv) + " mV: nothing programmed");
    return;
  }
  const uint32_t a = address_;
  const bool isConfig = a - kConfigBase < kConfigLocations;
  if (a >= part_.programWords && !isConfig) {
    Violation("programming pulse at " + Hex(a, 4) + ", where there is no EPROM");
    return;
  }
  // The bus does not matter at a configuration location; a fixed 0 lets pulses add up there even
  // when the bus data differs.
  const uint16_t data = isConfig ? 0 : pulseData_;
  if (!pulses_.Add(a, data, held, faults.PulseTime(a, part_.pulseNs))) return;
  if (isConfig) {
    // The offset picks the bit: a pulse at kConfigBase + 4 turns 0xFFFF into 0xFFEF.
    uint16_t bit = uint16_t(1u << (a - kConfigBase));
    for (const PicFaults::Stuck& s : faults.words) {
      // A cell stuck at 1 keeps its bit, so nothing is cleared below.
      if (s.address == a && (s.mask & 1) && (s.value & 1)) bit = 0;
    }
    config = uint16_t(config & ~bit);
    return;
  }
  // Tested only after the configuration branch, so a protected part still takes configuration
  // pulses.
  if (protect_) return;
  uint16_t value = uint16_t(program[a] & data);
  for (const PicFaults::Stuck& s : faults.words) {
    if (s.address == a) value = uint16_t((value & ~s.mask) | (s.value & s.mask));
  }
  program[a] = value;
}
