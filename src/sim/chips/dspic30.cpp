/*
 * Simulates in-circuit programming of dsPIC30F parts over a clock and a data pin. Clocked bits
 * build frames of a command and an operand; command 0 runs the operand through a small interpreter
 * that knows just the instructions of the programming sequences, and command 1 shifts VISI out.
 * Table writes fill latches, and setting WR after the key starts a timed cycle. Memory changes
 * when that cycle is found to have ended, so simulated time must move on before results can be
 * read back. Supply and MCLR levels open and close the mode, and entry resets the working state.
 */
#include "sim/chips/dspic30.h"

#include <algorithm>

namespace {

constexpr int kCommandBits = 4;
// 4 command bits and 24 operand bits. For REGOUT the 24 are 8 idle clocks and the 16 bits of VISI.
constexpr int kFrameBits = 28;
constexpr int kRegoutIdleClocks = 8;
constexpr uint32_t kErased = 0xFFFFFF;

// Data-memory addresses of the special registers the sequences reach.
constexpr uint16_t kTblpag = 0x0032;
constexpr uint16_t kNvmcon = 0x0760;
constexpr uint16_t kNvmkey = 0x0766;
constexpr uint16_t kVisi = 0x0784;
// Sixteen registers of two bytes, mapped from data address 0.
constexpr uint16_t kWorkingEnd = 0x0020;  // W0-W15

constexpr uint32_t kNop = 0x000000;
// GOTO takes two instruction words. The second is zero for this target and so looks like a NOP,
// which is why Execute tracks it with a flag.
constexpr uint32_t kGoto100 = 0x040100;
constexpr uint32_t kClrW6 = 0xEB0300;
constexpr uint32_t kClrW7 = 0xEB0380;
// Sets bit 7 of the byte at 0x0761, the upper half of NVMCON, which is bit 15 of the word, kWr.
constexpr uint32_t kBsetWr = 0xA8E761;
constexpr uint32_t kBclrWr = 0xA9E761;
constexpr uint16_t kWr = 0x8000;

// NVMCON operations.
constexpr uint16_t kProgramRow = 0x4001;
constexpr uint16_t kEepromRow = 0x4005;
constexpr uint16_t kConfigWrite = 0x4008;
constexpr uint16_t kEraseAll = 0x406E;

// The table instructions of the programming sequences.
constexpr uint32_t kTableOps[] = {
    0xBA1B96,  // TBLRDL [W6],[W7++]
    0xBA1BB6,  // TBLRDL [W6++],[W7++]
    0xBA0BB6,  // TBLRDL [W6++],[W7]
    0xBADBB6,  // TBLRDH.B [W6++],[W7++]
    0xBADBD6,  // TBLRDH.B [++W6],[W7++]
    0xBB0BB6,  // TBLWTL [W6++],[W7]
    0xBB1BB6,  // TBLWTL [W6++],[W7++]
    0xBBDBB6,  // TBLWTH.B [W6++],[W7++]
    0xBBEBB6,  // TBLWTH.B [W6++],[++W7]
    0xBB1B86,  // TBLWTL W6,[W7++]
};

// Addressing modes of the table instructions' operands.
enum Mode { kDirect = 0, kIndirect = 1, kPostInc = 3, kPreInc = 5 };

// The packages: 28-pin (dsPIC30F2010 and kin: MCLR 1, VSS 19, VDD 20, PGC/RF2
// 17, PGD/RF3 18), 40-pin (MCLR 1, VSS 31, VDD 32, PGC 25, PGD 26); 18-, 64-
// and 80-pin parts are reached in circuit, their pins from memory of the
// sheets.
Dspic30Part Part(const char* name, int pins, uint32_t words, uint32_t eeprom, uint16_t id) {
  Dspic30Part p;
  p.name = name;
  p.pinCount = pins;
  p.programWords = words;
  p.eepromBytes = eeprom;
  p.deviceId = id;
  // 28-pin parts match no case and keep the pins that Dspic30Part starts with.
  switch (pins) {
    case 18: p.vddPin = 14, p.vssPin = 13, p.clockPin = 11, p.dataPin = 12; break;
    case 40: p.vddPin = 32, p.vssPin = 31, p.clockPin = 25, p.dataPin = 26; break;
    case 64: p.mclrPin = 7, p.vddPin = 10, p.vssPin = 9, p.clockPin = 27, p.dataPin = 28; break;
    case 80: p.mclrPin = 9, p.vddPin = 12, p.vssPin = 11, p.clockPin = 33, p.dataPin = 34; break;
    default: break;
  }
  return p;
}

}  // namespace

