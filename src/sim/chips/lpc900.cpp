/*
 * Simulates the flash of a small 8051 as its programming pins drive it. Inputs takes each new set
 * of pin levels and works in a fixed order: finish a flash cycle whose time has run, judge the
 * supply, then handle the RST edge and last the PCL edge. Rising clock edges gather bytes into
 * register frames, and falling edges shift out the value of a register read. Commands that
 * program, erase or compute the CRC only start a timed cycle; their effect lands in EndCycle, from
 * the target and data latched when the cycle was started.
 */
#include "sim/chips/lpc900.h"

#include <algorithm>

namespace {

// Above this the part's absolute maximum rating is broken.
constexpr int kAbsoluteMaxMv = 4600;
// A page or byte whose cycle power cut short holds neither old nor new data.
constexpr uint8_t kUndefinedCell = 0x5A;

// Takes the highest bit first, with no final inversion, so zero bytes leave a zero register at
// zero. The single byte 0x01 starts as 0x01000000, reaches 0x80000000 after seven shifts, and the
// eighth gives 0x04C11DB7.
uint32_t Crc32(const std::vector<uint8_t>& data) {
  uint32_t crc = 0;
  for (uint8_t byte : data) {
    crc ^= uint32_t(byte) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

}  // namespace

const std::vector<Lpc900Part>& Lpc900Parts() {
  // After the page size come the pins for VDD, VSS, RST, PCL and PDA, then the derivative byte.
  // The supply limits are left out, so each row takes the struct's 2400 to 3600 mV. The list is
  // static, so pointers from FindLpc900Part stay valid.
  static const std::vector<Lpc900Part> parts = {
      {"P89LPC901", 8, 1024, 16, 1, 8, 4, 6, 7, 0x20},
      {"P89LPC912", 14, 1024, 16, 10, 4, 3, 11, 12, 0x30},
      {"P89LPC916", 16, 2048, 16, 12, 4, 3, 13, 14, 0x38},
      {"P89LPC922", 20, 8192, 64, 15, 5, 4, 16, 17, 0x44},
      {"P89LPC932", 28, 8192, 64, 21, 7, 6, 22, 23, 0x48},
  };
  return parts;
}

// Folds only the caller's letters to upper case, so names in the table must be upper case
// themselves. The length test comes first and keeps the index within both strings. An unknown name
// gives nullptr.
const Lpc900Part* FindLpc900Part(std::string_view name) {
  for (const Lpc900Part& part : Lpc900Parts()) {
    if (part.name.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      if (c != part.name[i]) same = false;
    }
    if (same) return &part;
  }
  return nullptr;
}

Lpc900Flash::Lpc900Flash(const Lpc900Part& part) : part_(part), code_(part.codeSize, 0x00) {
  config_[16] = kLpc900Manufacturer;
  config_[17] = kLpc900Device;
  config_[18] = part.derivative;
}

// Lets a cycle end by time alone, without a pin change.
void Lpc900Flash::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Step();
}

void Lpc900Flash::Step() {
  if (cycle_.Ended(clock_, faults)) EndCycle();
}

void Lpc900Flash::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  // Ends a due cycle before the new levels count, so a supply drop after the deadline does not
  // spoil a finished page.
  Step();
  if (pins.Millivolts(part_.vdd) > kAbsoluteMaxMv) Violation("VDD above the absolute maximum of 4.6 V");
  const bool power = SupplyGood(pins, part_.vdd, part_.vss, part_.minMv, part_.maxMv);
  const int rst = pins.Level(part_.rst);
  const int pcl = pins.Level(part_.pcl);
  if (!power) {
    if (powered_) PowerDown();
    // The levels are followed even without power, and power-up below returns without edge
    // handling, so neither is taken for an edge.
    rst_ = rst;
    pcl_ = pcl;
    return;
  }
  if (!powered_) {
    powered_ = true;
    // RST at this moment decides the whole power-up: if it is high the part runs, and no later
    // pulse train can enter programming until power is cycled.
    mode_ = rst == 0 ? Mode::Armed : Mode::Running;
    pulses_ = 0;
    rst_ = rst;
    pcl_ = pcl;
    return;
  }
  // RST goes before PCL: if both change in one call, the clock edge is judged in the mode the
  // reset edge leaves.
  if (rst != rst_) {
    rst_ = rst;
    RstEdge(rst);
  }
  if (pcl != pcl_) {
    pcl_ = pcl;
    if (pcl) {
      ClockRising(pins.Level(part_.pda));
    } else {
      ClockFalling();
    }
  }
}

int Lpc900Flash::Output(int pin) const {
  if (pin == part_.pda && powered_ && mode_ == Mode::Icp) return pdaOut_;
  return -1;
}

