/*
 * Simulates flash 8051s being read, programmed and erased through a parallel writer, from pin
 * levels alone. A falling CE or strobe snapshots mode, address and data into pulse_, a change
 * while it is low clears counts, and the rising edge writes the snapshot if the pulse was long
 * enough. The MTP parts erase by such a pulse too, under a programming voltage on EA. The
 * boot-area parts instead start a timed erase that Settle completes, so Inputs and Advance both
 * bring the clock up to date and settle before anything else.
 */
#include "sim/chips/w78e5x.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr uint32_t K = 1024;
// Above this EA carries a programming voltage rather than a logic level.
constexpr int kHighVoltageMv = 6000;
// A pin other than VCC takes at most VCC + 0.5 V on a part without a
// programming voltage.
constexpr int kOverVccMv = 500;
constexpr uint32_t kOptionAddress = 0xFFFF;

W78e5xPart Mtp(const char* name, uint32_t size, uint8_t device) {
  W78e5xPart p;
  p.name = name;
  p.kind = W78Kind::kMtp;
  p.codeSize = size;
  p.device = device;
  return p;
}

W78e5xPart Boot(const char* name, uint32_t size, uint32_t boot, uint8_t device, int vccMinMv = 3000) {
  W78e5xPart p;
  p.name = name;
  p.kind = W78Kind::kBoot;
  p.codeSize = size;
  p.bootSize = boot;
  p.device = device;
  p.vccMinMv = vccMinMv;
  return p;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// The device bytes are ours: no data sheet listing them was at hand. Parts
// that both lists name share theirs.
const std::vector<W78e5xPart>& W78e5xParts() {
  // Sizes are powers of two because reads and writes wrap addresses with size - 1: on a 4 KB part
  // 0x1234 & 0x0FFF gives 0x0234. Another size would leave cells unreachable.
  static const std::vector<W78e5xPart> parts = {
      Mtp("W78E51", 4 * K, 0x10),
      Mtp("W78E52", 8 * K, 0x11),
      Mtp("W78E54", 16 * K, 0x12),
      Mtp("W78E58", 32 * K, 0x13),
      Mtp("W78E516", 64 * K, 0x14),
      Mtp("W78E51B", 4 * K, 0x20),
      Mtp("W78E52B", 8 * K, 0x21),
      Mtp("W78E54B", 16 * K, 0x22),
      Mtp("W78E58B", 32 * K, 0x23),
      Mtp("W78E516B", 64 * K, 0x24),
      Mtp("W77E54", 16 * K, 0x32),
      Mtp("W77E58", 32 * K, 0x33),
      // The 4 and 8 KB parts show a 2 KB boot area, the others 4 KB.
      Boot("W78E51C", 4 * K, 2 * K, 0x40),
      Boot("W78E52C", 8 * K, 2 * K, 0x41),
      Boot("W78E54C", 16 * K, 4 * K, 0x42),
      Boot("W78E58B+4K", 32 * K, 4 * K, 0x23),
      Boot("W78LE58", 32 * K, 4 * K, 0x53, 2700),
      Boot("W78E516B+4K", 64 * K, 4 * K, 0x24),
      Boot("W78LE516", 64 * K, 4 * K, 0x54, 2700),
      Boot("W77LE516", 64 * K, 4 * K, 0x64, 2700),
      Boot("W77E532", 128 * K, 4 * K, 0x65),
  };
  return parts;
}

// Only the wanted name is upper-cased, so a table name with a lower-case letter could never be
// found. An unknown name gives nullptr.
const W78e5xPart* FindW78e5xPart(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const W78e5xPart& part : W78e5xParts()) {
    if (part.name == wanted) return &part;
  }
  return nullptr;
}

// ---- both kinds

W78e5xChip::W78e5xChip(const W78e5xPart& part, const Mcs51Package& package)
    : code(part.codeSize, 0xFF), part_(part), package_(package) {}

// Reports each limit once per excursion: a flag is set at the first reading above it and cleared
// when a reading is back within it, so calling this at every pin change does not repeat the
// message.
void W78e5xChip::CheckVoltages(const SimChipPins& pins, int eaMaxMv, const char* why) {
  const int vcc = Mv(pins, kMcs51Vcc);
  const int ea = Mv(pins, kMcs51Ea);
  if (vcc > kVccAbsMaxMv) {
    if (!vccOverNoted_) Violation("VCC at " + std::to_string(vcc) + " mV, above its absolute maximum rating");
    vccOverNoted_ = true;
  } else {
    vccOverNoted_ = false;
  }
  if (ea > eaMaxMv) {
    if (!eaNoted_) {
      Violation("EA at " + std::to_string(ea) + " mV with VCC at " + std::to_string(vcc) + " mV: " + why);
    }
    eaNoted_ = true;
  } else {
    eaNoted_ = false;
  }
}

