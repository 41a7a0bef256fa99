/*
 * Models a JTAG port and just enough of the CPU behind it to load the PC and to read and write
 * memory. Inputs turns pin levels into supply, reset, fuse-check, TAP and TCLK events, in that
 * order. TCK edges go through TckEdge to Capture and Update, which move values between the shift
 * registers and ir_, control_, data_ and address_. Rising TCLK edges go to TclkRising, which uses
 * those registers to fetch, halt or access memory_. tce_ links the two halves: without it TCLK
 * edges do nothing.
 */
#include "sim/chips/msp430_jtag.h"

#include <cctype>

namespace {

constexpr uint8_t kIrControl = 0xC8;
constexpr uint8_t kIrControlCapture = 0x28;
constexpr uint8_t kIrData = 0x82;
constexpr uint8_t kIrDataQuick = 0xC2;
constexpr uint8_t kIrAddress = 0xC1;
constexpr uint8_t kIrAddressCapture = 0x21;
constexpr uint8_t kIrDataToAddress = 0xA1;
constexpr uint8_t kIrBypass = 0xFF;

constexpr uint16_t kMovImmediatePc = 0x4030;
constexpr uint16_t kJumpSelf = 0x3FFF;
constexpr int kResetVectorCycles = 2;
constexpr uint16_t kResetVector = 0xFFFE;
constexpr uint8_t kWdtPassword = 0x5A;
constexpr uint8_t kWdtReadBack = 0x69;

constexpr uint32_t kAddressSpace = 0x10000;
constexpr uint16_t kRamStart = 0x0200;

std::string Upper(std::string text) {
  // The cast is needed because toupper is undefined for a negative char value.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

const std::vector<Msp430Part>& Msp430Parts() {
  // Sizes from the data sheets (the F149 and F169 flash from 0x1100, above the
  // information memory); the device-type bytes as the open debuggers list them.
  static const std::vector<Msp430Part> parts = {
      {"MSP430F1101A", kMsp430Pins20, 1024, 128, 128, {0xF1, 0x12}},
      {"MSP430F1111A", kMsp430Pins20, 2048, 256, 128, {0xF1, 0x12}},
      {"MSP430F1121A", kMsp430Pins20, 4096, 256, 256, {0xF1, 0x12}},
      {"MSP430F1122", kMsp430Pins20, 4096, 256, 256, {0x11, 0x32}},
      {"MSP430F1132", kMsp430Pins20, 8192, 256, 256, {0x11, 0x32}},
      {"MSP430F2101", kMsp430Pins20, 1024, 256, 128, {0xF2, 0x13}},
      {"MSP430F2111", kMsp430Pins20, 2048, 256, 128, {0xF2, 0x13}},
      {"MSP430F2121", kMsp430Pins20, 4096, 256, 256, {0xF2, 0x13}},
      {"MSP430F2131", kMsp430Pins20, 8192, 256, 256, {0xF2, 0x13}},
      {"MSP430F133", kMsp430Pins64, 8192, 256, 256, {0xF1, 0x49}},
      {"MSP430F135", kMsp430Pins64, 16384, 256, 512, {0xF1, 0x49}},
      {"MSP430F147", kMsp430Pins64, 32768, 256, 1024, {0xF1, 0x49}},
      {"MSP430F148", kMsp430Pins64, 49152, 256, 2048, {0xF1, 0x49}},
      {"MSP430F149", kMsp430Pins64, 61184, 256, 2048, {0xF1, 0x49}},
      {"MSP430F155", kMsp430Pins64, 16384, 256, 512, {0xF1, 0x69}},
      {"MSP430F156", kMsp430Pins64, 24576, 256, 1024, {0xF1, 0x69}},
      {"MSP430F157", kMsp430Pins64, 32768, 256, 1024, {0xF1, 0x69}},
      {"MSP430F167", kMsp430Pins64, 32768, 256, 1024, {0xF1, 0x69}},
      {"MSP430F168", kMsp430Pins64, 49152, 256, 2048, {0xF1, 0x69}},
      {"MSP430F169", kMsp430Pins64, 61184, 256, 2048, {0xF1, 0x69}},
  };
  return parts;
}

const Msp430Part* FindMsp430Part(const std::string& name) {
  const std::string wanted = Upper(name);
  for (const Msp430Part& part : Msp430Parts()) {
    if (wanted == part.name) return &part;
  }
  return nullptr;
}

std::shared_ptr<Msp430Jtag> MakeMsp430Jtag(const std::string& name) {
  const Msp430Part* part = FindMsp430Part(name);
  return part ? std::make_shared<Msp430Jtag>(*part) : nullptr;
}

// part_ is a reference, so the part must outlive the model; entries of the static table in
// Msp430Parts() do. overRating_ has one element more than the pins, so pin numbers index it
// directly.
Msp430Jtag::Msp430Jtag(const Msp430Part& part)
    : part_(part), memory_(kAddressSpace, 0), overRating_(size_t(part.pins.pinCount) + 1, false) {
  for (uint32_t a = 0; a < kAddressSpace; ++a) {
    if (InFlash(a) || InInfo(a)) memory_[a] = 0xFF;
  }
  memory_[kMsp430DeviceType] = part_.deviceType[0];
  memory_[kMsp430DeviceType + 1] = part_.deviceType[1];
}

// Little-endian, with an odd address rounded down: device-type bytes 0xF1, 0x12 read as 0x12F1.
// Rounding also keeps a + 1 inside the array at address 0xFFFF.
uint16_t Msp430Jtag::Word(uint16_t address) const {
  const uint16_t a = uint16_t(address & 0xFFFE);
  return uint16_t(memory_[a] | memory_[a + 1u] << 8);
}

void Msp430Jtag::SetWord(uint16_t address, uint16_t value) {
  const uint16_t a = uint16_t(address & 0xFFFE);
  memory_[a] = uint8_t(value);
  memory_[a + 1u] = uint8_t(value >> 8);
}

// Flash ends at the top of the address space, so its start follows from its size: 61184 bytes is
// 0xEF00, and 0x10000 - 0xEF00 = 0x1100.
bool Msp430Jtag::InFlash(uint32_t address) const { return address >= kAddressSpace - part_.flashBytes && address < kAddressSpace; }
bool Msp430Jtag::InInfo(uint32_t address) const {
  return address >= kMsp430InfoStart && address < uint32_t(kMsp430InfoStart) + part_.infoBytes;
}
bool Msp430Jtag::InRam(uint32_t address) const {
  return address >= kRamStart && address < uint32_t(kRamStart) + part_.ramBytes;
}

// Reports a pin once when it goes over the limit and again only after it has come back below. It
// runs before the supply test, so an unpowered part is checked too.
void Msp430Jtag::CheckRatings(const SimChipPins& pins) {
  const Msp430PinOut& p = part_.pins;
  for (int pin : {p.vcc, p.tck, p.tms, p.tdi, p.tdo, p.rst, p.test}) {
    if (pin == 0) continue;
    const bool over = pins.Millivolts(pin) > kMsp430AbsoluteMaxMv;
    if (over && !overRating_[size_t(pin)]) {
      Violation(std::to_string(pins.Millivolts(pin)) + " mV on pin " + std::to_string(pin) +
                " (absolute maximum 4.1 V)");
    }
    overRating_[size_t(pin)] = over;
  }
}

void Msp430Jtag::Inputs(const SimChipPins& pins) {
  CheckRatings(pins);
  const Msp430PinOut& p = part_.pins;
  const int mv = pins.Millivolts(p.vcc);
  const bool on = mv >= kMsp430MinMv && mv <= kMsp430MaxMv && pins.Grounded(p.vss);
  if (on && !powered_) PowerUp();
  powered_ = on;
  if (!on) {
    jtagEnabled_ = false;
    return;
  }

  const int rst = pins.Level(p.rst);
  if (rst != rst_) {
    rst_ = rst;
    if (rst == 0) {
      // Synchronisation is dropped before Puc, which therefore loads the PC at once instead of
      // waiting for TCLK cycles.
      tce_ = false;
      Puc();
    } else if ((control_ & kTce1) && !neverSynchronises) {
      tce_ = true;
    }
  }

  const int tck = pins.Level(p.tck);
  const bool enabled = p.test == 0 || pins.Level(p.test) == 1;
  if (enabled && !jtagEnabled_) {
    ResetTap();
    // The present TCK and TMS levels become the starting point, so enabling the port is not itself
    // taken for an edge. With tclk_ at -1 the first level seen in Run-Test/Idle is no rising edge
    // either.
    tap_.SetTck(tck);
    fuseChecked_ = false;
    tclk_ = -1;
    tms_ = pins.Level(p.tms);
    tmsLowSinceEdge_ = false;
  }
  jtagEnabled_ = enabled;
  if (!enabled) return;

  const int tms = pins.Level(p.tms);
  const int tdi = pins.Level(p.tdi);
  // The fuse is sensed by a TMS pulse with no TCK edge inside it.
  if (tms == 0 && tms_ == 1) tmsLowSinceEdge_ = true;
  // TMS levels 1, 0, 1 complete the fuse check; a TCK edge in between clears the flag below and
  // the pulse no longer counts.
  if (tms == 1 && tms_ == 0 && tmsLowSinceEdge_) {
    fuseChecked_ = true;
    tmsLowSinceEdge_ = false;
  }
  tms_ = tms;

  JtagTap::Edge edge{};
  if (tap_.Pins(tck, tms, edge)) {
    tmsLowSinceEdge_ = false;
    TckEdge(edge, tdi);
  }
  // Uses the TAP state after any TCK edge handled above. tclk_ keeps its value during scans, so
  // TDI low on leaving Run-Test/Idle and high on return gives one rising edge, whatever was
  // shifted between.
  if (tap_.state() == TapState::kRunTestIdle) {
    if (tclk_ == 0 && tdi == 1) TclkRising();
    tclk_ = tdi;
  }
}

int Msp430Jtag::Output(int pin) const {
  if (!powered_ || !jtagEnabled_ || pin != part_.pins.tdo) return -1;
  switch (tap_.state()) {
    case TapState::kShiftIr:
      return irShift_ >> 7 & 1;
    case TapState::kShiftDr:
      return bypassSelected_ ? bypass_ : drShift_ >> 15 & 1;
    default:
      return -1;
  }
}

// rst_ starts at 1, so an RST pin already low is handled by Inputs as a falling edge right after
// this. Memory and the write log are kept across a power cycle.
void Msp430Jtag::PowerUp() {
  ResetTap();
  fuseChecked_ = false;
  tclk_ = -1;
  rst_ = 1;
  jtagEnabled_ = false;
  Puc();
}

// Test-Logic-Reset: bypass, and the CPU back to itself.
void Msp430Jtag::ResetTap() {
  // The PC, data_, address_ and the fuse-check result are left as they are; the fuse need not be
  // checked again after Test-Logic-Reset.
  tap_.Reset();
  ir_ = kIrBypass;
  bypassSelected_ = true;
  control_ = 0;
  tce_ = false;
  holding_ = false;
  awaitImmediate_ = false;
  aboutToFetch_ = true;
  busFed_ = false;
}

// A synchronised CPU needs TCLK cycles to fetch the reset vector, so the PC is loaded later by
// TclkRising. Otherwise the vector is loaded here. Callers must settle tce_ first.
void Msp430Jtag::Puc() {
  wdtctl_ = 0;
  holding_ = false;
  awaitImmediate_ = false;
  busFed_ = false;
  if (tce_) {
    resetCycles_ = kResetVectorCycles;
    aboutToFetch_ = false;
  } else {
    resetCycles_ = 0;
    pc_ = Word(kResetVector);
    aboutToFetch_ = true;
  }
}

bool Msp430Jtag::Modelled(uint8_t instruction) const {
  switch (instruction) {
    case kIrControl: case kIrControlCapture: case kIrData: case kIrDataQuick: case kIrAddress:
    case kIrAddressCapture: case kIrDataToAddress: case kIrBypass:
      return true;
    default:
      return false;
  }
}

bool Msp430Jtag::Bypassed() const { return fuseBlown || !fuseChecked_ || ir_ == kIrBypass || !Modelled(ir_); }

// Capture and shift belong to the state being left, update to the state being entered. The edge
// from Shift to Exit1 therefore still shifts a bit: an 8-bit scan is seven edges that stay and one
// that leaves.
void Msp430Jtag::TckEdge(const JtagTap::Edge& edge, int tdi) {
  switch (edge.from) {
    case TapState::kCaptureIr:
      Capture(true);
      break;
    case TapState::kShiftIr:
      irShift_ = uint8_t(irShift_ << 1 | (tdi & 1));
      break;
    case TapState::kCaptureDr:
      Capture(false);
      break;
    case TapState::kShiftDr:
      if (bypassSelected_) {
        bypass_ = tdi & 1;
      } else {
        drShift_ = uint16_t(drShift_ << 1 | (tdi & 1));
      }
      break;
    default:
      break;
  }
  switch (edge.to) {
    case TapState::kUpdateIr:
      Update(true);
      break;
    case TapState::kUpdateDr:
      Update(false);
      break;
    case TapState::kTestLogicReset:
      ResetTap();
      break;
    default:
      break;
  }
}

void Msp430Jtag::Capture(bool ir) {
  if (ir) {
    irShift_ = jtagId;
    return;
  }
  // Decided once per data scan and kept, so Output, the shifts and Update agree on which register
  // is in use.
  bypassSelected_ = Bypassed();
  if (bypassSelected_) {
    bypass_ = 0;
    return;
  }
  switch (ir_) {
    case kIrControl:
    case kIrControlCapture:
      // The status bits are added only for the capture; control_ itself never holds them because
      // WriteControl masks them off.
      drShift_ = uint16_t(control_ | (aboutToFetch_ ? kInstrLoad : 0) | (tce_ ? kTce : 0));
      break;
    case kIrAddress:
      drShift_ = address_;
      break;
    case kIrAddressCapture:
      drShift_ = pc_;
      break;
    default:  // the data register
      drShift_ = data_;
      break;
  }
}

void Msp430Jtag::Update(bool ir) {
  if (ir) {
    ir_ = irShift_;
    if (!Modelled(ir_)) Violation("JTAG instruction " + Hex(ir_) + " not modelled");
    return;
  }
  if (bypassSelected_) return;
  switch (ir_) {
    case kIrControl:
      WriteControl(drShift_);
      break;
    case kIrData:
      data_ = drShift_;
      // Only this instruction offers the word to the next fetch. The quick and data-to-address
      // instructions load data_ as memory data, which must not be executed.
      busFed_ = true;
      break;
    case kIrDataQuick:
    case kIrDataToAddress:
      data_ = drShift_;
      break;
    case kIrAddress:
      address_ = drShift_;
      break;
    default:  // the capture registers take nothing
      break;
  }
}

void Msp430Jtag::WriteControl(uint16_t value) {
  control_ = uint16_t(value & ~(kInstrLoad | kTce));
  const bool synchronise = (control_ & kTce1) && rst_ == 1 && !neverSynchronises;
  if (synchronise && !tce_) {
    // JTAG takes the CPU at its next instruction boundary.
    holding_ = false;
    awaitImmediate_ = false;
    aboutToFetch_ = true;
  }
  // Set before Puc so that a reset requested together with TCE1 takes the TCLK path: writing
  // 0x0C01 sets resetCycles_ to 2, and the cycles start counting once a later write, such as
  // 0x0401, clears the POR bit.
  tce_ = synchronise;
  if (control_ & kPor) Puc();
}

// A word from JTAG serves one fetch only; without one the program's memory is read. The PC steps
// by 2 either way and wraps from 0xFFFE to 0x0000.
uint16_t Msp430Jtag::FetchFromBus() {
  uint16_t word;
  if (busFed_) {
    busFed_ = false;
    word = data_;
  } else {
    word = Word(pc_);
  }
  pc_ = uint16_t(pc_ + 2);
  return word;
}

void Msp430Jtag::TclkRising() {
  if (!tce_ || (control_ & kPor)) return;
  // Reset cycles come before the halt test, so HALT_JTAG takes effect only after the vector is
  // loaded.
  if (resetCycles_ > 0) {
    if (--resetCycles_ == 0) {
      pc_ = Word(kResetVector);
      aboutToFetch_ = true;
    }
    return;
  }
  const bool byte = (control_ & kByte) != 0;
  if (control_ & kHalt) {
    // The first edge after halting is spent on the fetch, and memory accesses begin with the next
    // one. Whether the word was fed is kept with it, since Execute needs that when the halt ends.
    if (!holding_ && aboutToFetch_) {
      heldFed_ = busFed_;
      held_ = FetchFromBus();
      holding_ = true;
      aboutToFetch_ = false;
      return;
    }
    if (ir_ == kIrDataToAddress || ir_ == kIrDataQuick) {
      // The step comes before the access: with the PC loaded with 0x0FFC, the halting fetch moves
      // it to 0x0FFE and the first quick access reads 0x1000.
      if (ir_ == kIrDataQuick) pc_ = uint16_t(pc_ + 2);
      const uint16_t at = ir_ == kIrDataQuick ? pc_ : address_;
      if (control_ & kRead) {
        data_ = Read(at, byte);
      } else {
        WriteMemory(at, data_, byte);
      }
    }
    return;
  }
  // Leaving the halt runs the held word without a new fetch, so a fed word waiting on the bus
  // stays there for the next edge.
  if (holding_) {
    holding_ = false;
    Execute(held_, heldFed_);
  } else if (awaitImmediate_) {
    // The assignment replaces the PC that FetchFromBus has just stepped: 0x4030 on one edge and
    // 0xE000 on the next leave the PC at exactly 0xE000.
    pc_ = FetchFromBus();
    awaitImmediate_ = false;
    aboutToFetch_ = true;
  } else if (aboutToFetch_) {
    // Saved first because FetchFromBus clears busFed_, and C++ does not fix the order in which
    // call arguments are evaluated.
    const bool fed = busFed_;
    Execute(FetchFromBus(), fed);
  }
}

void Msp430Jtag::Execute(uint16_t word, bool fed) {
  aboutToFetch_ = true;
  if (!fed) return;  // the program's own instruction: stepped over
  if (word == kMovImmediatePc) {
    awaitImmediate_ = true;
    aboutToFetch_ = false;
  } else if (word == kJumpSelf) {
    // Undoes the step of the fetch: from 0xF000 the PC goes to 0xF002 and back, so the CPU stays
    // in place.
    pc_ = uint16_t(pc_ - 2);
  } else {
    Violation("instruction " + Hex(word, 4) + " fed over JTAG not modelled");
  }
}

uint16_t Msp430Jtag::Read(uint16_t address, bool byte) {
  const uint16_t a = byte ? address : uint16_t(address & 0xFFFE);
  if ((a & 0xFFFE) == kMsp430Wdtctl) {
    // After a write of 0x5A80 a word read gives 0x6980; byte reads give 0x80 at 0x0120 and 0x69 at
    // 0x0121.
    const uint16_t word = uint16_t(kWdtReadBack << 8 | wdtctl_);
    if (!byte) return word;
    return a == kMsp430Wdtctl ? uint16_t(word & 0xFF) : uint16_t(word >> 8);
  }
  const bool deviceType = (a & 0xFFFE) == kMsp430DeviceType;
  if (!deviceType && !InRam(a) && !InInfo(a) && !InFlash(a)) {
    Violation("read of " + Hex(a, 4) + " over JTAG not modelled");
    return 0;
  }
  return byte ? memory_[a] : Word(a);
}

void Msp430Jtag::WriteMemory(uint16_t address, uint16_t value, bool byte) {
  const uint16_t a = byte ? address : uint16_t(address & 0xFFFE);
  // Logged before the address is checked, so writes that are then reported or that reset the CPU
  // appear in Writes() as well.
  writes_.push_back({a, byte ? uint16_t(value & 0xFF) : value, byte});
  if ((a & 0xFFFE) == kMsp430Wdtctl) {
    // A write without the password (a byte write never carries it) resets the CPU.
    if (byte || (value >> 8) != kWdtPassword) {
      // Reached with the CPU synchronised, so the held instruction is dropped and the next two
      // TCLK edges go to the reset vector.
      Puc();
    } else {
      wdtctl_ = uint8_t(value);
    }
    return;
  }
  if (InRam(a)) {
    memory_[a] = uint8_t(value);
    if (!byte) memory_[a + 1u] = uint8_t(value >> 8);
    return;
  }
  if (InFlash(a) || InInfo(a)) {
    Violation("write to flash at " + Hex(a, 4) + ": the flash controller is not modelled");
    return;
  }
  Violation("write to " + Hex(a, 4) + " over JTAG not modelled");
}
