/*
 * Simulates serial EEPROMs as a state machine driven by pin changes. Inputs turns levels into
 * edges: SK rises with CS high feed Rising, which gathers bits until Decode picks the next phase
 * and stores the action in ready_, and a CS fall hands that action to CsFell. Programming actions
 * pass through Run and Allowed into the pending fields, and touch memory or the protect register
 * only in Commit, once the timed cycle has ended. Both Advance and Inputs look for that end,
 * because time can move on in either.
 */
#include "sim/chips/eeprom_93c.h"

namespace {

constexpr int kCs = 1;
constexpr int kSk = 2;
constexpr int kDi = 3;
constexpr int kDo = 4;
constexpr int kGnd = 5;
constexpr int kOrg = 6;  // PE on the 93S parts
constexpr int kPre = 7;
constexpr int kVcc = 8;
constexpr int kOpcodeBits = 2;
constexpr int kEraseAllMinMv = 4500;

constexpr uint32_t kRead = 0b10;
constexpr uint32_t kWrite = 0b01;
constexpr uint32_t kErase = 0b11;
// Opcode 00: the two top address bits say which.
constexpr uint32_t kEnable = 0b11;
constexpr uint32_t kDisable = 0b00;
constexpr uint32_t kEraseAll = 0b10;
constexpr uint32_t kWriteAll = 0b01;

Eeprom93Part Microwire(const char* name, uint32_t size, int bits8, int bits16) {
  Eeprom93Part part;
  part.name = name;
  part.size = size;
  part.addressBits8 = bits8;
  part.addressBits16 = bits16;
  return part;
}

// 16-bit parts with PE, PRE and the protect register; 5 V only.
Eeprom93Part Protectable(const char* name, uint32_t size, int bits16) {
  // Passing 0 for the 8-bit width makes Rising choose the 16-bit organisation whatever pin 6
  // reads, as that pin is PE here.
  Eeprom93Part part = Microwire(name, size, 0, bits16);
  part.protectRegister = true;
  part.minMv = 4500;
  part.write = {5'000'000, 10'000'000};
  return part;
}

}  // namespace

const std::vector<Eeprom93Part>& Eeprom93Parts() {
  static const std::vector<Eeprom93Part> parts = {
      Microwire("93C46", 128, 7, 6),    Microwire("93C56", 256, 9, 8),    Microwire("93C57", 256, 8, 7),
      Microwire("93C66", 512, 9, 8),    Microwire("93C76", 1024, 11, 10), Microwire("93C86", 2048, 11, 10),
      Protectable("93S46", 128, 6),     Protectable("93S56", 256, 8),     Protectable("93S66", 512, 8),
  };
  return parts;
}