bool W78e5xChip::Powered(const SimChipPins& pins) const {
  return SupplyGood(pins, package_.pin[kMcs51Vcc], package_.pin[kMcs51Gnd], part_.vccMinMv, part_.vccMaxMv);
}

uint8_t W78e5xChip::DataPort(const SimChipPins& pins) const {
  return uint8_t(Lines(pins, 0, 8));
}

uint32_t W78e5xChip::Lines(const SimChipPins& pins, int port, int count) const {
  uint32_t value = 0;
  for (int bit = 0; bit < count; ++bit) value |= uint32_t(Level(pins, Mcs51Port(port, bit)) & 1) << bit;
  return value;
}

// Program and erase need the full supply.
bool W78e5xChip::ProgramSupply(const SimChipPins& pins, const char* what) {
  const int vcc = Mv(pins, kMcs51Vcc);
  if (vcc >= kProgramMinMv) return true;
  Violation(std::string(what) + " with VCC at " + std::to_string(vcc) + " mV, below 4.5 V");
  return false;
}

int W78e5xChip::Output(int pin) const {
  if (!driving_) return -1;
  for (int bit = 0; bit < 8; ++bit) {
    if (package_.pin[Mcs51Port(0, bit)] == pin) return (out_ >> bit) & 1;
  }
  return -1;
}

// ---- the MTP parts

W78MtpFlash::W78MtpFlash(const W78e5xPart& part, const Mcs51Package& package) : W78e5xChip(part, package) {}

// P3.0..P3.3 in bits 0..3, CE in bit 4, OE in bit 5.
namespace {
// Erase, for example, is P3.0 and OE high with the rest low: 1 | 1 << 5 = 33.
int MtpPattern(int p30, int p31, int p32, int p33, int ce, int oe) {
  return p30 | p31 << 1 | p32 << 2 | p33 << 3 | ce << 4 | oe << 5;
}
}  // namespace

W78MtpFlash::Op W78MtpFlash::OpOf(const SimChipPins& pins) const {
  // CE is part of this pattern, so program and erase are recognized only while CE is low. With CE
  // and OE both high no row matches and the outputs float.
  const int pattern = int(Lines(pins, 3, 4)) | Level(pins, Mcs51Port(3, 6)) << 4 | Level(pins, Mcs51Port(3, 7)) << 5;
  static const struct {
    int pattern;
    Op op;
  } kTable[] = {
      {MtpPattern(0, 0, 0, 0, 0, 0), kRead},     {MtpPattern(0, 0, 0, 0, 1, 0), kVerify},
      {MtpPattern(0, 0, 0, 0, 0, 1), kProgram},  {MtpPattern(1, 0, 0, 0, 0, 1), kErase},
      {MtpPattern(1, 0, 0, 1, 1, 0), kEraseVerify}, {MtpPattern(1, 0, 0, 0, 0, 0), kIdentify},
  };
  for (const auto& row : kTable) {
    if (row.pattern == pattern) return row.op;
  }
  return kNone;
}

// Gives the option byte's index, or -1 for code. On parts up to 32 KB 0xFFFD and 0xFFFE are
// options 0 and 1; a 64 KB part has code there (65536 > 65533), so only 0xFFFF is taken, which
// hides its last code cell.
int W78MtpFlash::OptionIndex(uint32_t address) const {
  if (address == kOptionAddress) return 2;
  if (address >= kOptionAddress - 2 && part_.codeSize <= kOptionAddress - 2) return int(address - (kOptionAddress - 2));
  return -1;
}

// The option bytes are looked up before the lock and encryption tests, so they can still be read
// on a locked part. A result of -1 makes Inputs float P0, and encryptedNoted_ keeps the report to
// one until the next erase.
int W78MtpFlash::ReadAt(uint32_t address) {
  const int option = OptionIndex(address);
  if (option >= 0) return options[size_t(option)];
  if (!(Security() & 0x01)) return 0xFF;  // locked
  if (!(Security() & 0x04)) {
    if (!encryptedNoted_) Violation("code read with encryption on: its scrambling is not modelled");
    encryptedNoted_ = true;
    return -1;
  }
  return ReadCode(address & (part_.codeSize - 1));
}

