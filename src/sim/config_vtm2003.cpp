#include "sim/config_vtm2003.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/config_ictest.h"

namespace {

constexpr uint8_t kLatchData = 0x03;
constexpr uint8_t kBlockRead = 0x27;
constexpr uint8_t kNextAddress = 0x28;
constexpr uint8_t kPageLoad = 0x53;
constexpr int kStrobePins[4] = {35, 33, 5, 7};  // 0x2B..0x2E
constexpr size_t kBlockBytes = 1024;
constexpr uint8_t kChipData = 0x26;
constexpr uint8_t kChipCapture = 0x25;
constexpr uint8_t kUnlockCycle1 = 0x29;
constexpr uint8_t kUnlockCycle2 = 0x2A;
constexpr uint32_t kUnlockAddress1 = 0x5555;
constexpr uint32_t kUnlockAddress2 = 0x2AAA;
constexpr int kUnlockLines = 15;              // A0..A14 carry the unlock address
constexpr uint32_t kCounterTop = 0xFFFFF;  // all twenty address lines driven high
constexpr int kWriteEnablePin = 35;
constexpr int kWriteMode = 15;
constexpr uint8_t kUploadCommand = 0x4F;
constexpr uint8_t kUploadPageLoad = 0x19;
constexpr uint64_t kStrobeNs = 1'000;
constexpr uint64_t kNoOpNs = 10'000;  // a run of 0x00 is the flash modules' program time
// Every command of this configuration takes the firmware as long as 0x00 does;
// a strobe holds its line low for the first microsecond of that.
constexpr uint64_t kCommandNs = kNoOpNs;

int LowAddressPin(int bit) { return 16 - bit; }  // A0 on pin 16 .. A7 on pin 9

uint8_t Reverse(uint8_t v) {
  uint8_t r = 0;
  for (int b = 0; b < 8; ++b) r = uint8_t(r | (((v >> b) & 1) << (7 - b)));
  return r;
}

class Vtm2003 : public SimConfiguration {
 public:
  Vtm2003() = default;

  std::string Name() const override { return "vtm2003"; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    switch (b[0]) {
      case kChipCapture:
      case kLatchData:
      case kBlockRead:
      case kNextAddress:
      case 0x2B:
      case 0x2C:
      case 0x2D:
      case 0x2E:
        return 1;
      case kChipData:
      case kPageLoad:
      case kUnlockCycle1:
      case kUnlockCycle2:
        return 2;
      case kUploadCommand:
        return b[1] == kUploadPageLoad ? 4 : 0;
      default:
        return 0;
    }
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    if (FollowPortMode(p)) p.PinsChanged();
    TakeRole(p, b[0] == kChipData || b[0] == kChipCapture ? Role::kChip : Role::kBus);
    switch (b[0]) {
      case kChipData:
        p.Trace("chip data " + Hex(b[1]));
        chipByte_ = b[1];
        if (mode_ == kWriteMode) DriveChipData(p);
        p.PinsChanged();
        p.Advance(kCommandNs);
        return;
      case kChipCapture: {
        p.Trace("capture chip data");
        uint8_t byte = 0;
        const int* pins = ChipDataPins(p);
        for (int bit = 0; bit < 8; ++bit) byte = uint8_t(byte | (p.PinLevel(pins[bit]) << bit));
        p.Latch(byte);
        p.Advance(kCommandNs);
        return;
      }
      case kLatchData:
        p.Trace("latch data");
        p.Latch(DataByte(p));
        p.Advance(kCommandNs);
        return;
      case kBlockRead: {
        p.Trace("block read");
        std::vector<uint8_t> block(kBlockBytes);
        for (auto& byte : block) {
          byte = DataByte(p);
          Step(p);
        }
        p.QueueIn(std::move(block));
        return;
      }
      case kNextAddress:
        p.Trace("next address");
        Step(p);
        p.Advance(kCommandNs);
        return;
      case kPageLoad:
        p.Trace("page load");
        PageLoad(p, b[1]);
        return;
      case kUploadCommand:
        UploadedPageLoad(p, size_t(b[2]) * 256 + b[3]);
        return;
      case kUnlockCycle1:
      case kUnlockCycle2: {
        uint32_t address = b[0] == kUnlockCycle1 ? kUnlockAddress1 : kUnlockAddress2;
        p.Trace("bus write " + Hex(address) + " " + Hex(b[1]));
        BusWrite(p, address, b[1]);
        return;
      }
      default: {
        int pin = kStrobePins[b[0] - 0x2B];
        p.Trace("strobe pin " + std::to_string(pin));
        Strobe(p, pin);
        return;
      }
    }
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    FollowPortMode(p);
    if (port == 1) {
      for (int bit = 0; bit < 8; ++bit) p.pins[LowAddressPin(bit)].driven = int8_t((Reverse(value) >> bit) & 1);
    } else if (port == 2) {
      TakeRole(p, Role::kBus);
      if (mode_ != kWriteMode) return;
      DriveData(p, value);
    } else if (port == 3) {
      for (int bit = 0; bit < 8; ++bit) {
        if (int pin = IcTestSocketPin(3, bit)) p.pins[pin].driven = int8_t((value >> bit) & 1);
      }
    } else {
      return;
    }
    p.PinsChanged();
  }