// Sizes and DEVIDs from memory of the maker's sheets: program memory in
// instruction words (3 bytes each), data EEPROM in bytes.
const std::vector<Dspic30Part>& Dspic30Parts() {
  static const std::vector<Dspic30Part> parts = {
      Part("dsPIC30F2010", 28, 4096, 1024, 0x0040),
      Part("dsPIC30F2011", 18, 4096, 0, 0x0240),
      Part("dsPIC30F2012", 28, 4096, 0, 0x0241),
      Part("dsPIC30F3010", 28, 8192, 1024, 0x01C0),
      Part("dsPIC30F3011", 40, 8192, 1024, 0x01C1),
      Part("dsPIC30F3012", 18, 8192, 1024, 0x00C1),
      Part("dsPIC30F3013", 28, 8192, 1024, 0x00C3),
      Part("dsPIC30F3014", 40, 8192, 1024, 0x0160),
      Part("dsPIC30F4011", 40, 16384, 1024, 0x0101),
      Part("dsPIC30F4012", 28, 16384, 1024, 0x0100),
      Part("dsPIC30F4013", 40, 16384, 1024, 0x0141),
      Part("dsPIC30F5011", 64, 22528, 1024, 0x0080),
      Part("dsPIC30F5013", 80, 22528, 1024, 0x0081),
      Part("dsPIC30F6011A", 64, 45056, 2048, 0x02C0),
      Part("dsPIC30F6012A", 64, 49152, 4096, 0x02C2),
      Part("dsPIC30F6013A", 80, 45056, 2048, 0x02C1),
      Part("dsPIC30F6014A", 80, 49152, 4096, 0x02C3),
  };
  return parts;
}

// The match is exact, case included; an unknown name gives null.
const Dspic30Part* FindDspic30Part(std::string_view name) {
  for (const Dspic30Part& part : Dspic30Parts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// The EEPROM is held as 16-bit words, so 1024 bytes make 512 entries.
Dspic30::Dspic30(const Dspic30Part& part)
    : program(part.programWords, kErased), eeprom(part.eepromBytes / 2, 0xFFFF), part_(part) {
  config.fill(0xFFFF);
  // All ones is the neutral latch value: row programming ANDs the latch into memory, so a word
  // that was not loaded stays as it is.
  rowLatch_.fill(kErased);
  eeLatch_.fill(0xFFFF);
}

// Forces the masked bits and keeps the rest: mask 0x000001 with value 0 turns 0xFFFFFF into
// 0xFFFFFE. Where entries overlap, the later one wins.
uint32_t Dspic30::Stuck(uint32_t word, uint32_t value) const {
  for (const Dspic30Stuck& s : stuck) {
    if (s.word == word) value = (value & ~s.mask) | (s.value & s.mask);
  }
  return value & kErased;
}

uint16_t Dspic30::StuckConfig(uint32_t index, uint16_t value) const {
  for (const Dspic30Stuck& s : stuckConfig) {
    if (s.word == index) value = uint16_t((value & ~s.mask) | (s.value & s.mask));
  }
  return value;
}

void Dspic30::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Settle();
}

void Dspic30::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  // Settling comes before Power, so a cycle whose time has run out takes effect even if this same
  // pin change removes the supply. Power in turn precedes the clock, so an edge is judged in the
  // mode now in force.
  Settle();
  Power(pins);
  const int clock = pins.Level(part_.clockPin);
  if (programMode_ && clock != clockLevel_) Clock(clock, pins.Level(part_.dataPin));
  clockLevel_ = clock;
}

