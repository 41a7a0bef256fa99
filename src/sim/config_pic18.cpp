#include "sim/config_pic18.h"

#include <cstdio>

#include "sim/config_pic_icsp.h"

namespace {

constexpr uint8_t kLatchRead = 0x03;
constexpr uint8_t kTimedHold = 0x44;
constexpr uint8_t kControlLineRegister = 0x12;
constexpr int kCommandBits = 4;
constexpr int kOperandBits = 16;
constexpr int kHeldClock = 4;  // the command clock a programming hold stretches

std::string Hex(unsigned v, int digits = 2) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%0*X", digits, v);
  return text;
}

bool IsRead(unsigned command) { return command == 2 || (command >= 8 && command <= 11); }

class Pic18Engine : public SimConfiguration {
 public:
  explicit Pic18Engine(const Pic18Wiring& wiring) : wiring_(wiring) {
    // The second engine shares the clock and data pins. It exists only for rows marked midrange,
    // so each later use tests the pointer first.
    if (wiring.midrange) midrange_ = MakePicIcspEngine(PicIcspWiring{wiring.name, wiring.clockPin, wiring.dataPin});
  }

  std::string Name() const override { return wiring_.name; }

  size_t CommandLength(const uint8_t* b, size_t n) const override {
    switch (b[0]) {
      case kLatchRead: return 1;
      case kTimedHold: return 2;
      default: return midrange_ ? midrange_->CommandLength(b, n) : 0;
    }
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t n) override {
    if (b[0] != kLatchRead && b[0] != kTimedHold && midrange_) {
      midrange_->Execute(p, b, n);
      return;
    }
    if (b[0] == kLatchRead) {
      // A missing read is reported, but a byte is still latched: 0xFF before the first read, later
      // the previous byte.
      if (!readValid_) p.errors.push_back("0x03 without a read frame in " + std::string(wiring_.name));
      p.Latch(read_);
      readValid_ = false;
      return;
    }
    if (b[0] == kTimedHold) {
      holdNs_ = uint64_t(b[1]) * kPic18HoldUnitNs;
      timedHold_ = true;
      p.Trace("pic18 hold " + std::to_string(b[1]));
    }
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (midrange_ && reg != kControlLineRegister) midrange_->RegisterWritten(p, reg, value);
    if (reg != kControlLineRegister) return;
    const int line = value & 0x7F;
    const int level = (value & 0x80) ? 0 : 1;
    if (line < 1 || line > 4) {
      p.errors.push_back("control line " + std::to_string(line) + " not wired in " + wiring_.name);
      return;
    }
    const int before = lines_[line];
    lines_[line] = level;
    if (line == 1 && before == 1 && level == 0) Frame(p);
    // After a timed hold holding_ is already false, so this rise does not send the operand a
    // second time.
    if (line == 4 && before == 0 && level == 1 && holding_) EndHold(p);
  }

 private:
  void Rise(SimProgrammer& p, int data) {
    p.DrivePin(wiring_.dataPin, data);
    p.DrivePin(wiring_.clockPin, 1);
    p.Advance(kPic18HalfClockNs);
  }
  void Fall(SimProgrammer& p) {
    p.DrivePin(wiring_.clockPin, 0);
    p.Advance(kPic18HalfClockNs);
  }

  void Frame(SimProgrammer& p) {
    if (holding_) {
      p.errors.push_back("frame during a programming hold in " + std::string(wiring_.name));
      return;
    }
    // Both values are kept as members because further port writes can arrive during a hold, before
    // the operand is sent.
    command_ = p.ports[0] & 0x0F;
    operand_ = unsigned(p.ports[1]) | unsigned(p.ports[3]) << 8;
    const bool held = lines_[4] == 0;
    for (int k = 0; k < kCommandBits; ++k) {
      Rise(p, (command_ >> k) & 1);
      // At k = 3 the clock has risen and not yet fallen, so leaving here keeps it high; EndHold
      // supplies the missing fall and then the operand.
      if (held && k + 1 == kHeldClock) {
        holding_ = true;
        if (timedHold_) {
          p.Trace("pic18 " + Hex(command_, 1) + " held");
          p.Advance(holdNs_);
          timedHold_ = false;
          EndHold(p);
        }
        return;  // the rest of the frame follows the end of the hold
      }
      Fall(p);
    }
    Operand(p);
  }

