#include "sim/chips/pic_baseline.h"

#include <algorithm>
#include <limits>

namespace {

constexpr uint16_t kBlankWord = 0xFFF;
constexpr uint32_t kIdCount = 4;

// The commands of the flash parts' programming sheets (from memory):
// Load Data 0x02, Read Data 0x04, Increment Address 0x06, Begin Programming
// 0x08, End Programming 0x0E, Bulk Erase Program Memory 0x09; bits 5:4 don't-care.
const std::vector<PicBaselineCode>& FlashCommands() {
  static const std::vector<PicBaselineCode> commands = {
      {0x02, PicBaselineCommand::kLoadProgram},      {0x04, PicBaselineCommand::kReadProgram},
      {0x06, PicBaselineCommand::kIncrementAddress}, {0x08, PicBaselineCommand::kBeginProgramming},
      {0x0E, PicBaselineCommand::kEndProgramming},   {0x09, PicBaselineCommand::kBulkErase},
  };
  return commands;
}

// Pin-outs of the data sheets.
constexpr PicBaselinePins kDip8 = {8, 1, 8, 4, 6, 7};        // PIC12F50x: GP1 clock, GP0 data
constexpr PicBaselinePins kPic10Dip8 = {8, 2, 7, 8, 4, 5};   // PIC10F20x PDIP8
constexpr PicBaselinePins kPic10Sot23 = {6, 5, 2, 6, 3, 1};  // PIC10F20x SOT-23-6
constexpr PicBaselinePins kDip14 = {14, 1, 14, 4, 12, 13};   // PIC16F50x: RB1 clock, RB0 data
constexpr PicBaselinePins kDip18 = {18, 14, 5, 4, 12, 13};   // PIC16F54: RB6 clock, RB7 data
constexpr PicBaselinePins kDip28 = {28, 2, 4, 28, 16, 17};   // PIC16F57: RB6 clock, RB7 data

// Configuration words (data sheets, from memory): FOSC in the low bits, then
// WDTE, /CP, MCLRE and, on the 12F510/16F506, IOSCFS. The OSCCAL values are
// those of one sample part each.
PicBaselinePart Part(const char* name, PicBaselinePins pins, uint32_t words, uint16_t implemented, uint16_t cp,
                     uint16_t osccal) {
  PicBaselinePart part;
  part.name = name;
  part.pins = pins;
  part.programWords = words;
  part.commands = FlashCommands();
  part.configImplemented = implemented;
  part.cpMask = cp;
  part.oscCal = osccal != 0;
  part.factoryCalibration = osccal;
  part.vihhMinMv = 12500;  // published VPP 12.5-13.5 V
  part.vihhMaxMv = 13500;
  return part;
}

// The one-time parts, from memory of their programming sheet: the flash
// commands without an erase; the configuration word at 0xFFF of a 12-bit
// counter; 100 us pulses (a word needs one, the algorithm allows up to eight
// before it gives up); VDD 5 V +-0.25 V while programming; program mode
// entered with either supply first. VIHH as published: 13-13.25 V on the
// 12C508/509, 12.75-13.25 V on the 16C505.
PicBaselinePart OneTimePart(const char* name, PicBaselinePins pins, uint32_t words, uint16_t implemented,
                            uint16_t cp, uint16_t osccal, int vddMinMv, int vihhMinMv = 13000) {
  PicBaselinePart part = Part(name, pins, words, implemented, cp, osccal);
  part.commands.pop_back();  // Bulk Erase
  part.eraseNs = 0;
  part.oneTime = true;
  part.backupOscCal = false;
  part.spaceWords = 0x1000;
  part.programMinNs = 100'000;
  part.vihhMinMv = vihhMinMv;
  part.vihhMaxMv = 13250;
  part.vddMinMv = vddMinMv;
  part.programVddMinMv = 4750;
  part.vppFirstAllowed = true;
  return part;
}

}  // namespace

