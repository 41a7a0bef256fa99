/*
 * Acts as an I2C bus master that works one line change at a time, so the chip in the socket sees
 * real edges and simulated time advances with each of them. Engine commands and control-line
 * writes both end in Sda and Scl, which drive a pin and then wait half a bit. Before either does
 * anything, TakePins makes sure the lines have their load-time levels. The widths set by command
 * stay in force for later sends and receives.
 */
#include "sim/config_i2c24c.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kStart = 0x1E;
constexpr uint8_t kAckClock = 0x1F;
constexpr uint8_t kSend = 0x3A;
constexpr uint8_t kReceive = 0x3B;
constexpr uint8_t kSendWidth = 0x4A;
constexpr uint8_t kReceiveWidth = 0x4B;
constexpr uint8_t kControlRegister = 0x12;

std::string Hex(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

class I2cEngine : public SimConfiguration {
 public:
  explicit I2cEngine(I2cEngineWiring wiring) : wiring_(std::move(wiring)) {}

  std::string Name() const override { return wiring_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    switch (b[0]) {
      case kStart:
      case kAckClock:
      case kReceive:
        return 1;
      case kSend:
      case kSendWidth:
      case kReceiveWidth:
        return 2;
      default:
        return 0;
    }
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    TakePins(p);
    switch (b[0]) {
      case kStart:
        // SDA goes high before SCL: with the clock low this is no bus condition. SDA then falls
        // while SCL is high, which is the start, and the final low clock lets the first data bit
        // change legally.
        Sda(p, 1);
        Scl(p, 1);
        Sda(p, 0);
        Scl(p, 0);
        return;
      case kSend:
        p.Trace("i2c send " + Hex(b[1]));
        // With width 3, a byte of 0x05 sends 1, 0, 1; the bits above the width are dropped.
        for (int bit = sendWidth_ - 1; bit >= 0; --bit) {
          Sda(p, (b[1] >> bit) & 1);
          Scl(p, 1);
          Scl(p, 0);
        }
        // Frees the line so that the chip can pull it low for its acknowledge.
        Sda(p, 1);
        return;
      case kAckClock: {
        Sda(p, 1);
        Scl(p, 1);
        // The level must be sampled before SCL falls. The result goes to the trace only; no reply
        // byte is latched.
        p.Trace(p.PinLevel(wiring_.sda) ? "i2c no ack" : "i2c ack");
        Scl(p, 0);
        return;
      }
      case kReceive: {
        Sda(p, 1);
        unsigned value = 0;
        for (int bit = 0; bit < receiveWidth_; ++bit) {
          Scl(p, 1);
          // Earlier bits move up as each arrives: levels 1, 0, 1 give 0x05. Widths stop at 8, so
          // the value fits the reply byte.
          value = value << 1 | unsigned(p.PinLevel(wiring_.sda));
          Scl(p, 0);
        }
        p.Trace("i2c receive " + Hex(value));
        p.Latch(uint8_t(value));
        return;
      }
      default:
        // Reached by 0x4A and 0x4B, the remaining commands that CommandLength accepts.
        SetWidth(p, b[0] == kSendWidth ? sendWidth_ : receiveWidth_, b[1]);
        return;
    }
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kControlRegister) return;
    TakePins(p);
    int line = value & 0x7F;
    // The drivers are open-drain, so bit 7 set releases the line and gives level 1: 0x81 lets SDA
    // go high, 0x01 pulls it low.
    int level = value & 0x80 ? 1 : 0;
    // The wiring is asked before the fixed numbers below because it may swap the SDA and SCL
    // lines.
    if (line == wiring_.sdaLine) {
      Sda(p, level);
      return;
    }
    if (line == wiring_.sclLine) {
      Scl(p, level);
      return;
    }
    switch (line) {
      case 3:
        Extra(p, wiring_.line3, level);
        return;
      case 4:
        Extra(p, wiring_.line4, level);
        return;
      default:
        p.errors.push_back("i2c control line " + std::to_string(line) + " unknown");
    }
  }

  // The first notification after loading: the lines take their load-time levels.
  // The core tells the chip right after this hook.
  void PinsChanged(SimProgrammer& p) override {
    if (taken_) return;
    // Set first, so that later notifications do not pull the lines low again.
    taken_ = true;
    for (int pin : {wiring_.sda, wiring_.scl}) p.pins[pin].driven = 0;
    for (int pin : wiring_.line3) p.pins[pin].driven = 0;
    for (int pin : wiring_.line4) p.pins[pin].driven = 0;
  }

 private:
  void TakePins(SimProgrammer& p) {
    if (taken_) return;
    // Calling the hook directly only sets the pins; the notification after it is what tells the
    // chip.
    PinsChanged(p);
    p.PinsChanged();
  }

  static void SetWidth(SimProgrammer& p, int& width, uint8_t bits) {
    // A width outside 1 to 8 is reported and the old one kept.
    if (bits >= 1 && bits <= 8) {
      width = bits;
    } else {
      p.errors.push_back("i2c width " + std::to_string(bits) + " unknown");
    }
  }

  // One line change, then half a bit time. A change of SDA while SCL is high is a
  // start or a stop; the trace names it.
  void Sda(SimProgrammer& p, int level) {
    // Compares the real pin level, not the one asked for: if the chip holds SDA low, releasing it
    // changes nothing and no stop is traced.
    int before = p.PinLevel(wiring_.sda);
    p.DrivePin(wiring_.sda, level);
    int after = p.PinLevel(wiring_.sda);
    if (p.PinLevel(wiring_.scl) == 1 && before != after) p.Trace(after ? "i2c stop" : "i2c start");
    p.Advance(kI2cHalfBitNs);
  }

  void Scl(SimProgrammer& p, int level) {
    p.DrivePin(wiring_.scl, level);
    p.Advance(kI2cHalfBitNs);
  }

  static void Extra(SimProgrammer& p, const std::vector<int>& pins, int level) {
    // All the pins change before the one notification, so the chip sees the address lines move
    // together.
    for (int pin : pins) p.pins[pin].driven = int8_t(level);
    p.PinsChanged();
  }

  I2cEngineWiring wiring_;
  bool taken_ = false;
  int sendWidth_ = 8;
  int receiveWidth_ = 8;
};

}  // namespace

