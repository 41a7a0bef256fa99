/*
 * Decodes the host's port writes, register 0x12 writes and command bytes into bus cycles on the
 * flash part, and keeps simulated time moving with them. Ports 3 to 5 build counter_ and port 2
 * sets signals_, so both must be right before a command in Execute writes, programs or reads at
 * the counter. The older path instead collects an address from edges of signal 2 and writes on the
 * rising edge of signal 4. Both paths pass CanWrite before a write and share Write, so the bus
 * rules and the cycle time are the same for each.
 */
#include "sim/config_firmware_hub.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/flash_hub.h"

namespace {

constexpr uint8_t kCommandCycle = 0x4C;
constexpr uint8_t kProgramStatus = 0x3D;
constexpr uint8_t kProgramJedec = 0x3C;
constexpr uint8_t kRead1024 = 0x37;
constexpr size_t kReadBytes = 1024;

constexpr uint64_t kWriteCycleNs = 250;
constexpr uint64_t kReadCycleNs = 250;
constexpr uint64_t kPollNs = 1'000;

// Signals on port 2 and the socket pins they drive (0: none).
constexpr int kDirection = 1;
constexpr int kRowColumn = 2;
constexpr int kOutputEnable = 3;
constexpr int kWriteEnable = 4;
[[maybe_unused]] constexpr int kReset = 6;  // reaches RST# through kSignalPin
constexpr int kSignalPin[8] = {0, 49, 35, 28, 27, 0, 6, 0};
constexpr int kHeldHighPin = 33;
constexpr int kFunction = 17;
// DQ0..DQ7 and A0..A10 at their socket pins.
constexpr int kDataPins[8] = {17, 18, 19, 21, 22, 23, 24, 25};
constexpr int kAddressPins[11] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 34};

// The row carries address bits 0..10, the column bits 11..21.
constexpr int kRowBits = 11;
// Eleven ones, 0x7FF: for 0x5555 the row half is 0x555 and the column half, the address shifted
// right by 11, is 0xA.
constexpr uint32_t kRowMask = (1u << kRowBits) - 1;

// The older cycle's address codes in register 0x12.
struct OldCode {
  uint8_t code;
  uint32_t address;
  bool row;
};
constexpr OldCode kOldCodes[] = {{0x39, 0x5555, true}, {0x29, 0x5555, false}, {0x59, 0x2AAA, true}, {0x49, 0x2AAA, false}};

class FirmwareHubConfiguration : public SimConfiguration {
 public:
  std::string Name() const override { return "i82802"; }

  // The length includes the command byte, so a result of 2 is what lets Execute read b[1]. The
  // cases here and in Execute must stay the same set.
  size_t CommandLength(const uint8_t* b, size_t) const override {
    switch (b[0]) {
      case kRead1024: return 1;
      case kCommandCycle:
      case kProgramStatus:
      case kProgramJedec: return 2;
      default: return 0;
    }
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    Start(p);
    switch (b[0]) {
      case kCommandCycle:
        p.Trace("hub command " + Hex(b[1]) + " at " + Hex(counter_, 6));
        // The cycle leaves counter_ alone, so the host can send several commands to one address
        // without loading it again.
        if (CanWrite(p, "command cycle")) Write(p, counter_, b[1]);
        return;
      case kProgramStatus:
      case kProgramJedec:
        // One line per byte: built only for a record that keeps it.
        if (p.recording || p.traceLog) p.Trace("hub program " + Hex(counter_, 6) + " = " + Hex(b[1]));
        // A refused program does not move counter_: the next byte would go to the same address.
        if (CanWrite(p, "program cycle")) Program(p, b[0] == kProgramJedec, b[1]);
        return;
      case kRead1024:
        Read(p);
        return;
    }
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t v) override {
    Start(p);
    if (port >= 3 && port <= 5) {
      const int shift = 8 * (port - 3);
      // Clears one byte of the counter and puts v there. With 0xABCDEF loaded, 0x12 on port 4
      // (shift 8) gives 0xAB12EF, so the three ports may be written in any order.
      counter_ = (counter_ & ~(0xFFu << shift)) | uint32_t(v) << shift;
    } else if (port == 0) {
      oldData_ = v;
    } else if (port == 2) {
      // The low seven bits are the signal number and the top bit its level: 0x82 raises signal 2,
      // 0x02 lowers it.
      Signal(p, v & 0x7F, v >> 7);
    } else {
      p.errors.push_back("i82802: port " + std::to_string(port) + " is not used by this configuration");
    }
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t v) override {
    if (reg != 0x12) return;
    Start(p);
    for (const OldCode& c : kOldCodes) {
      if (c.code == v) {
        // Only remembers the code; nothing is latched until signal 2 changes.
        presented_ = c;
        hasPresented_ = true;
        return;
      }
    }
    p.errors.push_back("i82802: register 0x12 = " + Hex(v) + " is no address code of the older cycle");
  }

