/*
 * Plays a PIC18 chip at its pins, for a simulated programmer to talk to. Inputs brings the clock
 * up to date, applies cycles that have ended, follows the supply and MCLR in Power, then hands PGC
 * edges to Clock. Clock gathers 20-bit frames: CommandTaken prepares reads after the fourth bit,
 * FrameDone runs core instructions and table writes after the last. Both sides meet in tblptr_ and
 * buffer_. A table write that starts programming just leaves a pending address; Program acts on
 * the fourth falling edge of the next frame. Erases and data writes are held back until Settle
 * sees their end time.
 */
#include "sim/chips/pic18.h"

#include <algorithm>

namespace {

constexpr uint32_t kIds = 0x200000;
constexpr uint32_t kConfig = 0x300000;
constexpr uint32_t kConfigSpace = 16;  // 0x300000..0x30000F, the last two not implemented
constexpr uint32_t kEraseHigh = 0x3C0005;
constexpr uint32_t kEraseLow = 0x3C0004;
constexpr uint32_t kPanelMode = 0x3C0006;
constexpr uint32_t kDevId = 0x3FFFFE;
// The table pointer is 22 bits wide; each step is masked with this, so 0x3FFFFF + 1 wraps to 0 and
// 0 - 1 to 0x3FFFFF.
constexpr uint32_t kPointerMask = 0x3FFFFF;
constexpr int kCommandBits = 4;
constexpr int kFrameBits = 20;

// EECON1
constexpr uint8_t kEepgd = 0x80, kCfgs = 0x40, kWren = 0x04, kWr = 0x02, kRd = 0x01;

// Commands whose frame sends data out on PGD. They have to be told apart as soon as the command
// nibble is in, because the chip must drive the line in the second half of the operand.
bool IsRead(unsigned command) { return command == 2 || (command >= 8 && command <= 11); }

// Configuration bytes 0x300000..0x30000D: the bits each part implements and
// their erased (default) values, as the assembler's processor tables publish
// them. A part with two code blocks has two CPn, WRTn and EBTRn bits.
using Config = std::array<uint8_t, 14>;
// Index k stands for address 0x300000 + k. The block bits sit at indexes 8, 10 and 12: 0x0F there
// means four code blocks, 0x03 in the next table means two.
constexpr Config kFxx2Config = {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x85, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr Config kFxx2TwoBlocks = {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x85, 0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
// PIC18FXX8 (CAN): no CCP2MX in CONFIG3H.
constexpr Config kFxx8Config = {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x00, 0x85, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr Config kFxx8TwoBlocks = {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x00, 0x85, 0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
// PIC18F2331/2431/4331/4431: the motor-control parts' own CONFIG3L/3H (PWM pins
// and polarities, multiplexed pins, MCLRE) and a window in CONFIG2H; the
// 28-pin parts keep only MCLRE in CONFIG3H.
constexpr Config k4431Config = {0x00, 0xCF, 0x0F, 0x3F, 0x3C, 0x9D, 0x85, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr Config k4331Config = {0x00, 0xCF, 0x0F, 0x3F, 0x3C, 0x9D, 0x85, 0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
constexpr Config k2431Config = {0x00, 0xCF, 0x0F, 0x3F, 0x3C, 0x80, 0x85, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr Config k2331Config = {0x00, 0xCF, 0x0F, 0x3F, 0x3C, 0x80, 0x85, 0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
constexpr Config kF4xxxConfig = {0x00, 0xCF, 0x1F, 0x1F, 0x00, 0x87, 0xC5, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
// Differs from the mask above because some implemented bits erase to 0: index 1 has mask 0xCF but
// erases to 0x07, so bits 7, 6 and 3 come back as 0.
constexpr Config kF4xxxErased = {0x00, 0x07, 0x1F, 0x1F, 0x00, 0x83, 0x85, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
// PIC18F2685 (ECAN, 96 KiB): six code blocks of 16 KiB (CP0..CP5, WRT0..5,
// EBTR0..5), no CCP2MX; BBSIZ in CONFIG4L.
constexpr Config kF2685Config = {0x00, 0xCF, 0x1F, 0x1F, 0x00, 0x86, 0xF5, 0x00, 0x3F, 0xC0, 0x3F, 0xE0, 0x3F, 0x40};
constexpr Config kF2685Erased = {0x00, 0x07, 0x1F, 0x1F, 0x00, 0x82, 0x85, 0x00, 0x3F, 0xC0, 0x3F, 0xE0, 0x3F, 0x40};
// PIC18F2550/4550 (USB): the 28-pin part has no ICPRT in CONFIG4L.
constexpr Config k4550Config = {0x3F, 0xCF, 0x3F, 0x1F, 0x00, 0x87, 0xE5, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr Config k2550Config = {0x3F, 0xCF, 0x3F, 0x1F, 0x00, 0x87, 0xC5, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr Config kUsbErased = {0x00, 0x05, 0x1F, 0x1F, 0x00, 0x83, 0x85, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
// PIC18F1230/1330: two code blocks; PWM pins and polarities in CONFIG3L, the
// FLTA pin in CONFIG3H, the boot block size in CONFIG4L.
constexpr Config kF1x30Config = {0x00, 0xCF, 0x1F, 0x1F, 0x0E, 0x89, 0xF1, 0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
constexpr Config kF1x30Erased = {0x00, 0x07, 0x1F, 0x1F, 0x0E, 0x81, 0x81, 0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
// PIC18CXX2: CONFIG1L all code protection, OSCSEN and FOSC in CONFIG1H, BOR and
// PWRT, watchdog, CCP2MX, STVREN.
constexpr Config kCxx2Config = {0xFF, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// The 40- and 28-pin DIPs (MCLR on pin 1; RB6/RB7 on the last two pins) and the
// 18-pin one (MCLR on RA5, pin 4; RB6/RB7 on 12/13).
void Package(Pic18Part& p, int pins) {
  // 40-pin parts keep the pin numbers that Pic18Part has as defaults; the other two packages
  // replace them.
  p.pinCount = pins;
  if (pins == 28) p.vddPin = 20, p.vssPin = 19, p.mclrPin = 1, p.clockPin = 27, p.dataPin = 28;
  if (pins == 18) p.vddPin = 14, p.vssPin = 5, p.mclrPin = 4, p.clockPin = 12, p.dataPin = 13;
}

// The base for every builder below: they take its result and override what differs, so a changed
// value here reaches each family that does not set it again.
Pic18Part Fxx2(const char* name, int pins, uint32_t bytes, uint16_t id, const Config& config = kFxx2Config) {
  Pic18Part p;
  p.name = name;
  Package(p, pins);
  p.programBytes = bytes;
  p.dataBytes = 256;
  p.deviceId = id;
  p.writeBuffer = 8;
  p.bootBytes = 0x200;
  p.blockBytes = 0x2000;
  p.erase = Pic18Erase::kCode8;
  p.panels = true;
  p.eeUnlock = true;
  p.configMask = config;
  // Mask and erased value are the same here: every implemented bit erases to 1.
  p.configErased = config;
  p.vddMinMv = 4200;
  return p;
}

// VPP 9-13.25 V (published).
Pic18Part F2331(const char* name, int pins, uint32_t bytes, uint16_t id, const Config& config) {
  Pic18Part p = Fxx2(name, pins, bytes, id, config);
  // The block size has to agree with the CPn bits in the mask: 8192 / 0x1000 gives two blocks
  // (mask 0x03), 16384 / 0x1000 gives four (0x0F).
  p.blockBytes = 0x1000;
  p.vihhMaxMv = 13250;
  return p;
}

// VPP 9-13.25 V (published; the PIC18F4520's not, taken as its family's).
Pic18Part F4xxx(const char* name, int pins, uint32_t bytes, uint32_t data, uint16_t id, uint32_t buffer,
                const Config& config, const Config& erased) {
  Pic18Part p = Fxx2(name, pins, bytes, id);
  p.dataBytes = data;
  p.writeBuffer = buffer;
  p.bootBytes = 0x800;
  // Keeps the block count in step with the masks: 32768 bytes make four blocks of 0x2000, 65536
  // four of 0x4000 and 98304 six of 0x4000.
  p.blockBytes = bytes > 0x8000 ? 0x4000 : 0x2000;
  p.erase = Pic18Erase::kCode16;
  p.panels = false;
  p.eeUnlock = false;
  p.configMask = config;
  p.configErased = erased;
  p.vddMinMv = 2000;
  p.vihhMaxMv = 13250;
  return p;
}

// VPP 9.5-12.5 V (published).
Pic18Part F1x30(const char* name, uint32_t bytes, uint16_t id) {
  Pic18Part p = F4xxx(name, 18, bytes, 128, id, 8, kF1x30Config, kF1x30Erased);
  p.bootBytes = 0x200;
  // Two equal blocks whatever the size, matching the 0x03 in the mask: 4096 bytes give 0x800 each,
  // 8192 give 0x1000.
  p.blockBytes = bytes / 2;
  p.vihhMinMv = 9500;
  p.vihhMaxMv = 12500;
  return p;
}

// Built on the flash base, then stripped of erase, panels, unlock and data memory. With kNone as
// the erase kind, the other methods take their OTP branches.
Pic18Part Cxx2(const char* name, int pins, uint32_t bytes, uint16_t id) {
  Pic18Part p = Fxx2(name, pins, bytes, id);
  p.dataBytes = 0;
  p.writeBuffer = 2;
  p.erase = Pic18Erase::kNone;
  p.panels = false;
  p.eeUnlock = false;
  p.configMask = kCxx2Config;
  p.configErased.fill(0xFF);
  // For these parts this is the sum of pulses a byte needs, counted in OtpPulse, and not the least
  // length of one hold.
  p.programNs = 100'000;
  p.vddMinMv = 4500;
  p.vihhMinMv = 12750;
  p.vihhMaxMv = 13250;
  return p;
}

}  // namespace

// The table is built once, at the first call, and lives until the program ends, so pointers into
// it from FindPic18Part stay valid.
const std::vector<Pic18Part>& Pic18Parts() {
  static const std::vector<Pic18Part> parts = {
      Fxx2("PIC18F242", 28, 16384, 0x0480, kFxx2TwoBlocks),
      Fxx2("PIC18F252", 28, 32768, 0x0400),
      Fxx2("PIC18F442", 40, 16384, 0x04A0, kFxx2TwoBlocks),
      Fxx2("PIC18F452", 40, 32768, 0x0420),
      Fxx2("PIC18F248", 28, 16384, 0x0800, kFxx8TwoBlocks),
      Fxx2("PIC18F258", 28, 32768, 0x0840, kFxx8Config),
      Fxx2("PIC18F448", 40, 16384, 0x0820, kFxx8TwoBlocks),
      Fxx2("PIC18F458", 40, 32768, 0x0860, kFxx8Config),
      F2331("PIC18F2331", 28, 8192, 0x08E0, k2331Config),
      F2331("PIC18F2431", 28, 16384, 0x08C0, k2431Config),
      F2331("PIC18F4331", 40, 8192, 0x08A0, k4331Config),
      F2331("PIC18F4431", 40, 16384, 0x0880, k4431Config),
      F4xxx("PIC18F2520", 28, 32768, 256, 0x1100, 32, kF4xxxConfig, kF4xxxErased),
      F4xxx("PIC18F4520", 40, 32768, 256, 0x1080, 32, kF4xxxConfig, kF4xxxErased),
      F4xxx("PIC18F2620", 28, 65536, 1024, 0x0C80, 64, kF4xxxConfig, kF4xxxErased),
      F4xxx("PIC18F4620", 40, 65536, 1024, 0x0C00, 64, kF4xxxConfig, kF4xxxErased),
      F4xxx("PIC18F2685", 28, 98304, 1024, 0x2720, 64, kF2685Config, kF2685Erased),
      F4xxx("PIC18F2550", 28, 32768, 256, 0x1240, 32, k2550Config, kUsbErased),
      F4xxx("PIC18F4550", 40, 32768, 256, 0x1200, 32, k4550Config, kUsbErased),
      F1x30("PIC18F1230", 4096, 0x1E00),
      F1x30("PIC18F1330", 8192, 0x1E20),
      // Device IDs from one source only (piklab's part data).
      Cxx2("PIC18C242", 28, 16384, 0x0320),
      Cxx2("PIC18C252", 28, 32768, 0x0220),
      Cxx2("PIC18C442", 40, 16384, 0x0300),
      Cxx2("PIC18C452", 40, 32768, 0x0200),
  };
  return parts;
}

// The name must match exactly, case included; an unknown one gives nullptr.
const Pic18Part* FindPic18Part(std::string_view name) {
  for (const Pic18Part& part : Pic18Parts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// The initializers read the argument and not part_, because program and data are declared before
// part_ and so are set up first. heldNs_ gets one counter per program byte on OTP parts and stays
// empty on flash parts.
Pic18::Pic18(const Pic18Part& part)
    : program(part.programBytes, 0xFF),
      data(part.dataBytes, 0xFF),
      part_(part),
      buffer_(part.writeBuffer, 0xFF),
      heldNs_(part.erase == Pic18Erase::kNone ? part.programBytes : 0, 0) {
  ids.fill(0xFF);
  config = part.configErased;
}

// Serves the table reads. A protected program byte comes back as 0x00 while its cell keeps its
// value; IDs, configuration and device ID are not covered by protection.
uint8_t Pic18::Byte(uint32_t a) const {
  if (a < program.size()) return Protected(a) ? 0x00 : faults.Read(a, program[a]);
  if (a >= kIds && a < kIds + 8) return ids[a - kIds];
  if (a >= kConfig && a < kConfig + config.size()) {
    const size_t k = a - kConfig;
    // Flash parts show unimplemented bits as 0 whatever was written there; OTP parts show the
    // stored byte unmasked, so a blank one reads 0xFF.
    return part_.erase == Pic18Erase::kNone ? config[k] : uint8_t(config[k] & part_.configMask[k]);
  }
  // Low byte first: device ID 0x0420 reads 0x20 at 0x3FFFFE and 0x04 at 0x3FFFFF.
  if (a == kDevId) return uint8_t(part_.deviceId);
  if (a == kDevId + 1) return uint8_t(part_.deviceId >> 8);
  return 0;
}

// Protection needs a bit that the part implements and that is now 0. Without the mask test, an
// unimplemented bit stored as 0 would protect its block.
bool Pic18::Protected(uint32_t a) const {
  if (part_.erase == Pic18Erase::kNone) return false;
  constexpr size_t kConfig5L = 8, kConfig5H = 9;
  constexpr uint8_t kCpb = 0x40;
  // The boot block is decided by CPB alone, so it has to be tested before the division below would
  // count it as part of block 0.
  if (a < part_.bootBytes) return (part_.configMask[kConfig5H] & kCpb) && !(config[kConfig5H] & kCpb);
  // With blocks of 0x2000, address 0x4100 falls in block 2 and is tested with 0x04.
  const uint32_t bit = 1u << (a / part_.blockBytes);
  return (part_.configMask[kConfig5L] & bit) && !(config[kConfig5L] & bit);
}

uint8_t Pic18::DataByte(uint16_t address) const {
  constexpr size_t kConfig5H = 9;
  constexpr uint8_t kCpd = 0x80;
  if ((part_.configMask[kConfig5H] & kCpd) && !(config[kConfig5H] & kCpd)) return 0x00;
  // Addresses past the end wrap: with 256 bytes, 0x105 reads byte 5. The size test also keeps the
  // modulo from dividing by zero on parts without data memory.
  return part_.dataBytes ? data[address % part_.dataBytes] : 0;
}

// Programming can turn 1 into 0 but not back: 0xF0 stored and 0x3C wanted leave 0x30.
uint8_t Pic18::Cleared(uint8_t stored, uint8_t wanted) const { return uint8_t(stored & wanted); }

void Pic18::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Settle();
}

// The order matters. Settling before Power lets an erase that has run its full time take effect
// even if this same change drops MCLR. Power before Clock means an edge counts only if program
// mode still holds.
void Pic18::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  Settle();
  Power(pins);
  const int clock = pins.Level(part_.clockPin);
  if (programMode_ && clock != clockLevel_) Clock(clock, pins.Level(part_.dataPin));
  clockLevel_ = clock;
}

void Pic18::Power(const SimChipPins& pins) {
  const int vdd = pins.Millivolts(part_.vddPin);
  const int mclr = pins.Millivolts(part_.mclrPin);
  const bool powered = pins.Grounded(part_.vssPin) && vdd >= part_.vddMinMv;
  const bool vpp = mclr >= part_.vihhMinMv;
  const bool high = powered && vpp;
  // highBefore_ follows MCLR alone, powered or not, so this is reported once for each rise and not
  // at every pin change.
  if (vpp && !highBefore_ && !powered) Violation("MCLR at VIHH before VDD: program mode needs VDD first");
  // The range between the highest VDD and VIHH: on a part with 5500 and 9000 mV, 7000 mV is
  // reported, while MCLR at a normal VDD level stays silent.
  const bool between = powered && mclr > part_.vddMaxMv && !vpp;
  if (between && !betweenBefore_) {
    Violation("MCLR at " + std::to_string(mclr) + " mV, below VIHH (" + std::to_string(part_.vihhMinMv) +
              " mV): no program mode");
  }
  betweenBefore_ = between;
  highBefore_ = vpp;
  if (programMode_ && !high) {
    // An OTP word latched but not pulsed is no cycle yet.
    const bool programming = programPending_ && part_.erase != Pic18Erase::kNone;
    // With neverReady the cycle has no end and changes nothing, so leaving it loses nothing and is
    // not reported.
    if (!faults.neverReady && (programming || erasing_ || dataBusy_)) {
      Violation("program mode left inside a programming or erase cycle: its effect is lost");
    }
    programMode_ = false;
    programPending_ = false;
    eraseEnds_ = 0;
    // Dropping the stored action is what cancels the erase: Settle has nothing left to apply and
    // the cells stay as they were.
    erasing_ = nullptr;
    dataBusy_ = false;
    driving_ = -1;
  }
  if (!programMode_ && high) {
    if (pins.Level(part_.clockPin) || pins.Level(part_.dataPin)) {
      Violation("PGC and PGD must be low when program mode is entered");
    }
    if (mclr > part_.vihhMaxMv) Violation("MCLR at " + std::to_string(mclr) + " mV, above its maximum");
    // Each entry starts with a fresh frame, pointer and buffer, so an aborted session cannot leave
    // half a frame behind. The registers w_, tablat_, eeadr_, eedata_ and eraseHigh_ keep their
    // values.
    programMode_ = true;
    enteredAt_ = clock_.Now();
    firstClock_ = true;
    // Takes over the present level, so that a PGC already high at entry is not mistaken for a
    // rising edge.
    clockLevel_ = pins.Level(part_.clockPin);
    bit_ = 0;
    command_ = 0;
    operand_ = 0;
    reading_ = false;
    pendingGoto_ = false;
    tblptr_ = 0;
    eecon1_ = 0;
    unlock_ = 0;
    singlePanel_ = false;
    std::fill(buffer_.begin(), buffer_.end(), uint8_t(0xFF));
  }
  powered_ = powered;
}

// -1 means that the chip does not drive the pin.
int Pic18::Output(int pin) const { return pin == part_.dataPin ? driving_ : -1; }

// bit_ goes up on falling edges, so during a rising edge it is still the index of the bit being
// clocked, 0 to 19.
void Pic18::Clock(int level, int dataLevel) {
  if (level) {
    // Rising edge.
    if (firstClock_ && clock_.Now() - enteredAt_ < kPic18EntryHoldNs) {
      Violation("PGC rose " + std::to_string(clock_.Now() - enteredAt_) + " ns after MCLR reached VIHH, before " +
                std::to_string(kPic18EntryHoldNs) + " ns");
    }
    firstClock_ = false;
    if (bit_ == kCommandBits - 1) fourthRose_ = clock_.Now();
    // Operand clocks 9 to 16 have bit_ 12 to 19 and carry out_ bits 0 to 7. For out_ = 0xA5 the
    // line goes 1, 0, 1, 0, 0, 1, 0, 1.
    if (reading_ && bit_ >= 12) driving_ = (out_ >> (bit_ - 12)) & 1;
    return;
  }
  if (bit_ < kCommandBits) {
    // Bits 1, 0, 1, 1 in order of arrival give 1 + 4 + 8 = 13.
    command_ |= unsigned(dataLevel & 1) << bit_;
    if (bit_ == kCommandBits - 1) {
      const uint64_t held = clock_.Now() - fourthRose_;
      // The hold ends with this edge, whatever command the frame carries. Program must run before
      // CommandTaken below, so that a read in this very frame sees the new cells.
      if (programPending_) Program(held);
    }
  } else {
    operand_ = uint16_t(operand_ | unsigned(dataLevel & 1) << (bit_ - kCommandBits));
  }
  ++bit_;
  if (bit_ == kCommandBits) CommandTaken();
  if (bit_ == kFrameBits) FrameDone();
}

// Runs between the fourth and fifth clock. Command 0 passes the erase check because its operand is
// not known yet; FrameDone judges it when all 16 bits are in.
void Pic18::CommandTaken() {
  if (eraseEnds_ > clock_.Now() && command_ != 0) {
    Violation("command " + Hex(command_, 1) + " during a bulk erase: lost");
  }
  if (!IsRead(command_)) return;
  const uint32_t a = tblptr_;
  // Command 2 changes nothing here and sends TABLAT as it is. From pointer 0x10, command 9 reads
  // 0x10 and leaves 0x11, 10 reads 0x10 and leaves 0x0F, and 11 moves to 0x11 first and reads
  // there.
  switch (command_) {
    case 8: tablat_ = Byte(a); break;
    case 9: tablat_ = Byte(a); tblptr_ = (a + 1) & kPointerMask; break;
    case 10: tablat_ = Byte(a); tblptr_ = (a - 1) & kPointerMask; break;
    case 11: tblptr_ = (a + 1) & kPointerMask; tablat_ = Byte(tblptr_); break;
    default: break;
  }
  out_ = tablat_;
  reading_ = true;
}

void Pic18::FrameDone() {
  // Has to be worked out before command_ is cleared below.
  const bool lost = eraseEnds_ > clock_.Now() && command_ != 0;
  const unsigned command = command_;
  const uint16_t operand = operand_;
  // The frame state is reset before anything is carried out, so that every return below leaves the
  // chip ready for the next frame.
  bit_ = 0;
  command_ = 0;
  operand_ = 0;
  if (reading_) {
    reading_ = false;
    driving_ = -1;
    return;
  }
  if (lost) return;
  // Only a NOP, operand 0x0000, passes while the erase runs.
  if (eraseEnds_ > clock_.Now() && operand != 0) {
    Violation("core instruction during a bulk erase: lost");
    return;
  }
  switch (command) {
    case 0: Core(operand); return;
    // OTP parts take all four table writes. Flash parts go on to the second switch, where 14 is
    // not handled and is reported.
    case 12: case 13: case 14: case 15:
      if (part_.erase == Pic18Erase::kNone) {
        OtpTableWrite(command, operand);
        return;
      }
      break;
    default: break;
  }
  switch (command) {
    case 12: TableWrite(operand, false); return;
    // The pointer moves by a whole word, so an 8-byte row is filled by three frames of 13 and a
    // last one of 15, which starts programming without moving the pointer.
    case 13: TableWrite(operand, false); tblptr_ = (tblptr_ + 2) & kPointerMask; return;
    case 15: TableWrite(operand, true); return;
    default: Violation("command " + Hex(command, 1) + " not modelled"); return;
  }
}

void Pic18::Core(uint16_t op) {
  // Tested first because the second word of GOTO is an operand and must not be decoded as an
  // instruction. It is used up even when it is reported; no jump is modelled.
  if (pendingGoto_) {
    pendingGoto_ = false;
    if ((op & 0xF000) != 0xF000) Violation("second word of GOTO expected, got " + Hex(op, 4));
    return;
  }
  const uint8_t f = uint8_t(op);
  const unsigned high = op >> 8;
  if (op == 0x0000) return;
  if (high == 0x0E) {
    w_ = f;
  } else if (high == 0x6E) {
    WriteRegister(f, w_);
  } else if (high == 0x50) {
    w_ = ReadRegister(f);
  } else if (high == 0x2A && f == 0xF6) {
    // Only the low byte counts up, with no carry into the next: 0x0001FF becomes 0x000100.
    tblptr_ = (tblptr_ & ~0xFFu) | ((tblptr_ + 1) & 0xFF);
  } else if ((high & 0xF1) == 0x80 && f == 0xA6) {
    const uint8_t before = eecon1_;
    eecon1_ |= uint8_t(1u << ((high >> 1) & 7));
    Eecon1Changed(before);
  } else if ((high & 0xF1) == 0x90 && f == 0xA6) {
    // Eecon1Changed is not called, since it acts on bits going from 0 to 1 and clearing starts
    // nothing.
    eecon1_ &= uint8_t(~(1u << ((high >> 1) & 7)));
  } else if (high == 0xEF) {
    pendingGoto_ = true;
  } else {
    Violation("core instruction " + Hex(op, 4) + " not modelled");
  }
}

void Pic18::WriteRegister(uint8_t f, uint8_t v) {
  switch (f) {
    // Cutting the upper byte to 6 bits keeps the pointer within its 22 bits.
    case 0xF8: tblptr_ = (tblptr_ & 0x00FFFF) | uint32_t(v & 0x3F) << 16; return;
    case 0xF7: tblptr_ = (tblptr_ & 0x3F00FF) | uint32_t(v) << 8; return;
    case 0xF6: tblptr_ = (tblptr_ & 0x3FFF00) | v; return;
    case 0xF5: tablat_ = v; return;
    case 0xA9: eeadr_ = uint16_t((eeadr_ & 0xFF00) | v); return;
    case 0xAA: eeadr_ = uint16_t((eeadr_ & 0x00FF) | v << 8); return;
    case 0xA8: eedata_ = v; return;
    // Counts the unlock steps: 0x55 gives 1, 0xAA right after it gives 2, and any other value, or
    // 0xAA alone, goes back to 0.
    case 0xA7: unlock_ = (v == 0x55) ? 1 : (v == 0xAA && unlock_ == 1) ? 2 : 0; return;
    case 0xA6: {
      const uint8_t before = eecon1_;
      // A write can set WR but not clear it, so a WR that was set before is carried over.
      eecon1_ = uint8_t((v & ~kWr) | (before & kWr) | (v & kWr));
      Eecon1Changed(before);
      return;
    }
    default: Violation("MOVWF to register " + Hex(f) + " not modelled"); return;
  }
}

uint8_t Pic18::ReadRegister(uint8_t f) const {
  switch (f) {
    // WR is shown from dataBusy_, because Eecon1Changed clears the stored bit as soon as it has
    // seen it.
    case 0xA6: return uint8_t((eecon1_ & ~kWr) | (dataBusy_ ? kWr : 0));
    case 0xA8: return eedata_;
    case 0xF5: return tablat_;
    case 0xF6: return uint8_t(tblptr_);
    case 0xF7: return uint8_t(tblptr_ >> 8);
    case 0xF8: return uint8_t(tblptr_ >> 16);
    case 0xA9: return uint8_t(eeadr_);
    case 0xAA: return uint8_t(eeadr_ >> 8);
    default: return 0;
  }
}

// RD and WR act on the change from 0 to 1, which is why callers pass the value from before. Both
// are cleared at once, so setting the bit again starts a new operation.
void Pic18::Eecon1Changed(uint8_t before) {
  const bool dataSpace = !(eecon1_ & (kEepgd | kCfgs));
  if ((eecon1_ & kRd) && !(before & kRd)) {
    eecon1_ &= uint8_t(~kRd);
    if (dataSpace) eedata_ = DataByte(eeadr_);
  }
  if ((eecon1_ & kWr) && !(before & kWr)) {
    eecon1_ &= uint8_t(~kWr);
    if (!dataSpace) return;  // code writes go through the table writes here
    if (!(eecon1_ & kWren)) {
      Violation("EECON1.WR without WREN: nothing written");
    } else if (part_.eeUnlock && unlock_ != 2) {
      Violation("EECON1.WR without 0x55, 0xAA to EECON2: nothing written");
    } else if (dataBusy_) {
      if (!faults.neverReady) Violation("EECON1.WR inside a data write: lost");
    } else if (part_.dataBytes == 0) {
      Violation("no data EEPROM to write");
    } else {
      dataBusy_ = true;
      // UINT64_MAX is an end time the clock does not reach, so the write stays busy.
      dataEnds_ = faults.neverReady ? UINT64_MAX : clock_.Now() + part_.dataWriteNs;
      // Address and value are captured now, so that changing EEADR or EEDATA during the write does
      // not alter it. The modulo is reached only with data memory present.
      dataAddress_ = uint16_t(eeadr_ % part_.dataBytes);
      dataValue_ = eedata_;
    }
    // One unlock serves one attempt, whether it was accepted or refused.
    unlock_ = 0;
  }
}

void Pic18::TableWrite(uint16_t operand, bool start) {
  const uint32_t a = tblptr_;
  // The low address bit picks the half of the operand: 0x1234 gives 0x34 at an even address and
  // 0x12 at an odd one.
  const uint8_t byte = (a & 1) ? uint8_t(operand >> 8) : uint8_t(operand);
  if (a == kEraseHigh) {
    // This half is only stored; the write to the low address starts the erase, so the high one
    // must be written first.
    eraseHigh_ = byte;
    return;
  }
  if (a == kEraseLow) {
    BulkErase(byte);
    return;
  }
  if (a == kPanelMode) {
    singlePanel_ = byte == 0;
    return;
  }
  if (a >= kConfig && a < kConfig + kConfigSpace) {
    if (!start || a >= kConfig + config.size()) return;  // no such cell: ignored
    programPending_ = true;
    pendingAddress_ = a;
    // A configuration byte travels alone in slot 0, where Program looks for it; the row layout
    // below does not apply.
    buffer_[0] = byte;
    return;
  }
  // Program memory and IDs: the word goes into the buffer at its place in the row.
  const uint32_t at = (a % part_.writeBuffer) & ~1u;
  buffer_[at] = uint8_t(operand);
  if (at + 1 < buffer_.size()) buffer_[at + 1] = uint8_t(operand >> 8);
  if (start) {
    programPending_ = true;
    pendingAddress_ = a - a % part_.writeBuffer;
  }
}

// Pointer steps are single bytes: 15 moves before the write, 13 and 14 after it. From 0x10,
// command 13 latches word 0x10 and leaves 0x11. A new write replaces a word still waiting for its
// pulse.
void Pic18::OtpTableWrite(unsigned command, uint16_t operand) {
  if (command == 15) tblptr_ = (tblptr_ + 1) & kPointerMask;
  const uint32_t word = tblptr_ & ~1u;
  if (word == kEraseLow) {
    // Nothing is erased; on these parts the call just reports the attempt.
    BulkErase(0);
  } else {
    buffer_[0] = uint8_t(operand);
    buffer_[1] = uint8_t(operand >> 8);
    programPending_ = true;
    pendingAddress_ = word;
  }
  if (command == 13) tblptr_ = (tblptr_ + 1) & kPointerMask;
  if (command == 14) tblptr_ = (tblptr_ - 1) & kPointerMask;
}

// One programming pulse for the latched word of an OTP part: each byte to be
// programmed collects pulse time until it reaches the part's programming time.
void Pic18::OtpPulse(uint64_t held) {
  const uint32_t a = pendingAddress_;
  for (uint32_t i = 0; i < 2; ++i) {
    const uint32_t at = a + i;
    uint8_t* cell = nullptr;
    uint64_t* spent = nullptr;
    // 0xFF asks for no bit to be cleared, so the byte gathers no pulse time.
    if (buffer_[i] == 0xFF) continue;
    if (at >= kConfig + config.size() && at < kConfig + kConfigSpace) continue;  // no such cell: ignored
    if (at < program.size()) {
      cell = &program[at], spent = &heldNs_[at];
    } else if (at >= kIds && at < kIds + ids.size()) {
      cell = &ids[at - kIds], spent = &idHeldNs_[at - kIds];
    } else if (at >= kConfig && at < kConfig + config.size()) {
      cell = &config[at - kConfig], spent = &configHeldNs_[at - kConfig];
    } else {
      Violation("programming at " + Hex(at, 6) + ", outside the chip");
      return;
    }
    // Time is kept per byte across pulses: with 100,000 ns needed, pulses of 40,000 ns program the
    // byte on the third, at 120,000. Once the sum is reached, later pulses take effect at once.
    if ((*spent += held) < part_.programNs) continue;
    const uint8_t wanted = Cleared(*cell, buffer_[i]);
    *cell = faults.Programmed(at, wanted);
  }
}

void Pic18::Program(uint64_t held) {
  // Cleared on every path, so one start gets one hold.
  programPending_ = false;
  const uint32_t a = pendingAddress_;
  if (faults.neverReady) {
    // The cycle starts and never ends.
  } else if (part_.erase == Pic18Erase::kNone) {
    OtpPulse(held);
  } else if (held < part_.programNs) {
    Violation("programming hold of " + std::to_string(held) + " ns, shorter than " +
              std::to_string(part_.programNs) + " ns: nothing programmed");
  } else if (a >= kConfig && a < kConfig + config.size()) {
    // Flash configuration cells take the byte whole.
    config[a - kConfig] = faults.Programmed(a, buffer_[0]);
  } else if (a >= kIds && a < kIds + 8) {
    for (uint32_t i = 0; i < buffer_.size() && a - kIds + i < 8; ++i) ids[a - kIds + i] &= buffer_[i];
  } else if (a < program.size()) {
    if (part_.panels && !singlePanel_) Violation("multi-panel write not modelled: single-panel mode expected");
    for (uint32_t i = 0; i < buffer_.size() && a + i < program.size(); ++i) {
      program[a + i] = faults.Programmed(a + i, Cleared(program[a + i], buffer_[i]));
    }
  } else {
    Violation("programming at " + Hex(a, 6) + ", outside the chip");
  }
  std::fill(buffer_.begin(), buffer_.end(), uint8_t(0xFF));
}

// Covers [from, to) cut to the memory size; a block wholly past the end gives an empty loop. Each
// cell goes through faults, so the erase respects its stuck bits.
void Pic18::EraseCode(uint32_t from, uint32_t to) {
  to = std::min<uint32_t>(to, uint32_t(program.size()));
  for (uint32_t a = from; a < to; ++a) program[a] = faults.Programmed(a, 0xFF);
}

// Decodes the code into flags now and changes no cell yet; the work is stored in erasing_ for
// Settle.
void Pic18::BulkErase(uint8_t low) {
  if (part_.erase == Pic18Erase::kNone) {
    Violation("bulk erase of a one-time programmable part");
    return;
  }
  bool code = false, boot = false, cfg = false, eeprom = false, idLocations = false;
  uint8_t blocks = 0;
  if (part_.erase == Pic18Erase::kCode16) {
    if (!(low & 0x80)) {
      Violation("erase code " + Hex(uint32_t(eraseHigh_) << 8 | low, 4) + " not modelled");
      return;
    }
    // The block bits come from the earlier write to 0x3C0005: 0x3F there and 0x8F here select six
    // blocks, boot, configuration, data and IDs.
    blocks = uint8_t(eraseHigh_ & 0x3F);
    boot = low & 0x01;
    cfg = low & 0x02;
    eeprom = low & 0x04;
    idLocations = low & 0x08;
  } else {
    switch (low) {
      case 0x80: code = boot = cfg = eeprom = idLocations = true; break;
      case 0x81: eeprom = true; break;
      case 0x83: boot = true; break;
      // One block per code: 0x8A gives 1 << 2 = 0x04, block 2.
      case 0x88: case 0x89: case 0x8A: case 0x8B: blocks = uint8_t(1u << (low - 0x88)); break;
      default: Violation("erase code " + Hex(low) + " not modelled"); return;
    }
  }
  if (faults.neverReady) return;  // the erase starts and never ends: nothing changes
  // The flags are captured by value because the action runs long after this method has returned.
  erasing_ = [this, code, boot, cfg, eeprom, idLocations, blocks] {
    if (code) EraseCode(0, part_.programBytes);
    if (boot) EraseCode(0, part_.bootBytes);
    for (uint32_t k = 0; k < 8; ++k) {
      if (blocks & (1u << k)) {
        // Block 0 starts after the boot block: with 0x800 and 0x2000 it erases 0x0800 to 0x1FFF,
        // and the boot block goes only with its own flag.
        EraseCode(std::max(part_.bootBytes, k * part_.blockBytes), (k + 1) * part_.blockBytes);
      }
    }
    if (cfg) {
      config = part_.configErased;
      for (uint32_t k = 0; k < config.size(); ++k) config[k] = faults.Programmed(kConfig + k, config[k]);
    }
    if (eeprom) std::fill(data.begin(), data.end(), uint8_t(0xFF));
    if (idLocations) ids.fill(0xFF);
  };
  eraseEnds_ = clock_.Now() + part_.eraseNs;
}

// Called whenever time moves, before pins are looked at. Until the end time is seen here, reads
// still return the old contents.
void Pic18::Settle() {
  if (erasing_ && clock_.Now() >= eraseEnds_) {
    erasing_();
    erasing_ = nullptr;
  }
  if (dataBusy_ && clock_.Now() >= dataEnds_) {
    dataBusy_ = false;
    data[dataAddress_] = dataValue_;
  }
}