  void EndHold(SimProgrammer& p) {
    holding_ = false;
    Fall(p);
    Operand(p);
  }

  void Operand(SimProgrammer& p) {
    if (IsRead(command_)) {
      for (int k = 0; k < 8; ++k) {
        Rise(p, 0);
        Fall(p);
      }
      // The pin has to be released before sampling; still driven, it would carry the engine's own
      // low level.
      p.DrivePin(wiring_.dataPin, -1);
      unsigned byte = 0;
      for (int k = 0; k < 8; ++k) {
        p.DrivePin(wiring_.clockPin, 1);
        p.Advance(kPic18HalfClockNs);
        byte |= unsigned(p.PinLevel(wiring_.dataPin) & 1) << k;
        p.DrivePin(wiring_.clockPin, 0);
        p.Advance(kPic18HalfClockNs);
      }
      p.DrivePin(wiring_.dataPin, 0);
      read_ = uint8_t(byte);
      readValid_ = true;
      p.Trace("pic18 " + Hex(command_, 1) + " read " + Hex(read_));
    } else {
      for (int k = 0; k < kOperandBits; ++k) {
        Rise(p, (operand_ >> k) & 1);
        Fall(p);
      }
      p.Trace("pic18 " + Hex(command_, 1) + " " + Hex(operand_, 4));
    }
    p.Advance(kPic18FrameGapNs);
  }

  Pic18Wiring wiring_;
  std::unique_ptr<SimConfiguration> midrange_;
  int lines_[5] = {1, 1, 1, 1, 1};
  unsigned command_ = 0;
  unsigned operand_ = 0;
  bool holding_ = false;
  bool timedHold_ = false;
  uint64_t holdNs_ = 0;
  uint8_t read_ = 0xFF;
  bool readValid_ = false;
};

}  // namespace

const std::vector<Pic18Wiring>& Pic18Wirings() {
  static const std::vector<Pic18Wiring> wirings = {
      {"pic18dip40", 39, 40, 38},
      {"pic18dip28", 33, 34, 32},
      {"pic18f2331dip28", 33, 34, 32},
      {"pic18dip18", 23, 24, 22},
      {"pic18isp", 23, 24, 0},
      {"pic18plcc44", 16, 19, 0, true},
      {"pic18qfp44", 20, 21, 0, true},
      {"pic18tqfp44", 20, 21, 0},
  };
  return wirings;
}

std::vector<std::pair<std::string, SimPinMap>> Pic18PinMaps() {
  std::vector<std::pair<std::string, SimPinMap>> maps;
  for (const Pic18Wiring& wiring : Pic18Wirings()) {
    SimPinMap map = EmptySimPinMap(kPic18Function);
    // A zero pgmPin means no such pin, and the bus slots then keep what EmptySimPinMap gave them.
    if (wiring.pgmPin) SetPins(map.bus, {0, 0, wiring.pgmPin, 0, 0});
    map.sck = uint8_t(wiring.clockPin);
    map.sdi = uint8_t(wiring.dataPin);
    map.rx = kPic18MapRx;
    maps.emplace_back(wiring.name, map);
  }
  return maps;
}

const Pic18Wiring* FindPic18Wiring(std::string_view name) {
  for (const Pic18Wiring& wiring : Pic18Wirings()) {
    if (name == wiring.name) return &wiring;
  }
  return nullptr;
}

std::unique_ptr<SimConfiguration> MakePic18Configuration(const std::string& name) {
  const Pic18Wiring* wiring = FindPic18Wiring(name);
  return wiring ? std::make_unique<Pic18Engine>(*wiring) : nullptr;
}
