/*
 * Simulates three kinds of one-time-programmable parts in program mode, driven by pin changes.
 * Each call of Inputs stores the time, lets Power judge the supplies and then, in program mode,
 * hands the pins to Serial or SplitWord, which find edges against the levels kept from the call
 * before. Both move one word counter, time their pulses through StartPulse and EndPulse, and leave
 * what the part drives in driving_ for Output. The part table supplies the pins, sizes and entry
 * clocks they work with.
 */
#include "sim/chips/mdt_otp.h"

#include <algorithm>

namespace {

constexpr uint16_t kBlank = 0x3FFF;
constexpr uint16_t kLowBits = 0x007F;      // a word's bits 6..0
constexpr uint16_t kCrLowBits = 0x00FF;    // a CR80P's low part, bits 7..0
constexpr uint32_t kSmallArea = 8;         // option and user-information words
constexpr int kCommandBits = 5;
constexpr int kOperandBits = 8;
constexpr int kClocksPerWord = 4;          // one instruction cycle of the clock
constexpr uint16_t kMdtSecurityBit = 0x2000;

// MDT10P command codes.
enum : uint8_t {
  kLoadLow = 2,
  kFirstWord = 4,
  kReadLow = 6,
  kChooseArea = 10,
  kBeginPulse = 12,
  kLoadHigh = 18,
  kNextWord = 20,
  kReadHigh = 22,
  kEndPulse = 28,
};

// Decides the frame length: 13 clocks with an operand, otherwise the command runs on its fifth
// falling edge. Unknown codes count as having no operand.
bool TakesOperand(uint8_t code) {
  return code == kLoadLow || code == kReadLow || code == kChooseArea || code == kLoadHigh || code == kReadHigh;
}

MdtOtpPart Mdt10p(const char* name, int pins, int row, bool turned, int vdd, int vss, int vpp, int clock, int data,
                  uint32_t words) {
  MdtOtpPart part;
  part.name = name;
  part.kind = MdtKind::kMdt10p;
  part.pinCount = pins;
  part.row = row;
  part.turned = turned;
  part.vdd = vdd;
  part.vss = vss;
  part.vpp = vpp;
  part.clock = clock;
  part.data = data;
  part.programWords = words;
  return part;
}

// The 18-pin MDT2000 parts: VPP on pin 4, RB0..RB7 on pins 6..13; R on 1,
// S on OSC2 (15), K on OSC1 (16), P on RA0 (17), L on RA1 (18).
MdtOtpPart Mdt2000Dip18(const char* name, uint32_t words, int entryClocks = 4) {
  MdtOtpPart part;
  part.name = name;
  part.kind = MdtKind::kMdt2000;
  part.pinCount = 18;
  part.row = 12;
  part.vdd = 14;
  part.vss = 5;
  part.vpp = 4;
  part.bus = {6, 7, 8, 9, 10, 11, 12, 13};
  // The last entry is 0, meaning no pin; the sampling loops take such a line as low without asking
  // for its level.
  part.lines = {17, 18, 1, 16, 15, 0};
  part.programWords = words;
  part.entryClocks = entryClocks;
  return part;
}

// The 28-pin ones: VDD 2, VSS 4, VPP 28, RB0..RB7 on 10..17; P, L, R on
// RA0..RA2 (6..8), K on OSC1 (27), S on OSC2 (26).
MdtOtpPart Mdt2000Dip28(const char* name, uint32_t words) {
  // Starting from the 18-pin part carries over the kind and the four entry clocks.
  MdtOtpPart part = Mdt2000Dip18(name, words);
  part.pinCount = 28;
  part.row = 7;
  part.vdd = 2;
  part.vss = 4;
  part.vpp = 28;
  part.bus = {10, 11, 12, 13, 14, 15, 16, 17};
  part.lines = {6, 7, 8, 27, 26, 0};
  return part;
}

// CR80P in 18 pins: VPP 3, VSS 5, VDD 14, data on 6..13; A 2, B 4, D 17, E 1, F 15, K 16.
MdtOtpPart Cr80Dip18(const char* name, uint32_t reserved, int entryClocks, uint32_t optionWord) {
  MdtOtpPart part;
  part.name = name;
  part.kind = MdtKind::kCr80;
  part.pinCount = 18;
  part.row = 12;
  part.vdd = 14;
  part.vss = 5;
  part.vpp = 3;
  part.bus = {6, 7, 8, 9, 10, 11, 12, 13};
  part.lines = {2, 4, 17, 1, 15, 16};
  part.programWords = 1024;
  part.reservedWords = reserved;
  part.entryClocks = entryClocks;
  part.optionWord = optionWord;
  part.vddMinMv = 2200;
  return part;
}

// CR80P in 28 pins: VPP 1, VDD 2, VSS 4, data on 10..17; A 28, B 26, D 6, E 7, F 9, K 27.
MdtOtpPart Cr80Dip28(const char* name, uint32_t words) {
  MdtOtpPart part = Cr80Dip18(name, 0, 5, 1);
  part.pinCount = 28;
  part.row = 7;
  part.vdd = 2;
  part.vss = 4;
  part.vpp = 1;
  part.bus = {10, 11, 12, 13, 14, 15, 16, 17};
  part.lines = {28, 26, 6, 7, 9, 27};
  part.programWords = words;
  return part;
}

}  // namespace

