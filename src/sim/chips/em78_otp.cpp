/*
 * Holds the table of modelled parts and the state machine that runs one of them from its pin
 * levels. Inputs drives it: the clock is synced, Power settles VDD, VPP and the mode, and in
 * writer mode Edges compares the new levels with the stored ones to move the counter, take data
 * and time the strobe. The levels are stored last, since the edge tests need the previous ones.
 * Output changes nothing; it works out a pin from the mode, the counter and the read position that
 * Inputs left.
 */
#include "sim/chips/em78_otp.h"

#include <cctype>

namespace {

// Above any VDD: the programmer's VPP on /RESET.
constexpr int kHighVoltageMv = 6000;
constexpr int kWordBits = 13;
constexpr uint16_t kWordMask = 0x1FFF;

// Fields not set here keep the header's defaults: serial interface, two edges per word, one lead
// step, protect bit 9. The port part starts from here too, and MakeParts then overrides what
// differs.
Em78Part Serial(std::string name, Em78Pins pins, uint32_t words, int optionWords) {
  Em78Part part;
  part.name = std::move(name);
  part.pins = pins;
  part.programWords = words;
  part.optionWords = optionWords;
  return part;
}

// DIP20 EM78P458 and DIP24 EM78P459: VSS, /RESET and VDD from memory of the
// pin-outs; the writer lines sit on the port pins around /RESET.
Em78Pins Pins458() {
  Em78Pins p;
  p.count = 20;
  p.vdd = 16, p.vss = 5, p.vpp = 12;
  p.data = 8, p.clock = 9, p.step = 10, p.strobe = 11, p.read = 13;
  p.select = p.clock;
  return p;
}

Em78Pins Pins459() {
  Em78Pins p;
  p.count = 24;
  p.vdd = 18, p.vss = 7, p.vpp = 14;
  p.data = 10, p.clock = 11, p.step = 12, p.strobe = 13, p.read = 15;
  p.select = p.clock;
  return p;
}

// DIP18 EM78P156/256/456: the 18-pin pin-out with /RESET 4, VSS 5, VDD 14;
// the writer lines on port 6 (pins 6 to 10).
Em78Pins Pins156() {
  Em78Pins p;
  p.count = 18;
  p.vdd = 14, p.vss = 5, p.vpp = 4;
  p.clock = 6, p.data = 7, p.strobe = 8, p.read = 9, p.step = 10;
  p.select = p.step;
  return p;
}

// DIP28 EM78P247S/447S: VDD 2, VSS 4, /RESET 28; the writer lines on pins 11 to 15.
Em78Pins Pins447() {
  Em78Pins p;
  p.count = 28;
  p.vdd = 2, p.vss = 4, p.vpp = 28;
  p.clock = 11, p.data = 12, p.strobe = 13, p.read = 14, p.step = 15;
  p.select = p.step;
  return p;
}

// DIP14 EM78P153: VDD 4, /RESET 7, VSS 11.
Em78Pins Pins153() {
  Em78Pins p;
  p.count = 14;
  p.vdd = 4, p.vss = 11, p.vpp = 7;
  p.clock = 5, p.data = 6, p.step = 8, p.strobe = 9, p.read = 10;
  // The read pin doubles as the select pin: it is high at entry for the program memory and must go
  // low again before a strobe, which StrobeRise refuses while read is high.
  p.select = p.read;
  return p;
}

// DIP40 EM78P451: VSS 1, /RESET 2, VDD 38; D0..D6 on pins 28 to 34.
Em78Pins Pins451() {
  Em78Pins p;
  p.count = 40;
  p.vdd = 38, p.vss = 1, p.vpp = 2;
  p.port0 = 28;
  p.step = 13, p.half = 14, p.read = 36, p.strobe = 40;
  p.select = p.port0 + 1;
  // Pin number 0 stands for no pin; Inputs skips the clock level when it finds 0 here.
  p.clock = p.data = 0;
  return p;
}

std::vector<Em78Part> MakeParts() {
  std::vector<Em78Part> parts;
  parts.push_back(Serial("EM78P458", Pins458(), 1024, 2));
  parts.push_back(Serial("EM78P459", Pins459(), 1024, 2));
  parts.push_back(Serial("EM78P156", Pins156(), 1024, 1));
  parts.push_back(Serial("EM78P256", Pins156(), 2048, 1));
  parts.push_back(Serial("EM78P456", Pins156(), 4096, 1));
  // The S parts count one more step from the entry to word 0.
  for (const char* name : {"EM78P247SA", "EM78P247SB", "EM78P447SA", "EM78P447SB"}) {
    Em78Part part = Serial(name, Pins447(), std::string_view(name).starts_with("EM78P247") ? 2048 : 4096, 1);
    part.leadSteps = 2;
    part.vddMinMv = 2300;
    parts.push_back(part);
  }
  // Option word, RC calibration word, user identification; protection CS, bit 7.
  Em78Part p153 = Serial("EM78P153", Pins153(), 512, 3);
  p153.protectBit = 7;
  // Every rising edge is a full step, so the counter never stands between words: one edge gives
  // word 0, two give word 1.
  p153.stepEdges = 1;
  p153.vddMinMv = 2300;
  parts.push_back(p153);
  Em78Part p451 = Serial("EM78P451", Pins451(), 4096, 1);
  p451.interface = Em78Interface::kPort;
  p451.optionSelectLevel = 1;
  p451.vddMinMv = 2500;
  parts.push_back(p451);
  return parts;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Bits outside the mask keep what is stored: 0x1FFF with mask 0x0200 and value 0 reads 0x1DFF.
// Where entries for one address overlap, the later one wins.
uint16_t Stuck(const std::vector<Em78Faults::Stuck>& list, uint32_t address, uint16_t word) {
  for (const auto& s : list) {
    if (s.address == address) word = uint16_t((word & ~s.mask) | (s.value & s.mask));
  }
  return word;
}

int Bit(int level) { return level ? 1 : 0; }

}  // namespace

// Built on the first call and not changed after, so the pointers FindEm78Part returns stay valid.
const std::vector<Em78Part>& Em78Parts() {
  static const std::vector<Em78Part> parts = MakeParts();
  return parts;
}

const Em78Part* FindEm78Part(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const Em78Part& part : Em78Parts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

// The arrays are sized from the argument because part_ is declared after them and does not exist
// yet when they are built.
Em78Otp::Em78Otp(const Em78Part& part)
    : program(part.programWords, kEm78Blank), options(size_t(part.optionWords), kEm78Blank), part_(part) {}

// With two edges per word and one lead step, 0 and 1 edges give -1, 2 give word 0, 3 give -1 and 4
// give word 1. There is no upper limit here; callers compare the result with AreaWords.
int32_t Em78Otp::Address() const {
  const uint32_t per = uint32_t(part_.stepEdges);
  if (edges_ % per) return -1;
  const int64_t word = int64_t(edges_ / per) - part_.leadSteps;
  return word < 0 ? -1 : int32_t(word);
}

// Reads option word 0 through its planted faults, so a protect bit stuck at 0 protects the part
// whatever is stored. Needs at least one option word.
bool Em78Otp::Protected() const {
  const uint16_t word = Stuck(faults.options, 0, options[0]);
  return ((word >> part_.protectBit) & 1) == 0;
}

bool Em78Otp::ReadWord(uint16_t& word) const {
  const int32_t a = Address();
  if (a < 0 || uint32_t(a) >= AreaWords()) return false;
  if (optionArea_) {
    word = Stuck(faults.options, uint32_t(a), options[size_t(a)]);
  } else {
    // Uses the state taken at entry, so programming the protect bit hides the program only from
    // the next entry on. A protected word reads 0 even where a planted fault would set bits.
    word = protect_ ? 0 : Stuck(faults.program, uint32_t(a), program[size_t(a)]);
  }
  return true;
}

void Em78Otp::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  Power(pins);
  if (mode_ == Mode::kWriter) Edges(pins);
  const Em78Pins& p = part_.pins;
  step_ = Bit(pins.Level(p.step));
  strobe_ = Bit(pins.Level(p.strobe));
  read_ = Bit(pins.Level(p.read));
  if (p.clock) clockLevel_ = Bit(pins.Level(p.clock));
  if (p.half) half_ = Bit(pins.Level(p.half));
}

// Clearing pulsing_ makes the later StrobeFall do nothing, so the word keeps its old content.
void Em78Otp::LostInPulse(const char* why) {
  if (!pulsing_) return;
  pulsing_ = false;
  Violation(std::string(why) + " during a program pulse at word " + Hex(uint32_t(pulseAddress_), 3));
}

void Em78Otp::Power(const SimChipPins& pins) {
  const Em78Pins& p = part_.pins;
  // Without a grounded VSS the part counts as unpowered, whatever voltage its VDD pin carries.
  const int vdd = pins.Grounded(p.vss) && !pins.Grounded(p.vdd) ? pins.Millivolts(p.vdd) : 0;
  // vddMv_ still holds the previous supply, so the breach is reported on the crossing and not
  // again while VDD stays high.
  if (vdd > part_.vddMaxMv && vddMv_ <= part_.vddMaxMv) {
    Violation("VDD " + std::to_string(vdd) + " mV over its maximum " + std::to_string(part_.vddMaxMv) + " mV");
  }
  const int vpp = pins.Millivolts(p.vpp);
  const bool high = vpp >= kHighVoltageMv;
  if (vdd <= 0 && mode_ != Mode::kOff) {
    if (vppHigh_) Violation("VDD removed while VPP is on /RESET");
    LostInPulse("power lost");
    mode_ = Mode::kOff;
  } else if (vdd > 0 && mode_ == Mode::kOff) {
    mode_ = Mode::kPowered;
  }
  vddMv_ = vdd;
  if (high && vpp > part_.vppMaxMv && !vppReported_) {
    vppReported_ = true;
    Violation("VPP " + std::to_string(vpp) + " mV over its maximum " + std::to_string(part_.vppMaxMv) + " mV");
  }
  // Only a change of VPP goes further. A part that lost VDD with VPP still on returns to kPowered,
  // and needs VPP to fall and rise again before it can enter writer mode.
  if (high == vppHigh_) return;
  vppHigh_ = high;
  if (!high) {
    vppReported_ = false;
    if (mode_ == Mode::kWriter) {
      LostInPulse("VPP removed");
      mode_ = Mode::kPowered;
    }
    return;
  }
  // The supply was handled above, so VDD and VPP rising in the same call still give writer mode.
  if (mode_ == Mode::kOff) {
    Violation("VPP on /RESET before VDD: no writer mode");
    return;
  }
  if (vpp < part_.vppMinMv) {
    Violation("VPP " + std::to_string(vpp) + " mV below " + std::to_string(part_.vppMinMv) + " mV: no writer mode");
    return;
  }
  Enter(pins);
}

// Runs once per rise of VPP and fixes the area and the protection until the next one. Edges
// follows in the same call, so an address clock that rises together with VPP already counts.
void Em78Otp::Enter(const SimChipPins& pins) {
  mode_ = Mode::kWriter;
  optionArea_ = Bit(pins.Level(part_.pins.select)) == part_.optionSelectLevel;
  protect_ = Protected();
  edges_ = 0;
  shift_ = 0;
  readBit_ = 0;
  high_ = 0;
  pulsing_ = false;
}

uint16_t Em78Otp::PortData(const SimChipPins& pins) const {
  uint16_t value = 0;
  for (int k = 0; k < 7; ++k) value = uint16_t(value | Bit(pins.Level(part_.pins.port0 + k)) << k);
  return value;
}

// The order matters when several pins change at once: the address moves first, then data is taken,
// and the strobe comes last so that it sees both. read_ is updated early because SerialClock and
// the strobe handlers test it.
void Em78Otp::Edges(const SimChipPins& pins) {
  const Em78Pins& p = part_.pins;
  const int step = Bit(pins.Level(p.step));
  const int read = Bit(pins.Level(p.read));
  const int strobe = Bit(pins.Level(p.strobe));
  if (step && !step_) {
    // The counter still moves, but the pulse goes on at the address latched in pulseAddress_.
    if (pulsing_) Violation("address clock during a program pulse");
    ++edges_;
    readBit_ = 0;
  }
  if (read && !read_) readBit_ = 0;
  read_ = read;
  if (part_.interface == Em78Interface::kSerial) {
    const int clock = Bit(pins.Level(p.clock));
    if (clock && !clockLevel_) SerialClock(pins);
  } else {
    const int half = Bit(pins.Level(p.half));
    uint16_t unused = 0;
    if (half != half_ && read && !ReadWord(unused)) {
      Violation("read at no word of the " + std::string(optionArea_ ? "option words" : "program memory"));
    }
    if (half && !half_ && !read) high_ = PortData(pins) & 0x3F;
  }
  if (strobe && !strobe_) StrobeRise(pins);
  if (!strobe && strobe_) StrobeFall(pins);
}

void Em78Otp::SerialClock(const SimChipPins& pins) {
  if (!read_) {
    shift_ = uint16_t(((shift_ << 1) | Bit(pins.Level(part_.pins.data))) & kWordMask);
    return;
  }
  uint16_t unused = 0;
  // Checked on the first bit only, so a read outside the area is reported once and not for each
  // clock.
  if (readBit_ == 0 && !ReadWord(unused)) {
    Violation("read at no word of the " + std::string(optionArea_ ? "option words" : "program memory"));
  }
  ++readBit_;
}

void Em78Otp::StrobeRise(const SimChipPins& pins) {
  if (read_) {
    Violation("program strobe with the read pin high");
    return;
  }
  const int32_t a = Address();
  if (a < 0 || uint32_t(a) >= AreaWords()) {
    Violation("program strobe at no word of the " + std::string(optionArea_ ? "option words" : "program memory") +
              " (address clock at " + std::to_string(edges_) + " edges)");
    return;
  }
  // Address and data are latched here, so pin changes during the pulse do not alter what
  // StrobeFall programs.
  pulsing_ = true;
  pulseStart_ = clock_.Now();
  pulseAddress_ = a;
  // On the port part the two halves join here: 0x3F taken earlier and 0x7F on the lines make
  // 0x1FFF.
  pulseData_ = part_.interface == Em78Interface::kSerial ? shift_ : uint16_t(high_ << 7 | (PortData(pins) & 0x7F));
}

void Em78Otp::StrobeFall(const SimChipPins&) {
  if (!pulsing_) return;
  pulsing_ = false;
  const uint64_t held = clock_.Now() - pulseStart_;
  // Unlike an EPROM's strobe time, short pulses do not add up: with 100,000 ns needed, two of
  // 60,000 ns program nothing.
  if (held < part_.pulseNs) {
    Violation("program pulse of " + Duration(held) + "; needs " + Duration(part_.pulseNs) + ": word " +
              Hex(uint32_t(pulseAddress_), 3) + " not programmed");
    return;
  }
  if (vddMv_ < part_.programVddMinMv) {
    Violation("program pulse at VDD " + std::to_string(vddMv_) + " mV; needs " +
              std::to_string(part_.programVddMinMv) + " mV: word " + Hex(uint32_t(pulseAddress_), 3) +
              " not programmed");
    return;
  }
  std::vector<uint16_t>& area = optionArea_ ? options : program;
  // A word holding 0x0A55 that is pulsed with 0x1FF0 becomes 0x0A50; 1 bits in the data leave the
  // stored bits alone.
  area[size_t(pulseAddress_)] &= pulseData_;
}

// Returns -1 for a pin the part does not drive. A serial part gives bit 12 at readBit_ 0 and bit 0
// at readBit_ 12, then lets go of the pin until the read pin rises again or the address moves.
int Em78Otp::Output(int pin) const {
  if (mode_ != Mode::kWriter || !read_) return -1;
  const Em78Pins& p = part_.pins;
  uint16_t word = 0;
  if (part_.interface == Em78Interface::kSerial) {
    if (pin != p.data || readBit_ >= kWordBits || !ReadWord(word)) return -1;
    return (word >> (kWordBits - 1 - readBit_)) & 1;
  }
  const int k = pin - p.port0;
  if (k < 0 || k > 6 || !ReadWord(word)) return -1;
  if (half_) return (word >> k) & 1;
  return k < 6 ? (word >> (7 + k)) & 1 : 0;
}