void Dspic30::Power(const SimChipPins& pins) {
  vddMv_ = pins.Millivolts(part_.vddPin);
  const int mclr = pins.Millivolts(part_.mclrPin);
  const bool powered = pins.Grounded(part_.vssPin) && vddMv_ >= part_.vddMinMv && vddMv_ <= part_.vddMaxMv;
  const bool vpp = mclr >= part_.vihhMinMv;
  // highBefore_ limits the report to the moment MCLR rises. The mode is still entered once VDD
  // arrives with MCLR kept high.
  if (vpp && !highBefore_ && !powered) Violation("MCLR at VIHH before VDD: ICSP mode needs VDD first");
  highBefore_ = vpp;
  const bool high = powered && vpp;
  if (programMode_ && !high) {
    if (busy_ && !neverReady) Violation("ICSP mode left inside an erase or write cycle: its effect is lost");
    // Dropping busy_ without EndCycle is what loses the effect: the arrays are written nowhere but
    // there.
    busy_ = false;
    programMode_ = false;
    driving_ = -1;
  }
  if (!programMode_ && high) EnterProgramMode(pins, mclr);
}

// Breaches at entry are reported, but the mode is entered all the same.
void Dspic30::EnterProgramMode(const SimChipPins& pins, int mclrMv) {
  if (pins.Level(part_.clockPin) || pins.Level(part_.dataPin)) {
    Violation("PGC and PGD must be low when ICSP mode is entered");
  }
  if (mclrMv > part_.vihhMaxMv) Violation("MCLR at " + std::to_string(mclrMv) + " mV, above its maximum");
  programMode_ = true;
  // Takes the present level, so a clock that is already high at entry is not counted as an edge.
  clockLevel_ = pins.Level(part_.clockPin);
  bits_ = 0;
  shift_ = 0;
  driving_ = -1;
  // Nothing carries over from an earlier session: the host has to send GOTO 0x100, TBLPAG, its
  // registers and its latches again.
  w_.fill(0);
  tblpag_ = 0;
  visi_ = 0;
  nvmcon_ = 0;
  unlock_ = 0;
  resetVectorLeft_ = false;
  gotoSecondWord_ = false;
  rowLatch_.fill(kErased);
  eeLatch_.fill(0xFFFF);
  rowLoaded_ = eeLoaded_ = configLoaded_ = false;
}

int Dspic30::Output(int pin) const { return pin == part_.dataPin ? driving_ : -1; }

// Data is sampled on the falling edge, lowest bit first, and REGOUT data changes on the rising
// edge.
void Dspic30::Clock(int level, int dataLevel) {
  if (level) {
    // REGOUT: VISI bit k from the rising edge of operand clock 9 + k.
    const int operandClock = bits_ - kCommandBits + 1;
    // With 12 bits received the next clock is operand clock 9 and gives VISI bit 0; with 27
    // received it is clock 24 and gives bit 15.
    if (bits_ >= kCommandBits && command_ == 1 && operandClock > kRegoutIdleClocks) {
      driving_ = (visi_ >> (operandClock - kRegoutIdleClocks - 1)) & 1;
    }
    return;
  }
  shift_ |= uint32_t(dataLevel & 1) << bits_;
  ++bits_;
  // The command must be known before the operand starts, because REGOUT drives the pin within the
  // same frame.
  if (bits_ == kCommandBits) CommandDecoded();
  if (bits_ < kFrameBits) return;
  const uint32_t operand = shift_ >> kCommandBits;
  // Done for unknown commands too: they use up a full frame of 28 clocks, so the frames after them
  // stay aligned.
  bits_ = 0;
  shift_ = 0;
  driving_ = -1;
  if (command_ == 0) Execute(operand);
}

void Dspic30::CommandDecoded() {
  command_ = shift_ & 0xF;
  if (command_ > 1) Violation("command " + Hex(command_, 1) + " not modelled");
  if (command_ == 1 && busy_) Violation("REGOUT during an erase or write cycle: lost");
}