const std::vector<MdtOtpPart>& MdtOtpParts() {
  // Pin-outs: the placements the program shows (the 14-, 16- and 18-pin
  // MDT10P parts lie turned end for end from rows 10 and 13). Sizes in words.
  static const std::vector<MdtOtpPart> parts = {
      Mdt10p("MDT10P53", 8, 17, false, 1, 8, 4, 6, 7, 1024),
      Mdt10p("MDT10P73", 28, 7, false, 20, 8, 1, 27, 28, 4096),
      Mdt10p("MDT10P74", 40, 1, false, 32, 31, 1, 39, 40, 4096),
      Mdt10p("MDT10P55", 14, 10, true, 1, 14, 4, 12, 13, 1024),
      Mdt10p("MDT10P56", 18, 10, true, 3, 16, 6, 14, 15, 1024),
      Mdt10p("MDT10P43", 18, 12, false, 14, 5, 4, 12, 13, 512),
      Mdt10p("MDT10P41A1", 16, 13, true, 5, 12, 8, 10, 11, 1024),
      Mdt2000Dip18("MDT2005", 512),
      Mdt2000Dip18("MDT2010", 1024),
      Mdt2000Dip28("MDT2015", 512),
      Mdt2000Dip28("MDT2020", 2048),
      Mdt2000Dip18("MDT2030", 2048),
      // The MDT2051 takes its first word right after VPP: no entry clocks.
      Mdt2000Dip18("MDT2051", 1024, 0),
      Cr80Dip18("CR80P100", 0, 5, 1),
      Cr80Dip28("CR80P200", 2048),
      // Two reserved words before the user's 1K; its option word is the fourth
      // of the area, set at the factory.
      Cr80Dip18("CR80P110", 2, 2, 3),
  };
  return parts;
}