const std::vector<PicBaselinePart>& PicBaselineParts() {
  static const std::vector<PicBaselinePart> parts = {
      Part("PIC12F508", kDip8, 512, 0x01F, 0x008, 0xC2C),
      Part("PIC12F509", kDip8, 1024, 0x01F, 0x008, 0xC36),
      Part("PIC12F510", kDip8, 1024, 0x03F, 0x008, 0xC20),
      Part("PIC16F505", kDip14, 1024, 0x03F, 0x010, 0xC48),
      Part("PIC16F506", kDip14, 1024, 0x07F, 0x010, 0xC3A),
      // WDTE, /CP and MCLRE only; bits 1:0 unimplemented.
      Part("PIC10F200", kPic10Dip8, 256, 0x01C, 0x008, 0xC18),
      Part("PIC10F202", kPic10Dip8, 512, 0x01C, 0x008, 0xC22),
      Part("PIC10F204", kPic10Dip8, 256, 0x01C, 0x008, 0xC16),
      Part("PIC10F206", kPic10Dip8, 512, 0x01C, 0x008, 0xC30),
      // External oscillator only: no calibration word.
      Part("PIC16F54", kDip18, 512, 0x00F, 0x008, 0),
      Part("PIC16F57", kDip28, 2048, 0x00F, 0x008, 0),
      // One-time: 12C508/509 as the 12F508/509 (operating from 2.5 V, the A
      // parts from 3.0 V); 16C505 with CP in bits 11:6 and 4 (published).
      OneTimePart("PIC12C508", kDip8, 512, 0x01F, 0x008, 0xC5C, 2500),
      OneTimePart("PIC12C508A", kDip8, 512, 0x01F, 0x008, 0xC64, 3000),
      OneTimePart("PIC12C509", kDip8, 1024, 0x01F, 0x008, 0xC4A, 2500),
      OneTimePart("PIC12C509A", kDip8, 1024, 0x01F, 0x008, 0xC70, 3000),
      OneTimePart("PIC16C505", kDip14, 1024, 0xFFF, 0xFD0, 0xC52, 3000, 12750),
  };
  return parts;
}

const PicBaselinePart* FindPicBaselinePart(std::string_view name) {
  for (const PicBaselinePart& part : PicBaselineParts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

PicBaselinePart InSot23(PicBaselinePart part) {
  part.pins = kPic10Sot23;
  return part;
}

PicBaseline::PicBaseline(const PicBaselinePart& part) : part_(part) {
  part_.programWords = PowerOfTwoAtLeast(std::max<uint32_t>(part.programWords, 8));
  program.assign(part_.programWords, kBlankWord);
  ids.fill(kBlankWord);
  if (part_.oscCal) program[OscCalAddress()] = part_.factoryCalibration & kBlankWord;
  knownCalibration_ = part_.factoryCalibration & kBlankWord;
  if (part_.oscCal && part_.backupOscCal) backupCalibration = part_.factoryCalibration & kBlankWord;
}

uint16_t PicBaseline::Word(uint32_t address) const {
  address %= Space();
  if (address < part_.programWords) return program[address];
  if (address == ConfigAddress()) return uint16_t((config | ~part_.configImplemented) & kBlankWord);
  if (address - IdAddress() < kIdCount) return ids[address - IdAddress()];
  if (HasBackup() && address == BackupAddress()) return backupCalibration;
  return kBlankWord;
}

void PicBaseline::SetWord(uint32_t address, uint16_t value) {
  address %= Space();
  value &= kBlankWord;
  if (address < part_.programWords) {
    program[address] = value;
  } else if (address == ConfigAddress()) {
    config = value;
  } else if (address - IdAddress() < kIdCount) {
    ids[address - IdAddress()] = value;
  } else if (HasBackup() && address == BackupAddress()) {
    backupCalibration = value;
  }
}

bool PicBaseline::CalibrationKept() const {
  return !part_.oscCal || program[OscCalAddress()] == (part_.factoryCalibration & kBlankWord);
}

bool PicBaseline::Protected() const { return (config & part_.cpMask) != part_.cpMask; }

uint16_t PicBaseline::Stuck(uint32_t address, uint16_t value) const {
  for (const PicFaults::Stuck& s : faults.words) {
    if (s.address == address) value = uint16_t((value & ~s.mask) | (s.value & s.mask));
  }
  return uint16_t(value & kBlankWord);
}

int PicBaseline::Output(int pin) const {
  return pin == part_.pins.data && mode_ == Mode::kProgram ? serial_.Driving() : -1;
}

void PicBaseline::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Settle();
}

void PicBaseline::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  Settle();
  Power(pins);
  const int clock = pins.Level(part_.pins.clock);
  if (mode_ == Mode::kProgram && clock != serial_.ClockLevel()) Clock(clock, pins.Level(part_.pins.data));
  serial_.SetClockLevel(clock);
}

