/*
 * Simulates a serial programming interface that uses a clock, a data and a reset pin. Inputs
 * checks supply and programming voltage, then turns clock changes into edges: rising ones collect
 * bits into bytes for Command or Operand, falling ones shift out a byte that Read fetched. To
 * program, the address and data latch are loaded, then one command begins a pulse and another ends
 * it, and EndPulse changes the cell if the pulse was long enough. Leave drops the frame state when
 * supply or programming voltage goes.
 */
#include "sim/chips/p87lp76x.h"

#include <algorithm>

const std::vector<P87lp76xPart>& P87lp76xParts() {
  static const std::vector<P87lp76xPart> parts = {
      {"P87LP760", 14, 1024, 11, 3, 2, 12, 13, 0x60},
      {"P87LP761", 16, 2048, 12, 4, 3, 13, 14, 0x61},
      {"P87LP762", 20, 2048, 15, 5, 4, 16, 17, 0x62},
  };
  return parts;
}

const P87lp76xPart* FindP87lp76xPart(std::string_view name) {
  for (const P87lp76xPart& part : P87lp76xParts()) {
    // Equal lengths keep the index below in range. Just the argument is folded to upper case, so
    // names in the table must be upper case to be found.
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

P87lp76x::P87lp76x(const P87lp76xPart& part) : part_(part), code_(part.codeSize, 0xFF) {
  user_.fill(0xFF);
  id_ = {kP87lp76xManufacturer, part.derivative};
}

// Returns null where no memory answers, so callers must test the result. The identification bytes
// are included for reading; EndPulse refuses them itself.
uint8_t* P87lp76x::Cell(uint32_t address) {
  if (address < code_.size()) return &code_[address];
  if (address >= kP87lp76xIdAddress && address < kP87lp76xIdAddress + 2) return &id_[address - kP87lp76xIdAddress];
  if (address >= kP87lp76xUserAddress && address < kP87lp76xUserAddress + kP87lp76xUserSize) {
    return &user_[address - kP87lp76xUserAddress];
  }
  if (address >= kP87lp76xConfigAddress && address < kP87lp76xConfigAddress + 2) {
    return &config_[address - kP87lp76xConfigAddress];
  }
  return nullptr;
}

void P87lp76x::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  const bool power = SupplyGood(pins, part_.vdd, part_.vss, part_.minMv, part_.maxMv);
  const int vpp = pins.Millivolts(part_.rst);
  const int clk = pins.Level(part_.clock);
  if (vpp > kP87lp76xMaxVppMv) Violation("RST at " + std::to_string(vpp) + " mV, above the programming voltage");
  if (!power) {
    if (vpp >= kP87lp76xMinVppMv) {
      Violation(powered_ ? "VDD lost while RST carries the programming voltage"
                         : "programming voltage on RST before VDD");
    }
    if (powered_) Leave();
    powered_ = false;
    clk_ = clk;
    return;
  }
  powered_ = true;
  const bool programming = vpp >= kP87lp76xMinVppMv;
  // Settled before the clock edge, so a rising edge that arrives together with the programming
  // voltage already counts as a programming bit.
  if (programming != programming_) {
    if (!programming) Leave();
    programming_ = programming;
  }
  if (clk != clk_) {
    clk_ = clk;
    if (clk) {
      ClockRising(pins.Level(part_.data));
    } else {
      ClockFalling();
    }
  }
}

int P87lp76x::Output(int pin) const {
  if (pin == part_.data && programming_) return dataOut_;
  return -1;
}

void P87lp76x::Leave() {
  if (pulse_) Violation("programming voltage removed during a programming pulse");
  programming_ = false;
  pulse_ = false;
  // A half-received byte is thrown away, but address_ and latch_ keep their values. An open pulse
  // programs nothing.
  bits_ = 0;
  shift_ = 0;
  pendingCommand_ = 0;
  sending_ = false;
  dataOut_ = -1;
  strayBits_ = 0;
}

void P87lp76x::ClockRising(int data) {
  if (!programming_) {
    if (++strayBits_ == 8) Violation("a frame clocked while RST carries no programming voltage");
    return;
  }
  if (sending_) return;
  // Bits arrive lowest first: 0, 0, 0, 1, 0, 0, 0, 0 makes 0x08.
  shift_ = uint8_t(shift_ | (data ? 1 : 0) << bits_);
  if (++bits_ < 8) return;
  const uint8_t byte = shift_;
  bits_ = 0;
  shift_ = 0;
  if (pendingCommand_) {
    const uint8_t command = pendingCommand_;
    pendingCommand_ = 0;
    Operand(command, byte);
  } else {
    Command(byte);
  }
}

void P87lp76x::ClockFalling() {
  if (!sending_) return;
  // Command sets outBits_ to -1 on a rising edge, so the next falling edge presents bit 0 and the
  // eighth presents bit 7. The ninth releases the line; the eight rising edges in between are
  // ignored by ClockRising.
  if (++outBits_ >= 8) {
    sending_ = false;
    dataOut_ = -1;
    return;
  }
  dataOut_ = (out_ >> outBits_) & 1;
}

void P87lp76x::Command(uint8_t byte) {
  // Refusing other commands keeps address and latch fixed until the pulse ends.
  if (pulse_ && byte != 0x0E) {
    Violation("command " + Hex(byte) + " during a programming pulse");
    return;
  }
  switch (byte) {
    case 0x08: case 0x0A: case 0x02:
      pendingCommand_ = byte;
      return;
    case 0x04:
      out_ = Read();
      sending_ = true;
      outBits_ = -1;
      return;
    case 0x06:
      ++address_;
      return;
    case 0x0C:
      pulse_ = true;
      pulseStart_ = clock_.Now();
      return;
    case 0x0E:
      if (!pulse_) {
        Violation("end of a programming pulse that never began");
        return;
      }
      EndPulse();
      return;
    default:
      Violation("unknown command " + Hex(byte));
  }
}

void P87lp76x::Operand(uint8_t command, uint8_t value) {
  if (command == 0x08) {
    // Replaces one half of the address: 0x1234 with operand 0x56 becomes 0x1256.
    address_ = uint16_t((address_ & 0xFF00) | value);
  } else if (command == 0x0A) {
    address_ = uint16_t((address_ & 0x00FF) | value << 8);
  } else {
    latch_ = value;
  }
}

uint8_t P87lp76x::Read() {
  uint8_t* cell = Cell(address_);
  if (!cell) {
    Violation("read at " + Hex(address_, 4) + ", where the part has no memory");
    return 0xFF;
  }
  // A cleared protection bit hides the code alone; the other areas stay readable.
  if (address_ < code_.size() && !(ConfigWord() & kP87lp76xSb2)) return 0xFF;
  return faults.Read(address_, *cell);
}

void P87lp76x::EndPulse() {
  pulse_ = false;
  const uint64_t width = clock_.Now() - pulseStart_;
  if (width < kP87lp76xMinPulseNs) {
    Violation("programming pulse of " + Duration(width) + ", shorter than " + Duration(kP87lp76xMinPulseNs));
    return;
  }
  uint8_t* cell = Cell(address_);
  if (!cell) {
    Violation("programming pulse at " + Hex(address_, 4) + ", where the part has no memory");
    return;
  }
  if (address_ >= kP87lp76xIdAddress && address_ < kP87lp76xIdAddress + 2) {
    Violation("programming pulse at the identification");
    return;
  }
  const bool locked = !(ConfigWord() & kP87lp76xSb1);
  // Dropped without a report. The configuration bytes stay programmable on a locked part. Below,
  // the AND can only clear bits: 0xF3 with latch 0x5A gives 0x52, before planted faults.
  if (locked && address_ < kP87lp76xConfigAddress) return;
  *cell = faults.Programmed(address_, uint8_t(*cell & latch_));
}