void W78MtpFlash::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  const int vcc = Mv(pins, kMcs51Vcc);
  CheckVoltages(pins, kVppAbsMaxMv, "above its absolute maximum rating");
  if (Mv(pins, kMcs51Ea) >= kHighVoltageMv && vcc < part_.vccMinMv) {
    if (!vppEarlyNoted_) Violation("programming voltage on EA while VCC is not up");
    vppEarlyNoted_ = true;
  } else {
    vppEarlyNoted_ = false;
  }

  const int ce = Level(pins, Mcs51Port(3, 6));
  const bool writer = Powered(pins) && Level(pins, kMcs51Rst) == 1 && Level(pins, kMcs51Ale) == 0 &&
                      Level(pins, kMcs51Psen) == 1;
  if (!writer) {
    if (pulse_.counts) Violation("writer mode left during a program or erase pulse");
    pulse_ = W78Pulse{};
    // Followed outside writer mode too, so a CE that was already low on entry is not taken for a
    // falling edge.
    ce_ = ce;
    Float();
    return;
  }

  const Op op = OpOf(pins);
  // CE is left out here, as it has to rise to end the pulse; P3.0 to P3.3 and OE are what must
  // hold still.
  const int pattern = int(Lines(pins, 3, 4)) | Level(pins, Mcs51Port(3, 7)) << 5;
  const uint32_t address = Lines(pins, 1, 8) | Lines(pins, 2, 8) << 8;
  const uint8_t data = DataPort(pins);
  const int ea = Mv(pins, kMcs51Ea);
  const bool vpp = ea >= kVppMinMv && ea <= kVppMaxMv;

  // When CE rises the snapshot is used without a look at the other lines, so address or data may
  // change in that same update.
  if (pulse_.low) {
    if (ce == 1) {
      PulseEnds();
    } else {
      Watch(pattern, address, data, vpp);
    }
  } else if (ce_ == 1 && ce == 0 && (op == kProgram || op == kErase)) {
    // counts starts false and turns true only with EA at the programming voltage and enough VCC. A
    // pulse without them is still tracked until CE rises, but changes nothing.
    pulse_ = W78Pulse{true, false, clock_.Now(), pattern, address, data, false};
    // Without the programming voltage the pulse only disables the outputs.
    if (ea >= kHighVoltageMv && !vpp) {
      Violation("EA at " + std::to_string(ea) + " mV at a program or erase pulse, outside 12.5 V +- 0.5 V");
    } else if (vpp) {
      pulse_.counts = ProgramSupply(pins, op == kErase ? "erase pulse" : "program pulse");
    }
  }
  ce_ = ce;

  int out = -1;
  if (op == kRead || op == kVerify || op == kEraseVerify) {
    out = ReadAt(address);
  } else if (op == kIdentify) {
    out = address & 1 ? part_.device : kWinbondCompany;
  }
  if (out < 0) {
    Float();
  } else {
    Drive(uint8_t(out));
  }
}

// Clearing counts cancels the pulse but leaves it low, so one bad pulse gives one report here and
// PulseEnds still closes it. When several rules break at once the mode is named before the
// voltage, and the voltage before address and data.
void W78MtpFlash::Watch(int pattern, uint32_t address, uint8_t data, bool vpp) {
  if (!pulse_.counts) return;
  const char* broken = pattern != pulse_.operation ? "mode pins changed during a program or erase pulse"
                       : !vpp                    ? "programming voltage lost during a program or erase pulse"
                       : address != pulse_.address || data != pulse_.data
                           ? "address or data changed during a program or erase pulse"
                           : nullptr;
  if (!broken) return;
  Violation(broken);
  pulse_.counts = false;
}

