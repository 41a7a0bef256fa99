/*
 * Builds the pin-outs and the part table for 16-bit EPROMs and simulates one such chip from the
 * voltages and levels on its pins. Checked vets a description before the constructor sizes the
 * cells. Each Inputs call first books the time since the previous call to the strobe or erase that
 * stood during it, and only then works out the new state, so cells change at a call after the one
 * that began the strobe. Credit adds up program time, EndErase settles an erase, and CheckRatings
 * reports overvoltages. Output works only from what the last Inputs call stored.
 */
#include "sim/chips/eprom_27w.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "sim/chips/byte_wide.h"

namespace {

constexpr uint64_t kUs = 1'000;
constexpr uint64_t kMs = 1'000'000;
constexpr uint32_t K = 1024;

// Array index is bit number, so data[0] is Q0 on pin 19. Pin 39 is either /PGM or A17: with
// `withPgm` address[17] becomes 0, and Checked then refuses any part over 128K words on this
// pin-out.
WordEpromPinout MakeDip40(bool withPgm) {
  WordEpromPinout p;
  const int data[16] = {19, 18, 17, 16, 15, 14, 13, 12, 10, 9, 8, 7, 6, 5, 4, 3};
  const int address[18] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 35, 36, 37, 38, 39};
  std::copy(std::begin(data), std::end(data), p.data);
  std::copy(std::begin(address), std::end(address), p.address);
  if (withPgm) {
    p.pgm = 39;
    p.address[17] = 0;
  }
  return p;
}

// The pin-out moved to another package: `to` gives the new number of each pin.
WordEpromPinout Moved(WordEpromPinout p, int pinCount, int (*to)(int)) {
  // 0 means "no such pin" and has to survive the move. Passed through `to` it would come out as
  // pin 1, giving the moved pin-out a signal that does not exist.
  auto move = [&](int& pin) { pin = pin ? to(pin) : 0; };
  p.pinCount = pinCount;
  for (int* pin : {&p.vcc, &p.gnd[0], &p.gnd[1], &p.ce, &p.oe, &p.pgm, &p.vpp, &p.byteMode}) move(*pin);
  for (int& pin : p.data) move(pin);
  for (int& pin : p.address) move(pin);
  return p;
}

// DIP40 pin -> PLCC44 pin: one not-connected pin before each group of ten.
int Plcc44Of(int dip) { return dip + 1 + (dip - 1) / 10; }
// DIP42 pin 1 becomes 2 and pin 42 becomes 43, which leaves both end pins of the 44 free.
int So44Of(int dip) { return dip + 1; }

WordEpromPinout MakeDip42(bool oeVpp) {
  WordEpromPinout p;
  p.pinCount = 42;
  p.vcc = 22;
  p.gnd[0] = 12;
  p.gnd[1] = 31;
  p.ce = 11;
  p.oe = 13;
  const int data[16] = {14, 16, 18, 20, 23, 25, 27, 29, 15, 17, 19, 21, 24, 26, 28, 30};
  const int address[21] = {10, 9, 8, 7, 6, 5, 4, 3, 41, 40, 39, 38, 37, 36, 35, 34, 33, 2, 1, 42, 32};
  std::copy(std::begin(data), std::end(data), p.data);
  std::copy(std::begin(address), std::end(address), p.address);
  // With OE and VPP on one pin, p.oe and p.vpp both name pin 13, so the same pin is read as a
  // logic level and as a voltage. Otherwise pin 32 serves VPP and BYTE#, and A20 has to give it
  // up.
  if (oeVpp) {
    p.vpp = 13;
  } else {
    p.vpp = p.byteMode = 32;
    p.address[20] = 0;
  }
  return p;
}

WordEpromDescription Part(const char* name, uint32_t words, const WordEpromPinout& pins, uint8_t maker,
                          uint8_t device) {
  WordEpromDescription d;
  d.name = name;
  d.words = words;
  d.pins = &pins;
  d.manufacturerId = maker;
  d.deviceId = device;
  return d;
}

// The 42- and 44-pin parts: 12.5 V +- 0.25 V and 50 us word pulses.
WordEpromDescription Wide(WordEpromDescription d) {
  d.vppMv = 12500;
  // Dividing before multiplying stays exact here: 50,000 / 20 * 19 = 47,500 ns, the nominal pulse
  // less 5 %.
  d.programPulseNs = 50 * kUs / 20 * 19;
  return d;
}

