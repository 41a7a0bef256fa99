/*
 * Simulates the serial tool mode of a flash microcontroller as a state machine run by pin changes.
 * Inputs finishes a due cycle, follows VDD and TEST through the modes, then turns SCLK edges into
 * Rise and Fall. Rise collects the entry key and then the frame bits; Fall ends frames, which
 * Frame hands on by mode as a command, a byte to write or a step of the read stream. Program,
 * erase and protection requests only start a cycle, and their effect is applied in Finish when it
 * ends.
 */
#include "sim/chips/samsung_s3.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

namespace {

// A level on TEST above any supply of the part: meant as the programming voltage.
constexpr int kHighVoltageMv = 8000;
constexpr int kKeyClocks = 2;
constexpr int kEntryKey = 0b10;
constexpr int kFrameBits = 8;
constexpr int kFrameClocks = 9;
constexpr uint8_t kEraseKey1 = 0x55;
constexpr uint8_t kEraseKey2 = 0xAA;

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

std::string Volts(int mv) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f V", mv / 1000.0);
  return text;
}

}  // namespace

// Fills in the pins from the package. pinCount matters only for kDip, where the last three pins
// are SDAT, SCLK and VDD: 20 pins give 18, 19 and 20. The flash size is raised to at least 1
// because the read address is taken modulo it.
SamsungS3Part SamsungS3PartIn(std::string name, uint32_t flashBytes, S3Package package, int pinCount) {
  SamsungS3Part part;
  part.name = std::move(name);
  part.flashBytes = std::max<uint32_t>(flashBytes, 1);
  part.package = package;
  switch (package) {
    case S3Package::kDip:
      part.pinCount = pinCount;
      part.vss = 1;
      part.test = 4;
      // Packages under 14 pins get 0, which stands for no RESET pin.
      part.reset = pinCount >= 14 ? 7 : 0;
      part.sdat = pinCount - 2;
      part.sclk = pinCount - 1;
      part.vdd = pinCount;
      break;
    case S3Package::kSdip42:
      part.pinCount = 42;
      part.vdd = 10;
      part.vss = 11;
      part.test = 14;
      part.reset = 17;
      part.sdat = 8;
      part.sclk = 9;
      break;
    case S3Package::kQfp44:
    case S3Package::kQfp44New:
      part.pinCount = 44;
      part.vdd = 9;
      part.vss = 10;
      part.test = 13;
      part.reset = 16;
      part.sclk = 8;
      part.sdat = package == S3Package::kQfp44 ? 11 : 7;
      break;
  }
  return part;
}

const std::vector<SamsungS3Part>& SamsungS3Parts() {
  static const std::vector<SamsungS3Part> parts = {
      SamsungS3PartIn("S3F9454", 4096, S3Package::kDip, 20),
      SamsungS3PartIn("S3F9454-16PIN", 4096, S3Package::kDip, 16),
      SamsungS3PartIn("S3F94C4", 4096, S3Package::kDip, 8),
      SamsungS3PartIn("S3F84K4", 4096, S3Package::kDip, 24),
      SamsungS3PartIn("S3F8275", 16384, S3Package::kQfp44),
  };
  return parts;
}

// Ignores case, so "s3f9454" finds "S3F9454". The pointer leads into the static list and stays
// valid; an unknown name gives nullptr.
const SamsungS3Part* FindSamsungS3Part(std::string_view name) {
  for (const SamsungS3Part& part : SamsungS3Parts()) {
    if (SameName(part.name, name)) return &part;
  }
  return nullptr;
}

SamsungS3::SamsungS3(const SamsungS3Part& part) : part_(part), flash_(part.flashBytes, 0xFF) {}

void SamsungS3::SetProtections(bool noRead, bool writeProtect, bool lcdLock) {
  noRead_ = noRead;
  writeProtect_ = writeProtect;
  lcdLock_ = lcdLock;
}

