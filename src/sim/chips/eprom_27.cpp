/*
 * Describes the EPROM types as plain values and simulates one chip from such a description. The
 * factory functions fill an EpromDescription, and the constructor has Checked refuse an unusable
 * one before anything is built from it. Inputs then does the work: it credits the strobe time of
 * the state that just ended, checks the ratings, and decodes the new levels as unpowered,
 * programming or reading. A pulse therefore reaches memory only at the next Inputs call, through
 * the address, data and start time kept in between. Output just returns what Inputs left in
 * outputs_.
 */
#include "sim/chips/eprom_27.h"

#include <stdexcept>
#include <utility>

namespace {

// Tolerance and shortest program pulse at a programming voltage: 25 V and 21 V
// parts take the standard 50 ms pulse (the 21 V byte-wide 28-pin ones the 1 ms
// pulses of the intelligent algorithm), 12.5 V parts 1 ms pulses, 12.75 V
// CMOS parts the 100 µs quick pulse. The shortest pulse the data sheet allows
// (nominal less 5 %) is the one that programs.
void AtVoltage(EpromDescription& d, int vppMv, uint64_t pulseNs) {
  d.vppMv = vppMv;
  // The cut at 12700 separates the 12.75 V parts from the 12.5 V ones: 25000 gives 1000, 21000
  // gives 500, 12750 gives 250 and 12500 gives 300.
  d.vppToleranceMv = vppMv >= 23000 ? 1000 : vppMv >= 19000 ? 500 : vppMv >= 12700 ? 250 : 300;
  // Takes 5 % off in whole numbers: 100,000 ns becomes 95,000 and 1,000,000 becomes 950,000.
  d.programPulseNs = pulseNs / 20 * 19;
  // 26.5 V for the 25 V parts, 22 V for the 21 V ones, 14 V for the rest.
  d.vppAbsoluteMaxMv = vppMv >= 23000 ? 26500 : vppMv >= 19000 ? 22000 : 14000;
}

EpromDescription Make(const char* name, uint32_t size, int pinCount, EpromStrobe strobe, int vppPin,
                      int pgmPin) {
  EpromDescription d;
  d.name = name;
  d.size = size;
  d.pinCount = pinCount;
  d.strobe = strobe;
  d.vppPin = vppPin;
  d.pgmPin = pgmPin;
  return d;
}

// ST's levels for the CMOS sizes: VPP 12.75 V and VCC 6.25 V, each +-0.25 V.
EpromDescription StProgramming(EpromDescription d) {
  // The default vccMaxMv of 6500 reaches the top of this window, so Inputs still sees the chip as
  // powered at the raised VCC.
  d.programVccMinMv = 6000;
  d.programVccMaxMv = 6500;
  return d;
}

// Returns the nominal pulse; AtVoltage takes the 5 % off. The flag matters only from 19 V up to 23
// V: at 21 V a 2732 gets 50 ms and a 2764 gets 1 ms.
uint64_t OlderPartPulse(int vppMv, bool intelligent) {
  if (vppMv >= 23000) return 50'000'000;
  if (vppMv >= 19000) return intelligent ? 1'000'000 : 50'000'000;
  return 1'000'000;
}

}  // namespace

EpromDescription WithSignature(EpromDescription d, uint8_t manufacturer, uint8_t device) {
  d.hasSignature = true;
  d.manufacturerId = manufacturer;
  d.deviceId = device;
  return d;
}

// Replaces the levels and signature of the part passed in but keeps its pulse time, pins and
// absolute maximum ratings.
EpromDescription AsAtmelPart(EpromDescription d, uint8_t device) {
  d.vppMv = 13000;
  d.vppToleranceMv = 250;
  d.programVccMinMv = 6250;
  d.programVccMaxMv = 6750;
  d.vccMaxMv = 6750;  // program verify at the programming VCC
  return WithSignature(d, 0x1E, device);
}

EpromDescription Eprom2716(int vppMv) {
  EpromDescription d = Make("2716", 0x800, 24, EpromStrobe::kCeHighPulse, 21, 0);
  AtVoltage(d, vppMv, OlderPartPulse(vppMv, false));
  d.vppAtVccToRead = true;
  d.vccMaxMv = 5500;
  return d;
}