// Winbond's EE-EPROM rules (as the W27C512): 12 V +- 0.5 V with 100 us pulses,
// erase with VPP and A9 at 14 V +- 0.5 V for 100 ms, VCC 4.5-5.5 V.
WordEpromDescription Winbond(WordEpromDescription d) {
  // The program pulse keeps the default 95,000 ns, which is 100 us less 5 %. The erase pulse works
  // out as 95,000,000 ns, and the default tolerance makes the erase window 13.5 to 14.5 V.
  d.vppMv = 12000;
  d.vppToleranceMv = 500;
  d.vppAbsoluteMaxMv = d.a9AbsoluteMaxMv = 14500;
  d.vccMaxMv = 5500;
  d.eraseMv = 14000;
  d.erasePulseNs = 100 * kMs / 20 * 19;
  return d;
}

// Atmel's levels: VPP 13.0 V and VCC 6.5 V, each +-0.25 V (the AT27C1024 data
// sheet; the AT27C4096's is not among our sources and is taken to follow it).
// The parts named by their size alone program under any VCC the part works at.
WordEpromDescription Atmel(WordEpromDescription d) {
  d.vppMv = 13000;
  d.programVccMinMv = 6250;
  d.programVccMaxMv = 6750;
  // Inputs treats VCC above vccMaxMv as not up and ignores the strobe, so the default 6500 would
  // cut off the upper part of the 6250 to 6750 mV programming window.
  d.vccMaxMv = 6750;  // program verify at the programming VCC
  return d;
}

// Only for parts described on a 40-pin DIP pin-out: the PLCC pin-outs are derived from that one,
// and the presence of /PGM picks between the two.
WordEpromDescription InPlcc(WordEpromDescription d) {
  d.name += "-PLCC";
  d.pins = &Plcc44WordEpromPins(d.pins->pgm != 0);
  return d;
}

// Identification bytes from memory of the makers' sheets (Atmel 1E for the
// 40-pin parts, ST 20 for the 42/44-pin ones, Winbond DA); the W27C4096's
// device byte is a placeholder.
std::vector<WordEpromDescription> MakeParts() {
  std::vector<WordEpromDescription> parts = {
      Part("27C1024", 64 * K, Dip40WordEpromPins(true), 0x1E, 0xF1),
      Part("27C2048", 128 * K, Dip40WordEpromPins(true), 0x1E, 0xF7),
      Part("27C4096", 256 * K, Dip40WordEpromPins(false), 0x1E, 0xF4),
      Atmel(Part("AT27C1024", 64 * K, Dip40WordEpromPins(true), 0x1E, 0xF1)),
      Atmel(Part("AT27C4096", 256 * K, Dip40WordEpromPins(false), 0x1E, 0xF4)),
      Winbond(Part("W27C4096", 256 * K, Dip40WordEpromPins(false), 0xDA, 0x44)),
  };
  // n is fixed before the loop, so the copies appended here are not converted again: six DIP parts
  // become twelve entries.
  for (size_t i = 0, n = parts.size(); i < n; ++i) parts.push_back(InPlcc(parts[i]));
  parts.push_back(Wide(Part("27C400", 256 * K, Dip42WordEpromPins(), 0x20, 0xB6)));
  parts.push_back(Wide(Part("27C800", 512 * K, Dip42WordEpromPins(), 0x20, 0xB2)));
  parts.push_back(Wide(Part("27C160", 1024 * K, Dip42WordEpromPins(), 0x20, 0xB1)));
  parts.push_back(Wide(Part("27C322", 2048 * K, Dip42OeVppEpromPins(), 0x20, 0x34)));
  WordEpromDescription v320 = Wide(Part("27V320", 2048 * K, So44OeVppEpromPins(), 0x20, 0x34));
  // Read at 2.7-3.6 V, programmed at 6.25 V: one window holds both, as for
  // the other EPROMs.
  v320.vccMinMv = 2700;
  parts.push_back(v320);
  return parts;
}