void SamsungS3::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  // A cycle that is due must finish before the new levels are looked at, or a supply drop or clock
  // edge in this call would still count as falling inside it.
  Finish();
  Power(pins);
  Vpp(pins);
  // While the chip itself pulls SDAT low it reads 0 whatever the programmer does, as on any
  // open-drain line.
  sdatIn_ = out_ == 0 ? 0 : pins.Level(part_.sdat);
  const int sclk = pins.Level(part_.sclk);
  if (sclk == sclk_) return;
  sclk_ = sclk;
  if (sclk) {
    Rise(sdatIn_);
  } else {
    Fall();
  }
}

// A 1 is never driven: the chip lets go of SDAT and leaves the line to the other side.
int SamsungS3::Output(int pin) const { return pin == part_.sdat && out_ == 0 ? 0 : -1; }

void SamsungS3::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Finish();
}

// Starts the settle time when VDD becomes good, and drops session and cycle when it fails.
// vppHigh_ is left alone, so if TEST stays high while VDD goes and returns, tool mode needs a new
// rise on TEST.
void SamsungS3::Power(const SimChipPins& pins) {
  const bool good = SupplyGood(pins, part_.vdd, part_.vss, part_.vddMinMv, part_.vddMaxMv);
  if (good && mode_ == Mode::kOff) {
    mode_ = Mode::kRun;
    poweredAt_ = clock_.Now();
  } else if (!good && mode_ != Mode::kOff) {
    if (vppHigh_) Violation("VDD fell with the programming voltage on TEST");
    Leave("VDD fell");
    mode_ = Mode::kOff;
  }
}

void SamsungS3::Vpp(const SimChipPins& pins) {
  const int mv = pins.Millivolts(part_.test);
  const bool high = mv >= kHighVoltageMv;
  // Only crossing the 8 V level is acted on. A TEST first seen at 9 V is refused, and raising it
  // to 12 V afterwards does not help; it must fall below 8 V and rise again.
  if (high == vppHigh_) return;
  vppHigh_ = high;
  if (!high) {
    if (mode_ != Mode::kOff && mode_ != Mode::kRun) {
      Leave("VPP fell");
      mode_ = Mode::kRun;
    }
    return;
  }
  if (mode_ == Mode::kOff) {
    Violation(Volts(mv) + " on TEST without VDD");
    return;
  }
  if (clock_.Now() - poweredAt_ < kS3PowerSettleNs) {
    Violation(Volts(mv) + " on TEST " + Duration(clock_.Now() - poweredAt_) + " after VDD came up: it wants " +
              Duration(kS3PowerSettleNs) + " first");
    mode_ = Mode::kRefused;
    return;
  }
  if (mv < kS3VppMinMv || mv > kS3VppMaxMv) {
    Violation(Volts(mv) + " on TEST: tool mode wants " + Volts(kS3VppMinMv) + " to " + Volts(kS3VppMaxMv));
    mode_ = Mode::kRefused;
    return;
  }
  mode_ = Mode::kKey;
  keyBits_ = 0;
  keyCount_ = 0;
}

// Drops the cycle and the frame in progress. Since effects are applied only in Finish, an aborted
// cycle leaves flash and protections as they were. The mode is not changed here; the caller sets
// it.
void SamsungS3::Leave(const char* why) {
  if (running_ != Cycle::kNone) {
    // Indexed by Cycle, so the order must match the enum.
    static const char* const kNames[] = {"", "program", "erase", "protection"};
    Violation(std::string(why) + " during the " + kNames[int(running_)] + " cycle: its effect is lost");
    cycle_.Abort();
    running_ = Cycle::kNone;
  }
  out_ = -1;
  bits_ = 0;
  shift_ = 0;
  command_.clear();
}

