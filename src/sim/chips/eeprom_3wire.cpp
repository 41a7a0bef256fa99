#include "sim/chips/eeprom_3wire.h"

#include <string>

namespace {

constexpr ThreeWirePins kStandard{1, 2, 3, 4, 5, 8};  // CS SK DI DO GND VCC
constexpr ThreeWirePins kRotated{3, 4, 5, 6, 7, 2};   // the same turned by two pins
constexpr ThreeWirePins kTenPin{1, 2, 4, 5, 6, 10};
constexpr int kInstructionBits = 16;
constexpr int kWordBits = 16;

uint32_t Reverse(uint32_t value, int bits) {
  uint32_t out = 0;
  for (int k = 0; k < bits; ++k) out = out << 1 | (value >> k & 1);
  return out;
}

int FieldFor(uint32_t words) {
  int bits = 0;
  while ((1u << bits) < words) ++bits;
  return bits < 8 ? 8 : bits;
}

// AK6420-type: the 2 Kbit part carries A6..A0 in bits 8..2 of the instruction.
ThreeWirePart Ak(const char* name, uint32_t words, int fieldBits, int shift, bool rotated) {
  return {name, words, false, fieldBits, shift, false, false, 8, rotated ? kRotated : kStandard,
          1800, 5500, {4'000'000, 10'000'000}};
}

ThreeWirePart Br(const char* name, uint32_t words, bool rotated) {
  return {name, words, true, FieldFor(words), 0, false, false, 8, rotated ? kRotated : kStandard,
          2700, 5500, {5'000'000, 10'000'000}};
}

ThreeWirePart M6m(const char* name, int pinCount, ThreeWirePins pins) {
  return {name, 64, true, 8, 0, true, true, pinCount, pins, 4500, 5500, {5'000'000, 10'000'000}};
}

}  // namespace

const std::vector<ThreeWirePart>& ThreeWireParts() {
  static const std::vector<ThreeWirePart> parts = [] {
    std::vector<ThreeWirePart> list;
    for (bool rotated : {false, true}) {
      const std::string af = rotated ? "AF" : "";
      list.push_back(Ak(("AK6420" + af).c_str(), 128, 9, 2, rotated));
      list.push_back(Ak(("AK6440" + af).c_str(), 256, 8, 0, rotated));
      list.push_back(Ak(("AK6480" + af).c_str(), 512, 9, 0, rotated));
      list.push_back(Br(("BR9020" + af).c_str(), 128, rotated));
      list.push_back(Br(("BR9040" + af).c_str(), 256, rotated));
      list.push_back(Br(("BR9080" + af).c_str(), 512, rotated));
      list.push_back(Br(("BR9016" + af).c_str(), 1024, rotated));
    }
    list.push_back(M6m("M6M80021P", 8, kStandard));
    list.push_back(M6m("M6M80021FP", 10, kTenPin));
    return list;
  }();
  return parts;
}