EpromDescription Eprom2732(int vppMv) {
  // VPP shares pin 20 with OE, which must be low to read, so vppAtVccToRead stays false here. The
  // 27C512 and 27C080 share the two in the same way.
  EpromDescription d = Make("2732", 0x1000, 24, EpromStrobe::kCeLowPulse, 20, 0);
  AtVoltage(d, vppMv, OlderPartPulse(vppMv, false));
  d.vccMaxMv = 5500;
  return d;
}

EpromDescription Eprom2764(int vppMv) {
  EpromDescription d = Make("2764", 0x2000, 28, EpromStrobe::kPgmLowPulse, 1, 27);
  AtVoltage(d, vppMv, OlderPartPulse(vppMv, true));
  d.vppAtVccToRead = true;
  d.pgmHighToRead = true;
  return WithSignature(d, 0x89, 0x08);
}

EpromDescription Eprom27128(int vppMv) {
  EpromDescription d = Make("27128", 0x4000, 28, EpromStrobe::kPgmLowPulse, 1, 27);
  AtVoltage(d, vppMv, OlderPartPulse(vppMv, true));
  d.vppAtVccToRead = true;
  d.pgmHighToRead = true;
  return WithSignature(d, 0x89, 0x89);
}

EpromDescription Eprom27C256() {
  EpromDescription d = Make("27C256", 0x8000, 28, EpromStrobe::kCeLowPulse, 1, 0);
  AtVoltage(d, 12750, 100'000);
  return WithSignature(StProgramming(d), 0x20, 0x8D);
}

EpromDescription Eprom27C512() {
  EpromDescription d = Make("27C512", 0x10000, 28, EpromStrobe::kCeLowPulse, 22, 0);
  AtVoltage(d, 12750, 100'000);
  return WithSignature(StProgramming(d), 0x20, 0x3D);
}

EpromDescription Eprom27C010() {
  EpromDescription d = Make("27C010", 0x20000, 32, EpromStrobe::kPgmLowPulse, 1, 31);
  AtVoltage(d, 12750, 100'000);
  return WithSignature(StProgramming(d), 0x20, 0x05);
}

EpromDescription Eprom27C020() {
  EpromDescription d = Make("27C020", 0x40000, 32, EpromStrobe::kPgmLowPulse, 1, 31);
  AtVoltage(d, 12750, 100'000);
  return WithSignature(StProgramming(d), 0x20, 0x61);
}

EpromDescription Eprom27C040() {
  EpromDescription d = Make("27C040", 0x80000, 32, EpromStrobe::kCeLowPulse, 1, 0);
  AtVoltage(d, 12750, 100'000);
  return WithSignature(StProgramming(d), 0x20, 0x41);
}

namespace {

// The fifteen address pins run from A0 to A14. The rest of the array is zero, and a zero ends the
// list for the loops that walk it.
constexpr ByteWidePinout k57Pins = {
    28, 28, 14, 20, 22, {11, 12, 13, 15, 16, 17, 18, 19}, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 27, 26, 25, 24, 23}};

EpromDescription Eprom57(const char* name, uint32_t size, int vppPin) {
  EpromDescription d = Make(name, size, 28, EpromStrobe::kCeHighPulse, vppPin, 0);
  AtVoltage(d, 12750, 100'000);
  d.vccMaxMv = 5500;
  d.pinout = &k57Pins;
  return d;
}

}  // namespace

// 0x4000 bytes use A0 to A13 only, which leaves pin 23 free for VPP.
EpromDescription Eprom57C51C() { return Eprom57("57C51C", 0x4000, 23); }

// All fifteen address lines are in use, so VPP comes on the CE pin. CE reads high while VPP is
// there, and OE alone then starts and ends the strobe.
EpromDescription Eprom57C71C() { return Eprom57("57C71C", 0x8000, 20); }

EpromDescription Eprom27C080() {
  EpromDescription d = Make("27C080", 0x100000, 32, EpromStrobe::kCeLowPulse, 24, 0);
  AtVoltage(d, 12750, 50'000);
  return WithSignature(StProgramming(d), 0x20, 0x42);
}

namespace {

const ByteWidePinout* PinoutOf(const EpromDescription& d) { return d.pinout ? d.pinout : ByteWidePins(d.pinCount); }

// Returns its argument so that the constructor can check and use it in one expression. Throws
// std::invalid_argument when the pins and the size do not fit together.
const EpromDescription& Checked(const EpromDescription& d) {
  const ByteWidePinout* pins = PinoutOf(d);
  if (!pins) throw std::invalid_argument(d.name + ": no byte-wide pin-out of that pin count");
  int lines = AddressLines(d.size);
  int available = 0;
  while (available < 20 && pins->address[available]) ++available;
  if (lines == 0 || lines > available) throw std::invalid_argument(d.name + ": size does not fit the pin-out");
  // Only the lines this size uses are compared. VPP on pin 23 passes for the 57C51C with 14 lines,
  // but the same pin-out with 15 lines would be refused.
  for (int i = 0; i < lines; ++i) {
    if (pins->address[i] == d.vppPin) {
      throw std::invalid_argument(d.name + ": VPP pin is an address line");
    }
    if (d.strobe == EpromStrobe::kPgmLowPulse && pins->address[i] == d.pgmPin) {
      throw std::invalid_argument(d.name + ": /PGM pin is an address line");
    }
  }
  if (d.vppPin < 1 || d.vppPin > d.pinCount) throw std::invalid_argument(d.name + ": no VPP pin");
  if (d.strobe == EpromStrobe::kPgmLowPulse && (d.pgmPin < 1 || d.pgmPin > d.pinCount)) {
    throw std::invalid_argument(d.name + ": no /PGM pin");
  }
  // A time of 0 would let a strobe of no length program a byte.
  if (d.programPulseNs == 0) throw std::invalid_argument(d.name + ": no program pulse time");
  return d;
}

}  // namespace

// memory is declared first, so Checked runs on the argument before it is moved into description_.
// The later members read description_ and pins_ and depend on that declaration order.
Eprom27::Eprom27(EpromDescription description)
    : memory(Checked(description).size, 0xFF),
      description_(std::move(description)),
      pins_(PinoutOf(description_)),
      lines_(AddressLines(description_.size)),
      outputs_(pins_->data) {
  // Collects the address pins beyond this size, with pin n at bit n-1, for the ratings check. Pins
  // that carry VPP or /PGM are left out, so the 57C51C's spare pin 23 is not marked.
  for (int i = lines_; i < 20 && pins_->address[i]; ++i) {
    int pin = pins_->address[i];
    const EpromDescription& d = description_;
    bool used = pin == d.vppPin || (d.strobe == EpromStrobe::kPgmLowPulse && pin == d.pgmPin);
    if (!used) unconnected_ |= uint64_t(1) << (pin - 1);
  }
}

uint8_t Eprom27::Cell(uint32_t address) const {
  return address < memory.size() ? faults.Read(address, memory[address]) : 0xFF;
}

// Adds strobe time to the charge of one address and data pair; a strobe on another pair starts
// again from 0. With 95,000 ns needed, two pulses of 50,000 ns on the same pair program the byte.
void Eprom27::Credit(uint64_t ns) {
  if (pulseAddress_ != chargeAddress_ || pulseData_ != chargeData_) {
    chargeAddress_ = pulseAddress_;
    chargeData_ = pulseData_;
    chargeNs_ = 0;
  }
  chargeNs_ += ns;
  if (chargeNs_ >= description_.programPulseNs && pulseAddress_ < memory.size()) {
    // Programming only clears bits: 0xF0 pulsed with 0x3C becomes 0x30. Bits returned by
    // faults.Stuck are set in the mask and so keep their stored value.
    memory[pulseAddress_] &= uint8_t(pulseData_ | faults.Stuck(pulseAddress_));
  }
}

SimSupplyWindow Eprom27::SupplyWindow() const {
  return {pins_->vcc, description_.vccMinMv, description_.vccMaxMv};
}

// Read and signature modes of the parts whose tables ask for VPP at VCC and
// /PGM high.
bool Eprom27::ReadConditions(const SimChipPins& pins) const {
  const EpromDescription& d = description_;
  if (d.vppAtVccToRead && pins.Level(d.vppPin) != 1) return false;
  return !d.pgmHighToRead || pins.Level(d.pgmPin) == 1;
}

void Eprom27::CheckRatings(const SimChipPins& pins, bool vccUp) {
  const EpromDescription& d = description_;
  SupplyGuard::Ratings ratings{d.pinCount, pins_->vcc, d.vccAbsoluteMaxMv, d.vppPin, d.vppAbsoluteMaxMv};
  // A9 gets a high-voltage rating of its own only on parts that accept one there.
  if (d.hasSignature || d.a9Rated) ratings.more[0] = {pins_->address[9], d.a9AbsoluteMaxMv};
  ratings.unconnected = unconnected_;
  levels_.Take(pins, d.pinCount);
  for (std::string& breach : guard_.Check(pins, levels_, ratings, vccUp)) Violation(std::move(breach));
}

// For the 27C256 this passes 12500 to 13000 mV for VPP and 6000 to 6500 mV for VCC.
std::string Eprom27::WindowFault(int vccMv, int vppMv) const {
  const EpromDescription& d = description_;
  return ProgramLevelFault({d.vppMv - d.vppToleranceMv, d.vppMv + d.vppToleranceMv, d.programVccMinMv,
                            d.programVccMaxMv},
                           vccMv, vppMv);
}

void Eprom27::Inputs(const SimChipPins& pins) {
  const EpromDescription& d = description_;
  uint64_t now = pins.Now();
  // The strobe as it stood until now counts for its address and data.
  if (pulsing_) Credit(now - pulseSince_);
  // Strobe and outputs start as off on every call, so each early return below leaves the chip idle
  // and its data pins undriven.
  pulsing_ = false;
  outputs_.Float();

  int vcc = pins.Millivolts(pins_->vcc);
  bool vccUp = vcc >= d.vccMinMv && vcc <= d.vccMaxMv && pins.Grounded(pins_->gnd);
  // Runs before the supply test returns, because a high voltage on a chip without VCC is itself a
  // breach.
  CheckRatings(pins, vccUp);
  if (!vccUp) {
    badStrobe_ = false;
    return;
  }

  uint32_t address = ReadBus(pins, pins_->address, lines_);
  int vppMv = pins.Millivolts(d.vppPin);
  // A wrong VPP above this level still selects programming, not reading; vppRight then decides
  // whether a strobe counts.
  bool programming = vppMv >= kHighVoltageMv;  // VPP pin at a programming level
  bool vppRight = vppMv >= d.vppMv - d.vppToleranceMv && vppMv <= d.vppMv + d.vppToleranceMv;
  int ce = pins.Level(pins_->ce);
  // A shared OE/VPP pin at VPP reads as high: outputs stay off.
  int oe = pins.Level(pins_->oe);

  if (programming) {
    bool strobe = false;
    switch (d.strobe) {
      case EpromStrobe::kCeHighPulse: strobe = ce == 1 && oe == 1; break;
      case EpromStrobe::kCeLowPulse: strobe = ce == 0 && oe == 1; break;
      case EpromStrobe::kPgmLowPulse: strobe = ce == 0 && oe == 1 && pins.Level(d.pgmPin) == 0; break;
    }
    const std::string fault = strobe ? WindowFault(vcc, vppMv) : std::string();
    // Once for each time VPP is applied: every byte of a block would repeat it.
    if (!fault.empty() && !badStrobe_) Violation(fault);
    // Stays set until VPP or the supply goes away, which keeps the report to one for each time VPP
    // is applied.
    badStrobe_ = badStrobe_ || !fault.empty();
    // WindowFault is empty for a part without a published window, so there vppRight alone stops a
    // pulse at the wrong VPP.
    if (strobe && vppRight && fault.empty()) {
      // Nothing is programmed yet. Address and data are kept because the pins will already have
      // changed when the next call credits the time.
      pulsing_ = true;
      pulseSince_ = now;
      pulseAddress_ = address;
      pulseData_ = uint8_t(ReadBus(pins, pins_->data, 8));
    }
    // Program verify: makers differ on CE (low on some, high on others); OE low reads.
    if (oe == 0) outputs_.Drive(Cell(address));
    return;
  }

  badStrobe_ = false;
  if (ce != 0 || oe != 0) return;  // standby or output disable
  if (!ReadConditions(pins)) return;  // no mode of the part's table: no valid data
  // On a 27C256 with A9 raised, an even address gives 0x20 and an odd one 0x8D. A part without a
  // signature goes on to read its cell.
  if (d.hasSignature && pins.Millivolts(pins_->address[9]) >= kIdVoltageMinMv) {
    outputs_.Drive(address & 1 ? d.deviceId : d.manufacturerId);
    return;
  }
  outputs_.Drive(Cell(address));
}