void W78MtpFlash::PulseEnds() {
  const W78Pulse pulse = pulse_;
  pulse_ = W78Pulse{};
  if (!pulse.counts) return;
  const bool erase = pulse.operation & 1;  // P3.0 high
  const uint64_t width = clock_.Now() - pulse.since;
  const uint64_t needed = erase ? kErasePulseNs : kProgramPulseNs;
  if (width < needed) {
    Violation(std::string(erase ? "erase" : "program") + " pulse of " + Duration(width) + ", shorter than " +
              Duration(needed));
    return;
  }
  if (erase) {
    std::fill(code.begin(), code.end(), uint8_t(0xFF));
    faults.ApplyStuck(code, 0, uint32_t(code.size()));
    options.fill(0xFF);
    encryptedNoted_ = false;
    return;
  }
  const int option = OptionIndex(pulse.address);
  if (option >= 0) {
    // Programming only clears bits: 0xFF & 0xFE gives 0xFE, and a later 0xFF leaves it there until
    // an erase. Options are written even on a locked part, while a code write is then dropped
    // without a report.
    options[size_t(option)] &= pulse.data;
  } else if (Security() & 0x01) {
    ProgramCode(pulse.address & (part_.codeSize - 1), pulse.data);
  }
}

// ---- the boot-area parts

W78BootFlash::W78BootFlash(const W78e5xPart& part, const Mcs51Package& package)
    : W78e5xChip(part, package), boot(part.bootSize, 0xFF) {}

namespace {
// P3.0..P3.3 in bits 0..3, P3.5 in bit 4.
constexpr int BootPattern(const char* p33to30, int p35) {
  // The string runs from P3.3 down to P3.0, so index 0 lands in bit 3. Program, "LLLH" with P3.5
  // high, gives 1 | 16 = 17, and erase, "LHHL", gives 6 | 16 = 22.
  int pattern = 0;
  for (int i = 0; i < 4; ++i) pattern |= (p33to30[i] == 'H') << (3 - i);
  return pattern | p35 << 4;
}
}  // namespace

W78BootFlash::Op W78BootFlash::OpOf(const SimChipPins& pins) const {
  const int pattern = int(Lines(pins, 3, 4)) | Level(pins, Mcs51Port(3, 5)) << 4;
  static const struct {
    int pattern;
    Op op;
  } kTable[] = {
      {BootPattern("LLLL", 0), kRead},    {BootPattern("HHLH", 0), kCompany}, {BootPattern("HHLL", 0), kDevice},
      {BootPattern("LLLH", 1), kProgram}, {BootPattern("LHHL", 1), kErase},
  };
  for (const auto& row : kTable) {
    if (row.pattern == pattern) return row.op;
  }
  return kNone;
}

// Code, boot area and option byte keep their old contents until erase_ reports its end, then go to
// 0xFF together. The faults are applied after the fills, which write every cell.
void W78BootFlash::Settle() {
  if (!erase_.Ended(clock_, faults)) return;
  std::fill(code.begin(), code.end(), uint8_t(0xFF));
  std::fill(boot.begin(), boot.end(), uint8_t(0xFF));
  faults.ApplyStuck(code, 0, uint32_t(code.size()));
  bootFaults.ApplyStuck(boot, 0, uint32_t(boot.size()));
  option = 0xFF;
}

void W78BootFlash::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Settle();
  Refresh();
}

void W78BootFlash::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  Settle();
  vccMv_ = Mv(pins, kMcs51Vcc);
  // The limit moves with VCC: at 5000 mV EA may reach 5500 mV. A negative VCC reading counts as 0,
  // which leaves EA 500 mV.
  CheckVoltages(pins, std::max(vccMv_, 0) + kOverVccMv, "the part needs no programming voltage and takes at most VCC + 0.5 V");

  const int rst = Level(pins, kMcs51Rst);
  const int strobe = Level(pins, Mcs51Port(3, 4));
  if (!Powered(pins)) {
    if (powered_ && erase_.Running()) {
      Violation("power lost during the erase cycle");
      erase_.Abort();
    }
    if (pulse_.counts) Violation("power lost during a program pulse");
    powered_ = writer_ = false;
    pulse_ = W78Pulse{};
    rst_ = rst;
    strobe_ = strobe;
    Refresh();
    return;
  }
  powered_ = true;
  // The entry levels are sampled only in the update where RST falls. From then on P2.6 and P2.7
  // are free to carry address bits 14 and 15, and the mode lasts until RST is high again or the
  // supply fails.
  if (rst_ == 1 && rst == 0) {
    writer_ = Level(pins, kMcs51Psen) == 0 && Level(pins, kMcs51Ale) == 0 && Level(pins, kMcs51Ea) == 0 &&
              Level(pins, Mcs51Port(2, 6)) == 1 && Level(pins, Mcs51Port(2, 7)) == 1;
  } else if (rst == 1) {
    writer_ = false;
  }
  rst_ = rst;
  if (!writer_) {
    if (pulse_.counts) Violation("writer mode left during a program pulse");
    pulse_ = W78Pulse{};
    strobe_ = strobe;
    Refresh();
    return;
  }

  op_ = OpOf(pins);
  pattern_ = int(Lines(pins, 3, 4)) | Level(pins, Mcs51Port(3, 5)) << 4;
  // P3.7 supplies bit 16, needed by the 128 KB part: P1 0x34, P2 0x12 and P3.7 high give 0x11234.
  // Smaller parts mask it off later.
  address_ = Lines(pins, 1, 8) | Lines(pins, 2, 8) << 8 | uint32_t(Level(pins, Mcs51Port(3, 7)) & 1) << 16;
  bootArea_ = Level(pins, Mcs51Port(3, 6)) == 1;
  data_ = DataPort(pins);

  if (pulse_.low) {
    if (strobe == 1) {
      StrobeRises();
    } else if (pulse_.counts &&
               (pattern_ != pulse_.operation || address_ != pulse_.address || data_ != pulse_.data ||
                bootArea_ != pulse_.bootArea)) {
      Violation("mode, address or data changed during a program pulse");
      pulse_.counts = false;
    }
  } else if (strobe_ == 1 && strobe == 0) {
    StrobeFalls(pins);
  }
  strobe_ = strobe;
  Refresh();
}