void Dspic30::Execute(uint32_t op) {
  if (busy_ && op != kNop) {
    Violation("instruction " + Hex(op, 6) + " during an erase or write cycle: lost");
    return;
  }
  // 0xAA to NVMKEY arms WR for the next instruction only.
  const int unlock = unlock_;
  // Execute works with the copy, so BSET still sees the 2 cleared here. Even a NOP between 0xAA
  // and BSET spoils the key, whereas the state after 0x55 survives other instructions, since the
  // host must load 0xAA into a register in between.
  if (unlock_ == 2) unlock_ = 0;
  if (gotoSecondWord_) {
    // The word is swallowed whatever it holds; a wrong one is reported but not run.
    gotoSecondWord_ = false;
    if (op != kNop) Violation("second word of GOTO 0x100 expected, got " + Hex(op, 6));
    return;
  }
  if (op == kNop) return;
  if (op == kGoto100) {
    resetVectorLeft_ = true;
    gotoSecondWord_ = true;
    return;
  }
  if (!resetVectorLeft_) {
    Violation("instruction " + Hex(op, 6) + " before GOTO 0x100 left the reset vector: not run");
    return;
  }
  if (op == kClrW6 || op == kClrW7) {
    w_[op == kClrW6 ? 6 : 7] = 0;
  } else if ((op & 0xF00000) == 0x200000) {
    // The literal is in bits 19-4 and the register in bits 3-0: 0x240016 puts 0x4001 into W6.
    w_[op & 0xF] = uint16_t(op >> 4);
  } else if ((op & 0xF80000) == 0x880000) {
    MoveToRegister(op);
  } else if (std::find(std::begin(kTableOps), std::end(kTableOps), op) != std::end(kTableOps)) {
    Table(op);
  } else if (op == kBsetWr) {
    if (unlock != 2) {
      Violation("NVMCON.WR set without 0x55, 0xAA to NVMKEY just before: nothing started");
    } else {
      StartCycle();
    }
  } else if (op == kBclrWr) {
    nvmcon_ &= uint16_t(~kWr);  // the cycle has ended: WR is already clear
  } else {
    Violation("instruction " + Hex(op, 6) + " not modelled");
  }
}

void Dspic30::MoveToRegister(uint32_t op) {
  // The instruction holds a word address of 15 bits: 0x883B0A has 0x03B0 there, doubled to 0x0760,
  // and moves W10 to NVMCON.
  const uint16_t f = uint16_t(((op >> 4) & 0x7FFF) << 1);
  const uint16_t value = w_[op & 0xF];
  switch (f) {
    case kTblpag: tblpag_ = uint16_t(value & 0xFF); return;
    case kVisi: visi_ = value; return;
    // WR is masked out, so a move cannot start a cycle. It also resets the key, so NVMCON has to
    // be written before the key sequence.
    case kNvmcon: nvmcon_ = uint16_t(value & ~kWr); unlock_ = 0; return;
    case kNvmkey:
      // 0x55 leads to 1, and 0xAA after it to 2. 0xAA without 0x55 before it, or another value,
      // goes back to 0.
      unlock_ = (value & 0xFF) == 0x55 ? 1 : ((value & 0xFF) == 0xAA && unlock_ == 1) ? 2 : 0;
      return;
    default:
      unlock_ = 0;
      Violation("MOV to data address " + Hex(f, 4) + " not modelled");
      return;
  }
}

uint16_t Dspic30::ReadData(uint16_t address, bool byte) const {
  if (address >= kWorkingEnd) return 0;
  // Data addresses count bytes: 4 and 5 are the low and high byte of W2.
  const uint16_t word = w_[address / 2];
  if (!byte) return word;
  return (address & 1) ? uint16_t(word >> 8) : uint16_t(word & 0xFF);
}

void Dspic30::WriteData(uint16_t address, uint16_t value, bool byte) {
  uint16_t& word = w_[(address / 2) & 0xF];
  if (!byte) {
    word = value;
  } else if (address & 1) {
    // A byte write leaves the other half of the register alone, which lets the sequences pack
    // bytes of two instructions into one register.
    word = uint16_t((word & 0x00FF) | (value & 0xFF) << 8);
  } else {
    word = uint16_t((word & 0xFF00) | (value & 0xFF));
  }
}

