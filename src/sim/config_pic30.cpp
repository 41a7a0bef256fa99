#include "sim/config_pic30.h"

#include "sim/chips/chip_common.h"

namespace {

constexpr uint8_t kLatchLow = 0x03;
constexpr uint8_t kLatchHigh = 0x04;
constexpr uint8_t kControlLineRegister = 0x12;
constexpr int kCommandBits = 4;
constexpr int kOperandBits = 24;
constexpr int kRegoutIdleBits = 8;
constexpr int kRegoutBits = 16;

class Pic30Engine : public SimConfiguration {
 public:
  explicit Pic30Engine(const Pic30Wiring& wiring) : wiring_(wiring) {}

  std::string Name() const override { return wiring_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    return b[0] == kLatchLow || b[0] == kLatchHigh ? 1 : 0;
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    if (!regoutValid_) {
      p.errors.push_back(Hex(b[0]) + " without a REGOUT frame in " + std::string(wiring_.name));
      p.Latch(0xFF);
      return;
    }
    // 0x04 ends the word's validity, so the low byte has to be fetched first: a word 0x1234 gives
    // 0x34 for 0x03 and 0x12 for 0x04, and another 0x03 then reports an error and latches 0xFF.
    p.Latch(b[0] == kLatchLow ? uint8_t(regout_) : uint8_t(regout_ >> 8));
    if (b[0] == kLatchHigh) regoutValid_ = false;
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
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
    if (line == 4 && before == 0 && level == 1) {
      p.DrivePin(wiring_.clockPin, 0);
      p.DrivePin(wiring_.dataPin, 0);
    }
  }

 private:
  void Clock(SimProgrammer& p, int data) {
    p.DrivePin(wiring_.dataPin, data);
    p.DrivePin(wiring_.clockPin, 1);
    p.Advance(kPic30HalfClockNs);
    p.DrivePin(wiring_.clockPin, 0);
    p.Advance(kPic30HalfClockNs);
  }

  void Frame(SimProgrammer& p) {
    const unsigned command = p.ports[0] & 0x0F;
    // Port 2 takes no part: ports 1, 3 and 4 holding 0x56, 0x34 and 0x12 make the operand
    // 0x123456.
    const uint32_t operand = uint32_t(p.ports[1]) | uint32_t(p.ports[3]) << 8 | uint32_t(p.ports[4]) << 16;
    const bool regout = lines_[3] == 1;
    if (regout != (command == 1)) {
      p.errors.push_back("command " + Hex(command, 1) + (regout ? " with" : " without") + " control line 3 in " +
                         wiring_.name);
    }
    for (int k = 0; k < kCommandBits; ++k) Clock(p, (command >> k) & 1);
    if (!regout) {
      for (int k = 0; k < kOperandBits; ++k) Clock(p, (operand >> k) & 1);
      p.DrivePin(wiring_.dataPin, 0);
      p.Trace("pic30 " + Hex(command, 1) + " " + Hex(operand, 6));
      p.Advance(kPic30FrameGapNs);
      return;
    }
    for (int k = 0; k < kRegoutIdleBits; ++k) Clock(p, (operand >> k) & 1);
    // The 4 command and 8 operand clocks are over. The data pin is released so that the 16 clocks
    // that follow, making 28 as in the other form, read the chip's level.
    p.DrivePin(wiring_.dataPin, -1);
    unsigned word = 0;
    for (int k = 0; k < kRegoutBits; ++k) {
      p.DrivePin(wiring_.clockPin, 1);
      p.Advance(kPic30HalfClockNs);
      word |= unsigned(p.PinLevel(wiring_.dataPin) & 1) << k;
      p.DrivePin(wiring_.clockPin, 0);
      p.Advance(kPic30HalfClockNs);
    }
    p.DrivePin(wiring_.dataPin, 0);
    regout_ = uint16_t(word);
    regoutValid_ = true;
    p.Trace("pic30 regout " + Hex(regout_, 4));
    p.Advance(kPic30FrameGapNs);
  }

  Pic30Wiring wiring_;
  int lines_[5] = {1, 0, 0, 0, 0};
  uint16_t regout_ = 0;
  bool regoutValid_ = false;
};

}  // namespace

const std::vector<Pic30Wiring>& Pic30Wirings() {
  static const std::vector<Pic30Wiring> wirings = {
      {"pic30dip28", 23, 24, 26, 25, 7},
      {"pic30dip40", 25, 26, 32, 31, 1},
      {"pic30isp", 23, 24, 21, 0, 22},  // the target board's own ground
      {"pic30plcc44", 16, 19, 11, 10, 22},  // as the other PIC PLCC44 adapters
      {"pic30qfp44", 4, 5, 11, 10, 22},
  };
  return wirings;
}

const Pic30Wiring* FindPic30Wiring(std::string_view name) {
  for (const Pic30Wiring& wiring : Pic30Wirings()) {
    if (name == wiring.name) return &wiring;
  }
  return nullptr;
}

std::vector<std::pair<std::string, SimPinMap>> Pic30PinMaps() {
  std::vector<std::pair<std::string, SimPinMap>> maps;
  for (const Pic30Wiring& wiring : Pic30Wirings()) {
    SimPinMap map = EmptySimPinMap(kPic30Function);
    map.sck = uint8_t(wiring.clockPin);
    map.sdi = uint8_t(wiring.dataPin);
    // A zero vssPin means that no socket pin carries ground, so it is left out of the list.
    if (wiring.vssPin) {
      SetPins(map.low, {wiring.vddPin, wiring.vssPin, wiring.mclrPin});
    } else {
      SetPins(map.low, {wiring.vddPin, wiring.mclrPin});
    }
    map.rx = kPic30MapRx;
    maps.emplace_back(wiring.name, map);
  }
  return maps;
}

std::unique_ptr<SimConfiguration> MakePic30Configuration(const std::string& name) {
  const Pic30Wiring* wiring = FindPic30Wiring(name);
  return wiring ? std::make_unique<Pic30Engine>(*wiring) : nullptr;
}
