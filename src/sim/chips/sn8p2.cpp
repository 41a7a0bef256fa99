/*
 * Simulates flash parts written over three serial lines, with 12 V on RST as the way in. Inputs
 * syncs the clock, lets Power follow VDD and RST, then passes a rising CLK to ClockRise and a
 * changed SDO to SdoEdge. ClockRise feeds Unlock until eight byte pairs have chosen a mode, and
 * after that ReadClock or ProgramClock, which share the frame counters. In read mode SetSdo
 * prepares the bit the part drives; in program mode SDO is an input whose high time is the program
 * pulse, and EndPulse stores the word. A failed entry parks the part in kRefused until 12 V or VDD
 * goes.
 */
#include "sim/chips/sn8p2.h"

#include <cctype>
#include <utility>

namespace {

// The unlock pairs before the mode byte: (SDI byte, SDO byte).
constexpr uint8_t kKey[7][2] = {{0x69, 0x6A}, {0x96, 0x95}, {0x96, 0x95}, {0x69, 0x6A},
                                {0x96, 0x95}, {0x69, 0x6A}, {0x69, 0x6A}};
constexpr uint8_t kModeSdo = 0x94;
constexpr int kUnlockClocks = 64;
constexpr int kAddressClocks = 32;
// Read frames: the clock before each answered byte's first bit.
constexpr int kHighByteAfter = 40;
constexpr int kLowByteAfter = 56;
constexpr int kIdByte0After = 8;
constexpr int kIdByte1After = 24;
// Above any VDD: 12 V on RST.
constexpr int kHighVoltageMv = 6000;
// The 48-pin parts sit in an adapter whose pin k is socket pin k.
constexpr int kAdapterPins = 48;
constexpr int kStandardSocketPins = 40;

// The rows below fill these members by position. All but the first are plain ints, so two swapped
// pins would still compile.
struct Placement {
  const char* configuration;
  int count, vdd, vss, rst, clk, sdi, sdo;
};

// The two id bytes are what the first read frame sends, id0 before id1. The supply window is not
// set here and keeps the defaults of Sn8p2Part.
Sn8p2Part Part(const char* name, const Placement& p, uint32_t words, uint8_t id0, uint8_t id1) {
  Sn8p2Part part;
  part.name = name;
  part.pins = {p.count, p.vdd, p.vss, p.rst, p.clk, p.sdi, p.sdo};
  part.words = words;
  part.id[0] = id0;
  part.id[1] = id1;
  part.configuration = p.configuration;
  return part;
}

std::vector<Sn8p2Part> MakeParts() {
  // Package pins: count, VDD, VSS, RST, CLK, SDI, SDO.
  const Placement dip14 = {"sn8p25pin14_16", 14, 4, 11, 7, 9, 8, 10};
  const Placement dip16 = {"sn8p25pin14_16", 16, 5, 12, 8, 10, 9, 11};
  const Placement p2602 = {"sn8p2602_12_ps", 18, 14, 5, 4, 7, 6, 17};
  const Placement p2602x = {"sn8p2612xpin20", 20, 15, 6, 4, 8, 7, 19};
  const Placement p2613 = {"sn8p2613psxPin20", 20, 15, 6, 5, 8, 7, 18};
  const Placement p2604 = {"sn8p2604pin28", 28, 2, 4, 28, 7, 6, 10};
  const Placement p26042 = {"sn8p2604pin28", 20, 17, 18, 15, 3, 2, 6};
  const Placement p2606 = {"sn8p2606pin40", 40, 11, 12, 1, 21, 20, 2};
  const Placement p2608 = {"sn8p2608pin48", 48, 9, 10, 46, 21, 20, 45};
  const Placement p2722 = {"sn8p2722psxPin20", 20, 20, 1, 4, 15, 14, 18};
  const Placement p2711 = {"sn8p2711psPin14", 14, 1, 14, 4, 10, 9, 13};
  const Placement p2711x = {"sn8p2711xPin16", 16, 1, 16, 4, 12, 11, 15};
  const Placement p2704 = {"sn8p2704aksPin28", 28, 21, 7, 28, 20, 19, 6};
  const Placement p27142 = {"sn8p27142psPin18", 18, 12, 6, 13, 17, 16, 2};
  const Placement p27143 = {"sn8p27143psxPin20", 20, 13, 5, 14, 18, 17, 1};
  const Placement p2714 = {"sn8p2714kPin28", 28, 25, 15, 26, 4, 3, 8};
  const Placement p2715 = {"sn8p2715psPin32", 32, 30, 20, 31, 6, 5, 10};
  const Placement p2705 = {"sn8p2705apsPin32", 32, 26, 16, 8, 32, 31, 12};
  const Placement p2706 = {"sn8p2706apPin40", 40, 22, 12, 40, 31, 30, 7};
  const Placement p2708 = {"sn8p2708pin48", 48, 4, 21, 8, 16, 15, 42};
  return {
      Part("SN8P2501", dip14, 1024, 0x25, 0x01),     Part("SN8P2501AX", dip16, 1024, 0x25, 0x1A),
      Part("SN8P2602", p2602, 1024, 0x26, 0x02),     Part("SN8P2602X", p2602x, 1024, 0x26, 0x02),
      Part("SN8P2612", p2602, 1024, 0x26, 0x12),     Part("SN8P2612X", p2602x, 1024, 0x26, 0x12),
      Part("SN8P2613", p2613, 1024, 0x26, 0x13),     Part("SN8P2604", p2604, 4096, 0x26, 0x04),
      Part("SN8P26042", p26042, 4096, 0x26, 0x42),   Part("SN8P2606", p2606, 4096, 0x26, 0x06),
      Part("SN8P2608", p2608, 8192, 0x26, 0x08),     Part("SN8P2722", p2722, 2048, 0x27, 0x22),
      Part("SN8P2711", p2711, 1024, 0x27, 0x11),     Part("SN8P2711X", p2711x, 1024, 0x27, 0x11),
      Part("SN8P2704A", p2704, 4096, 0x27, 0x04),    Part("SN8P27142", p27142, 2048, 0x27, 0x42),
      Part("SN8P27143", p27143, 2048, 0x27, 0x43),   Part("SN8P2714", p2714, 4096, 0x27, 0x14),
      Part("SN8P2715", p2715, 4096, 0x27, 0x15),     Part("SN8P2705A", p2705, 4096, 0x27, 0x05),
      Part("SN8P2706A", p2706, 4096, 0x27, 0x06),    Part("SN8P2708", p2708, 8192, 0x27, 0x08),
  };
}

std::string Upper(std::string_view text) {
  std::string out(text);
  // The cast matters: toupper is undefined for a negative char. Table names are in capitals, so
  // the lookup accepts either case.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

int Bit(int level) { return level ? 1 : 0; }

}  // namespace

const std::vector<Sn8p2Part>& Sn8p2Parts() {
  // Built on first use and kept for the whole run, so pointers from FindSn8p2Part stay valid.
  static const std::vector<Sn8p2Part> parts = MakeParts();
  return parts;
}

const Sn8p2Part* FindSn8p2Part(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const Sn8p2Part& part : Sn8p2Parts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

std::vector<int> Sn8p2SocketPins(const Sn8p2Part& part) {
  const int count = part.pins.count;
  std::vector<int> socket;
  for (int pin = 1; pin <= count; ++pin) {
    // The general formula would put pin 1 of a 48-pin package at 21 - 24 = -3, outside the socket.
    // A 14-pin package starts at 14 and a 40-pin one at 1.
    if (count == kAdapterPins) {
      socket.push_back(pin);
    } else {
      socket.push_back(DipSocketPin(pin, count, 21 - count / 2, kStandardSocketPins));
    }
  }
  return socket;
}

Sn8p2Flash::Sn8p2Flash(const Sn8p2Part& part) : words(part.words, kSn8p2Blank), part_(part) {}

// Stuck bits change only what is read, never the stored word; the last matching entry wins on
// shared bits. The caller must keep the index in range, as ReadClock does before it asks.
uint16_t Sn8p2Flash::Word(uint32_t word) const {
  uint16_t value = words[word];
  for (const Sn8p2Faults::Stuck& s : faults.stuck) {
    if (s.word == word) value = uint16_t((value & ~s.mask) | (s.value & s.mask));
  }
  return value;
}

bool Sn8p2Flash::Protected() const { return !(Word(part_.words - 1) & kSn8p2ProtectBit); }

void Sn8p2Flash::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  Power(pins);
  const Sn8p2Pins& p = part_.pins;
  const int clk = Bit(pins.Level(p.clk));
  // The clock is handled before SDO, so a pulse that starts in the same call as the 64th clock
  // already finds a complete frame.
  if (clk && !clkLevel_) {
    clkLevel_ = clk;
    ClockRise(pins);
  }
  clkLevel_ = clk;
  const int sdo = Bit(pins.Level(p.sdo));
  if (sdo != sdoLevel_) {
    // Followed in every mode, so that on entering program mode the first edge is judged against
    // the true previous level.
    sdoLevel_ = sdo;
    SdoEdge(pins, sdo);
  }
}

void Sn8p2Flash::Power(const SimChipPins& pins) {
  const Sn8p2Pins& p = part_.pins;
  // A floating VSS or a grounded VDD pin counts as no supply, whatever the voltage on VDD.
  const int vdd = pins.Grounded(p.vss) && !pins.Grounded(p.vdd) ? pins.Millivolts(p.vdd) : 0;
  const bool powered = vdd >= part_.vddMinMv && vdd <= part_.vddMaxMv;
  if (vdd > part_.vddMaxMv && vddMv_ <= part_.vddMaxMv) {
    Violation("VDD " + std::to_string(vdd) + " mV over its maximum " + std::to_string(part_.vddMaxMv) + " mV");
  }
  vddMv_ = vdd;
  const int vpp = pins.Millivolts(p.rst);
  const bool on = vpp >= kHighVoltageMv;
  if (vpp > kSn8p2VppMaxMv && !vppHigh_) {
    vppHigh_ = true;
    Violation("RST at " + std::to_string(vpp) + " mV, over " + std::to_string(kSn8p2VppMaxMv) + " mV");
  } else if (vpp <= kSn8p2VppMaxMv) {
    vppHigh_ = false;
  }
  if (!powered && mode_ != Mode::kOff) {
    if (on) Violation("VDD removed while 12 V is on RST");
    if (pulsing_) Violation("power lost during a program pulse");
    pulsing_ = false;
    mode_ = Mode::kOff;
    sdoOut_ = -1;
  } else if (powered && mode_ == Mode::kOff) {
    mode_ = Mode::kPowered;
    vddSince_ = clock_.Now();
  }
  if (on && !vppOn_) {
    vppSince_ = clock_.Now();
    // The mode stays kOff here. When VDD follows, the part is merely powered, and RST must drop
    // and rise again to begin an unlock.
    if (mode_ == Mode::kOff) {
      Violation("12 V on RST before VDD");
    } else if (vdd < kSn8p2ProgramVddMinMv || vdd > kSn8p2ProgramVddMaxMv) {
      Violation("12 V on RST with VDD at " + std::to_string(vdd) + " mV, outside 4500..5500 mV");
      mode_ = Mode::kRefused;
    } else if (clock_.Now() - vddSince_ < kSn8p2VddSettleNs) {
      Violation("12 V on RST " + Duration(clock_.Now() - vddSince_) + " after VDD, before it settled (" +
                Duration(kSn8p2VddSettleNs) + ")");
      mode_ = Mode::kRefused;
    } else if (vpp < kSn8p2VppMinMv) {
      Violation("RST at " + std::to_string(vpp) + " mV, under " + std::to_string(kSn8p2VppMinMv) + " mV");
      mode_ = Mode::kRefused;
    } else {
      mode_ = faults.silent ? Mode::kRefused : Mode::kUnlock;
      // The count restarts with each rise of RST, so an unlock broken off earlier leaves nothing
      // behind.
      clocks_ = 0;
      keySdi_ = keySdo_ = 0;
    }
  } else if (!on && vppOn_) {
    if (pulsing_) Violation("12 V left RST during a program pulse");
    pulsing_ = false;
    // This is also the way out of kRefused: taking 12 V off RST allows a new attempt without
    // cycling VDD.
    if (mode_ != Mode::kOff) mode_ = Mode::kPowered;
    sdoOut_ = -1;
  }
  vppOn_ = on;
}

void Sn8p2Flash::ClockRise(const SimChipPins& pins) {
  const Sn8p2Pins& p = part_.pins;
  const int sdi = Bit(pins.Level(p.sdi));
  switch (mode_) {
    case Mode::kUnlock:
      // Only the first clock is checked, as later ones can only come after it.
      if (clocks_ == 0 && clock_.Now() - vppSince_ < kSn8p2VppSettleNs) {
        Violation("first unlock clock " + Duration(clock_.Now() - vppSince_) + " after 12 V, before it settled (" +
                  Duration(kSn8p2VppSettleNs) + ")");
        mode_ = Mode::kRefused;
        return;
      }
      Unlock(sdi, Bit(pins.Level(p.sdo)));
      return;
    case Mode::kRead:
      ReadClock(sdi);
      return;
    case Mode::kProgram:
      // The clock is still counted. After a full frame it starts a new one, so the pulse ends with
      // one clock taken and EndPulse stores nothing.
      if (pulsing_) Violation("clock during a program pulse");
      ProgramClock(sdi);
      return;
    default:
      return;
  }
}

// Shifts one bit from each line per clock, most significant first. The 8-bit registers drop older
// bits by themselves, so nothing is cleared between pairs.
void Sn8p2Flash::Unlock(int sdi, int sdo) {
  keySdi_ = uint8_t(keySdi_ << 1 | sdi);
  keySdo_ = uint8_t(keySdo_ << 1 | sdo);
  ++clocks_;
  if (clocks_ % 8) return;
  const int pair = clocks_ / 8 - 1;
  // Clock 8 checks pair 0 and clock 56 pair 6, the last in kKey. Clock 64 would index past the
  // table, so the mode pair is handled below.
  if (clocks_ < kUnlockClocks) {
    if (keySdi_ != kKey[pair][0] || keySdo_ != kKey[pair][1]) {
      Violation("unlock pair " + std::to_string(pair + 1) + " was (" + Hex(keySdi_) + ", " + Hex(keySdo_) +
                "), not (" + Hex(kKey[pair][0]) + ", " + Hex(kKey[pair][1]) + ")");
      // The first wrong pair ends the attempt; ClockRise ignores the clocks that follow.
      mode_ = Mode::kRefused;
    }
    return;
  }
  clocks_ = 0;
  frames_ = 0;
  frameIn_ = dataIn_ = 0;
  if (keySdo_ == kModeSdo && keySdi_ == kSn8p2ReadMode) {
    mode_ = Mode::kRead;
    // Protection is sampled once, on entry to read mode, and holds for all frames of the session.
    protect_ = Protected();
  } else if (keySdo_ == kModeSdo && keySdi_ == kSn8p2ProgramMode) {
    mode_ = Mode::kProgram;
  } else {
    Violation("mode pair (" + Hex(keySdi_) + ", " + Hex(keySdo_) + ") names no mode");
    mode_ = Mode::kRefused;
  }
}

// Each bit travels twice, so a 16-bit value fills 32 clocks: 0x0005 arrives as 0x00000033. A pair
// of 01 or 10 fails, and word then holds only part of the value and must not be used.
bool Sn8p2Flash::Undouble(uint32_t frame, uint16_t& word) {
  word = 0;
  for (int bit = 15; bit >= 0; --bit) {
    const uint32_t pair = (frame >> (2 * bit)) & 3;
    if (pair == 1 || pair == 2) return false;
    word = uint16_t(word << 1 | (pair & 1));
  }
  return true;
}

void Sn8p2Flash::ReadClock(int sdi) {
  ++clocks_;
  // Frame 0 carries the identification and its SDI bits are ignored; addresses count from the
  // second frame on.
  if (frames_ > 0 && clocks_ <= kAddressClocks) {
    frameIn_ = frameIn_ << 1 | uint32_t(sdi);
    if (clocks_ == kAddressClocks) {
      uint16_t address = 0;
      // Set before the checks so that a refused address answers as a blank word and not with the
      // previous answer.
      answer_ = kSn8p2Blank;
      if (!Undouble(frameIn_, address)) {
        Violation("read address with differing doubled bits refused");
      } else if (address >= part_.words) {
        Violation("read of word " + Hex(address, 4) + ", past the last word " + Hex(part_.words - 1, 4));
      } else {
        answer_ = protect_ ? 0 : Word(address);
      }
      frameIn_ = 0;
    }
  }
  if (clocks_ == kSn8p2FrameClocks) {
    clocks_ = 0;
    ++frames_;
  }
  // Called after the counters have moved, because it picks the bit for the clock still to come.
  SetSdo();
}

// The bit the next clock takes, or nothing.
void Sn8p2Flash::SetSdo() {
  // Undriven unless a byte is due: after clocks 48 to 55, between the two bytes, SDO is released.
  sdoOut_ = -1;
  if (mode_ != Mode::kRead) return;
  const int next = clocks_;  // clocks done; the next one is clocks_ + 1
  auto bitOf = [&](uint8_t byte, int after) {
    // After clock 40 this gives bit 7 of the high byte, after clock 47 bit 0.
    if (next >= after && next < after + 8) sdoOut_ = (byte >> (7 - (next - after))) & 1;
  };
  if (frames_ == 0) {
    bitOf(part_.id[0], kIdByte0After);
    bitOf(part_.id[1], kIdByte1After);
  } else {
    bitOf(uint8_t(answer_ >> 8), kHighByteAfter);
    bitOf(uint8_t(answer_), kLowByteAfter);
  }
}

void Sn8p2Flash::ProgramClock(int sdi) {
  if (clocks_ == kSn8p2FrameClocks) {
    // A frame no pulse followed: the next one starts over it.
    clocks_ = 0;
    frameIn_ = dataIn_ = 0;
  }
  ++clocks_;
  // Clocks 1 to 32 carry the doubled address, 33 to 64 the doubled data word.
  if (clocks_ <= kAddressClocks) {
    frameIn_ = frameIn_ << 1 | uint32_t(sdi);
  } else {
    dataIn_ = dataIn_ << 1 | uint32_t(sdi);
  }
}

void Sn8p2Flash::SdoEdge(const SimChipPins& pins, int level) {
  if (mode_ != Mode::kProgram) return;
  if (level) {
    pulsing_ = true;
    pulseStart_ = clock_.Now();
    const int vdd = pins.Millivolts(part_.pins.vdd);
    if (vdd < kSn8p2ProgramVddMinMv || vdd > kSn8p2ProgramVddMaxMv) {
      Violation("program pulse with VDD at " + std::to_string(vdd) + " mV, outside 4500..5500 mV");
      // The falling edge then does nothing and the frame is kept, so another pulse with VDD in the
      // window can still store it.
      pulsing_ = false;
    }
    return;
  }
  if (pulsing_) EndPulse();
}

void Sn8p2Flash::EndPulse() {
  pulsing_ = false;
  const uint64_t held = clock_.Now() - pulseStart_;
  const int taken = clocks_;
  // Copied out and cleared before the checks, so that the next frame starts at clock 1 whether or
  // not this word is stored.
  const uint32_t frame = frameIn_, data = dataIn_;
  clocks_ = 0;
  frameIn_ = dataIn_ = 0;
  if (taken != kSn8p2FrameClocks) {
    Violation("program pulse after " + std::to_string(taken) + " clocks of a frame, not 64: nothing stored");
    return;
  }
  uint16_t address = 0, word = 0;
  if (!Undouble(frame, address) || !Undouble(data, word)) {
    Violation("word with differing doubled bits refused");
    return;
  }
  // A pulse of exactly the minimum length is accepted.
  if (held < kSn8p2PulseNs) {
    Violation("program pulse of " + Duration(held) + " at word " + Hex(address, 4) + ", shorter than " +
              Duration(kSn8p2PulseNs));
    return;
  }
  if (address >= part_.words) {
    Violation("program pulse at word " + Hex(address, 4) + ", past the last word " + Hex(part_.words - 1, 4));
    return;
  }
  // Programming can only clear bits: 0x00FF over a stored 0x0F0F leaves 0x000F.
  words[address] = uint16_t(words[address] & word);
}
