// The 20-pin SyncMOS-type flash 8051s (1K, 2K and 4K: SM891051, SM892051,
// SM894051) in their addressed register protocol. No programming guide of
// these parts is public: the engine here is our own reading of the wire
// sequences that program them, kept consistent with those.
//
// Entry as the other 20-pin parts (x051_chip.h), VCC 4.0 to 5.5 V; then the
// chip takes 100 XTAL1 clocks with RST high before its register interface
// answers. P3.1 and P3.0 select the register that a rising XTAL1 edge loads
// from P1 while P3.3 is high: (L, L) address high byte, (L, H) address low
// byte, (H, L) data, (H, H) command. P3.3 falling executes, and what it runs
// depends on P3.2:
//   P3.2 low   read: the chip drives P1 with the code byte at the address
//              while P3.3 stays low (0xFF while the protect bit is set);
//   P3.2 high  with the data register selected, the protect bit is read
//              (P1 = 0xFE | bit); with the command register selected, the
//              command runs while P3.3 stays low, and takes effect when it
//              rises after at least its time: 0x23 programs the data into the
//              address (100 us; bits only cleared; nothing while the
//              protect bit is set), 0x83 erases the chip and
//              the protect bit (200 ms), 0x13 sets the protect bit (100 us).
// Commands need 10.5 V (10.0 to 11.0 V) on RST/VPP for their whole run.
// An unknown command, a command without its voltage or cut short, an execute
// before the start-up clocks or with the address registers selected do
// nothing and are violations.
#pragma once

#include <string_view>
#include <vector>

#include "sim/chips/x051_chip.h"

const std::vector<X051Part>& Sm89x051Parts();
const X051Part* FindSm89x051Part(std::string_view name);

class Sm89x051 : public X051Chip {
 public:
  explicit Sm89x051(const X051Part& part);

  int Output(int pin) const override;

  bool protect = false;
  // The next n protect commands leave the bit clear.
  int protectWritesLost = 0;

  static constexpr int kVppMinMv = 10000, kVppMaxMv = 11000;
  static constexpr int kStartClocks = 100;
  static constexpr uint8_t kProgram = 0x23, kErase = 0x83, kProtect = 0x13;
  static constexpr uint64_t kProgramNs = 100'000, kEraseNs = 200'000'000, kProtectNs = 100'000;

 private:
  enum class Run { kNone, kReadCode, kReadProtect, kCommand };

  bool EnterProgramming(const SimChipPins& pins) override;
  void LeaveProgramming(bool powerLost) override;
  void Update(const SimChipPins& pins) override;
  void Latch(const SimChipPins& pins);
  void Execute(const SimChipPins& pins);
  void Finish();
  uint32_t Address() const { return uint32_t(addressHigh_ << 8 | addressLow_); }
  bool VppGood(const SimChipPins& pins) const;

  int clocks_ = 0;  // XTAL1 clocks since RST rose
  int xtal1_ = 0;
  int execute_ = 1;  // P3.3
  uint8_t addressHigh_ = 0, addressLow_ = 0, data_ = 0xFF, command_ = 0xFF;
  Run run_ = Run::kNone;
  uint8_t runCommand_ = 0;
  uint64_t runSince_ = 0;
  bool runBroken_ = false;
  uint8_t out_ = 0xFF;
};
