/*
 * Reaches the LPC900 parts in two ways. The serial configurations hand their wiring to the shared
 * I2C engine. The bridge makes the part look like four registers: port 0 picks one, port 1
 * supplies a value, and a strobe on a control line turns the access into a serial frame. A byte
 * read this way waits inside the bridge until the capture command latches it, so a read needs its
 * strobe before the capture.
 */
#include "sim/config_lpc900.h"

#include <string>
#include <utility>

#include "sim/cable_board.h"
#include "sim/chips/chip_common.h"
#include "sim/config_i2c24c.h"

namespace {

constexpr uint8_t kCapture = 0x02;
constexpr uint8_t kControlRegister = 0x12;
constexpr int kWriteLine = 1;
constexpr int kRstLine = 2;
constexpr int kStrobeLine = 3;
constexpr int kSpareLine = 4;

// Serial frame codes of the part's registers, for writes (reads: | 1).
constexpr uint8_t kRegisterFrame[4] = {0x08, 0x0A, 0x04, 0x0E};

class LpcBridge : public SimConfiguration {
 public:
  explicit LpcBridge(const LpcBridgeWiring& wiring) : wiring_(wiring) {}

  std::string Name() const override { return wiring_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == kCapture ? 1 : 0; }

  void Execute(SimProgrammer& p, const uint8_t*, size_t) override {
    TakePins(p);
    if (!fetched_) {
      p.errors.push_back(std::string(wiring_.name) + ": capture without a read strobe");
      return;
    }
    // The byte is used up, so a second capture without a new read strobe is an error, and the next
    // strobe reads the part again.
    fetched_ = false;
    p.Trace("bridge capture " + Hex(fetchedByte_));
    p.Latch(fetchedByte_);
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    TakePins(p);
    if (port == 0) {
      if (value > 3) p.errors.push_back(std::string(wiring_.name) + ": no register " + std::to_string(value));
      // Only the low two bits are kept, so 5 records an error and still selects register 1.
      // Selecting a register also drops a byte not yet captured, which belonged to the earlier
      // selection.
      index_ = value & 3;
      fetched_ = false;
    } else if (port == 1) {
      value_ = value;
      // Each value is good for one write strobe, even when it equals the one before.
      armed_ = true;
    } else {
      p.errors.push_back(std::string(wiring_.name) + ": port " + std::to_string(port) + " reaches nothing");
    }
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kControlRegister) return;
    TakePins(p);
    const int line = value & 0x7F;
    const bool set = !(value & 0x80);
    switch (line) {
      case kWriteLine:
        // A change of direction drops a waiting value, so a write has to set this line first, then
        // write port 1, then strobe. Writing the same level again drops nothing.
        if (write_ != set) armed_ = false;
        write_ = set;
        return;
      case kRstLine:
        // RST is inverted: setting the line pulls the pin low.
        Drive(p, wiring_.rst, set ? 0 : 1);
        return;
      case kStrobeLine:
        // The transfer runs when the line goes from clear to set. Setting it again, or setting it
        // before it was ever cleared, does nothing.
        if (!set) {
          strobeLow_ = true;
        } else if (strobeLow_) {
          strobeLow_ = false;
          Strobe(p);
        }
        return;
      case kSpareLine:
        return;
      default:
        p.errors.push_back(std::string(wiring_.name) + ": control line " + std::to_string(line) + " unknown");
    }
  }

  void PinsChanged(SimProgrammer& p) override {
    if (taken_) return;
    taken_ = true;
    p.pins[wiring_.clock].driven = 0;
    p.pins[wiring_.data].driven = 0;
    p.pins[wiring_.rst].driven = 0;
  }

 private:
  void TakePins(SimProgrammer& p) {
    if (taken_) return;
    PinsChanged(p);
    p.PinsChanged();
  }

  void Strobe(SimProgrammer& p) {
    if (write_) {
      if (!armed_) return;  // an idle clock of the bridge
      armed_ = false;
      p.Trace("bridge write " + std::to_string(index_) + " = " + Hex(value_));
      // The register code goes first, then the value: writing 0x55 to register 2 sends 0x04, 0x55.
      // A read of that register sends 0x05.
      SendByte(p, kRegisterFrame[index_]);
      SendByte(p, value_);
      return;
    }
    // A byte not yet captured is kept, so further strobes send the part no extra read frame.
    if (fetched_) return;
    SendByte(p, uint8_t(kRegisterFrame[index_] | 1));
    uint8_t byte = ReceiveByte(p);
    // Register 3 is recoded: bit 7 is inverted, bits 6 to 4 become 0 and the low four stay. 0x05
    // from the part reads as 0x85, and 0x85 as 0x05.
    if (index_ == 3) byte = uint8_t((byte & 0x80 ? 0x00 : 0x80) | (byte & 0x0F));
    fetchedByte_ = byte;
    fetched_ = true;
  }

