/*
 * Simulates I2C serial EEPROMs edge by edge at their pins, with a table of parts to pick from.
 * Inputs() checks the supply and turns level changes into Start(), Stop(), Rising() and Falling().
 * Rising() shifts bits in; Falling() hands each whole byte to Take() and drives SDA for
 * acknowledges and read data. Take() steps through the phases and fills a page buffer, which
 * reaches memory only once a stop has started the write cycle and Settle() finds it ended.
 */
#include "sim/chips/eeprom_24c.h"

#include <algorithm>

namespace {

constexpr int kGnd = 4;
constexpr int kSda = 5;
constexpr int kScl = 6;
constexpr int kWp = 7;
constexpr int kVcc = 8;

// Where a device byte is matched, blockBits and pinBits share out its bits 1 to 3. The 24C08 needs
// ten address bits, so 0x06 supplies two above the word address and 0x08 leaves only A2 to
// compare.
Eeprom24Part Part(const char* name, uint32_t size, uint16_t page, uint8_t addressBytes,
                  uint8_t blockBits, uint8_t pinBits, int minMv = 1800) {
  Eeprom24Part part;
  part.name = name;
  part.size = size;
  part.pageSize = page;
  part.addressBytes = addressBytes;
  part.blockBits = blockBits;
  part.pinBits = pinBits;
  part.minMv = minMv;
  return part;
}

// 16 x 8 behind a command byte; 5 V only.
Eeprom24Part X24C00() {
  Eeprom24Part part = Part("X24C00", 16, 1, 0, 0x00, 0x00, 4500);
  part.commandByte = true;
  part.writeProtectPin = false;
  return part;
}

// 128 x 8, the word address in its first byte; pin 7 not connected.
Eeprom24Part X24C01() {
  Eeprom24Part part = Part("X24C01", 128, 4, 0, 0x00, 0x00, 2700);
  part.writeProtectPin = false;
  return part;
}

constexpr uint8_t kInstructionBits = 0xC0;
constexpr uint8_t kReadInstruction = 0x80;
constexpr uint8_t kWriteInstruction = 0x40;

}  // namespace

const std::vector<Eeprom24Part>& Eeprom24Parts() {
  static const std::vector<Eeprom24Part> parts = {
      // The early 128-byte parts: no device byte, the word address comes first.
      X24C00(),
      X24C01(),
      Part("24C01", 128, 8, 1, 0x00, 0x0E),
      Part("24C01A", 128, 8, 1, 0x00, 0x0E),
      Part("24C02", 256, 8, 1, 0x00, 0x0E),
      Part("24C04", 512, 16, 1, 0x02, 0x0C),
      Part("24C08", 1024, 16, 1, 0x06, 0x08),
      Part("24C16", 2048, 16, 1, 0x0E, 0x00),
      Part("24C32", 4096, 32, 2, 0x00, 0x0E),
      Part("24C64", 8192, 32, 2, 0x00, 0x0E),
      Part("24C128", 16384, 64, 2, 0x00, 0x0E),
      Part("24C256", 32768, 64, 2, 0x00, 0x0E),
      Part("24C512", 65536, 128, 2, 0x00, 0x0E),
      Part("24C1024", 131072, 256, 2, 0x02, 0x0C),
  };
  return parts;
}