// TBL{RD,WT}{L,H}[.B] Ws-mode,Wd-mode: bit 19 high half (H), bit 14 byte mode,
// bits 13-11 / 10-7 destination mode and register, bits 6-4 / 3-0 source.
void Dspic30::Table(uint32_t op) {
  const bool write = (op >> 16) == 0xBB;
  const bool high = op & 0x8000;
  const bool byte = op & 0x4000;
  // For 0xBADBB6 the low half 0xDBB6 gives high and byte set, destination mode 3 on W7 and source
  // mode 3 on W6, that is [W6++],[W7++].
  const int dMode = (op >> 11) & 7, d = (op >> 7) & 0xF;
  const int sMode = (op >> 4) & 7, s = op & 0xF;
  const uint16_t step = byte ? 1 : 2;
  // Pre-increments must come before the addresses are taken, post-increments after the access.
  if (sMode == kPreInc) w_[s] = uint16_t(w_[s] + step);
  if (dMode == kPreInc) w_[d] = uint16_t(w_[d] + step);
  const uint16_t source = w_[s], destination = w_[d];
  if (write) {
    // In direct mode the register is the value itself; in the other modes it holds the address of
    // the value.
    uint16_t value = w_[s];
    if (sMode != kDirect) {
      if (source >= kWorkingEnd) Violation("table write from data address " + Hex(source, 4) + " not modelled");
      value = ReadData(source, byte);
    }
    // TBLPAG supplies the bits above 15: page 0x7F with 0xF000 in the register addresses 0x7FF000.
    TableWrite(uint32_t(tblpag_) << 16 | destination, value, high, byte);
  } else {
    const uint16_t value = uint16_t(TableRead(uint32_t(tblpag_) << 16 | source, high, byte));
    if (destination >= kWorkingEnd) {
      Violation("table read into data address " + Hex(destination, 4) + " not modelled");
    } else {
      WriteData(destination, value, byte);
    }
  }
  // The sum wraps at 16 bits without a carry into TBLPAG, so a sequence that crosses a 64K
  // boundary has to load the next page itself.
  if (sMode == kPostInc) w_[s] = uint16_t(w_[s] + step);
  if (dMode == kPostInc) w_[d] = uint16_t(w_[d] + step);
}

Dspic30::Space Dspic30::SpaceOf(uint32_t a, uint32_t* index) const {
  // A program word takes two addresses, so 0x000200 and 0x000201 both give index 0x100.
  if (a / 2 < part_.programWords) {
    *index = a / 2;
    return Space::kProgram;
  }
  // The EEPROM ends at a fixed address, so a smaller one starts higher. The size check keeps parts
  // without EEPROM out.
  const uint32_t eeStart = kDspic30EepromEnd - part_.eepromBytes;
  if (part_.eepromBytes && a >= eeStart && a < kDspic30EepromEnd) {
    *index = (a - eeStart) / 2;
    return Space::kEeprom;
  }
  if (a >= kDspic30Config && a < kDspic30Config + 2 * kDspic30ConfigRegisters) {
    *index = (a - kDspic30Config) / 2;
    return Space::kConfig;
  }
  return Space::kNone;
}

// For a program word 0x123456 the high read gives 0x12, the low word 0x3456 and the low byte at
// the odd address 0x34. Addresses outside the known spaces read as 0 without a report, unlike
// writes.
uint32_t Dspic30::TableRead(uint32_t a, bool high, bool byte) const {
  uint32_t word = 0;
  uint32_t index = 0;
  switch (SpaceOf(a, &index)) {
    case Space::kProgram: word = program[index]; break;
    case Space::kEeprom: word = eeprom[index]; break;
    case Space::kConfig: word = config[index]; break;
    case Space::kNone:
      if ((a & ~1u) == kDspic30DevId) word = part_.deviceId;
      if ((a & ~1u) == kDspic30DevId + 2) word = part_.revision;
      break;
  }
  if (high) return (byte && (a & 1)) ? 0 : (word >> 16) & 0xFF;  // the odd high byte is the phantom byte
  if (!byte) return word & 0xFFFF;
  return (a & 1) ? (word >> 8) & 0xFF : word & 0xFF;
}

// Loads latches and changes no memory; EndCycle does that after StartCycle has been asked for it.
void Dspic30::TableWrite(uint32_t a, uint16_t value, bool high, bool byte) {
  uint32_t index = 0;
  const Space space = SpaceOf(a, &index);
  if (space == Space::kNone) {
    Violation("table write at " + Hex(a, 6) + ", outside the chip");
    return;
  }
  if (space != Space::kProgram && (high || byte)) {
    Violation("table write of a high or single byte at " + Hex(a, 6) + " not modelled");
    return;
  }
  if (space == Space::kConfig) {
    // There is one latch for configuration, so a second write before the cycle replaces the first,
    // register included.
    configLatch_ = value;
    configIndex_ = index;
    configLoaded_ = true;
    return;
  }
  if (space == Space::kEeprom) {
    eeWord_ = index - index % kDspic30EepromRowWords;
    eeLatch_[index % kDspic30EepromRowWords] = value;
    eeLoaded_ = true;
    return;
  }
  // The latest write decides the row, while latches are placed by their position within it.
  // Loading words of two rows before one cycle would put them all into the second.
  rowWord_ = index - index % kDspic30RowWords;
  uint32_t& latch = rowLatch_[index % kDspic30RowWords];
  if (high) {
    if (!(byte && (a & 1))) latch = (latch & 0x00FFFF) | uint32_t(value & 0xFF) << 16;
  } else if (byte) {
    latch = (a & 1) ? (latch & 0xFF00FF) | uint32_t(value & 0xFF) << 8 : (latch & 0xFFFF00) | (value & 0xFF);
  } else {
    // The parts of a word merge: from 0xFFFFFF a low write of 0x1234 gives 0xFF1234, and a high
    // write of 0x56 then 0x561234.
    latch = (latch & 0xFF0000) | value;
  }
  rowLoaded_ = true;
}