// The match is exact, case included. An unknown name gives null; a found pointer stays valid
// because the table is a constant static.
const MdtOtpPart* FindMdtOtpPart(std::string_view name) {
  for (const MdtOtpPart& part : MdtOtpParts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// Areas the part's kind lacks stay empty, and Word reads them as blank. Reserved words come first
// in program memory: the CR80P110 gets 1026 words, the user's first at index 2.
MdtOtp::MdtOtp(const MdtOtpPart& part) : part_(part) {
  const bool cr80 = part.kind == MdtKind::kCr80;
  Area(MdtArea::kProgram).assign(part.programWords + part.reservedWords, kBlank);
  Area(MdtArea::kConfig).assign(cr80 ? 0 : 1, kBlank);
  Area(MdtArea::kUserInfo).assign(cr80 ? kSmallArea : 0, kBlank);
  Area(MdtArea::kOption).assign(cr80 ? kSmallArea : 0, kBlank);
  Area(MdtArea::kSecurity).assign(cr80 ? 1 : 0, kBlank);
}

uint16_t MdtOtp::Word(MdtArea area, uint32_t word) const {
  const std::vector<uint16_t>& words = Area(area);
  uint16_t value = word < words.size() ? words[word] : kBlank;
  // Stuck bits are laid over the value read, so the stored word stays as programmed. A stored
  // 0x3FFF with mask 0x0001 and value 0 reads 0x3FFE.
  for (const PicFaults::Stuck& s : faults.words) {
    if (s.address == AreaAddress(area, word)) value = uint16_t((value & ~s.mask) | (s.value & s.mask));
  }
  return uint16_t(value & kBlank);
}

// Reads through Word, so a stuck bit in the setting counts too. Nothing is cached: a pulse that
// sets protection takes effect at once, without leaving program mode.
bool MdtOtp::Protected() const {
  if (part_.kind == MdtKind::kCr80) return Word(MdtArea::kSecurity, 0) != kBlank;
  return !(Word(MdtArea::kConfig, 0) & kMdtSecurityBit);
}

std::string MdtOtp::AreaName() const {
  switch (area_) {
    case MdtArea::kUserInfo: return "user information";
    case MdtArea::kOption: return "option area";
    case MdtArea::kSecurity: return "security area";
    case MdtArea::kConfig: return "configuration area";
    case MdtArea::kProgram: break;
  }
  return "program memory";
}

void MdtOtp::Inputs(const SimChipPins& pins) {
  now_ = pins.Now();
  Power(pins);
  if (mode_ != Mode::kProgram) {
    driving_ = -1;
    clockLevel_ = part_.kind == MdtKind::kMdt10p ? pins.Level(part_.clock) : 0;
    for (size_t k = 0; k < part_.lines.size(); ++k) lineLevel_[k] = part_.lines[k] ? pins.Level(part_.lines[k]) : 0;
    return;
  }
  if (part_.kind == MdtKind::kMdt10p) {
    Serial(pins);
  } else {
    SplitWord(pins);
  }
}

void MdtOtp::Power(const SimChipPins& pins) {
  const int vdd = pins.Millivolts(part_.vdd);
  const int vpp = pins.Millivolts(part_.vpp);
  const bool powered = pins.Grounded(part_.vss) && vdd >= part_.vddMinMv;
  const bool high = vpp >= part_.vppMinMv;
  // Both edges compare with the level of the call before, so they must be worked out before
  // vppHigh_ is overwritten.
  const bool rose = high && !vppHigh_;
  const bool fell = !high && vppHigh_;
  vppHigh_ = high;
  if (rose) vppReported_ = false;
  if (high && vpp > part_.vppMaxMv && !vppReported_) {
    vppReported_ = true;
    Violation("VPP at " + std::to_string(vpp) + " mV, above its " + std::to_string(part_.vppMaxMv) + " mV maximum");
  }
  if (std::string low = LowVppReport(vpp, part_.vppMinMv, lowVppReported_); !low.empty()) {
    Violation("VPP" + low.substr(4));
  }
  // Must run before the mode changes below, as it asks whether program mode was on. An open pulse
  // is dropped without reaching EndPulse, so its time is not added to the word's.
  if (mode_ == Mode::kProgram && (fell || !powered)) {
    if (!powered) Violation("VDD went off while VPP was on");
    if (pulsing_) Violation("programming pulse cut off by the loss of program mode: nothing programmed");
    pulsing_ = false;
    driving_ = -1;
  }
  // A VPP rise without supply is used up here, since vppHigh_ is already set. Turning VDD on later
  // leads to run mode, and VPP must drop and rise again to enter program mode.
  if (!powered) {
    mode_ = Mode::kOff;
    if (rose) Violation("VPP applied before VDD: no program mode");
    return;
  }
  if (mode_ == Mode::kOff) mode_ = Mode::kRun;
  if (fell) mode_ = Mode::kRun;
  if (rose) Enter(pins);
}

// Takes the present levels as the starting point, so a line already high at entry does not pass
// for an edge. Program mode is set on the last line: a CR80P with wrong levels or area code
// returns before it and stays in run mode, while an MDT10P with clock or data high is reported and
// enters all the same.
void MdtOtp::Enter(const SimChipPins& pins) {
  for (size_t k = 0; k < part_.lines.size(); ++k) lineLevel_[k] = part_.lines[k] ? pins.Level(part_.lines[k]) : 0;
  clocks_ = 0;
  counter_ = -1;
  addressed_ = false;
  frameBits_ = 0;
  frameShift_ = 0;
  driving_ = -1;
  pulsing_ = false;
  latch_ = kBlank;
  area_ = MdtArea::kProgram;
  uint8_t bus = 0;
  for (size_t k = 0; k < 8; ++k) {
    if (part_.bus[k]) bus = uint8_t(bus | pins.Level(part_.bus[k]) << k);
  }
  switch (part_.kind) {
    case MdtKind::kMdt10p:
      clockLevel_ = pins.Level(part_.clock);
      if (clockLevel_ || pins.Level(part_.data)) Violation("clock and data must be low when VPP rises");
      break;
    case MdtKind::kMdt2000:
      area_ = bus & 1 ? MdtArea::kConfig : MdtArea::kProgram;
      break;
    case MdtKind::kCr80: {
      if (!lineLevel_[kCrA] || lineLevel_[kCrB]) {
        Violation("VPP rose with A low or B high: no program mode");
        return;
      }
      const uint8_t code = bus & 7;
      if (code != 0 && code != 1 && code != 2 && code != 5) {
        Violation("area code " + std::to_string(code) + " at entry: no such area");
        return;
      }
      // The codes let through are the enum's own values, so the cast needs no table; 5 gives the
      // security area.
      area_ = MdtArea(code);
      break;
    }
  }
  mode_ = Mode::kProgram;
}

// ---- MDT10P: the serial command interface ----

void MdtOtp::Serial(const SimChipPins& pins) {
  const int clock = pins.Level(part_.clock);
  if (clock == clockLevel_) return;
  clockLevel_ = clock;
  const bool reading = (command_ == kReadLow || command_ == kReadHigh) && frameBits_ >= kCommandBits;
  if (clock) {
    if (!reading) return;
    const int operandClock = frameBits_ - kCommandBits;  // 0 is the turn-around
    if (operandClock == 0) {
      driving_ = -1;
      return;
    }
    if (operandClock == 1 && !Addressed("read")) return;
    if (!pins.Level(part_.data)) Violation("the programmer holds the data pin low while the part drives it");
    const int word = OutputWord(operandClock == 1);
    if (word < 0) return;
    const int half = command_ == kReadLow ? word & kLowBits : word >> 7;
    // Bits go out lowest first. The high half of 0x1234 is 0x24, so operandClock 1 to 7 carry 0,
    // 0, 1, 0, 0, 1, 0.
    driving_ = (half >> (operandClock - 1)) & 1;
    return;
  }
  // Falling edge: the bit on the data pin.
  const int bit = pins.Level(part_.data);
  ++frameBits_;
  if (frameBits_ <= kCommandBits) {
    // The first bit replaces the old code, so nothing of the last command remains. Bits 1, 0, 1,
    // 0, 0 build 20.
    command_ = uint8_t(frameBits_ == 1 ? bit : (command_ << 1) | bit);
    if (frameBits_ < kCommandBits || TakesOperand(command_)) return;
  } else {
    // The frame's sixth bit lands in bit 0, its thirteenth in bit 7.
    frameShift_ |= uint32_t(bit) << (frameBits_ - kCommandBits - 1);
    if (frameBits_ < kCommandBits + kOperandBits) return;
  }
  driving_ = -1;
  SerialCommand();
  // Cleared after SerialCommand, which still needs the operand in frameShift_.
  frameBits_ = 0;
  frameShift_ = 0;
}

void MdtOtp::SerialCommand() {
  const uint8_t operand = uint8_t(frameShift_);
  if (pulsing_ && command_ != kEndPulse) {
    Violation("command " + std::to_string(command_) + " inside a programming pulse");
  }
  switch (command_) {
    case kChooseArea:
      if (operand > 1) Violation("area " + std::to_string(operand) + " chosen: only 0 and 1 exist");
      // An operand other than 1 selects program memory. The choice waits until command 4 copies it
      // to area_, so reads and pulses stay in the old area until then.
      chosenArea_ = operand == 1 ? MdtArea::kConfig : MdtArea::kProgram;
      return;
    case kFirstWord:
      area_ = chosenArea_;
      counter_ = 0;
      addressed_ = true;
      return;
    case kNextWord:
      if (addressed_) ++counter_;
      return;
    case kLoadHigh:
      // Both loads cover bit 7, and the later one sets it. For 0x12B4 the high operand 0x25 turns
      // a blank latch into 0x12FF, then the low operand 0xB4 makes it 0x12B4.
      latch_ = uint16_t((latch_ & kLowBits) | (operand & kLowBits) << 7);
      return;
    case kLoadLow:
      latch_ = uint16_t((latch_ & 0x3F00) | operand);
      return;
    case kReadLow:
    case kReadHigh:
      return;  // the part drove its bits during the operand
    case kBeginPulse:
      if (Addressed("programming pulse")) StartPulse(-1, latch_);
      return;
    case kEndPulse:
      if (!pulsing_) {
        Violation("end of a programming pulse that never began");
        return;
      }
      EndPulse();
      return;
    default:
      Violation("command " + std::to_string(command_) + " not modelled");
      return;
  }
}

// ---- MDT2000 and CR80P: the split-word interface ----

void MdtOtp::SplitWord(const SimChipPins& pins) {
  // Edges need the old levels, saved here before the loop overwrites them.
  std::array<int, 8> was = lineLevel_;
  for (size_t k = 0; k < part_.lines.size(); ++k) lineLevel_[k] = part_.lines[k] ? pins.Level(part_.lines[k]) : 0;
  uint8_t bus = 0;
  for (size_t k = 0; k < 8; ++k) bus = uint8_t(bus | pins.Level(part_.bus[k]) << k);
  const bool cr80 = part_.kind == MdtKind::kCr80;
  const size_t clock = cr80 ? kCrK : kMdtK;
  // The clock is handled before the strobe: if both rise in one call, the pulse starts with the
  // counter already moved.
  if (lineLevel_[clock] && !was[clock]) ClockEdge();
  const size_t strobe = cr80 ? kCrF : kMdtP;
  const size_t lowPart = cr80 ? kCrD : kMdtL;
  if (lineLevel_[strobe] && !was[strobe]) {
    if (cr80 && lineLevel_[kCrE]) Violation("F rose with E high: no programming pulse");
    if (!(cr80 && lineLevel_[kCrE]) && Addressed("programming pulse")) {
      if (lineLevel_[lowPart]) {
        const uint16_t mask = cr80 ? kCrLowBits : kLowBits;
        // Bits outside the chosen part are sent as 1, which leaves them alone. On a CR80P 0x1234
        // goes as 0x3F34 with D high and as 0x127F with D low; ANDed into a blank word they give
        // 0x1234. Bit 7 is in both pulses there, so it stays 1 only if both send 1.
        StartPulse(0, uint16_t((kBlank & ~mask) | (bus & mask)));
      } else {
        StartPulse(1, uint16_t((bus & kLowBits) << 7 | kLowBits));
      }
    }
  }
  if (!lineLevel_[strobe] && was[strobe] && pulsing_) EndPulse();
  // Output: R high (MDT2000), or E high with F low (CR80P).
  const bool enable = cr80 ? lineLevel_[kCrE] && !lineLevel_[kCrF] : lineLevel_[kMdtR];
  const bool enabled = cr80 ? was[kCrE] && !was[kCrF] : was[kMdtR];
  // CR80P parts drive whenever E is up, also between the pulses of a write:
  // only the MDT2000's read strobe asks for a word.
  const bool asked = !cr80 && !enabled;
  // Addressed reports a missing address on the rising edge of R; the plain tests after it keep the
  // bus free on other calls, and for a CR80P, without a report.
  if (!enable || (asked && !Addressed("read")) || !addressed_ || counter_ < 0) {
    driving_ = -1;
    return;
  }
  // Worked out again on each call, so the driven half follows L or D and the counter while the
  // output stays enabled.
  const int word = OutputWord(asked);
  if (word < 0) {
    driving_ = -1;
  } else if (lineLevel_[lowPart]) {
    driving_ = word & (cr80 ? kCrLowBits : kLowBits);
  } else {
    driving_ = (word >> 7) & kLowBits;
  }
}

void MdtOtp::ClockEdge() {
  ++clocks_;
  if (clocks_ < part_.entryClocks) return;
  const int64_t first = part_.kind == MdtKind::kCr80 ? 0 : -1;
  // With four entry clocks an MDT2000 stands at -1 on clock 4, word 0 on clock 8 and word 1 on
  // clock 12. The CR80P110, with two, reaches word 0 on clock 2 and the user's first word, 2, on
  // clock 10.
  counter_ = first + (clocks_ - part_.entryClocks) / kClocksPerWord;
  addressed_ = true;
}

bool MdtOtp::Addressed(const char* what) {
  // The counter is tested too, since ClockEdge sets addressed_ while an MDT2000 still stands
  // before its first word.
  if (!addressed_ || counter_ < 0) {
    Violation(std::string(what) + " before a word is addressed");
    return false;
  }
  return true;
}

// The counter's word as the part outputs it; past the program memory it
// outputs nothing (-1), which an explicit read reports.
int MdtOtp::OutputWord(bool report) {
  if (counter_ < 0) return -1;
  const uint32_t word = uint32_t(counter_);
  if (area_ == MdtArea::kProgram) {
    if (word >= Area(MdtArea::kProgram).size()) {
      if (report) Violation("read of word " + std::to_string(word) + " past the program memory");
      return -1;
    }
    // Returning 0 still drives the pins, unlike -1. The range test comes first, so a read past the
    // end is reported on a protected part as well.
    if (Protected()) return 0;
  }
  return Word(area_, word);
}

// A pulse begun inside another is reported and replaces it; the first one's time is lost.
void MdtOtp::StartPulse(int part, uint16_t bits) {
  if (pulsing_) Violation("programming pulse begun inside another");
  pulsing_ = true;
  pulseStart_ = now_;
  pulseBits_ = uint16_t(bits & kBlank);
  // The half a split-word part programs keeps its pulses apart from the other.
  pulsePart_ = part;
}

// Applies the pulse to the word the counter holds now. The counter is not negative here, because
// pulses start after Addressed has agreed. Blank data can clear no bit, so it goes unreported past
// the area's end and at reserved words.
void MdtOtp::EndPulse() {
  pulsing_ = false;
  const uint32_t word = uint32_t(counter_);
  std::vector<uint16_t>& words = Area(area_);
  if (word >= words.size()) {
    if (pulseBits_ != kBlank) Violation("programming pulse at word " + std::to_string(word) + ", past the " + AreaName());
    return;
  }
  if (area_ == MdtArea::kProgram && Protected()) return;
  if (area_ == MdtArea::kProgram && word < part_.reservedWords && pulseBits_ != kBlank) {
    Violation("programming pulse at reserved word " + std::to_string(word));
    return;
  }
  const uint32_t address = AreaAddress(area_, word);
  const uint64_t needs = faults.PulseTime(address, part_.pulseNs);
  // The low bit keeps the pulse times of the two halves apart: word 3 of program memory gives key
  // 6 for the low half or the whole latch, 7 for the high half.
  const uint32_t key = address << 1 | uint32_t(pulsePart_ > 0 ? 1 : 0);
  // The AND can clear bits but not set them, which keeps the part one-time programmable.
  if (pulses_.Add(key, pulseBits_, now_ - pulseStart_, needs)) words[word] &= pulseBits_;
}

// A result of -1 means the pin is not driven. For an MDT10P driving_ is a single bit, for the
// others a byte spread over the bus: 0x24 puts 1 on data bits 2 and 5 and 0 on the rest.
int MdtOtp::Output(int pin) const {
  if (mode_ != Mode::kProgram || driving_ < 0) return -1;
  if (part_.kind == MdtKind::kMdt10p) return pin == part_.data ? driving_ : -1;
  for (size_t k = 0; k < 8; ++k) {
    if (part_.bus[k] == pin) return (driving_ >> k) & 1;
  }
  return -1;
}