// Returns its argument so that it can run inside the constructor's initialiser, before any cells
// are allocated. `lines` ends as the number of address lines needed, 16 for 65,536 words. It stops
// at 21, the length of the address array, so a larger size fails the power-of-two test as well.
const WordEpromDescription& Checked(const WordEpromDescription& d) {
  if (!d.pins) throw std::invalid_argument(d.name + ": no pin-out");
  int lines = 0;
  while (lines < 21 && (uint32_t(1) << lines) < d.words) ++lines;
  if (d.words == 0 || (uint32_t(1) << lines) != d.words) throw std::invalid_argument(d.name + ": size not a power of two");
  // Every line the size needs must have a pin. 256K words need A0 to A17, so the DIP40 pin-out
  // with /PGM, where address[17] is 0, is refused.
  for (int i = 0; i < lines; ++i) {
    if (d.pins->address[i] == 0) throw std::invalid_argument(d.name + ": size does not fit the pin-out");
  }
  if (d.programPulseNs == 0) throw std::invalid_argument(d.name + ": no program pulse time");
  if (d.eraseMv && d.erasePulseNs == 0) throw std::invalid_argument(d.name + ": no erase pulse time");
  return d;
}

}  // namespace

const WordEpromPinout& Dip40WordEpromPins(bool withPgm) {
  // Descriptions keep a pointer to their pin-out, so these objects must outlive them.
  // Function-local statics do, and they are also ready whenever another initialiser first asks.
  static const WordEpromPinout pgm = MakeDip40(true), plain = MakeDip40(false);
  return withPgm ? pgm : plain;
}

const WordEpromPinout& Plcc44WordEpromPins(bool withPgm) {
  static const WordEpromPinout pgm = Moved(MakeDip40(true), 44, Plcc44Of), plain = Moved(MakeDip40(false), 44, Plcc44Of);
  return withPgm ? pgm : plain;
}

const WordEpromPinout& Dip42WordEpromPins() {
  static const WordEpromPinout pins = MakeDip42(false);
  return pins;
}

const WordEpromPinout& Dip42OeVppEpromPins() {
  static const WordEpromPinout pins = MakeDip42(true);
  return pins;
}

const WordEpromPinout& So44OeVppEpromPins() {
  static const WordEpromPinout pins = Moved(MakeDip42(true), 44, So44Of);
  return pins;
}

const std::vector<WordEpromDescription>& WordEpromParts() {
  static const std::vector<WordEpromDescription> parts = MakeParts();
  return parts;
}