std::unique_ptr<SimConfiguration> MakeI2c24cConfiguration() {
  std::vector<int> addressPins(std::begin(kI2cSocketAddressPins), std::end(kI2cSocketAddressPins));
  return std::make_unique<I2cEngine>(I2cEngineWiring{"i2c24c", kI2cSocketSda, kI2cSocketScl, 1, 2, {kI2cSocketPin7}, addressPins});
}

SimPinMap I2c24cPinMap() {
  SimPinMap map = EmptySimPinMap(kTwoWireFunction);
  SetControlLinePins(map, 1, {kI2cSocketSda});
  SetControlLinePins(map, 2, {kI2cSocketScl});
  SetControlLinePins(map, 3, {kI2cSocketPin7});
  SetControlLinePins(map, 4, {kI2cSocketAddressPins[0], kI2cSocketAddressPins[1], kI2cSocketAddressPins[2]});
  map.sck = kI2cSocketScl;
  map.sdi = map.sdo = kI2cSocketSda;
  const int row = kI2cSocketAddressPins[0];  // chip pin 1
  // Pins 4 and 8 are the chip's ground and supply. Both are worked out from the socket pin of chip
  // pin 1, so they follow if the chip is placed elsewhere.
  SetPins(map.low, {DipSocketPin(4, 8, row), DipSocketPin(8, 8, row)});
  return map;
}

SimPinMap I2c24IspPinMap() {
  SimPinMap map = EmptySimPinMap(kTwoWireFunction);
  SetControlLinePins(map, 1, {kI2cIspSda});
  SetControlLinePins(map, 2, {kI2cIspScl});
  map.sck = kI2cIspScl;
  map.sdi = map.sdo = kI2cIspSda;
  SetPins(map.low, {kI2cCableVccPin});
  return map;
}

std::unique_ptr<SimConfiguration> MakeI2c24IspConfiguration() {
  return std::make_unique<I2cEngine>(I2cEngineWiring{"i2c24isp", kI2cIspSda, kI2cIspScl, 1, 2, {}, {}});
}

std::unique_ptr<SimConfiguration> MakeI2cEngineConfiguration(I2cEngineWiring wiring) {
  return std::make_unique<I2cEngine>(std::move(wiring));
}
