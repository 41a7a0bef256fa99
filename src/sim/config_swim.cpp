/*
 * Decodes a SWIM bridge's byte stream into readable trace lines, without toggling the SWIM pin
 * itself. The last mode command decides whether a 0x5C byte is a command code or an argument. A
 * read or write code is held in pending_ while Data gathers its arguments in args_, and the
 * operation is traced when the last one arrives. The reset line is separate: it follows bit 0 of
 * port 0 and is the one pin driven here.
 */
#include "sim/config_swim.h"

#include <cstdio>

#include "sim/config_uart_bridge.h"

namespace {

constexpr uint8_t kMode = 0x4A;
constexpr uint8_t kSwimByte = 0x5C;
constexpr uint8_t kLineLow = 0x64;
constexpr uint8_t kLineHigh = 0x65;
constexpr uint8_t kExtended = 0x4F;
constexpr uint8_t kPulses = 0x20;
constexpr uint8_t kUartSend = 0x68;
constexpr uint8_t kUartCapture = 0x69;
constexpr uint8_t kCommandMode = 6;
constexpr uint8_t kDataMode = 11;

std::string Hex(unsigned v, int digits = 2) {
  char text[16];
  // The width is a minimum with leading zeros, so Hex(0x8000, 6) gives 0x008000.
  std::snprintf(text, sizeof text, "0x%0*X", digits, v);
  return text;
}

class Swim : public SimConfiguration {
 public:
  explicit Swim(const SwimWiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t available) const override {
    switch (b[0]) {
      case kLineLow:
      case kLineHigh:
      case kUartCapture:
        return 1;
      case kMode:
      case kSwimByte:
      case kUartSend:
        return 2;
      case kExtended:
        // The second byte selects the operation, so with one byte available the length cannot be
        // told yet and 0 is returned.
        return available >= 2 && b[1] == kPulses ? 4 : 0;
      default:
        return 0;
    }
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    switch (b[0]) {
      case kLineLow:
      case kLineHigh:
        p.Trace(std::string("swim line ") + (b[0] == kLineLow ? "0x64" : "0x65"));
        return;
      case kMode:
        // A refused mode leaves data_ as it was, so later bytes are still read in the previous
        // mode.
        if (b[1] != kCommandMode && b[1] != kDataMode) {
          p.errors.push_back("swim mode " + std::to_string(b[1]) + ": not modelled");
          return;
        }
        data_ = b[1] == kDataMode;
        p.Trace(data_ ? "swim data" : "swim command");
        return;
      case kSwimByte:
        data_ ? Data(p, b[1]) : Command(p, b[1]);
        return;
      case kUartSend:
        p.Trace("swim: uart byte " + Hex(b[1]) + " ignored");
        return;
      case kUartCapture:
        p.Trace("swim: uart capture 0x00");
        p.Latch(0x00);
        return;
      default:
        // Reached for 0x4F, the remaining opcode with a length. The count is sent high byte first:
        // 0x01 0x2C is 300 pulses.
        p.Trace("swim pulses " + std::to_string(b[2] << 8 | b[3]));
        return;
    }
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    // A wiring with 0 for reset has no such pin, and the write is then ignored.
    if (port != 0 || !w_.reset) return;
    p.pins[w_.reset].driven = int8_t(value & 1);
    p.Trace(std::string("swim reset ") + (value & 1 ? "high" : "low"));
    p.PinsChanged();
  }

 private:
  void Command(SimProgrammer& p, uint8_t code) {
    // A pending code counts as unfinished even before its first argument. The old operation is
    // reported and dropped, and the new code is still carried out.
    if (!args_.empty() || pending_) {
      p.errors.push_back("swim command " + std::to_string(code) + " before the last one's arguments");
    }
    args_.clear();
    pending_ = 0;
    switch (code) {
      case 0:
        p.Trace("swim SRST");
        return;
      case 1:
      case 2:
        // Nothing is traced yet, because the count and address are still to come.
        pending_ = code;
        return;
      default:
        p.errors.push_back("swim command " + std::to_string(code) + ": not modelled");
        return;
    }
  }

  void Data(SimProgrammer& p, uint8_t byte) {
    if (!pending_) {
      p.errors.push_back("swim data byte " + Hex(byte) + " with no command");
      return;
    }
    args_.push_back(byte);
    // The first four bytes are the count and a 24-bit address, highest byte first: 04 00 80 00
    // means 4 bytes at 0x008000.
    if (args_.size() < 4) return;
    const size_t count = args_[0];
    const unsigned address = unsigned(args_[1]) << 16 | unsigned(args_[2]) << 8 | args_[3];
    const std::string head = (pending_ == 1 ? "swim ROTF " : "swim WOTF ") + std::to_string(count) + " at " +
                             Hex(address, 6);
    if (pending_ == 1) {
      p.Trace(head);
    } else {
      // A write also waits for its data bytes, and is traced at once if the count is 0. A read is
      // complete with its header.
      if (args_.size() < 4 + count) return;
      std::string line = head + ":";
      for (size_t i = 4; i < args_.size(); ++i) line += " " + Hex(args_[i]);
      p.Trace(line);
    }
    // Both must be reset together, or the next command would be reported as coming too early.
    args_.clear();
    pending_ = 0;
  }

  // Not a copy, so the wiring must outlive the configuration.
  const SwimWiring& w_;
  bool data_ = false;
  uint8_t pending_ = 0;
  std::vector<uint8_t> args_;
};

}  // namespace

const std::vector<SwimWiring>& SwimWirings() {
  // The cable's first line carries SWIM, its third NRST; the adapters (ours)
  // put SWIM on 10 and NRST where the boot-loader adapters have it.
  static const std::vector<SwimWiring> wirings = {
      {"stm8swim", kUartCableTxPin, kUartCableRxPin, 40, 0},
      {"stm8swim32", 10, 13, 14, 32},
      {"stm8swim48", 10, 22, 26, 48},
      {"stm8swim64", 10, 22, 0, 64},
  };
  return wirings;
}

std::unique_ptr<SimConfiguration> MakeSwimConfiguration(const SwimWiring& wiring) {
  return std::make_unique<Swim>(wiring);
}

SimPinMap SwimPinMap(const SwimWiring& w) {
  SimPinMap map = EmptySimPinMap(kSwimFunction);
  map.out[0][0] = map.in[0][0] = uint8_t(w.reset);
  // SWIM uses one wire in both directions, so input and output name the same pin.
  map.sdi = map.sdo = uint8_t(w.swim);
  if (w.supply) map.low[0] = uint8_t(w.supply);
  map.pkg = uint8_t(w.package);
  return map;
}
