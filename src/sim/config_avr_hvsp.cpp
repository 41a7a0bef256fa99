/*
 * Simulates the engine that clocks high-voltage serial frames into an 8-pin AVR, and supplies its
 * socket wirings and pin maps. Port writes store the two outgoing bytes, and a rise of the frame
 * line shifts both out while gathering the chip's answer, which a later capture command puts in
 * the reply. Both bytes must therefore be written before the frame line rises, and the capture
 * must come before another frame replaces the answer.
 */
#include "sim/config_avr_hvsp.h"

#include <string>

#include "sim/chips/chip_common.h"

namespace {

constexpr uint8_t kCapture = 0x02;
constexpr uint8_t kLineRegister = 0x12;
constexpr uint8_t kLineHigh = 0x80;
constexpr int kResetLine = 4;
constexpr int kFrameLine = 5;
constexpr int kSiiPort = 0;
constexpr int kSdiPort = 1;
constexpr int kFrameBits = 11;
constexpr uint8_t kModeSlot = 49;
// Each register or port write takes the engine about this long.
constexpr uint64_t kLineNs = 1'000;

class AvrHvspEngine : public SimConfiguration {
 public:
  explicit AvrHvspEngine(const AvrHvspWiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == kCapture ? 1 : 0; }

  // The command byte needs no check, since CommandLength gives a length to kCapture alone.
  // Capturing leaves sdoByte_ in place, so a repeat returns the same byte, and 0 comes back before
  // the first frame.
  void Execute(SimProgrammer& p, const uint8_t*, size_t) override {
    p.Latch(sdoByte_);
    p.Trace("hvsp sdo " + Hex(sdoByte_));
    p.Advance(kLineNs);
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    if (port == kSiiPort) {
      sii_ = value;
    } else if (port == kSdiPort) {
      sdi_ = value;
    } else {
      p.errors.push_back("port " + std::to_string(port) + " reaches nothing in " + w_.name);
      return;
    }
    Rest(p);
    p.Advance(kLineNs);
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (ProgrammerOwnRegister(reg)) return;
    if (reg != kLineRegister) {
      p.errors.push_back("register " + Hex(reg) + " reaches nothing in " + w_.name);
      return;
    }
    const int line = value & ~kLineHigh;
    const bool high = value & kLineHigh;
    if (line < 1 || line > kFrameLine) {
      p.errors.push_back("line " + std::to_string(line) + " does not exist in " + w_.name);
      return;
    }
    Rest(p);
    if (line == kResetLine) {
      // Raising /RESET does not end the hold; only Frame clears it. SDO is driven before /RESET,
      // so it is already low when /RESET falls.
      if (!high) holdSdo_ = true;
      p.DrivePin(w_.sdo, holdSdo_ ? 0 : -1);
      p.DrivePin(w_.reset, high ? 1 : 0);
    } else if (line == kFrameLine) {
      // Only a low-to-high change starts a frame, so a second 0x85 without 0x05 between them
      // clocks nothing.
      if (high && !frameLine_) Frame(p);
      frameLine_ = high;
    }
    p.Advance(kLineNs);
  }

 private:
  // SCI, SII and SDI at 0 between frames.
  void Rest(SimProgrammer& p) {
    for (int pin : {w_.sci, w_.sii, w_.sdi}) p.DrivePin(pin, 0);
  }

  void Frame(SimProgrammer& p) {
    holdSdo_ = false;
    p.DrivePin(w_.sdo, -1);
    uint8_t sdo = 0;
    for (int k = 0; k < kFrameBits; ++k) {
      // Clocks 1 to 8 carry bits 7 to 0: with sii_ 0x4C, clock 2 sends bit 6, a 1.
      const bool data = k >= 1 && k <= 8;
      p.DrivePin(w_.sii, data ? int8_t(sii_ >> (8 - k) & 1) : 0);
      p.DrivePin(w_.sdi, data ? int8_t(sdi_ >> (8 - k) & 1) : 0);
      p.Advance(kAvrHvspBitNs / 2);
      // SDO runs one clock ahead of the outgoing bits: its bit 7 is read at k = 0, during the
      // leading 0.
      if (k < 8) sdo = uint8_t(sdo << 1 | p.PinLevel(w_.sdo));
      p.DrivePin(w_.sci, 1);
      p.Advance(kAvrHvspBitNs / 2);
      p.DrivePin(w_.sci, 0);
    }
    sdoByte_ = sdo;
    p.Trace("hvsp frame sii " + Hex(sii_) + " sdi " + Hex(sdi_) + " sdo " + Hex(sdo));
  }

  AvrHvspWiring w_;
  uint8_t sii_ = 0, sdi_ = 0;
  uint8_t sdoByte_ = 0;
  bool frameLine_ = false;
  bool holdSdo_ = false;
};

}  // namespace

const std::vector<AvrHvspWiring>& AvrHvspWirings() {
  // /RESET, SCI, SII, SDI, SDO, VCC, GND, pin 1. The ATtiny13's wiring is the
  // ATtiny12's in the standard place.
  static const std::vector<AvrHvspWiring> wirings = {
      {"Atiny12", 11, 12, 28, 27, 29, 30, 14, 11},    {"Atiny12std", 17, 18, 22, 21, 23, 24, 20, 17},
      {"Atiny15", 11, 13, 28, 27, 29, 30, 14, 11},    {"Atiny15std", 17, 19, 22, 21, 23, 24, 20, 17},
      {"Atiny13std", 17, 18, 22, 21, 23, 24, 20, 17},
  };
  return wirings;
}

// The match is exact, and null means an unknown name. The pointer stays valid because the table is
// a static that is never changed.
const AvrHvspWiring* FindAvrHvspWiring(const std::string& name) {
  for (const AvrHvspWiring& w : AvrHvspWirings()) {
    if (name == w.name) return &w;
  }
  return nullptr;
}

std::unique_ptr<SimConfiguration> MakeAvrHvspConfiguration(const AvrHvspWiring& wiring) {
  return std::make_unique<AvrHvspEngine>(wiring);
}

SimPinMap AvrHvspPinMap(const AvrHvspWiring& wiring) {
  SimPinMap map = EmptySimPinMap(7);
  // List positions follow the line numbers of register 0x12, so /RESET sits at index 4.
  SetPins(map.bus, {0, 0, 0, 0, wiring.reset, kModeSlot});
  map.dir13 = kModeSlot;
  map.sck = uint8_t(wiring.sci);
  map.sdi = uint8_t(wiring.sii);
  map.sdi2 = uint8_t(wiring.sdi);
  map.sdo = uint8_t(wiring.sdo);
  SetPins(map.low, {wiring.vcc});
  // The texts' "sdi2=" also reads as "i2=": input row i2 starts with SDI.
  map.in[2][0] = uint8_t(wiring.sdi);
  return map;
}