void Lpc900Flash::PowerDown() {
  if (cycle_.Running()) {
    // A part that never gets ready leaves its programmer no choice but to cut power.
    if (!faults.neverReady) Violation("power lost during a flash cycle");
    cycle_.Abort();
    if (cycleKind_ == Cycle::Page) {
      // The range stays inside code_, because target_ is page aligned and was checked against
      // codeSize before the cycle began.
      std::fill(code_.begin() + target_, code_.begin() + target_ + page_.size(), kUndefinedCell);
    } else if (cycleKind_ == Cycle::ConfigByte) {
      config_[target_] = kUndefinedCell;
    }
  }
  powered_ = false;
  mode_ = Mode::Off;
  bits_ = 0;
  shift_ = 0;
  haveCommand_ = false;
  sending_ = false;
  pdaOut_ = -1;
  mode2_ = Command::None;
  status_ = kLpc900StatusIdle;
  strayBits_ = 0;
}

// Falling edges count the pulses and rising edges change the mode. After power-up with RST low,
// the first rise gives Entering with pulses_ at 0, five falls bring it to 5, and the sixth rise
// enters Icp. A fall from Icp keeps the count, so the next rise goes straight back.
void Lpc900Flash::RstEdge(int level) {
  if (!level) {
    // A reset: the end of a pulse of the entry train, or the end of programming.
    if (cycle_.Running()) {
      Violation("reset during a flash cycle");
      cycle_.Abort();
    }
    if (mode_ == Mode::Entering || mode_ == Mode::Icp) {
      ++pulses_;
      mode_ = Mode::Entering;
    }
    bits_ = 0;
    shift_ = 0;
    haveCommand_ = false;
    sending_ = false;
    pdaOut_ = -1;
    // Forgets a page load too: a 0x48 after a reset needs a new 0x00 first.
    mode2_ = Command::None;
    return;
  }
  if (mode_ == Mode::Armed) {
    mode_ = Mode::Entering;
  } else if (mode_ == Mode::Entering && pulses_ >= kLpc900EntryPulses) {
    mode_ = Mode::Icp;
  }
}

void Lpc900Flash::ClockRising(int pda) {
  if (mode_ != Mode::Icp) {
    // A whole byte clocked at a part that never entered programming mode.
    if (++strayBits_ == 8) Violation("a frame clocked on PCL outside programming mode (no entry seen)");
    return;
  }
  // While the part sends, rising edges are the reader's sampling points and carry no input.
  if (sending_) return;
  shift_ = uint8_t(shift_ | (pda ? 1 : 0) << bits_);
  if (++bits_ < 8) return;
  const uint8_t byte = shift_;
  bits_ = 0;
  shift_ = 0;
  // Must come before the read test below, since a value byte may have bit 0 set.
  if (haveCommand_) {
    haveCommand_ = false;
    Frame(command_, byte);
    return;
  }
  if (byte & 1) {
    out_ = ReadRegister(byte);
    sending_ = true;
    // Starts at -1 so that the falling edge ending the command byte puts out bit 0.
    outBits_ = -1;
    return;
  }
  switch (byte) {
    case 0x04: case 0x08: case 0x0A: case 0x0C: case 0x0E:
      command_ = byte;
      haveCommand_ = true;
      return;
    default:
      Violation("unknown register frame " + Hex(byte));
  }
}

void Lpc900Flash::ClockFalling() {
  if (!sending_) return;
  // The first eight falling edges drive bits 0 to 7; the ninth releases PDA and lets the next
  // frame begin.
  if (++outBits_ >= 8) {
    sending_ = false;
    pdaOut_ = -1;
    return;
  }
  pdaOut_ = (out_ >> outBits_) & 1;
}

uint8_t Lpc900Flash::ReadRegister(uint8_t command) {
  switch (command) {
    case 0x0F:
      return cycle_.Running() ? kLpc900StatusBusy : status_;
    case 0x09:
      return adrl_;
    case 0x0B:
      return adrh_;
    case 0x05:
      return ReadData(true);
    case 0x0D:
      return ReadData(false);
    default:
      // The 0xFF is still shifted out, so the frame keeps its length.
      Violation("unknown register frame " + Hex(command));
      return 0xFF;
  }
}

void Lpc900Flash::Frame(uint8_t command, uint8_t value) {
  switch (command) {
    case 0x0E:
      FlashCommand(value);
      return;
    case 0x08:
      adrl_ = value;
      return;
    case 0x0A:
      adrh_ = value;
      return;
    case 0x04:
      WriteData(value, true);
      return;
    // This is 0x0C, the one command left that ClockRising lets through.
    default:
      WriteData(value, false);
      return;
  }
}

// Address 0x1400 is in sector 5, whose security byte is config_[13]. The limit of 8 keeps the
// index off the identification bytes.
bool Lpc900Flash::Secured(uint32_t address) const {
  const uint32_t sector = address / kLpc900SectorSize;
  return sector < 8 && (config_[8 + sector] & kLpc900Spedis);
}