void PicBaseline::Power(const SimChipPins& pins) {
  vddMv_ = pins.Millivolts(part_.pins.vdd);
  const int mclr = pins.Millivolts(part_.pins.mclr);
  const bool powered = pins.Grounded(part_.pins.vss) && vddMv_ >= part_.vddMinMv;
  const bool high = mclr >= part_.vihhMinMv;
  const bool rose = high && !highVoltage_;
  const bool fell = !high && highVoltage_;
  highVoltage_ = high;
  if (rose) vppReported_ = false;
  if (high && mclr > part_.vihhMaxMv && !vppReported_) {
    vppReported_ = true;
    Violation("MCLR at " + std::to_string(mclr) + " mV, above its " + std::to_string(part_.vihhMaxMv) + " mV maximum");
  }
  if (part_.oneTime) {
    if (std::string low = LowVppReport(mclr, part_.vihhMinMv, lowVppReported_); !low.empty()) Violation(low);
  }
  if (!powered) {
    if (mode_ == Mode::kProgram) Leave("power went off");
    mode_ = Mode::kOff;
    overVoltage_ = false;
    if (rose && !part_.vppFirstAllowed) Violation("MCLR at VIHH before VDD: program mode needs VDD first");
    return;
  }
  if (vddMv_ > part_.vddMaxMv && !overVoltage_) {
    overVoltage_ = true;
    Violation("VDD at " + std::to_string(vddMv_) + " mV, above its " + std::to_string(part_.vddMaxMv) + " mV maximum");
  }
  // With MCLR already high: program mode only on a part that takes VPP first.
  const bool vppFirst = mode_ == Mode::kOff && high && !rose && part_.vppFirstAllowed;
  if (mode_ == Mode::kOff) mode_ = Mode::kRun;
  if (rose || vppFirst) {
    Enter(pins);
  } else if (fell && mode_ == Mode::kProgram) {
    Leave("MCLR left the programming voltage");
    mode_ = Mode::kRun;
  }
}

void PicBaseline::Enter(const SimChipPins& pins) {
  if (pins.Level(part_.pins.clock) || pins.Level(part_.pins.data)) {
    Violation("ICSPCLK and ICSPDAT must be low when program mode is entered");
  }
  mode_ = Mode::kProgram;
  serial_.Start(clock_.Now(), pins.Level(part_.pins.clock));
  pc_ = ConfigAddress();
  latch_ = kBlankWord;
  protect_ = Protected();  // the configuration word is read at entry
  NoteCalibration();
}

// The calibration the chip holds on entry (erased copies keep what was known
// before): programming that leaves another value has lost it.
void PicBaseline::NoteCalibration() {
  if (!part_.oscCal) return;
  if (program[OscCalAddress()] != kBlankWord) knownCalibration_ = program[OscCalAddress()];
  if (HasBackup() && backupCalibration != kBlankWord) knownCalibration_ = backupCalibration;
}

void PicBaseline::Leave(const char* why) {
  if (cycle_.kind != Cycle::kNone) {
    Violation(std::string(why) + " inside a programming or erase cycle: its effect is lost");
    cycle_.kind = Cycle::kNone;
  }
  serial_.Release();
}

void PicBaseline::Clock(int level, int dataLevel) {
  const PicIcspSerial::Completed done =
      serial_.Edge(level, dataLevel, clock_.Now(), part_.entryHoldNs, part_.frameGapNs, Breach());
  if (done.command) Command(done.bits);
  if (done.loaded) latch_ = uint16_t((done.frame >> 1) & kBlankWord);
}

void PicBaseline::Command(uint8_t bits) {
  const uint8_t code = uint8_t(bits & ~part_.dontCare);
  const PicBaselineCode* known = nullptr;
  for (const PicBaselineCode& entry : part_.commands) {
    if (entry.code == code) known = &entry;
  }
  if (!known) {
    Violation("command " + Hex(bits, 2) + " not modelled");
    return;
  }
  const PicIcspSerial::Frame frame = known->command == PicBaselineCommand::kLoadProgram   ? PicIcspSerial::Frame::kLoad
                                     : known->command == PicBaselineCommand::kReadProgram ? PicIcspSerial::Frame::kRead
                                                                                          : PicIcspSerial::Frame::kCommand;
  const bool ends = cycle_.kind == Cycle::kProgram && known->command == PicBaselineCommand::kEndProgramming;
  if (cycle_.kind != Cycle::kNone && !ends) {
    Violation("command " + Hex(bits, 2) + " " + Duration(clock_.Now() - cycle_.start) + " into a " +
              (cycle_.kind == Cycle::kErase ? "bulk erase" : "programming cycle before End Programming") + ": lost");
    serial_.Open(frame, true);  // its data frame is ignored too
    return;
  }
  serial_.Open(frame);
  Execute(known->command);
}