 private:
  // The bitstream takes the socket when its first command arrives.
  void Start(SimProgrammer& p) {
    if (started_) return;
    started_ = true;
    // With signals 1 and 3 both high neither reads nor writes are allowed, so the host must lower
    // one of them first. Index 0 is no signal.
    for (int n = 1; n <= 7; ++n) signals_[n] = 1;
    for (int pin : kSignalPin) {
      if (pin && pin <= kSocketPins) p.pins[pin].driven = 1;
    }
    p.pins[kHeldHighPin].driven = 1;
    // The chip is told once, after all the pins have their levels, so it sees no half-set state.
    p.PinsChanged();
  }

  // Null when the socket is empty or holds another kind of chip; each caller has to allow for
  // that.
  FirmwareHubChip* Chip(SimProgrammer& p) const { return dynamic_cast<FirmwareHubChip*>(p.chip()); }

  void Signal(SimProgrammer& p, int n, int level) {
    if (n < 1 || n > 7) {
      p.errors.push_back("i82802: port 2 = " + Hex(uint8_t(n | level << 7)) + " names no signal");
      return;
    }
    // The old level is kept because Latch and OldWrite act on edges: sending the same level twice
    // latches or writes nothing the second time.
    const int was = signals_[n];
    signals_[n] = level;
    const int pin = kSignalPin[n];
    if (pin && pin <= kSocketPins) {
      p.pins[pin].driven = int8_t(level);
      p.PinsChanged();
    }
    if (n == kRowColumn && was != level) Latch(p, level);
    if (n == kWriteEnable && was == 0 && level == 1) OldWrite(p);
  }

  // R/C# falling takes the row half, rising the column half of what register 0x12 presents.
  void Latch(SimProgrammer& p, int level) {
    // Signal 2 may move freely while no address code has been presented, without an error.
    if (!hasPresented_) return;
    // A low level must meet a row code and a high level a column code. A mismatch keeps the halves
    // latched earlier.
    if (presented_.row != (level == 0)) {
      p.errors.push_back(std::string("i82802: R/C# ") + (level ? "rose" : "fell") + " while register 0x12 presents a " +
                         (presented_.row ? "row" : "column") + " half");
      return;
    }
    const uint32_t half = presented_.row ? presented_.address & kRowMask : presented_.address >> kRowBits;
    if (presented_.row) {
      oldRow_ = half;
      hasRow_ = true;
    } else {
      oldColumn_ = half;
      hasColumn_ = true;
    }
  }

  void OldWrite(SimProgrammer& p) {
    p.Trace("hub older cycle " + Hex(oldData_));
    // The two flags are not cleared after a write, so a further cycle without new latching goes to
    // the same address.
    if (!hasRow_ || !hasColumn_) {
      p.errors.push_back("i82802: older write cycle before a row and a column were latched");
      return;
    }
    // Joins the halves again: 0xA shifted left by 11 is 0x5000, and with row 0x555 that gives
    // 0x5555.
    if (CanWrite(p, "older write cycle")) Write(p, oldColumn_ << kRowBits | oldRow_, oldData_);
  }

  bool CanWrite(SimProgrammer& p, const char* what) {
    if (signals_[kDirection] == 0 && signals_[kOutputEnable] == 1) return true;
    p.errors.push_back(std::string("i82802: ") + what + " with the data lines " +
                       (signals_[kDirection] ? "released (signal 1 high)" : "driven but OE# low (signal 3 low)"));
    return false;
  }

  void Write(SimProgrammer& p, uint32_t address, uint8_t data) {
    if (FirmwareHubChip* chip = Chip(p)) chip->BusWrite(address, data);
    // Time passes even with no part in the socket.
    p.Advance(kWriteCycleNs);
  }

  uint8_t ReadCycle(SimProgrammer& p, uint32_t address) {
    FirmwareHubChip* chip = Chip(p);
    uint8_t value = chip ? chip->BusRead(address) : 0xFF;
    p.Advance(kReadCycleNs);
    return value;
  }