void SamsungS3::Rise(int sdat) {
  if (running_ != Cycle::kNone) {
    // Clocks lost to a cycle leave bits_ alone, so the first clock after the cycle starts a whole
    // frame. lostReported_ is shared with Fall, which keeps it to one report per cycle.
    if (!lostReported_) Violation("SCLK clocked during a cycle: those bits are lost");
    lostReported_ = true;
    return;
  }
  if (mode_ == Mode::kKey) {
    // The first bit ends up on the left: 1 then 0 gives binary 10, the expected key. The fall of
    // the second key clock does nothing, as bits_ is still 0.
    keyBits_ = keyBits_ << 1 | sdat;
    if (++keyCount_ < kKeyClocks) return;
    if (keyBits_ != kEntryKey) {
      Refuse("entry key " + std::to_string(keyBits_ >> 1) + std::to_string(keyBits_ & 1) + " in place of 10");
      return;
    }
    mode_ = Mode::kCommand;
    bits_ = 0;
    shift_ = 0;
    command_.clear();
    return;
  }
  if (!InToolMode()) return;
  // The ninth clock is counted but not shifted in, so shift_ keeps the eight data bits.
  if (bits_ < kFrameBits) shift_ = uint8_t(shift_ << 1 | sdat);
  if (bits_ < kFrameClocks) ++bits_;
}

void SamsungS3::Fall() {
  if (running_ != Cycle::kNone) {
    if (!lostReported_) Violation("SCLK clocked during a cycle: those bits are lost");
    lostReported_ = true;
    return;
  }
  if (!InToolMode()) return;
  if (bits_ == kFrameClocks) {
    const uint8_t byte = shift_;
    // Reset before Frame runs, because a read command puts out its first bit during this same fall
    // and PutBit picks the bit by bits_.
    bits_ = 0;
    shift_ = 0;
    Frame(byte);
    return;
  }
  if (mode_ == Mode::kRead) PutBit();
}

void SamsungS3::Frame(uint8_t byte) {
  switch (mode_) {
    case Mode::kCommand:
      Command(byte);
      return;
    case Mode::kWrite:
      WriteByte(byte);
      return;
    case Mode::kRead:
      // The frame's own byte is ignored while reading; the frame only steps the address. With 4096
      // bytes, 0x0FFF is followed by 0x0000.
      address_ = (address_ + 1) % part_.flashBytes;
      LoadRead();
      return;
    default:
      return;
  }
}

// Gathers frames until the command is complete, refusing an unknown one as soon as its code is
// seen. 61 0F FF reads from 0x0FFF. Read and write streams have no way back to commands except a
// new session through TEST, while erase and protection stay in command mode, so another command
// can follow once the cycle is over.
void SamsungS3::Command(uint8_t byte) {
  command_.push_back(byte);
  const uint8_t op = command_[0];
  if (op == kS3ReadCommand || op == kS3WriteCommand) {
    if (command_.size() < 3) return;
    address_ = uint32_t(command_[1]) << 8 | command_[2];
    command_.clear();
    if (address_ >= part_.flashBytes) {
      Refuse("start address " + Hex(address_, 4) + " past the last address " + Hex(part_.flashBytes - 1, 4));
      return;
    }
    mode_ = op == kS3ReadCommand ? Mode::kRead : Mode::kWrite;
    if (mode_ == Mode::kRead) LoadRead();
    return;
  }
  if (op != kS3SpecialCommand) {
    Refuse("command " + Hex(op) + " unknown");
    return;
  }
  if (command_.size() == 2 && command_[1] != kS3EraseCode && command_[1] != kS3ProtectCode) {
    Refuse("command E0 " + Hex(command_[1]) + " unknown");
    return;
  }
  if (command_.size() < 4) return;
  const std::vector<uint8_t> c = std::move(command_);
  command_.clear();
  if (c[1] == kS3EraseCode) {
    if (c[2] != kEraseKey1 || c[3] != kEraseKey2) {
      Refuse("erase with " + Hex(c[2]) + " " + Hex(c[3]) + " in place of 55 AA");
      return;
    }
    // Write protection is not checked here: an erase runs regardless, and clears it when it
    // finishes.
    StartCycle(Cycle::kErase, kS3Erase.Of(busy));
    return;
  }
  const bool known = c[2] == kS3NoReadCode || c[2] == kS3WriteProtectCode || c[2] == kS3LcdLockCode;
  if (!known || c[3] != 0x00) {
    Refuse("protection E0 0E " + Hex(c[2]) + " " + Hex(c[3]) + " unknown");
    return;
  }
  cycleData_ = c[2];
  StartCycle(Cycle::kProtect, kS3Program.Of(busy));
}

