/*
 * Simulates one-time-programmable parts behind a parallel writer, from a table of package pinouts
 * to the stored words. Each Inputs call syncs the clock, lets Power follow VDD and VPP, then lets
 * Edges compare the control lines with the levels kept from the call before. Edges opens and
 * closes writer mode, moves the pointer and times program pulses, which Program turns into a
 * change of the stored words. Output answers from the kept levels and the pointer, so it shows the
 * state as of the last Inputs call.
 */
#include "sim/chips/sn8p1.h"

#include <cctype>

namespace {

// Above any VDD: the programmer's VPP.
constexpr int kHighVoltageMv = 6000;

Sn8p1Part Part(const char* name, const char* configuration, Sn8p1Pins pins, uint32_t words) {
  Sn8p1Part part;
  part.name = name;
  part.configuration = configuration;
  part.pins = pins;
  part.words = words;
  return part;
}

// The data list runs from D0 to D7 and must hold eight pins: a shorter one would leave default
// pins in the rest, a longer one would write past the array.
Sn8p1Pins Pins(int count, int vdd, int vss, int vpp, std::initializer_list<int> data, int rw, int half, int en,
               int step, int oe, int pgm) {
  Sn8p1Pins p;
  p.count = count;
  p.vdd = vdd, p.vss = vss, p.vpp = vpp;
  int i = 0;
  for (int pin : data) p.data[i++] = pin;
  p.rw = rw, p.half = half, p.en = en, p.step = step, p.oe = oe, p.pgm = pgm;
  return p;
}

std::vector<Sn8p1Part> MakeParts() {
  // VDD, VSS and VPP where the writer's rows put them; the writer signals ours.
  return {
      Part("SN8P1602", "sn8p1602", Pins(18, 14, 5, 4, {6, 7, 8, 9, 10, 11, 12, 13}, 1, 2, 3, 15, 16, 17), 1024),
      Part("SN8P1702", "sn8p1702", Pins(18, 10, 5, 18, {1, 2, 3, 4, 6, 7, 8, 9}, 11, 12, 13, 14, 15, 16), 1024),
      Part("SN8P1702A", "sn8p1702a", Pins(18, 10, 5, 2, {11, 12, 13, 14, 15, 16, 17, 18}, 1, 3, 4, 6, 7, 8), 1024),
      Part("SN8P160X", "sn8p1602pin20", Pins(20, 15, 6, 4, {7, 8, 9, 10, 11, 12, 13, 14}, 1, 2, 3, 16, 17, 18),
           1024),
      Part("SN8P1604", "sn8p1604", Pins(28, 2, 4, 3, {5, 6, 7, 8, 9, 10, 11, 12}, 13, 14, 15, 16, 17, 18), 4096),
  };
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

int Bit(int level) { return level ? 1 : 0; }

}  // namespace

const std::vector<Sn8p1Part>& Sn8p1Parts() {
  // Built once and never changed, so the pointers FindSn8p1Part returns stay valid.
  static const std::vector<Sn8p1Part> parts = MakeParts();
  return parts;
}

const Sn8p1Part* FindSn8p1Part(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const Sn8p1Part& part : Sn8p1Parts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

std::vector<int> Sn8p1SocketPins(const Sn8p1Part& part) {
  std::vector<int> socket;
  const int count = part.pins.count;
  // The third argument brings pin count / 2 to socket pin 20: with 18 pins, pin 1 goes to 12 and
  // pin 9 to 20.
  for (int pin = 1; pin <= count; ++pin) socket.push_back(DipSocketPin(pin, count, 21 - count / 2));
  return socket;
}

Sn8p1Otp::Sn8p1Otp(const Sn8p1Part& part, Sn8p1Interface interface)
    : words(part.words, kSn8p1Blank), part_(part), interface_(interface) {}

// Lays the stuck bits over the stored word without changing it: 0xFFFF with mask 0x00F0 and value
// 0x0050 reads 0xFF5F. Where masks overlap the later entry wins. The index is not checked here, so
// callers keep it below the word count.
uint16_t Sn8p1Otp::Word(uint32_t word) const {
  uint16_t value = words[word];
  for (const Sn8p1Faults::Stuck& s : faults.stuck) {
    if (s.word == word) value = uint16_t((value & ~s.mask) | (s.value & s.mask));
  }
  return value;
}

bool Sn8p1Otp::Locked() const { return !(Word(part_.words - 1) & kSn8p1LockBit); }

// In the byte kind pointer 5 is word 2, byte 1. The pointer is never clamped: stepping past the
// end is harmless until a read or a pulse uses it and gets false here.
bool Sn8p1Otp::Addressed(uint32_t& word, int& byte) const {
  if (interface_ == Sn8p1Interface::kByteSteps) {
    word = pointer_ / 2;
    byte = int(pointer_ & 1);
  } else {
    word = pointer_;
    byte = half_;
  }
  return word < part_.words;
}

int Sn8p1Otp::Output(int pin) const {
  if (mode_ != Mode::kWriter || !rw_ || oe_) return -1;
  uint32_t word = 0;
  int byte = 0;
  if (!Addressed(word, byte)) return -1;
  const uint8_t value = lock_ ? 0 : uint8_t(Word(word) >> (8 * byte));
  for (int bit = 0; bit < 8; ++bit) {
    if (part_.pins.data[bit] == pin) return (value >> bit) & 1;
  }
  return -1;
}

uint8_t Sn8p1Otp::DataIn(const SimChipPins& pins) const {
  uint8_t value = 0;
  for (int bit = 0; bit < 8; ++bit) value = uint8_t(value | Bit(pins.Level(part_.pins.data[bit])) << bit);
  return value;
}

void Sn8p1Otp::Inputs(const SimChipPins& pins) {
  // The clock comes first because both calls below take times from it. Power precedes Edges so
  // that an edge arriving together with a supply loss is judged with the mode already ended.
  clock_.Sync(pins.Now());
  Power(pins);
  Edges(pins);
}

void Sn8p1Otp::Power(const SimChipPins& pins) {
  const Sn8p1Pins& p = part_.pins;
  const int vdd = pins.Grounded(p.vss) && !pins.Grounded(p.vdd) ? pins.Millivolts(p.vdd) : 0;
  // Compared with the previous reading, so one excursion is reported once and not on every call.
  if (vdd > part_.vddMaxMv && vddMv_ <= part_.vddMaxMv) {
    Violation("VDD " + std::to_string(vdd) + " mV over its maximum " + std::to_string(part_.vddMaxMv) + " mV");
  }
  vddMv_ = vdd;
  const bool powered = vdd >= part_.vddMinMv && vdd <= part_.vddMaxMv;
  const int vpp = pins.Millivolts(p.vpp);
  const bool on = vpp >= kHighVoltageMv;
  if (vpp > kSn8p1VppMaxMv && !vppHigh_) {
    vppHigh_ = true;
    Violation("VPP at " + std::to_string(vpp) + " mV, over " + std::to_string(kSn8p1VppMaxMv) + " mV");
  } else if (vpp <= kSn8p1VppMaxMv) {
    vppHigh_ = false;
  }
  if (!powered && mode_ != Mode::kOff) {
    if (on) Violation("VDD removed while VPP is on");
    if (pulsing_) Violation("power lost during a program pulse");
    pulsing_ = false;
    mode_ = Mode::kOff;
  } else if (powered && mode_ == Mode::kOff) {
    mode_ = Mode::kPowered;
    // Set before the VPP test below, which measures the settling time from it.
    vddSince_ = clock_.Now();
  }
  if (on && !vppOn_) {
    vppSince_ = clock_.Now();
    if (mode_ == Mode::kOff) {
      Violation("VPP before VDD");
    } else if (clock_.Now() - vddSince_ < kSn8p1VddSettleNs) {
      Violation("VPP " + Duration(clock_.Now() - vddSince_) + " after VDD, before it settled (" +
                Duration(kSn8p1VddSettleNs) + ")");
    } else if (vpp < kSn8p1VppMinMv) {
      Violation("VPP at " + std::to_string(vpp) + " mV, under " + std::to_string(kSn8p1VppMinMv) + " mV");
    }
  } else if (!on && vppOn_) {
    if (pulsing_) Violation("VPP left during a program pulse");
    pulsing_ = false;
    if (mode_ == Mode::kWriter) mode_ = Mode::kPowered;
  }
  vppOn_ = on;
}

void Sn8p1Otp::Edges(const SimChipPins& pins) {
  const Sn8p1Pins& p = part_.pins;
  const int rw = Bit(pins.Level(p.rw)), half = Bit(pins.Level(p.half)), en = Bit(pins.Level(p.en));
  const int step = Bit(pins.Level(p.step)), oe = Bit(pins.Level(p.oe)), pgm = Bit(pins.Level(p.pgm));
  const bool writer = mode_ == Mode::kWriter;
  // en_ starts at 0, so EN must have been seen high before a fall can count.
  if (en_ && !en && mode_ == Mode::kPowered && vppOn_ && !faults.silent) {
    const int vpp = pins.Millivolts(p.vpp);
    if (clock_.Now() - vppSince_ < kSn8p1VppSettleNs) {
      Violation("EN fell " + Duration(clock_.Now() - vppSince_) + " after VPP, before it settled (" +
                Duration(kSn8p1VppSettleNs) + ")");
    } else if (vpp >= kSn8p1VppMinMv && vpp <= kSn8p1VppMaxMv && clock_.Now() - vddSince_ >= kSn8p1VddSettleNs) {
      mode_ = Mode::kWriter;
      pointer_ = 0;
      lowLatch_ = 0xFF;
      // The lock is held from here to the next entry: programming the lock bit does not blank
      // reads in the same session.
      lock_ = Locked();
    }
  } else if (!en_ && en && writer) {
    if (pulsing_) Violation("EN rose during a program pulse");
    pulsing_ = false;
    mode_ = Mode::kPowered;
  }
  // Both tests are needed: writer is the mode before this call, so a STEP or /PGM edge that
  // arrives together with the EN fall is ignored.
  if (mode_ == Mode::kWriter && writer) {
    if (!step_ && step) {
      if (pulsing_) Violation("address step during a program pulse");
      ++pointer_;
    }
    // The low byte is held here until the pulse, when the same pins carry the high byte.
    if (interface_ == Sn8p1Interface::kHalfSelect && half_ && !half && !rw) lowLatch_ = DataIn(pins);
    if (oe_ && !oe && rw) {
      uint32_t word = 0;
      int byte = 0;
      if (!Addressed(word, byte)) Violation("read past the last word " + Hex(part_.words - 1, 4));
    }
    if (pgm_ && !pgm) {
      if (rw) {
        Violation("program pulse with R/W high");
      } else {
        pulsing_ = true;
        pulseStart_ = clock_.Now();
        pulseData_ = DataIn(pins);
        const int vdd = pins.Millivolts(p.vdd);
        if (vdd < kSn8p1ProgramVddMinMv || vdd > kSn8p1ProgramVddMaxMv) {
          Violation("program pulse with VDD at " + std::to_string(vdd) + " mV, outside 4000..5500 mV");
          // Dropping the pulse makes the later rise of /PGM do nothing. Writer mode itself stays
          // open.
          pulsing_ = false;
        }
      }
    } else if (!pgm_ && pgm && pulsing_) {
      Program();
    }
  }
  // Must stay last: every edge test above needs the previous levels.
  rw_ = rw, half_ = half, en_ = en, step_ = step, oe_ = oe, pgm_ = pgm;
}

void Sn8p1Otp::Program() {
  // Cleared before the checks so that a refused pulse is over too.
  pulsing_ = false;
  const uint64_t held = clock_.Now() - pulseStart_;
  uint32_t word = 0;
  int byte = 0;
  if (!Addressed(word, byte)) {
    Violation("program pulse past the last word " + Hex(part_.words - 1, 4));
    return;
  }
  if (held < kSn8p1PulseNs) {
    Violation("program pulse of " + Duration(held) + " at word " + Hex(word, 4) + ", shorter than " +
              Duration(kSn8p1PulseNs));
    return;
  }
  uint16_t data = 0;
  if (interface_ == Sn8p1Interface::kByteSteps) {
    // The other half is filled with ones, which the AND below leaves alone: 0x12 into the high
    // byte of 0xFFFF gives 0x12FF, then 0x34 into the low byte gives 0x1234.
    data = uint16_t(byte ? (pulseData_ << 8 | 0xFF) : (0xFF00 | pulseData_));
  } else {
    data = uint16_t(pulseData_ << 8 | lowLatch_);
  }
  words[word] = uint16_t(words[word] & data);
}
