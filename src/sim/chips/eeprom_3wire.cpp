/*
 * Models three-wire serial EEPROMs with 16-bit words, clock edge by clock edge. Inputs compares CS
 * and SK with their previous levels and hands changes to ChipSelect, Rise and Fall. Rise shifts in
 * a 16-bit instruction and Decode turns it into an operation and address; a write then takes 16
 * data bits and starts a timed cycle, while a read or status request feeds do_ through NextOutput.
 * Settle stores the pending word when the cycle ends. The part's description selects bit order,
 * opcode set, output edge and select polarity, so the families share one state machine.
 */
#include "sim/chips/eeprom_3wire.h"

#include <string>

namespace {

// CS SK DI DO GND VCC, write protect, ready/busy.
constexpr ThreeWirePins kAkStandard{1, 2, 3, 4, 5, 8, 6, 0};
constexpr ThreeWirePins kAkRotated{3, 4, 5, 6, 7, 2, 8, 0};  // the same turned by two pins
constexpr ThreeWirePins kBrStandard{1, 2, 3, 4, 5, 8, 6, 7};
constexpr ThreeWirePins kBrRotated{3, 4, 5, 6, 7, 2, 8, 1};
constexpr ThreeWirePins kM6mEightPin{1, 2, 3, 4, 5, 8, 0, 0};
constexpr ThreeWirePins kM6mTenPin{1, 2, 4, 5, 6, 10, 0, 0};
constexpr int kInstructionBits = 16;
constexpr int kWordBits = 16;

// Mirrors the low bits of value for parts that send the least significant bit first: Reverse(0x01,
// 8) gives 0x80.
uint32_t Reverse(uint32_t value, int bits) {
  uint32_t out = 0;
  for (int k = 0; k < bits; ++k) out = out << 1 | (value >> k & 1);
  return out;
}

// Smallest field that can address every word, but at least 8 bits: 128 words need 7 and get 8,
// 1024 words get 10.
int FieldFor(uint32_t words) {
  int bits = 0;
  while ((1u << bits) < words) ++bits;
  return bits < 8 ? 8 : bits;
}

// AK6420-type: the 2 Kbit part carries A6..A0 in bits 8..2 of the instruction.
// Write time unsourced for the A versions (the AK6480C gives 5 ms at most).
ThreeWirePart Ak(const char* name, uint32_t words, int fieldBits, int shift, bool rotated) {
  // With a 9-bit field and a shift of 2, instruction 0xA80C addresses word 3.
  return {name,  words, false, fieldBits, shift, false, false, 8, rotated ? kAkRotated : kAkStandard,
          1800,  5500,  {4'000'000, 10'000'000}, ThreeWireBus::kStartOnCsFallWithSkHigh,
          ThreeWireOpcodes::kSevenBit, true};
}

// Write time unsourced.
ThreeWirePart Br(const char* name, uint32_t words, bool rotated) {
  return {name, words, true, FieldFor(words), 0, false, false, 8, rotated ? kBrRotated : kBrStandard,
          2700, 5500, {5'000'000, 10'000'000}, ThreeWireBus::kCsLow, ThreeWireOpcodes::kLoose, false};
}

// Unsourced throughout.
ThreeWirePart M6m(const char* name, int pinCount, ThreeWirePins pins) {
  return {name, 64,   true, 8, 0, true, true, pinCount, pins, 4500, 5500, {5'000'000, 10'000'000},
          ThreeWireBus::kCsHigh, ThreeWireOpcodes::kLoose, false};
}

}  // namespace