  // Called by the core before the chip hears of a change: the data port follows
  // the mode it was last set to.
  void PinsChanged(SimProgrammer& p) override {
    FollowPortMode(p);
    // At every edge: the whole socket at one copy.
    std::memcpy(seen_, p.pins, sizeof seen_);
    seenAny_ = true;
  }

  uint64_t FillByteNs() const override { return kNoOpNs; }

 private:
  // True when the data pins changed: driven with port 2 in write mode, released in any other.
  // The mode found at the first look is taken as it is: the pins keep what pin
  // commands gave them until a port write or a change of mode.
  // Before the module shows which data pins it uses, a change is only noted.
  bool FollowPortMode(SimProgrammer& p) {
    if (p.portMode == mode_) return false;
    const bool first = mode_ == kNoMode;
    mode_ = p.portMode;
    if (first) return false;
    if (role_ == Role::kNone) {
      missed_ = true;
      return false;
    }
    ApplyMode(p);
    return true;
  }

  // The mode took the data pins when it was set, but the decoder hears of it
  // only with the next change of the socket: a pin that change set (a mode pin
  // among the data lines, set right after the mode) keeps what it was set to.
  void ApplyMode(SimProgrammer& p) {
    const bool chip = role_ == Role::kChip;
    const int* pins = chip ? ChipDataPins(p) : kVtmDataPins;
    const uint8_t value = chip ? chipByte_ : p.ports[2];
    for (int bit = 0; bit < 8; ++bit) {
      const int pin = pins[bit];
      if (seenAny_ && p.pins[pin].driven != seen_[pin].driven) continue;
      p.pins[pin].driven = mode_ == kWriteMode ? int8_t((value >> bit) & 1) : int8_t(-1);
    }
  }

  // The data role passes between the bus and a chip's data pins; the new one
  // takes the port mode at once (as a change of mode would have before).
  enum class Role { kNone, kBus, kChip };
  void TakeRole(SimProgrammer& p, Role role) {
    if (role_ == role) return;
    const bool apply = (role_ != Role::kNone || missed_) && mode_ >= 0;
    role_ = role;
    missed_ = false;
    if (!apply) return;
    ApplyMode(p);
    p.PinsChanged();
  }

  // Pin choice of 0x26/0x25: PB0-PB7 of a 40-pin chip filling the socket
  // (VCC on pin 40), else of a 20-pin chip from row 11.
  static const int* ChipDataPins(const SimProgrammer& p) {
    return p.pins[kVtmWideChipVccPin].vcc ? kVtmWideChipDataPins : kVtmNarrowChipDataPins;
  }

  void DriveChipData(SimProgrammer& p) const {
    const int* pins = ChipDataPins(p);
    for (int bit = 0; bit < 8; ++bit) p.pins[pins[bit]].driven = int8_t((chipByte_ >> bit) & 1);
  }