  void SendByte(SimProgrammer& p, uint8_t byte) {
    for (int bit = 0; bit < 8; ++bit) {
      Drive(p, wiring_.data, (byte >> bit) & 1);
      Drive(p, wiring_.clock, 1);
      Drive(p, wiring_.clock, 0);
    }
  }

  uint8_t ReceiveByte(SimProgrammer& p) {
    // The line must be released before the first clock so that the part can drive it; it is driven
    // low again once all eight bits are in.
    Drive(p, wiring_.data, -1);
    uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
      Drive(p, wiring_.clock, 1);
      byte = uint8_t(byte | p.PinLevel(wiring_.data) << bit);
      Drive(p, wiring_.clock, 0);
    }
    Drive(p, wiring_.data, 0);
    return byte;
  }

  static void Drive(SimProgrammer& p, int pin, int level) {
    p.DrivePin(pin, level);
    p.Advance(kLpcBridgeHalfBitNs);
  }

  LpcBridgeWiring wiring_;
  bool taken_ = false;
  int index_ = 0;
  uint8_t value_ = 0;
  // True from a write to port 1 until a write strobe sends the value or the direction changes.
  bool armed_ = false;
  bool write_ = false;
  bool strobeLow_ = false;
  bool fetched_ = false;
  uint8_t fetchedByte_ = 0;
};

}  // namespace

const std::vector<LpcSerialWiring>& LpcSerialWirings() {
  static const std::vector<LpcSerialWiring> wirings = {
      {"lpc901", 22, 23, 20, {17, 24}},     // 8 pins from row 17
      {"lpc910", 31, 32, 9, {30, 10}},      // 14 or 16 pins from row 7
      {"lpc910p14", 24, 25, 16, {23, 17}},  // 14 pins from row 14
      {"lpc910p16", 25, 26, 15, {24, 16}},  // 16 pins from row 13
      {"lpc910pIsp", kLpcCableClockPin, kLpcCableDataPin, kLpcCableRstPin, {kLpcCableVddPin}},
  };
  return wirings;
}

const std::vector<LpcBridgeWiring>& LpcBridgeWirings() {
  static const std::vector<LpcBridgeWiring> wirings = {
      {"p89lpc932", 31, 32, 9, 30, 10},     // 28 pins from row 4, 20 pins from row 6
      {"p89lpc932p28", 28, 29, 12, 27, 13},  // 28 pins from row 7
      {"p89lpc932p20", 26, 27, 14, 25, 15},  // 20 pins from row 11
  };
  return wirings;
}

std::unique_ptr<SimConfiguration> MakeLpcSerialConfiguration(const LpcSerialWiring& wiring) {
  return MakeI2cEngineConfiguration(I2cEngineWiring{wiring.name, wiring.data, wiring.clock, 2, 1, {wiring.rst}, {}});
}

std::unique_ptr<SimConfiguration> MakeLpcBridgeConfiguration(const LpcBridgeWiring& wiring) {
  return std::make_unique<LpcBridge>(wiring);
}

SimPinMap LpcSerialPinMap(const LpcSerialWiring& wiring) {
  SimPinMap map = EmptySimPinMap(kTwoWireFunction);
  SetControlLinePins(map, 1, {wiring.clock});
  SetControlLinePins(map, 2, {wiring.data});
  SetControlLinePins(map, 3, {wiring.rst});
  map.sck = uint8_t(wiring.clock);
  map.sdi = map.sdo = uint8_t(wiring.data);
  for (size_t i = 0; i < wiring.supply.size() && i < map.low.size(); ++i) map.low[i] = uint8_t(wiring.supply[i]);
  return map;
}

SimPinMap LpcBridgePinMap(const LpcBridgeWiring& wiring) {
  SimPinMap map = EmptySimPinMap(kTwoWireFunction);
  // No control-line rows are filled in: the bridge's lines are inputs to its own logic, and only
  // the RST line moves a pin directly.
  map.rst = uint8_t(wiring.rst);
  map.sck = uint8_t(wiring.clock);
  map.sdi = map.sdo = uint8_t(wiring.data);
  SetPins(map.low, {wiring.vdd, wiring.vss});
  return map;
}

std::shared_ptr<SimChip> Lpc900OnIspCable(std::shared_ptr<Lpc900Flash> chip) {
  // Refers to data reached through the chip, so the pin numbers are copied out before the chip is
  // moved.
  const Lpc900Part& p = chip->part();
  CableWiring wiring;
  wiring.lines = {{p.rst, kLpcCableRstPin}, {p.pcl, kLpcCableClockPin}, {p.pda, kLpcCableDataPin}};
  wiring.vccSocketPin = kLpcCableVddPin;
  wiring.vccChipPins = {p.vdd};
  wiring.gndChipPins = {p.vss};
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}