// Matches the exact name and returns nullptr for an unknown one. The pointer leads into the static
// table, so it stays valid while the program runs.
const Eeprom93Part* FindEeprom93Part(std::string_view name) {
  for (const Eeprom93Part& part : Eeprom93Parts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// Locations() - 1 serves as an address mask, so the size must be a power of two; the floor of 2
// keeps size / 2 from being zero in Word's modulo.
Eeprom93::Eeprom93(const Eeprom93Part& part) : part_(part) {
  part_.size = PowerOfTwoAtLeast(part.size < 2 ? 2 : part.size);
  memory.assign(part_.size, 0xFF);
}

SimSupplyWindow Eeprom93::SupplyWindow() const { return {kVcc, part_.minMv, part_.maxMv}; }

// The register is cut to the address width before comparing: on a 93S46 the shipped 0xFFFF becomes
// 0x3F, and a register of 0x30 covers words 0x30 to 0x3F.
bool Eeprom93::Protected(uint32_t word) const {
  return part_.protectRegister && protect.on && word >= (protect.address & ((1u << part_.addressBits16) - 1));
}

uint16_t Eeprom93::Word(uint32_t word) const {
  const uint32_t low = 2 * (word % (part_.size / 2));
  return uint16_t(faults.Read(low + 1, memory[low + 1]) << 8 | faults.Read(low, memory[low]));
}

uint16_t Eeprom93::Load(uint32_t location) const {
  return wide_ ? Word(location) : faults.Read(location, memory[location]);
}

// In 16-bit organisation location 3 fills bytes 6 (low) and 7 (high); in 8-bit organisation the
// upper half of the value is dropped.
void Eeprom93::Store(uint32_t location, uint16_t value, bool wide) {
  if (wide) {
    memory[2 * location] = faults.Programmed(2 * location, uint8_t(value));
    memory[2 * location + 1] = faults.Programmed(2 * location + 1, uint8_t(value >> 8));
  } else {
    memory[location] = faults.Programmed(location, uint8_t(value));
  }
}

// -1 means DO is not driven. Read data goes before the ready signal, which otherwise shows only
// after Run has set status_.
int Eeprom93::Output(int pin) const {
  if (pin != kDo || !powered_ || !cs_) return -1;
  if (phase_ == Phase::Reading) return do_;
  if (status_) return Busy() ? 0 : 1;
  return -1;
}

void Eeprom93::Advance(uint64_t ns) {
  clock_.Advance(ns);
  if (powered_ && cycle_.Ended(clock_, faults)) Commit();
}

// Aborting the cycle and clearing pending_ together drop an unfinished write, so memory keeps its
// old contents. The protect register is left alone, while write enable is lost.
void Eeprom93::PowerDown() {
  powered_ = false;
  cycle_.Abort();
  pending_ = ready_ = Pending::None;
  enabled_ = prenArmed_ = status_ = false;
  phase_ = Phase::Idle;
}

void Eeprom93::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  if (!SupplyGood(pins, kVcc, kGnd, part_.minMv, part_.maxMv)) {
    if (powered_) PowerDown();
    return;
  }
  const int cs = pins.Level(kCs);
  const int sk = pins.Level(kSk);
  if (!powered_) {
    // The first levels seen under good supply are adopted as they are, so a pin already high at
    // power-up makes no edge.
    powered_ = true;
    cs_ = cs;
    sk_ = sk;
  } else {
    // Commit comes before the edges are handled, so a read begun by this change sees the finished
    // write.
    if (cycle_.Ended(clock_, faults)) Commit();
    if (cs != cs_) {
      // An SK edge in the same change is not counted: CS needs its set-up time.
      cs_ = cs;
      sk_ = sk;
      if (cs) {
        phase_ = Phase::Idle;
      } else {
        CsFell(pins);
      }
    } else if (sk != sk_) {
      sk_ = sk;
      if (sk && cs) Rising(pins);
    }
  }
}

void Eeprom93::Rising(const SimChipPins& pins) {
  const uint32_t di = pins.Level(kDi) ? 1 : 0;
  switch (phase_) {
    case Phase::Idle:
      // Leading zeros are skipped; during the cycle the chip takes no start bit.
      if (!di || Busy()) return;
      status_ = false;
      // The organisation is latched here for the whole instruction; a later change on pin 6 cannot
      // alter the bit counts halfway.
      wide_ = part_.protectRegister || part_.addressBits8 == 0 || pins.Level(kOrg);
      phase_ = Phase::Instruction;
      bits_ = 0;
      shift_ = 0;
      return;
    case Phase::Instruction:
      shift_ = shift_ << 1 | di;
      // On a 93C46 this is reached after 8 bits in 16-bit organisation and after 9 in 8-bit.
      if (++bits_ == kOpcodeBits + AddressBits()) Decode(pins);
      return;
    case Phase::Data:
      data_ = uint16_t(data_ << 1 | di);
      if (++bits_ == DataBits()) phase_ = Phase::Done;
      return;
    case Phase::Reading:
      do_ = NextReadBit();
      return;
    case Phase::Done:
      return;  // bits past the instruction are ignored
  }
}

void Eeprom93::Decode(const SimChipPins& pins) {
  const int n = AddressBits();
  // READ of word 5 on a 93C46 in 16-bit organisation gives shift_ 0x85 with n = 6: opcode 0b10,
  // address 5.
  opcode_ = shift_ >> n;
  address_ = shift_ & ((1u << n) - 1);
  // Done is the default, so instructions without data are complete now. READ and the data-taking
  // writes replace it below.
  phase_ = Phase::Done;
  ready_ = Pending::None;
  pre_ = part_.protectRegister && pins.Level(kPre);
  // Drops address bits beyond the memory: a 93C56 in 8-bit organisation sends 9 bits for 256
  // locations, so 0x105 becomes 0x05.
  const uint32_t location = address_ & (Locations() - 1);
  const uint32_t which = address_ >> (n - 2);
  const bool allOnes = address_ == (1u << n) - 1;
  switch (opcode_) {
    case kRead:
      StartRead(pre_);
      address_ = location;
      return;
    case kWrite:
      if (pre_) {
        ready_ = Pending::ProtectWrite;
        return;
      }
      address_ = location;
      data_ = 0;
      bits_ = 0;
      phase_ = Phase::Data;
      // Set before the data arrives, yet harmless if CS falls early: CsFell acts only in phase
      // Done, which the last data bit brings.
      ready_ = Pending::Write;
      return;
    case kErase:
      if (pre_ && allOnes) {
        ready_ = Pending::ProtectClear;
      } else if (pre_ || part_.protectRegister) {
        Violation(pre_ ? "protect-register instruction 11 without an all-ones address" : "page write not modelled");
      } else {
        address_ = location;
        // Erasing is handled as a write of all ones, sharing the Write path from here on.
        data_ = 0xFFFF;
        ready_ = Pending::Write;
      }
      return;
    default:
      break;
  }
  switch (which) {
    case kEnable:
      ready_ = pre_ ? Pending::Arm : Pending::Enable;
      return;
    case kDisable:
      ready_ = pre_ ? Pending::ProtectFreeze : Pending::Disable;
      return;
    case kEraseAll:
      if (part_.protectRegister) {
        Violation("instruction 00 10 not modelled");
      } else {
        ready_ = Pending::EraseAll;
      }
      return;
    case kWriteAll:
      if (pre_) {
        Violation("instruction 00 01 with PRE high not modelled");
        return;
      }
      data_ = 0;
      bits_ = 0;
      phase_ = Phase::Data;
      ready_ = Pending::WriteAll;
      return;
  }
}

void Eeprom93::StartRead(bool protectRegister) {
  phase_ = Phase::Reading;
  readProtect_ = protectRegister;
  readAt_ = address_ & (Locations() - 1);
  // Zero makes the first NextReadBit call fetch the location, so faults and memory are read at
  // that clock and not at decoding.
  outLeft_ = 0;
  if (protectRegister) {
    // The register: its address, the protect flag (0 = on), the one-time bit (0 = frozen).
    const uint32_t mask = (1u << part_.addressBits16) - 1;
    // On a 93S46 with address 0x30, protection on and not frozen this is 0xC1, sent as 8 bits.
    outWord_ = (protect.address & mask) << 2 | uint32_t(!protect.on) << 1 | uint32_t(!protect.frozen);
    outLeft_ = part_.addressBits16 + 2;
  }
  do_ = 0;  // the dummy bit
}

// Refills outWord_ when it runs empty, then hands out its top remaining bit. The address moves on
// at each refill and wraps from the last location to 0.
int Eeprom93::NextReadBit() {
  if (outLeft_ == 0) {
    if (readProtect_) {
      outWord_ = 0xFFFF;  // nothing follows the register
    } else {
      outWord_ = Load(readAt_);
      readAt_ = (readAt_ + 1) & (Locations() - 1);
    }
    outLeft_ = readProtect_ ? 16 : DataBits();
  }
  --outLeft_;
  return int(outWord_ >> outLeft_ & 1);
}

void Eeprom93::CsFell(const SimChipPins& pins) {
  const bool complete = phase_ == Phase::Done;
  const Pending what = ready_;
  // The action is taken out and cleared first, so it can run only once.
  ready_ = Pending::None;
  phase_ = Phase::Idle;
  do_ = -1;
  if (!complete) return;  // an instruction cut short does nothing
  switch (what) {
    case Pending::None:
      return;
    case Pending::Enable:
      enabled_ = true;
      return;
    case Pending::Disable:
      enabled_ = prenArmed_ = false;
      return;
    case Pending::Arm:
      // Arming needs EWEN and PE at the moment CS falls. EWDS and power loss clear both flags, so
      // the chip is never armed while writing is disabled.
      prenArmed_ = enabled_ && pins.Level(kOrg);
      return;
    default:
      Run(what, pins);
      return;
  }
}

// Judges the pins as they are when CS falls. Asking about a protect-register write uses up the
// arming even when the answer is no.
bool Eeprom93::Allowed(Pending what, const SimChipPins& pins) {
  if (!enabled_) return false;
  const bool pe = !part_.protectRegister || pins.Level(kOrg);
  switch (what) {
    case Pending::Write:
      return pe && !Protected(address_);
    case Pending::EraseAll:
    case Pending::WriteAll:
      if (!part_.protectRegister && pins.Millivolts(kVcc) < kEraseAllMinMv) {
        Violation("ERAL and WRAL need VCC of 4.5 V or more");
        return false;
      }
      return pe && !(part_.protectRegister && protect.on);
    default: {  // the protect-register writes: PE high, PREN just before, not frozen
      const bool armed = prenArmed_;
      prenArmed_ = false;
      return pe && armed && !protect.frozen;
    }
  }
}

void Eeprom93::Run(Pending what, const SimChipPins& pins) {
  // Set before the check, so a refused instruction shows ready at once instead of leaving DO
  // undriven.
  status_ = true;  // with CS high again, DO tells busy from ready
  if (!Allowed(what, pins)) return;
  pending_ = what;
  pendingAddress_ = address_;
  pendingData_ = data_;
  pendingWide_ = wide_;
  // No cycle can be running here: Rising takes no start bit while Busy, so no action could have
  // been decoded.
  cycle_.Start(clock_, part_.write.Of(timing));
}

void Eeprom93::Commit() {
  // The count follows the organisation latched with the cycle: WRAL on a 93C46 covers 64 words or
  // 128 bytes.
  const uint32_t locations = pendingWide_ ? part_.size / 2 : part_.size;
  switch (pending_) {
    case Pending::Write:
      Store(pendingAddress_, pendingData_, pendingWide_);
      break;
    case Pending::EraseAll:
    case Pending::WriteAll: {
      const uint16_t value = pending_ == Pending::EraseAll ? 0xFFFF : pendingData_;
      for (uint32_t location = 0; location < locations; ++location) Store(location, value, pendingWide_);
      break;
    }
    case Pending::ProtectWrite:
      protect.address = pendingAddress_;
      protect.on = true;
      break;
    case Pending::ProtectClear:
      protect.address = 0xFFFF;
      protect.on = false;
      break;
    case Pending::ProtectFreeze:
      // Nothing in this class clears the flag again, not even PowerDown.
      protect.frozen = true;
      break;
    default:
      break;
  }
  pending_ = Pending::None;
}
