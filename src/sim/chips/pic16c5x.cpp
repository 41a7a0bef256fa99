/*
 * Simulates the parallel program and verify mode of the PIC16C5x parts at their pins. Inputs first
 * lets Power decide whether program mode starts or ends, then turns T0CKI edges into counter steps
 * and the time OSC1 stays high into a pulse. Pulse hands that time to the pulse counter and
 * changes a word only when enough has built up. Output shows the word at the same counter while
 * OSC1 is low. Word and SetWord bypass protection; Shown and Pulse apply it.
 */
#include "sim/chips/pic16c5x.h"

namespace {

constexpr uint32_t kIdCount = 4;
constexpr uint16_t kConfigBits = 0x00F;
constexpr uint16_t kCodeProtect = 0x008;

// Data sheet pin-outs: RA0-RA3, then RB0-RB7.
Pic16c5xPins Dip18() {
  Pic16c5xPins p;
  p.count = 18;
  p.vdd = 14, p.vss = 5, p.mclr = 4, p.t0cki = 3, p.osc1 = 16;
  p.data = {17, 18, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13};
  return p;
}

Pic16c5xPins Dip28() {
  Pic16c5xPins p;
  p.count = 28;
  p.vdd = 2, p.vss = 4, p.mclr = 28, p.t0cki = 1, p.osc1 = 27;
  p.data = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  return p;
}

Pic16c5xPart Part(const char* name, Pic16c5xPins pins, uint32_t words) {
  Pic16c5xPart part;
  part.name = name;
  part.pins = pins;
  part.programWords = words;
  return part;
}

}  // namespace

const std::vector<Pic16c5xPart>& Pic16c5xParts() {
  static const std::vector<Pic16c5xPart> parts = {
      Part("PIC16C54", Dip18(), 512),  Part("PIC16C56", Dip18(), 1024), Part("PIC16C58", Dip18(), 2048),
      Part("PIC16C55", Dip28(), 512),  Part("PIC16C57", Dip28(), 2048),
  };
  return parts;
}