void Lpc900Flash::FlashCommand(uint8_t code) {
  if (cycle_.Running()) {
    Violation("flash command " + Hex(code) + " while the flash is busy");
    return;
  }
  // A refusal therefore stays readable until the next command accepted while idle.
  status_ = kLpc900StatusIdle;
  switch (code) {
    case 0x00:
      mode2_ = Command::Load;
      page_.assign(part_.pageSize, 0x00);
      return;
    case 0x48: {
      const bool loaded = mode2_ == Command::Load;
      // One load serves one program attempt, even if that attempt is refused.
      mode2_ = Command::None;
      if (!loaded) {
        Violation("page program without a page load");
        return;
      }
      // The mask needs a page size that is a power of two: with 64 bytes, 0x127F becomes 0x1240.
      target_ = Address() & ~(part_.pageSize - 1);
      if (target_ >= part_.codeSize) {
        Violation("page program at " + Hex(target_, 4) + ", beyond the code");
        status_ |= kLpc900Refused;
        return;
      }
      if (Secured(target_)) {
        status_ |= kLpc900Refused;
        return;
      }
      StartCycle(Cycle::Page, kLpc900PageProgram.Of(busyTime));
      return;
    }
    case 0x6C:
      mode2_ = Command::Config;
      return;
    case 0x72:
      mode2_ = Command::None;
      StartCycle(Cycle::Erase, kLpc900GlobalErase.Of(busyTime));
      return;
    case 0x19:
      mode2_ = Command::Query;
      resultIndex_ = 0;
      // The time grows with the code and ignores busyTime: 1024 bytes take 1.024 ms.
      StartCycle(Cycle::Query, kLpc900QueryNsPerByte * part_.codeSize);
      return;
    case 0x80:
      mode2_ = Command::Read;
      return;
    default:
      mode2_ = Command::None;
      Violation("unknown flash command " + Hex(code));
  }
}

void Lpc900Flash::WriteData(uint8_t value, bool next) {
  if (cycle_.Running()) {
    Violation("data written while the flash is busy");
    return;
  }
  switch (mode2_) {
    case Command::Load:
      // Wraps within the page: with 64 bytes, FMADRL 0x40 lands at index 0.
      page_[adrl_ % part_.pageSize] = value;
      break;
    case Command::Config: {
      const uint8_t index = adrl_;
      if (index >= kLpc900ConfigBytes) {
        Violation("no configuration byte " + Hex(index));
      } else if (index >= 16) {
        status_ = kLpc900StatusIdle | kLpc900Refused;  // the identification is read only
      } else {
        // Latched because FMADRL may move on below before the cycle ends.
        target_ = index;
        configValue_ = value;
        StartCycle(Cycle::ConfigByte, kLpc900ConfigWrite.Of(busyTime));
      }
      break;
    }
    default:
      Violation("data written outside a page load or configuration access");
      return;
  }
  if (next) ++adrl_;
}

uint8_t Lpc900Flash::ReadData(bool next) {
  if (cycle_.Running()) {
    Violation("data read while the flash is busy");
    return 0xFF;
  }
  uint8_t value = 0xFF;
  switch (mode2_) {
    case Command::Config:
      if (adrl_ >= kLpc900ConfigBytes) {
        Violation("no configuration byte " + Hex(adrl_));
        return 0xFF;
      }
      value = config_[adrl_];
      if (next) ++adrl_;
      return value;
    case Command::Query:
      if (resultIndex_ >= 4) {
        Violation("more than four result bytes read");
        return 0xFF;
      }
      // A result of 0x04C11DB7 is read as 0xB7, 0x1D, 0xC1, 0x04.
      value = uint8_t(result_ >> (8 * resultIndex_));
      if (next) ++resultIndex_;
      return value;
    case Command::Read: {
      const uint32_t address = Address();
      if (address >= part_.codeSize) {
        Violation("code read at " + Hex(address, 4) + ", beyond the code");
        return 0xFF;
      }
      value = faults.Read(address, code_[address]);
      if (next) {
        // Carries into the high byte, so 0x01FF is followed by 0x0200.
        if (++adrl_ == 0) ++adrh_;
      }
      return value;
    }
    default:
      Violation("data read outside a read, query or configuration access");
      return 0xFF;
  }
}

// Callers set target_ and the data first, as EndCycle reads them when the time is up.
void Lpc900Flash::StartCycle(Cycle kind, uint64_t ns) {
  cycleKind_ = kind;
  cycle_.Start(clock_, ns);
}

void Lpc900Flash::EndCycle() {
  switch (cycleKind_) {
    case Cycle::Page:
      // Replaces every byte of the page, whatever it held, so no separate erase is needed.
      for (uint32_t i = 0; i < page_.size(); ++i) code_[target_ + i] = faults.Programmed(target_ + i, page_[i]);
      break;
    case Cycle::ConfigByte:
      config_[target_] = configValue_;
      break;
    case Cycle::Erase:
      std::fill(code_.begin(), code_.end(), 0x00);
      faults.ApplyStuck(code_, 0, part_.codeSize);
      // Clears the security bytes alone; the other configuration bytes survive an erase.
      std::fill(config_.begin() + 8, config_.begin() + 16, 0x00);
      break;
    case Cycle::Query:
      result_ = Crc32(code_);
      break;
    case Cycle::None:
      break;
  }
  cycleKind_ = Cycle::None;
}