// The pointer leads into the static table, which is not changed after it is built, so it stays
// valid for later use.
const WordEpromDescription* FindWordEpromPart(std::string_view name) {
  for (const auto& part : WordEpromParts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// Members are initialised in the order of their declaration. `memory` stands before `d_` in the
// class, so Checked sees the description before it is moved from; swapping the two would lose the
// name in its error texts.
WordEprom::WordEprom(WordEpromDescription description)
    : memory(Checked(description).words, 0xFFFF), d_(std::move(description)) {
  while ((uint32_t(1) << lines_) < d_.words) ++lines_;
}

uint32_t WordEprom::Bus(const SimChipPins& pins, const int* list, int count) const {
  uint32_t value = 0;
  // The first pin of the list gives bit 0. The mask keeps a level other than 0 or 1 from spilling
  // into the neighbouring bits.
  for (int i = 0; i < count; ++i) value |= uint32_t(pins.Level(list[i]) & 1) << i;
  return value;
}

uint16_t WordEprom::Stuck(uint32_t word) const {
  uint16_t bits = 0;
  for (const Fault& f : stuck_) {
    if (f.word == word) bits |= f.bits;
  }
  return bits;
}

// A word past the end reads as erased. Faults are applied by XOR on reading and leave the cell
// itself untouched, so two faults on the same bit of one word cancel out.
uint16_t WordEprom::Cell(uint32_t word) const {
  uint16_t value = word < memory.size() ? memory[word] : 0xFFFF;
  for (const Fault& f : corrupt_) {
    if (f.word == word) value ^= f.bits;
  }
  return value;
}

// Books strobe time to the address and data latched when the interval began. Time adds up across
// separate strobes as long as both stay the same: with a 95,000 ns minimum, 60 us and then 40 us
// program the word at the second credit. A different address or data starts again from 0.
void WordEprom::Credit(uint64_t ns) {
  if (pulseAddress_ != chargeAddress_ || pulseData_ != chargeData_) {
    chargeAddress_ = pulseAddress_;
    chargeData_ = pulseData_;
    chargeNs_ = 0;
  }
  chargeNs_ += ns;
  if (chargeNs_ >= d_.programPulseNs && pulseAddress_ < memory.size()) {
    // The AND can only clear bits, and stuck bits are set in the mask so that they survive. An
    // erased cell given data 1230 with stuck bits 0004 ends as 1234.
    memory[pulseAddress_] &= uint16_t(pulseData_ | Stuck(pulseAddress_));
  }
}

void WordEprom::CheckRatings(const SimChipPins& pins, bool vccUp) {
  const WordEpromPinout& p = *d_.pins;
  uint64_t connected = 0;
  auto mark = [&](int pin) {
    // Pin 0 stands for an absent signal and must be skipped, since the shift count would be -1.
    if (pin) connected |= uint64_t(1) << (pin - 1);
  };
  for (int pin : {p.vcc, p.gnd[0], p.gnd[1], p.ce, p.oe, p.pgm, p.vpp}) mark(pin);
  for (int pin : p.data) mark(pin);
  // Only the address lines this size uses count as connected, so a high voltage on a higher,
  // unused address pin is no breach. A9 is marked separately below because it has a rating of its
  // own.
  for (int i = 0; i < lines_; ++i) mark(p.address[i]);
  mark(p.address[9]);
  for (int pin = 1; pin <= p.pinCount; ++pin) {
    uint64_t bit = uint64_t(1) << (pin - 1);
    int mv = pins.Millivolts(pin);
    std::string breach;
    if (pin == p.vcc) {
      if (mv > d_.vccAbsoluteMaxMv) breach = "VCC at " + std::to_string(mv) + " mV, above its rating";
    } else if (mv >= kHighVoltageMv && (connected & bit)) {
      // A rating of 0 marks a pin that takes no high voltage at all. The tests below run in order
      // and a pin gets one message at most, so an excessive voltage is named ahead of a missing
      // VCC.
      int rating = pin == p.vpp ? d_.vppAbsoluteMaxMv : pin == p.address[9] ? d_.a9AbsoluteMaxMv : 0;
      std::string at = std::to_string(mv) + " mV on pin " + std::to_string(pin);
      if (rating == 0) {
        breach = at + ", which takes no high voltage";
      } else if (mv > rating) {
        breach = at + ", above its rating";
      } else if (!vccUp) {
        breach = at + " before VCC";
      }
    }
    if (breach.empty()) {
      // Clearing the bit once the pin is back within its rating lets the next breach be reported.
      // While a breach lasts, repeated calls stay silent.
      breached_ &= ~bit;
    } else if (!(breached_ & bit)) {
      breached_ |= bit;
      Violation(std::move(breach));
    }
  }
}

// Both limits are included: 14,000 +- 500 accepts 13,500 to 14,500 mV. The caller must check
// eraseMv first, because with 0 a grounded pin would lie inside the window.
bool WordEprom::AtErase(const SimChipPins& pins, int pin) const {
  int mv = pins.Millivolts(pin);
  return mv >= d_.eraseMv - d_.eraseToleranceMv && mv <= d_.eraseMv + d_.eraseToleranceMv;
}

void WordEprom::EndErase() {
  if (eraseNs_ < d_.erasePulseNs) {
    Violation("erase pulse of " + std::to_string(eraseNs_ / kUs) + " us, shorter than " +
              std::to_string(d_.erasePulseNs / kUs) + " us");
    return;
  }
  // Counted even when neverErases keeps the cells, so a test can tell a lost erase from one that
  // did not meet its conditions.
  ++erases;
  if (!neverErases) std::fill(memory.begin(), memory.end(), uint16_t(0xFFFF));
}

std::string WordEprom::WindowFault(int vccMv, int vppMv) const {
  return ProgramLevelFault({d_.vppMv - d_.vppToleranceMv, d_.vppMv + d_.vppToleranceMv, d_.programVccMinMv,
                            d_.programVccMaxMv},
                           vccMv, vppMv);
}

void WordEprom::Inputs(const SimChipPins& pins) {
  const WordEpromPinout& p = *d_.pins;
  const uint64_t now = pins.Now();
  // The strobe and the erase conditions as they stood until now count.
  if (pulsing_) Credit(now - pulseSince_);
  pulsing_ = false;
  if (erasing_) eraseNs_ += now - eraseSince_;
  eraseSince_ = now;
  driving_ = false;

  int vcc = pins.Millivolts(p.vcc);
  // One grounded VSS pin of the two is enough.
  bool vccUp = vcc >= d_.vccMinMv && vcc <= d_.vccMaxMv && (pins.Grounded(p.gnd[0]) || pins.Grounded(p.gnd[1]));
  CheckRatings(pins, vccUp);
  int ce = pins.Level(p.ce);
  int oe = pins.Level(p.oe);  // OE/VPP at VPP reads high
  bool erasing = vccUp && d_.eraseMv && AtErase(pins, p.vpp) && AtErase(pins, p.address[9]) && ce == 0 && oe == 1;
  // The closing interval was added to eraseNs_ above, so EndErase sees the full duration. The
  // reset for a new erase comes after it and only on entry, so calls during an erase do not
  // restart the count.
  if (erasing_ && !erasing) EndErase();
  if (erasing && !erasing_) eraseNs_ = 0;
  erasing_ = erasing;
  if (!vccUp || erasing) {
    badStrobe_ = false;
    return;
  }

  uint32_t address = Bus(pins, p.address, lines_);
  int vppMv = pins.Millivolts(p.vpp);
  // A high voltage on VPP selects the programming modes, and this branch returns in every case, so
  // neither the signature nor byte mode can be reached under VPP.
  if (vppMv >= kHighVoltageMv) {
    bool strobe = ce == 0 && oe == 1 && (p.pgm == 0 || pins.Level(p.pgm) == 0);
    const std::string fault = strobe ? WindowFault(vcc, vppMv) : std::string();
    // Once for each time VPP is applied: every word would repeat it.
    if (!fault.empty() && !badStrobe_) Violation(fault);
    badStrobe_ = badStrobe_ || !fault.empty();
    // The window is tested here as well as through WindowFault, so a part without a reported fault
    // still starts no pulse at a wrong VPP. The pulse is only latched now; Credit books its time
    // at the next call.
    if (strobe && fault.empty() && vppMv >= d_.vppMv - d_.vppToleranceMv && vppMv <= d_.vppMv + d_.vppToleranceMv) {
      pulsing_ = true;
      pulseSince_ = now;
      pulseAddress_ = address;
      pulseData_ = uint16_t(Bus(pins, p.data, 16));
    }
    if (ce == 0 && oe == 0) {  // program verify
      driving_ = true;
      byteWide_ = false;
      out_ = Cell(address);
    }
    return;
  }
  badStrobe_ = false;
  if (ce != 0 || oe != 0) return;  // standby or output disable
  uint16_t word = pins.Millivolts(p.address[9]) >= kIdVoltageMinMv
                      ? uint16_t(address & 1 ? d_.deviceId : d_.manufacturerId)
                      : Cell(address);
  driving_ = true;
  // BYTE# shares its pin with VPP, but high voltages have already been dealt with, so this is a
  // plain logic level. For word 12AB, byte mode puts 12 on Q0 to Q7 with Q15 high and AB with it
  // low.
  byteWide_ = p.byteMode && pins.Level(p.byteMode) == 0;
  // Byte mode: Q15 is A-1, the lowest byte-address line.
  out_ = byteWide_ ? uint16_t(pins.Level(p.data[15]) == 1 ? word >> 8 : word & 0xFF) : word;
}

// -1 means the chip does not drive the pin. In byte mode the loop stops at Q7, so Q8 to Q14 are
// released and Q15 is left free as an input.
int WordEprom::Output(int pin) const {
  if (!driving_) return -1;
  const WordEpromPinout& p = *d_.pins;
  for (int bit = 0; bit < (byteWide_ ? 8 : 16); ++bit) {
    if (p.data[bit] == pin) return (out_ >> bit) & 1;
  }
  return -1;
}