const Pic16c5xPart* FindPic16c5xPart(std::string_view name) {
  for (const Pic16c5xPart& part : Pic16c5xParts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

Pic16c5x::Pic16c5x(const Pic16c5xPart& part) : part_(part) {
  part_.programWords = PowerOfTwoAtLeast(part.programWords);
  // Program words, the four ID words behind them and the configuration word at 0xFFF must not
  // overlap. A size of 4096 would give 4100 and is cut to 2048, which ends the IDs at 2051.
  if (part_.programWords + kIdCount >= kSpace) part_.programWords = kSpace / 2;
  program.assign(part_.programWords, kBlank);
  ids.fill(kBlank);
}

uint16_t Pic16c5x::Word(uint32_t address) const {
  address %= kSpace;
  if (address < part_.programWords) return program[address];
  // Bits outside the low four read 1 whatever is stored: a config of 0x007 is shown as 0xFF7.
  if (address == kConfigAddress) return uint16_t((config | ~kConfigBits) & kBlank);
  // The subtraction cannot wrap, as addresses below the ID words have already returned.
  if (address - IdAddress() < kIdCount) return ids[address - IdAddress()];
  return kBlank;
}

void Pic16c5x::SetWord(uint32_t address, uint16_t value) {
  address %= kSpace;
  value &= kBlank;
  if (address < part_.programWords) {
    program[address] = value;
  } else if (address == kConfigAddress) {
    // The value is stored whole; Word forces the upper bits when it is read.
    config = value;
  } else if (address - IdAddress() < kIdCount) {
    ids[address - IdAddress()] = value;
  }
}

void Pic16c5x::EraseByLight() {
  program.assign(part_.programWords, kBlank);
  ids.fill(kBlank);
  config = kBlank;
  // Pulse time gathered before the erase must not count towards programming the blank cells.
  pulses_.Clear();
}

uint16_t Pic16c5x::Stuck(uint32_t address, uint16_t value) const {
  for (const PicFaults::Stuck& s : faults.words) {
    // Only masked bits are forced, and a later entry wins where masks overlap. With mask 0x001 and
    // value 0x001, 0xFFE becomes 0xFFF.
    if (s.address == address) value = uint16_t((value & ~s.mask) | (s.value & s.mask));
  }
  return uint16_t(value & kBlank);
}

// Protection hides program words only; the ID and configuration words stay readable.
uint16_t Pic16c5x::Shown() const { return pc_ < part_.programWords && protect_ ? 0 : Word(pc_); }

int Pic16c5x::Output(int pin) const {
  if (!program_ || osc1_) return -1;
  for (size_t bit = 0; bit < part_.pins.data.size(); ++bit) {
    if (part_.pins.data[bit] == pin) return (Shown() >> bit) & 1;
  }
  return -1;
}

void Pic16c5x::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  // This must run before the edge tests: on entry it loads t0cki_ and osc1_ with the present
  // levels, so a line already high does not look like a rising edge.
  Power(pins);
  const int t0cki = pins.Level(part_.pins.t0cki);
  const int osc1 = pins.Level(part_.pins.osc1);
  if (program_ && t0cki && !t0cki_) pc_ = (pc_ + 1) % kSpace;
  if (program_ && osc1 && !osc1_) {
    pulseStart_ = clock_.Now();
    pulseData_ = 0;
    for (size_t bit = 0; bit < part_.pins.data.size(); ++bit) {
      pulseData_ = uint16_t(pulseData_ | pins.Level(part_.pins.data[bit]) << bit);
    }
  }
  if (program_ && !osc1 && osc1_) Pulse(clock_.Now() - pulseStart_);
  t0cki_ = t0cki;
  osc1_ = osc1;
}

void Pic16c5x::Power(const SimChipPins& pins) {
  vddMv_ = pins.Millivolts(part_.pins.vdd);
  const int mclr = pins.Millivolts(part_.pins.mclr);
  const bool powered = pins.Grounded(part_.pins.vss) && vddMv_ >= part_.vddMinMv;
  const bool high = mclr >= part_.vihhMinMv;
  const bool rose = high && !highVoltage_;
  // The level is remembered even without power. If VDD arrives while MCLR is already high there is
  // no new rise, so MCLR must drop and rise again to enter program mode.
  highVoltage_ = high;
  if (rose) vppReported_ = false;
  if (high && mclr > part_.vihhMaxMv && !vppReported_) {
    vppReported_ = true;
    Violation("MCLR at " + std::to_string(mclr) + " mV, above its " + std::to_string(part_.vihhMaxMv) + " mV maximum");
  }
  if (std::string low = LowVppReport(mclr, part_.vihhMinMv, lowVppReported_); !low.empty()) Violation(low);
  if (!powered) {
    if (program_ && osc1_) Violation("power went off inside a programming pulse: nothing programmed");
    program_ = false;
    if (rose) Violation("MCLR at VIHH before VDD: program mode needs VDD first");
    return;
  }
  if (rose) {
    // The counter starts on the configuration word; protection is read now.
    program_ = true;
    pc_ = kConfigAddress;
    // Protection is sampled once per entry, so programming the CP bit leaves the rest of the
    // session readable and programmable.
    protect_ = (config & kCodeProtect) == 0;
    t0cki_ = pins.Level(part_.pins.t0cki);
    osc1_ = pins.Level(part_.pins.osc1);
  } else if (!high && program_) {
    if (osc1_) Violation("MCLR left VIHH inside a programming pulse: nothing programmed");
    program_ = false;
  }
}

// Pulses of the same data at the same word add up; the word takes the data
// (bits only from 1 to 0) once they reach its pulse time.
void Pic16c5x::Pulse(uint64_t held) {
  if (vddMv_ < part_.programVddMinMv) {
    Violation("programming pulse at VDD " + std::to_string(vddMv_) + " mV; it needs " +
              std::to_string(part_.programVddMinMv) + " mV: nothing programmed");
    return;
  }
  const uint64_t needs = faults.PulseTime(pc_, part_.pulseNs);
  // The pulse is counted before protection is tested, and protection blocks program words only,
  // not the IDs or the configuration word.
  if (!pulses_.Add(pc_, pulseData_, held, needs) || (pc_ < part_.programWords && protect_)) return;
  // The AND can only clear bits: 0xF0F pulsed with 0xFF0 leaves 0xF00. Stuck bits are laid over
  // the result.
  SetWord(pc_, Stuck(pc_, uint16_t(Word(pc_) & pulseData_)));
}