  // Runs the unlock or setup cycles, then the data cycle, then the wait. The order is the part's
  // command protocol: data sent without the cycles before it would not be taken as a program. The
  // caller has already checked the signals.
  void Program(SimProgrammer& p, bool jedec, uint8_t data) {
    const uint32_t address = counter_;
    if (jedec) {
      Write(p, 0x5555, 0xAA);
      Write(p, 0x2AAA, 0x55);
      Write(p, 0x5555, 0xA0);
    } else {
      Write(p, address, 0x40);
    }
    Write(p, address, data);
    WaitReady(p, jedec, address);
    // Moves on even after a timeout, and wraps from 0xFFFFFF to 0.
    counter_ = (counter_ + 1) & 0xFFFFFF;
  }

  // The bitstream's own wait: the status register's bit 7, or DQ6 that stops toggling.
  void WaitReady(SimProgrammer& p, bool jedec, uint32_t address) {
    const FirmwareHubChip* chip = Chip(p);
    uint64_t waited = 0;
    // This first read is the base for the DQ6 comparison. An empty socket reads 0xFF, which has
    // bit 7 set and never toggles, so neither kind of wait runs to the limit there.
    uint8_t last = ReadCycle(p, address);
    while (waited < kHubProgramLimitNs) {
      if (!jedec && (last & 0x80)) return;
      // Jumps to the end of the part's busy time instead of polling through it: 20,000 ns busy is
      // one step, and 0 becomes the 1,000 ns minimum. The next line trims the step so that waited
      // cannot pass the limit.
      uint64_t step = std::max(kPollNs, chip ? chip->BusyFor() : 0);
      step = std::min(step, kHubProgramLimitNs - waited);
      p.Advance(step);
      waited += step;
      const uint8_t now = ReadCycle(p, address);
      // Bit 6 differing between two reads, such as 0x40 then 0x00, means still busy; two equal
      // values end the wait.
      if (jedec && !((now ^ last) & 0x40)) return;
      last = now;
    }
    p.Trace("hub program not ready after " + std::to_string(kHubProgramLimitNs / 1000) + " us");
  }

  void Read(SimProgrammer& p) {
    p.Trace("hub read 1024 from " + Hex(counter_, 6));
    // The block is queued even when the read is refused, so the host still gets its 1024 bytes,
    // all 0xFF, and counter_ stays where it was.
    std::vector<uint8_t> block(kReadBytes, 0xFF);
    if (signals_[kDirection] == 1 && signals_[kOutputEnable] == 0) {
      for (uint8_t& byte : block) {
        byte = ReadCycle(p, counter_);
        counter_ = (counter_ + 1) & 0xFFFFFF;
      }
    } else {
      p.errors.push_back(std::string("i82802: read with ") +
                         (signals_[kDirection] ? "OE# high (signal 3 high)" : "the data lines driven (signal 1 low)"));
    }
    p.QueueIn(std::move(block));
  }

  bool started_ = false;
  int signals_[8] = {};
  uint32_t counter_ = 0;
  uint8_t oldData_ = 0xFF;
  // State of the older cycle: the code last presented, then the halves latched from it. The flags
  // are needed because 0 is a valid half.
  OldCode presented_{};
  bool hasPresented_ = false;
  uint32_t oldRow_ = 0, oldColumn_ = 0;
  bool hasRow_ = false, hasColumn_ = false;
};

}  // namespace

std::unique_ptr<SimConfiguration> MakeFirmwareHubConfiguration() {
  return std::make_unique<FirmwareHubConfiguration>();
}

SimPinMap FirmwareHubPinMap() {
  SimPinMap map = EmptySimPinMap(kFunction);
  for (size_t i = 0; i < std::size(kDataPins); ++i) map.out[0][i] = uint8_t(kDataPins[i]);
  // Eleven address lines: the list runs on from y1 into y2.
  for (size_t i = 0; i < std::size(kAddressPins); ++i) map.out[1 + i / 8][i % 8] = uint8_t(kAddressPins[i]);
  for (size_t r = 0; r < 4; ++r) map.in[r] = map.out[r];
  map.in[4] = map.out[5];
  for (size_t n = 0; n < std::size(kSignalPin); ++n) map.bus[n] = uint8_t(kSignalPin[n]);
  map.bus[8] = 0;
  map.dir0 = uint8_t(kSignalPin[kDirection]);
  map.high[0] = kHeldHighPin;
  return map;
}

void InsertFirmwareHub(SimProgrammer& sim, std::shared_ptr<FirmwareHubChip> chip, uint64_t badSocketPins) {
  sim.InsertChip(std::move(chip), kFirmwareHubRow, badSocketPins);
}