const ThreeWirePart* FindThreeWirePart(std::string_view name) {
  for (const ThreeWirePart& part : ThreeWireParts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

bool ThreeWireRotated(const ThreeWirePart& part) { return part.pins.vcc == kRotated.vcc; }

ThreeWireEeprom::ThreeWireEeprom(const ThreeWirePart& part)
    : memory(2 * PowerOfTwoAtLeast(part.words), 0xFF), part_(part) {
  part_.words = PowerOfTwoAtLeast(part.words);
  if (part_.fieldBits < 1 || part_.fieldBits > 16) part_.fieldBits = 16;
}

int ThreeWireEeprom::Output(int pin) const {
  return pin == part_.pins.dout && powered_ && selected_ ? do_ : -1;
}

void ThreeWireEeprom::Advance(uint64_t ns) {
  clock_.Advance(ns);
  if (powered_) Settle();
}

void ThreeWireEeprom::Settle() {
  if (!cycle_.Ended(clock_, faults)) return;
  const uint32_t at = 2 * pendingAddress_;
  memory[at] = faults.Programmed(at, uint8_t(pendingWord_));
  memory[at + 1] = faults.Programmed(at + 1, uint8_t(pendingWord_ >> 8));
}

void ThreeWireEeprom::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  const ThreeWirePins& p = part_.pins;
  const int mv = pins.Millivolts(p.vcc);
  const int cs = pins.Level(p.cs);
  const int sk = pins.Level(p.sk);
  if (mv > part_.maxMv && !overVoltage_) {
    overVoltage_ = true;
    Violation("VCC at " + std::to_string(mv) + " mV, above the part's range");
  }
  if (mv <= part_.maxMv) overVoltage_ = false;
  if (!SupplyGood(pins, p.vcc, p.gnd, part_.minMv, part_.maxMv)) {
    if (powered_ && cycle_.Running()) Violation("VCC lost during the write cycle");
    if (mv > 0 && cs && sk && !sk_ && !lowClocked_) {
      lowClocked_ = true;
      Violation("clocked with VCC at " + std::to_string(mv) + " mV, below the part's range");
    }
    powered_ = selected_ = wen_ = false;
    cycle_.Abort();
    do_ = -1;
    cs_ = cs;
    sk_ = sk;
    return;
  }
  lowClocked_ = false;
  if (!powered_) {
    powered_ = true;
    wen_ = false;
    cs_ = cs;
    sk_ = sk;
    return;
  }
  Settle();
  if (cs != cs_) {
    cs_ = cs;
    sk_ = sk;
    selected_ = cs == 1;
    bits_ = 0;
    shift_ = 0;
    op_ = Op::None;
    outBits_ = 0;
    do_ = -1;
    return;
  }
  if (sk == sk_) return;
  sk_ = sk;
  if (!selected_) return;
  if (sk) {
    Rise(pins.Level(p.di));
  } else {
    Fall();
  }
}

void ThreeWireEeprom::Rise(int di) {
  if (bits_ < kInstructionBits || (op_ == Op::Write && bits_ < kInstructionBits + kWordBits)) {
    shift_ = shift_ << 1 | uint32_t(di ? 1 : 0);
    ++bits_;
    if (bits_ == kInstructionBits) Decode();
    if (bits_ == kInstructionBits + kWordBits) StartWrite();
    return;
  }
  ++bits_;
  if (part_.outputOnRise) NextOutput();
}

void ThreeWireEeprom::Fall() {
  if (!part_.outputOnRise && bits_ >= kInstructionBits) NextOutput();
}

void ThreeWireEeprom::Decode() {
  const uint32_t cw = shift_ & 0xFFFF;
  const uint32_t first = cw >> 8;
  const uint32_t field = cw & ((1u << part_.fieldBits) - 1);
  const uint32_t value = part_.lsbFirst ? Reverse(field, part_.fieldBits) : field >> part_.shift;
  address_ = value & (part_.words - 1);
  statusBit_ = value;
  if ((first & 0xF0) != 0xA0) {
    op_ = Op::Ignore;
  } else if (part_.statusInstruction && first == 0xA9) {
    op_ = Op::Status;
  } else if (first & 0x08) {
    op_ = Op::Read;
  } else if (first & 0x04) {
    op_ = Op::Write;
  } else if (first == 0xA3) {
    op_ = Op::Enable;
  } else {
    op_ = Op::Ignore;
  }
  if (op_ == Op::Ignore) {
    Violation("instruction " + Hex(cw, 4) + " not modelled");
    return;
  }
  if (Busy() && op_ != Op::Status) {
    Violation("instruction " + Hex(cw, 4) + " during the write cycle");
    op_ = Op::Ignore;
    return;
  }
  if (op_ == Op::Enable) wen_ = true;
  if (op_ == Op::Status && statusBit_ > 1) {
    Violation("status bit " + std::to_string(statusBit_) + " not modelled");
    op_ = Op::Ignore;
  }
}

void ThreeWireEeprom::StartWrite() {
  if (!wen_ || writeProtected) return;
  const uint32_t data = shift_ & 0xFFFF;
  pendingWord_ = part_.lsbFirst ? Reverse(data, kWordBits) : data;
  pendingAddress_ = address_;
  cycle_.Start(clock_, part_.write.Of(busyTime));
}

uint16_t ThreeWireEeprom::Word(uint32_t n) const {
  const uint32_t at = 2 * (n & (part_.words - 1));
  return uint16_t(faults.Read(at, memory[at]) | faults.Read(at + 1, memory[at + 1]) << 8);
}

void ThreeWireEeprom::NextOutput() {
  const int n = outBits_++;
  if (op_ == Op::Status) {
    if (n > 0) return;
    const bool ready = !Busy() && !faults.neverReady;
    do_ = statusBit_ == 0 ? (ready ? 1 : 0) : (writeProtected ? 1 : 0);
  } else if (op_ == Op::Read) {
    const uint32_t word = Word(address_ + uint32_t(n / kWordBits));
    const int bit = part_.lsbFirst ? n % kWordBits : kWordBits - 1 - n % kWordBits;
    do_ = word >> bit & 1;
  }
}