// The name must match exactly, case included; an unknown one gives null. The pointer leads into
// the static table, so it stays valid.
const Eeprom24Part* FindEeprom24Part(std::string_view name) {
  for (const Eeprom24Part& part : Eeprom24Parts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

Eeprom24C::Eeprom24C(const Eeprom24Part& part) : part_(part) {
  // Addresses and page offsets are masked with size - 1 and pageSize - 1, which needs powers of
  // two. The page is also capped at 256, the length of page_ and filled_, and at the memory size,
  // so Commit() stays in bounds.
  part_.size = PowerOfTwoAtLeast(part.size);
  part_.pageSize = uint16_t(std::min(PowerOfTwoAtLeast(part.pageSize), std::min(part_.size, 256u)));
  if (part_.addressBytes > 2) part_.addressBytes = 2;
  memory.assign(part_.size, 0xFF);
}

int Eeprom24C::Output(int pin) const { return pin == kSda && powered_ && pullLow_ ? 0 : -1; }

SimSupplyWindow Eeprom24C::SupplyWindow() const { return {kVcc, part_.minMv, part_.maxMv}; }

void Eeprom24C::Advance(uint64_t ns) {
  clock_.Advance(ns);
  if (powered_) Settle();
}

void Eeprom24C::Settle() {
  if (cycle_.Ended(clock_, faults)) Commit();
}

void Eeprom24C::Commit() {
  for (int i = 0; i < part_.pageSize; ++i) {
    // Bytes of the page that were not sent keep their old contents.
    if (!filled_[size_t(i)]) continue;
    uint32_t address = pageBase_ + uint32_t(i);
    memory[address] = faults.Programmed(address, page_[size_t(i)]);
  }
  loaded_ = 0;
}

void Eeprom24C::PowerDown() {
  powered_ = false;
  // A write cut off here never reaches Commit(), so memory keeps its old bytes.
  cycle_.Abort();
  phase_ = Phase::Idle;
  pullLow_ = inAck_ = false;
  bits_ = sent_ = loaded_ = 0;
  counter_ = 0;
}

void Eeprom24C::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  if (!SupplyGood(pins, kVcc, kGnd, part_.minMv, part_.maxMv)) {
    if (powered_) PowerDown();
    return;
  }
  int scl = pins.Level(kScl);
  int master = pins.Level(kSda);
  if (!powered_) {
    powered_ = true;
    // Anywhere but where a careless reader would expect it.
    counter_ = (0x9E3779B1u * ++powerUps_ + part_.size / 2 + 0x35) & (part_.size - 1);
    if (counter_ == 0) counter_ = part_.size - 1;
    // The first levels after power-up are only recorded; compared with stale ones they could pass
    // for a clock edge or a start.
    scl_ = scl;
    sda_ = master;
    return;
  }
  // A cycle whose time has run out must land before this edge is handled, or a device byte could
  // still be refused as busy.
  Settle();
  if (scl != scl_) {
    scl_ = scl;
    if (scl) {
      // Rising() samples sda_, so it is refreshed first; Falling() may change pullLow_, so there
      // the wire is read afterwards.
      sda_ = master && !pullLow_;
      Rising();
    } else {
      Falling(pins);
      sda_ = master && !pullLow_;
    }
    return;
  }
  int sda = master && !pullLow_;
  if (sda == sda_) return;
  sda_ = sda;
  if (!scl_) return;
  if (sda) {
    Stop(pins);
  } else {
    Start();
  }
}

// Valid in any phase, so it also serves as a repeated start. counter_ is left alone: a random read
// loads it through a write device byte and word address, then restarts with a read device byte.
void Eeprom24C::Start() {
  phase_ = Phase::Device;
  bits_ = sent_ = 0;
  inAck_ = false;
  pullLow_ = false;
}

void Eeprom24C::Stop(const SimChipPins& pins) {
  // The stop's own clock counts as the first bit of a next byte.
  bool wholeBytes = bits_ <= 1 && !inAck_;
  // A stop in the middle of a byte drops the whole buffered page. One during a running cycle
  // leaves that cycle alone.
  if (phase_ == Phase::Data && loaded_ > 0 && wholeBytes && !cycle_.Running()) {
    // WP is looked at when the write would start: a protected chip takes the
    // bytes but starts no write and is ready at once.
    if (part_.writeProtectPin && pins.Level(kWp)) {
      loaded_ = 0;
    } else {
      cycle_.Start(clock_, part_.writeNs);
    }
  } else if (!cycle_.Running()) {
    loaded_ = 0;
  }
  phase_ = Phase::Idle;
  bits_ = sent_ = 0;
  inAck_ = false;
  pullLow_ = false;
}

void Eeprom24C::Rising() {
  switch (phase_) {
    case Phase::Idle:
      return;
    case Phase::Send:
      if (sent_ == 9) masterAck_ = sda_ == 0;
      return;
    default:
      if (!inAck_ && bits_ < 8) {
        shift_ = uint8_t(shift_ << 1 | sda_);
        ++bits_;
      }
      return;
  }
}

void Eeprom24C::Falling(const SimChipPins& pins) {
  switch (phase_) {
    case Phase::Idle:
      return;
    case Phase::Send:
      if (sent_ < 8) {
        // LoadSendByte() has already put out bit 7, so sent_ is 1 to 7 here; with sent_ at 3, bit
        // 4 goes out.
        pullLow_ = !((out_ >> (7 - sent_)) & 1);
        ++sent_;
      } else if (sent_ == 8) {
        pullLow_ = false;  // the master's acknowledge slot
        sent_ = 9;
      } else if (masterAck_) {
        LoadSendByte();
      } else {
        phase_ = Phase::Idle;  // no acknowledge: wait for a stop
      }
      return;
    default:
      if (inAck_) {
        // This falling edge ends the acknowledge clock. A read must put its first data bit on the
        // wire now, before the next rising edge.
        inAck_ = false;
        pullLow_ = false;
        bits_ = 0;
        phase_ = next_;
        if (phase_ == Phase::Send) LoadSendByte();
      } else if (bits_ == 8) {
        if (Take(shift_, pins)) {
          pullLow_ = true;
          inAck_ = true;
        } else {
          phase_ = Phase::Idle;  // not for us, or busy: silent until the next start
          bits_ = 0;
        }
      }
      return;
  }
}

bool Eeprom24C::DeviceMatches(uint8_t byte, const SimChipPins& pins) const {
  if ((byte & part_.codeMask) != (part_.deviceCode & part_.codeMask)) return false;
  for (int k = 1; k <= 3; ++k) {
    if ((part_.pinBits >> k & 1) && (byte >> k & 1) != (pins.Level(k) ? 1 : 0)) return false;
  }
  return true;
}

bool Eeprom24C::Take(uint8_t byte, const SimChipPins& pins) {
  uint32_t mask = part_.size - 1;
  auto beginPage = [&] {
    pageBase_ = counter_ & ~uint32_t(part_.pageSize - 1);
    loaded_ = 0;
    filled_.fill(false);
  };
  switch (phase_) {
    case Phase::Device:
      // Checking here is enough: a cycle starts only at a stop, and later phases are reached only
      // through an accepted device byte.
      if (cycle_.Running()) return false;  // writing: no acknowledge
      if (part_.commandByte) {
        const uint8_t instruction = byte & kInstructionBits;
        if (instruction != kReadInstruction && instruction != kWriteInstruction) return false;
        // For 0x94 the top bits 10 mean read, and 0x94 >> 2 masked with 15 gives address 5.
        counter_ = uint32_t(byte >> 2) & mask;
        if (instruction == kReadInstruction) {
          next_ = Phase::Send;
        } else {
          beginPage();
          next_ = Phase::Data;
        }
        return true;
      }
      if (part_.addressBytes == 0) {
        counter_ = uint32_t(byte >> 1) & mask;
        if (byte & 1) {
          next_ = Phase::Send;
        } else {
          beginPage();
          next_ = Phase::Data;
        }
        return true;
      }
      if (!DeviceMatches(byte, pins)) return false;
      if (byte & 1) {
        // Current-address read: the chip's own counter; block bits of a read
        // device byte do not load it, only those of a write do.
        next_ = Phase::Send;
      } else {
        // On a 24C04, device byte 0xA2 gives block 1; word address 0x10 then becomes 0x110.
        block_ = uint32_t(byte >> 1) & uint32_t(part_.blockBits >> 1);
        next_ = part_.addressBytes == 2 ? Phase::WordHigh : Phase::WordLow;
      }
      return true;
    case Phase::WordHigh:
      high_ = byte;
      next_ = Phase::WordLow;
      return true;
    case Phase::WordLow: {
      uint32_t address = block_ << (8 * part_.addressBytes) | byte;
      if (part_.addressBytes == 2) address |= uint32_t(high_) << 8;
      counter_ = address & mask;
      beginPage();
      next_ = Phase::Data;
      return true;
    }
    case Phase::Data: {
      // The page buffer wraps: bytes past the page's end overwrite its start.
      uint32_t offset = counter_ & uint32_t(part_.pageSize - 1);
      page_[offset] = byte;
      filled_[offset] = true;
      ++loaded_;
      // With 8-byte pages, a write from 0x0E has base 0x08: its bytes go to 0x0E, 0x0F, then 0x08.
      counter_ = pageBase_ | ((offset + 1) & uint32_t(part_.pageSize - 1));
      next_ = Phase::Data;
      return true;
    }
    default:
      return false;
  }
}

void Eeprom24C::LoadSendByte() {
  out_ = faults.Read(counter_, memory[counter_]);
  // The counter moves on as the byte is loaded, so a read broken off midway has still used up that
  // address.
  counter_ = (counter_ + 1) & (part_.size - 1);  // sequential reads wrap at the end of memory
  pullLow_ = !(out_ & 0x80);
  sent_ = 1;
}