void PicBaseline::Execute(PicBaselineCommand command) {
  switch (command) {
    case PicBaselineCommand::kReadProgram:
      serial_.SetOut(pc_ < part_.programWords && protect_ ? 0 : Word(pc_));
      return;
    case PicBaselineCommand::kIncrementAddress:
      pc_ = (pc_ + 1) % Space();
      return;
    case PicBaselineCommand::kBeginProgramming:
      cycle_ = Cycle{Cycle::kProgram, clock_.Now(), 0, pc_, latch_};
      return;
    case PicBaselineCommand::kEndProgramming:
      EndProgramming();
      CheckCalibration();
      return;
    case PicBaselineCommand::kBulkErase: {
      if (vddMv_ < part_.bulkEraseMinMv) {
        Violation("bulk erase at VDD " + std::to_string(vddMv_) + " mV; it needs " +
                  std::to_string(part_.bulkEraseMinMv) + " mV: nothing erased");
        return;
      }
      Cycle cycle{Cycle::kErase, clock_.Now()};
      cycle.end = faults.neverReady ? std::numeric_limits<uint64_t>::max() : cycle.start + part_.eraseNs;
      cycle.reach = pc_ == ConfigAddress() ? Reach::kAll : pc_ < part_.programWords ? Reach::kProgram : Reach::kIds;
      cycle_ = cycle;
      return;
    }
    case PicBaselineCommand::kLoadProgram:
      return;  // the latch takes the data frame
  }
}

// Bits go from 1 to 0 only; protected program memory and reserved words keep theirs.
void PicBaseline::EndProgramming() {
  if (cycle_.kind != Cycle::kProgram) return;  // nothing to end
  const Cycle cycle = cycle_;
  cycle_.kind = Cycle::kNone;
  const uint64_t held = clock_.Now() - cycle.start;
  if (part_.oneTime) {
    Pulse(cycle, held);
    return;
  }
  if (held < part_.programMinNs) {
    Violation("programming held " + Duration(held) + " at " + Hex(cycle.address, 3) + "; needs " +
              Duration(part_.programMinNs) + ": nothing programmed");
    return;
  }
  if (faults.neverReady || (cycle.address < part_.programWords && protect_)) return;
  SetWord(cycle.address, Stuck(cycle.address, uint16_t(Word(cycle.address) & cycle.value)));
}

// Pulses of the same data at the same word add up; the word takes the data
// (bits only from 1 to 0) once they reach its pulse time.
void PicBaseline::Pulse(const Cycle& cycle, uint64_t held) {
  if (vddMv_ < part_.programVddMinMv) {
    Violation("programming pulse at VDD " + std::to_string(vddMv_) + " mV; it needs " +
              std::to_string(part_.programVddMinMv) + " mV: nothing programmed");
    return;
  }
  const uint64_t needs = faults.PulseTime(cycle.address, part_.programMinNs);
  if (!pulses_.Add(cycle.address, cycle.value, held, needs) || faults.neverReady ||
      (cycle.address < part_.programWords && protect_)) {
    return;
  }
  SetWord(cycle.address, Stuck(cycle.address, uint16_t(Word(cycle.address) & cycle.value)));
}

// Programming that leaves the OSCCAL word or its backup copy neither as the
// chip held it nor erased has lost the calibration. Where the backup keeps
// it, another MOVLW in the OSCCAL word is the operator's own choice.
void PicBaseline::CheckCalibration() {
  if (!part_.oscCal) return;
  constexpr uint16_t kMovlwMask = 0xF00, kMovlw = 0xC00;
  const uint16_t held = knownCalibration_;
  const uint16_t oscCal = program[OscCalAddress()];
  const bool backupKept = HasBackup() && backupCalibration == held;
  const bool backupLost = HasBackup() && !backupKept && backupCalibration != kBlankWord;
  const bool chosen = backupKept && (oscCal & kMovlwMask) == kMovlw;
  const bool lost = (oscCal != held && oscCal != kBlankWord && !chosen) || backupLost;
  if (lost && !calibrationLost_) {
    Violation("factory calibration lost: OSCCAL word " + Hex(oscCal, 3) + ", backup " + Hex(backupCalibration, 3) +
              " (held " + Hex(held, 3) + ")");
  }
  calibrationLost_ = lost;
}

void PicBaseline::Settle() {
  if (cycle_.kind == Cycle::kErase && clock_.Now() >= cycle_.end) {
    cycle_.kind = Cycle::kNone;
    Erase(cycle_.reach);
  }
}

void PicBaseline::Erase(Reach reach) {
  // Protected program memory goes only with the configuration word.
  if (reach == Reach::kAll || (reach == Reach::kProgram && !protect_)) {
    for (uint32_t a = 0; a < part_.programWords; ++a) program[a] = Stuck(a, kBlankWord);
  }
  if (reach == Reach::kAll) config = Stuck(ConfigAddress(), kBlankWord);
  if (reach == Reach::kAll || reach == Reach::kIds) {
    for (uint32_t k = 0; k < kIdCount; ++k) ids[k] = Stuck(IdAddress() + k, kBlankWord);
    if (HasBackup()) backupCalibration = Stuck(BackupAddress(), kBlankWord);
  }
}