void Dspic30::StartCycle() {
  uint64_t ns = 0;
  switch (nvmcon_) {
    case kProgramRow:
      // The cycle still runs after this report; latches at all ones then leave the row unchanged.
      if (!rowLoaded_) Violation("row programming without loaded write latches");
      ns = part_.rowProgramNs;
      break;
    case kEepromRow:
      if (!eeLoaded_) Violation("EEPROM row write without loaded write latches");
      ns = part_.eepromRowNs;
      break;
    case kConfigWrite:
      if (!configLoaded_) Violation("configuration write without a loaded latch");
      ns = part_.configWriteNs;
      break;
    case kEraseAll:
      if (vddMv_ < part_.eraseMinMv) {
        Violation("bulk erase at VDD " + std::to_string(vddMv_) + " mV, below " + std::to_string(part_.eraseMinMv) +
                  " mV: nothing erased");
        return;
      }
      ns = part_.bulkEraseNs;
      break;
    default:
      Violation("NVMCON " + Hex(nvmcon_, 4) + " not modelled: nothing started");
      return;
  }
  nvmcon_ |= kWr;
  busy_ = true;
  // The operation is kept without WR, so that EndCycle can compare it with the same constants.
  cycleOp_ = nvmcon_ & uint16_t(~kWr);
  cycleEnds_ = clock_.Now() + ns;
}

void Dspic30::EndCycle() {
  busy_ = false;
  nvmcon_ &= uint16_t(~kWr);
  switch (cycleOp_) {
    case kProgramRow:
      for (uint32_t k = 0; k < kDspic30RowWords && rowWord_ + k < program.size(); ++k) {
        // The AND only clears bits, so a row that is not erased first ends up as the old and new
        // words combined.
        program[rowWord_ + k] = Stuck(rowWord_ + k, program[rowWord_ + k] & rowLatch_[k]);
      }
      // Back to neutral, or the words of this row would leak into the next one where that is
      // loaded in part.
      rowLatch_.fill(kErased);
      rowLoaded_ = false;
      break;
    case kEepromRow:
      for (uint32_t k = 0; k < kDspic30EepromRowWords && eeWord_ + k < eeprom.size(); ++k) {
        eeprom[eeWord_ + k] &= eeLatch_[k];
      }
      eeLatch_.fill(0xFFFF);
      eeLoaded_ = false;
      break;
    case kConfigWrite:
      // The register is replaced, not ANDed as program words are, so its bits can return to 1
      // without an erase.
      config[configIndex_] = StuckConfig(configIndex_, configLatch_);
      configLoaded_ = false;
      break;
    case kEraseAll: {
      for (uint32_t k = 0; k < program.size(); ++k) program[k] = Stuck(k, kErased);
      std::fill(eeprom.begin(), eeprom.end(), uint16_t(0xFFFF));
      constexpr int kFbs = 3, kFss = 4, kFgs = 5;
      // The other configuration registers keep their values through a bulk erase.
      for (int k : {kFbs, kFss, kFgs}) config[k] = StuckConfig(uint32_t(k), 0xFFFF);
      break;
    }
    default: break;
  }
}

void Dspic30::Settle() {
  // With neverReady the chip stays busy until the mode is left. A late call does no harm, since
  // the effect does not depend on how long ago the cycle ended.
  if (busy_ && !neverReady && clock_.Now() >= cycleEnds_) EndCycle();
}