void W78BootFlash::StrobeFalls(const SimChipPins& pins) {
  if (op_ != kProgram && op_ != kErase) return;  // the read states take no strobe
  if (erase_.Running()) {
    Violation("strobe during the erase cycle");
    return;
  }
  // An erase strobe opens no pulse_: the cycle starts at the falling edge and runs for its own
  // time whatever the strobe's width, and the rising edge does nothing.
  if (op_ == kErase) {
    if (!bootArea_) {
      Violation("erase strobe with P3.6 low, which the model does not know");
    } else if (ProgramSupply(pins, "erase strobe")) {
      erase_.Start(clock_, kEraseTime.Of(busy));
    }
    return;
  }
  pulse_ = W78Pulse{true, false, clock_.Now(), pattern_, address_, data_, bootArea_};
  pulse_.counts = ProgramSupply(pins, "program strobe");
}

void W78BootFlash::StrobeRises() {
  const W78Pulse pulse = pulse_;
  pulse_ = W78Pulse{};
  if (!pulse.counts) return;
  const uint64_t width = clock_.Now() - pulse.since;
  if (width < kProgramPulseNs) {
    Violation("program strobe of " + Duration(width) + ", shorter than " + Duration(kProgramPulseNs));
    return;
  }
  Program(pulse.address, pulse.bootArea, pulse.data);
}

void W78BootFlash::Program(uint32_t address, bool bootArea, uint8_t data) {
  // The option byte is tested before the lock, so a locked part still takes option writes, though
  // they can only clear more bits. The boot cell that 0xFFFF would wrap to stays reachable at a
  // lower address, 0x0FFF in a 4 KB area.
  if (bootArea && (address & 0xFFFF) == kOptionAddress) {
    option &= data;
    return;
  }
  if (Locked()) return;
  if (bootArea) {
    const uint32_t a = address & (part_.bootSize - 1);
    boot[a] = bootFaults.Programmed(a, uint8_t(boot[a] & data));
  } else {
    ProgramCode(address & (part_.codeSize - 1), data);
  }
}

uint8_t W78BootFlash::ReadAt(uint32_t address, bool bootArea) const {
  if (bootArea && (address & 0xFFFF) == kOptionAddress) return option;
  if (Locked()) return 0xFF;
  if (bootArea) {
    const uint32_t a = address & (part_.bootSize - 1);
    return bootFaults.Read(a, boot[a]);
  }
  return ReadCode(address & (part_.codeSize - 1));
}

// Works from the saved op_, address_ and strobe_, so Advance can call it without pins when an
// erase ends. P0 is driven only in a read state with the strobe low; program and erase float it,
// because the host puts data on those same lines.
void W78BootFlash::Refresh() {
  if (!writer_ || erase_.Running() || strobe_ != 0) {
    Float();
    return;
  }
  switch (op_) {
    case kRead: Drive(ReadAt(address_, bootArea_)); return;
    case kCompany: Drive(kWinbondCompany); return;
    case kDevice: Drive(part_.device); return;
    default: Float(); return;
  }
}