const std::vector<ThreeWirePart>& ThreeWireParts() {
  // Built once on first use and never changed, so pointers from FindThreeWirePart stay valid.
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
    list.push_back(M6m("M6M80021P", 8, kM6mEightPin));
    list.push_back(M6m("M6M80021FP", 10, kM6mTenPin));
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

// Both rotated layouts have VCC on pin 2 and no other layout does, so this one pin tells them
// apart.
bool ThreeWireRotated(const ThreeWirePart& part) { return part.pins.vcc == kAkRotated.vcc; }

ThreeWireEeprom::ThreeWireEeprom(const ThreeWirePart& part)
    : memory(2 * PowerOfTwoAtLeast(part.words), 0xFF), part_(part) {
  // Addresses are masked with words - 1, which needs a power of two; memory above is sized by the
  // same rounding, two bytes a word.
  part_.words = PowerOfTwoAtLeast(part.words);
  if (part_.fieldBits < 1 || part_.fieldBits > 16) part_.fieldBits = 16;
}

// Returns 1 or 0 for a driven pin and -1 for one left floating. After a write starts, ready/busy
// can take the place of do_ until CS next changes.
int ThreeWireEeprom::Output(int pin) const {
  if (!powered_) return -1;
  if (pin == part_.pins.ready) return Ready() ? 1 : 0;
  if (pin != part_.pins.dout || !selected_) return -1;
  if (showsReady_) return Ready() ? 1 : 0;
  return do_;
}

void ThreeWireEeprom::Advance(uint64_t ns) {
  clock_.Advance(ns);
  if (powered_) Settle();
}

// Words are stored low byte first: word 3 occupies bytes 6 and 7.
void ThreeWireEeprom::Settle() {
  if (!cycle_.Ended(clock_, faults)) return;
  const uint32_t at = 2 * pendingAddress_;
  memory[at] = faults.Programmed(at, uint8_t(pendingWord_));
  memory[at + 1] = faults.Programmed(at + 1, uint8_t(pendingWord_ >> 8));
}

bool ThreeWireEeprom::Active(int cs) const {
  return part_.bus == ThreeWireBus::kCsHigh ? cs == 1 : cs == 0;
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
    // A rising clock on a selected chip without a good supply is reported once, until the supply
    // is good again.
    if (mv > 0 && Active(cs) && sk && !sk_ && !lowClocked_) {
      lowClocked_ = true;
      Violation("clocked with VCC at " + std::to_string(mv) + " mV, below the part's range");
    }
    // Losing the supply also drops the write enable and aborts a running cycle, so its word is not
    // stored; memory itself is kept.
    powered_ = selected_ = wen_ = showsReady_ = false;
    cycle_.Abort();
    do_ = -1;
    cs_ = cs;
    sk_ = sk;
    return;
  }
  lowClocked_ = false;
  protectLow_ = p.protect != 0 && pins.Level(p.protect) == 0;
  if (!powered_) {
    // A chip powered up with its select already active waits for a fresh one.
    powered_ = true;
    wen_ = false;
    cs_ = cs;
    sk_ = sk;
    return;
  }
  // Finish a cycle that has run out before looking at the edges, so that an instruction decoded
  // now sees the chip ready.
  Settle();
  // CS goes first: if SK changes in the same call, its new level is recorded but does not count as
  // a clock edge.
  if (cs != cs_) {
    ChipSelect(cs, sk);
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

void ThreeWireEeprom::ChipSelect(int cs, int sk) {
  cs_ = cs;
  sk_ = sk;
  selected_ = Active(cs);
  if (selected_ && part_.bus == ThreeWireBus::kStartOnCsFallWithSkHigh && !sk) {
    Violation("CS fell with SK low: no instruction starts");
    selected_ = false;
  }
  // Either CS edge discards a partly shifted frame, so an instruction or data word cut short has
  // no effect.
  bits_ = 0;
  shift_ = 0;
  op_ = Op::None;
  outBits_ = 0;
  do_ = -1;
  showsReady_ = false;
}

void ThreeWireEeprom::Rise(int di) {
  // Decode sets op_ on the 16th bit, which is what lets a write go on to 32. The 32-bit shift_
  // then holds the instruction above the data.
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
  // The fall after the 16th rise already gives the first output bit; parts that output on the rise
  // give it on the 17th.
  if (!part_.outputOnRise && bits_ >= kInstructionBits) NextOutput();
}

ThreeWireEeprom::Op ThreeWireEeprom::OpOf(uint32_t cw) const {
  const uint32_t first = cw >> 8;
  // The top seven bits select the operation. Bit 8 is left over as an address bit for reads and
  // writes, but must be 1 to enable and 0 to disable.
  if (part_.opcodes == ThreeWireOpcodes::kSevenBit) {
    switch (cw >> 9) {
      case 0x54: return Op::Read;
      case 0x52: return Op::Write;
      case 0x51: return first & 1 ? Op::Enable : Op::Ignore;
      case 0x50: return first & 1 ? Op::Ignore : Op::Disable;
      default: return Op::Ignore;
    }
  }
  if ((first & 0xF0) != 0xA0) return Op::Ignore;
  // Must come before the read test, because 0xA9 also has bit 3 set. Otherwise A8 to AF read and
  // A4 to A7 write, with the low bits free for the address.
  if (part_.statusInstruction && first == 0xA9) return Op::Status;
  if (first & 0x08) return Op::Read;
  if (first & 0x04) return Op::Write;
  if (first == 0xA3) return Op::Enable;
  return Op::Ignore;
}

void ThreeWireEeprom::Decode() {
  const uint32_t cw = shift_ & 0xFFFF;
  const uint32_t field = cw & ((1u << part_.fieldBits) - 1);
  // With least significant bit first and an 8-bit field, 0x80 means address 1.
  const uint32_t value = part_.lsbFirst ? Reverse(field, part_.fieldBits) : field >> part_.shift;
  address_ = value & (part_.words - 1);
  statusBit_ = value;
  op_ = OpOf(cw);
  if (op_ == Op::Ignore) {
    Violation("instruction " + Hex(cw, 4) + " not modelled");
    return;
  }
  // Only the status instruction is accepted while a write runs; an enable or disable sent then is
  // dropped too.
  if (Busy() && op_ != Op::Status) {
    Violation("instruction " + Hex(cw, 4) + " during the write cycle");
    op_ = Op::Ignore;
    return;
  }
  if (op_ == Op::Enable) wen_ = true;
  if (op_ == Op::Disable) wen_ = false;
  if (op_ == Op::Status && statusBit_ > 1) {
    Violation("status bit " + std::to_string(statusBit_) + " not modelled");
    op_ = Op::Ignore;
  }
}

void ThreeWireEeprom::StartWrite() {
  // A blocked write is dropped without a violation. Starting one does not clear wen_, so further
  // writes need no new enable. The cycle begins on the last data bit, without waiting for CS.
  if (!wen_ || writeProtected || protectLow_) return;
  const uint32_t data = shift_ & 0xFFFF;
  pendingWord_ = part_.lsbFirst ? Reverse(data, kWordBits) : data;
  pendingAddress_ = address_;
  cycle_.Start(clock_, part_.write.Of(busyTime));
  showsReady_ = part_.readyOnDo;
}

uint16_t ThreeWireEeprom::Word(uint32_t n) const {
  const uint32_t at = 2 * (n & (part_.words - 1));
  return uint16_t(faults.Read(at, memory[at]) | faults.Read(at + 1, memory[at + 1]) << 8);
}

void ThreeWireEeprom::NextOutput() {
  const int n = outBits_++;
  if (op_ == Op::Status) {
    // The status level is sampled on the first output bit and held for later clocks.
    if (n > 0) return;
    do_ = statusBit_ == 0 ? (Ready() ? 1 : 0) : (writeProtected ? 1 : 0);
  } else if (op_ == Op::Read) {
    // Reading runs on into the next word and wraps at the end of memory. Most significant bit
    // first, n = 17 gives bit 14 of the word after the addressed one.
    const uint32_t word = Word(address_ + uint32_t(n / kWordBits));
    const int bit = part_.lsbFirst ? n % kWordBits : kWordBits - 1 - n % kWordBits;
    do_ = word >> bit & 1;
  }
}