  static void DriveData(SimProgrammer& p, uint8_t value) {
    for (int bit = 0; bit < 8; ++bit) p.pins[kVtmDataPins[bit]].driven = int8_t((value >> bit) & 1);
  }

  static uint8_t DataByte(const SimProgrammer& p) {
    uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) byte = uint8_t(byte | (p.PinLevel(kVtmDataPins[bit]) << bit));
    return byte;
  }

  static int AddressPin(int bit) { return bit < 8 ? LowAddressPin(bit) : kVtmHighAddressPins[bit - 8]; }

  // The counter takes the address the pins show and drives the next one on all
  // twenty lines, carrying as far as it goes.
  static void Step(SimProgrammer& p) {
    uint32_t address = 0;
    for (int bit = 0; bit < 20; ++bit) address |= uint32_t(p.pins[AddressPin(bit)].driven == 1) << bit;
    // At the top it stops: a wrap to 0 would drive every line low, write enables included, and write a static RAM.
    if (address == kCounterTop) return;
    uint32_t next = address + 1;
    for (int bit = 0; bit < 20; ++bit) p.pins[AddressPin(bit)].driven = int8_t((next >> bit) & 1);
    p.ports[1] = Reverse(uint8_t(next));
    p.PinsChanged();
  }

  static std::string Hex(uint32_t v) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
  }

  // One write cycle of a JEDEC command byte: the unlock address on A0..A14 and
  // the byte on the data lines for one strobe of the write-enable pin. The
  // module's address and data come back afterwards; the higher lines and CE
  // stay as the module set them.
  void BusWrite(SimProgrammer& p, uint32_t address, uint8_t data) {
    int8_t saved[kUnlockLines];
    for (int bit = 0; bit < kUnlockLines; ++bit) {
      saved[bit] = p.pins[AddressPin(bit)].driven;
      p.pins[AddressPin(bit)].driven = int8_t((address >> bit) & 1);
    }
    DriveData(p, data);
    p.PinsChanged();
    Strobe(p, kWriteEnablePin);
    for (int bit = 0; bit < kUnlockLines; ++bit) p.pins[AddressPin(bit)].driven = saved[bit];
    mode_ = kForgotten;  // the data lines go back to what the port mode gives them
    FollowPortMode(p);
    p.PinsChanged();
  }

  static void Strobe(SimProgrammer& p, int pin) {
    p.pins[pin].driven = 0;
    p.PinsChanged();
    p.Advance(kStrobeNs);
    p.pins[pin].driven = 1;
    p.PinsChanged();
    p.Advance(kCommandNs - kStrobeNs);
  }

  // One byte of a page load: on the data lines for a CE strobe at the counter's
  // address, then the next address.
  static void PageLoad(SimProgrammer& p, uint8_t byte) {
    p.ports[2] = byte;
    DriveData(p, byte);
    Strobe(p, kVtmChipEnablePin);
    Step(p);
  }

  // 0x4F 0x19 n: the first n bytes of the block last uploaded, loaded as 0x53
  // loads them. Firmware before 3 has no upload.
  static void UploadedPageLoad(SimProgrammer& p, size_t count) {
    if (!p.firmware.empty() && p.firmware[0] < '3') {
      p.errors.push_back("0x4F 0x19 is not a command of firmware " + p.firmware);
      return;
    }
    if (count > p.uploaded.size()) {
      p.errors.push_back("page load of " + std::to_string(count) + " bytes from an upload of " +
                         std::to_string(p.uploaded.size()));
      return;
    }
    p.Trace("upload page load " + std::to_string(count));
    for (size_t i = 0; i < count; ++i) PageLoad(p, p.uploaded[i]);
  }

  static constexpr int kNoMode = -1;
  static constexpr int kForgotten = -2;
  int mode_ = kNoMode;
  Role role_ = Role::kNone;
  bool missed_ = false;  // the mode changed while no role was taken
  uint8_t chipByte_ = 0xFF;
  // The pins at the last change the decoder heard of (none before the first).
  SimPin seen_[kSocketPins + 1];
  bool seenAny_ = false;
};

}  // namespace

std::unique_ptr<SimConfiguration> MakeVtm2003Configuration() { return std::make_unique<Vtm2003>(); }