// Ignores all further clocks until TEST falls or VDD is lost, since kRefused does not count as
// tool mode.
void SamsungS3::Refuse(std::string why) {
  Violation(std::move(why) + ": the chip ignores the rest of the session");
  mode_ = Mode::kRefused;
  out_ = -1;
  command_.clear();
}

void SamsungS3::WriteByte(uint8_t byte) {
  if (address_ >= part_.flashBytes) {
    Refuse("byte written past the last address " + Hex(part_.flashBytes - 1, 4));
    return;
  }
  // The address steps even under write protection, where the byte is dropped and no cycle starts.
  // Unlike the read stream it does not wrap: after the last byte, the next frame is refused.
  const uint32_t address = address_++;
  if (writeProtect_) return;
  cycleAddress_ = address;
  cycleData_ = byte;
  StartCycle(Cycle::kProgram, kS3Program.Of(busy));
}

void SamsungS3::StartCycle(Cycle cycle, uint64_t ns) {
  running_ = cycle;
  lostReported_ = false;
  cycle_.Start(clock_, ns);
}

void SamsungS3::Finish() {
  if (running_ == Cycle::kNone || !cycle_.Ended(clock_, faults)) return;
  const Cycle done = running_;
  // Cleared before the effect is applied, so the next clock edge is taken as a normal one.
  running_ = Cycle::kNone;
  switch (done) {
    case Cycle::kProgram: {
      uint8_t& cell = flash_[cycleAddress_];
      // Finds bits that are 1 in the data but 0 in the cell. Writing 0x3C over 0x0F is reported
      // because of 0x30, and the cell ends as 0x0C.
      if (cycleData_ & ~cell) {
        Violation("programming " + Hex(cycleData_) + " over " + Hex(cell) + " at " + Hex(cycleAddress_, 4) +
                  " needs a 0 to become 1: erase first");
      }
      cell = uint8_t(cell & cycleData_);
      return;
    }
    case Cycle::kErase:
      std::fill(flash_.begin(), flash_.end(), uint8_t(0xFF));
      SetProtections(false, false, false);
      return;
    case Cycle::kProtect:
      // Protections only add up here; a later protect command never clears an earlier one.
      if (cycleData_ == kS3NoReadCode) noRead_ = true;
      if (cycleData_ == kS3WriteProtectCode) writeProtect_ = true;
      if (cycleData_ == kS3LcdLockCode) lcdLock_ = true;
      return;
    case Cycle::kNone:
      return;
  }
}

// Fetches the byte at address_ and puts out its first bit. Planted faults are applied here rather
// than at programming, so flash_ keeps the stored values. Under read protection the stream still
// advances, but each byte is 0x00.
void SamsungS3::LoadRead() {
  const uint32_t a = address_;
  readByte_ = noRead_ ? 0x00 : faults.Read(a, faults.Programmed(a, flash_[a]));
  bits_ = 0;
  PutBit();
}

// After the fall that ends clock `bits_` (0: the frame's start) the next bit
// goes out; after the eighth the line is let go for the ninth clock.
void SamsungS3::PutBit() {
  // For 0x61, bits_ 0 selects bit 7, a 0, and pulls the line low; bits_ 1 selects bit 6, a 1, and
  // lets it go. At 8 the range check fails and the line is released.
  out_ = bits_ < kFrameBits && !((readByte_ >> (7 - bits_)) & 1) ? 0 : -1;
}
