// Megawin flash 8051s in their two-wire in-circuit programming mode (SCL and
// SDA): byte frames acknowledged at a ninth clock between start and stop
// conditions (sim/chips/two_wire_slave.h).
//
// The maker publishes no in-circuit programming interface for these parts. The
// model is our own reading of the wire the programmer drives, kept consistent
// with it; the flash sizes are the parts', the identification bytes and the
// times are ours (stand-ins):
// - Powered (VCC within the part's range, ground), the chip is deaf until ten
//   empty frames in a row (a start, then a stop with no bit between).
// - Then a frame's first byte picks a register, and the chip acknowledges it
//   and each byte written after it: 80 the address (three bytes, low first),
//   84 the control register, 88 the data register, A4 and A8 two mode
//   registers. 47 reads the flash from the address on, one byte after another
//   while the host acknowledges, the address stepping; 5B reads the three
//   identification bytes. FF is no register: never acknowledged. Any other first
//   byte, or a byte too many, breaks the rules.
// - Flash work needs the mode registers as the entry leaves them (A4 = C1, A8 =
//   01). Control 00 is idle, F0 the read mode (needed by 47); 84 then 85 starts
//   an erase of the 512-byte page holding the address, or, right after an
//   identification read (no other frame between), opens the flash for
//   programming until the chip leaves the mode; 88 then C9 programs the data
//   register's byte at the address, once the flash is open.
//   A page erase and a byte program run for their busy times; a new erase,
//   program or read while one runs breaks the rules and is not done.
// - The flash is the code (0 up to its size) and the configuration page at
//   0xFFF000 (bytes 0xFFF000..0xFFF004 hold the configuration). Programming only
//   clears bits; an erase or program outside them breaks the rules.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/two_wire_slave.h"
#include "sim/sim_chip.h"

class SimProgrammer;

constexpr BusySpan kMegawinPageErase{4'000'000, 10'000'000};
constexpr BusySpan kMegawinByteProgram{20'000, 50'000};
constexpr uint32_t kMegawinPage = 512;
constexpr uint32_t kMegawinConfigBase = 0xFFF000;
constexpr int kMegawinEntryFrames = 10;

// Pins as the DIP40 part numbers them: SDA and SCL on PSEN and ALE.
constexpr int kMegawinRst = 9;
constexpr int kMegawinXtal1 = 19;
constexpr int kMegawinGnd = 20;
constexpr int kMegawinSda = 29;
constexpr int kMegawinScl = 30;
constexpr int kMegawinVcc = 40;

struct MegawinPart {
  std::string name;
  uint32_t codeSize = 0x10000;
  std::array<uint8_t, 3> id{};  // answered to 5B: stand-ins of ours
  int minMv = 2400, maxMv = 5500;
};

const std::vector<MegawinPart>& MegawinParts();
const MegawinPart* FindMegawinPart(const std::string& name);

class MegawinChip : public SimChip {
 public:
  explicit MegawinChip(MegawinPart part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return 40; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {kMegawinVcc, part_.minMv, part_.maxMv}; }

  const MegawinPart& part() const { return part_; }
  std::vector<uint8_t>& Code() { return code_; }
  // The configuration page; its bytes 0..4 are 0xFFF000..0xFFF004.
  std::vector<uint8_t>& Config() { return config_; }
  bool InIcpMode() const { return entered_; }

  // Planted faults: code cells by address, configuration cells by offset from
  // 0xFFF000; neverReady: an erase or program never ends.
  ChipFaults faults;
  ChipFaults configFaults;
  BusyTime busyTime = BusyTime::Typical;
  // Takes no entry and acknowledges nothing, as a missing chip.
  bool deaf = false;

 private:
  enum class Frame : uint8_t { None, Address, Control, Data, Mode, Read, Id, Ignored };
  enum class Work : uint8_t { None, Erase, Program };

  void Power(const SimChipPins& pins);
  void Leave();
  void Tick();
  void Byte(uint8_t b);
  void FirstByte(uint8_t b);
  void Control(uint8_t b);
  bool Open() const { return modeA4_ == 0xC1 && modeA8_ == 0x01; }
  bool Busy(const std::string& what);
  void Refuse(const std::string& why);
  // The cell at a flash address, nullptr outside the flash.
  uint8_t* Cell(uint32_t address);
  const ChipFaults& FaultsAt(uint32_t address) const { return address >= kMegawinConfigBase ? configFaults : faults; }
  uint32_t FaultAddress(uint32_t address) const {
    return address >= kMegawinConfigBase ? address - kMegawinConfigBase : address;
  }
  uint8_t ReadCell();

  MegawinPart part_;
  std::vector<uint8_t> code_;
  std::vector<uint8_t> config_;
  ChipClock clock_;
  TwoWireSlave bus_;
  bool powered_ = false;
  bool entered_ = false;
  int emptyFrames_ = 0;
  bool bitsInFrame_ = false;
  Frame frame_ = Frame::None;
  int position_ = 0;
  uint8_t register_ = 0;  // the mode register of a Mode frame
  size_t idNext_ = 0;
  uint8_t modeA4_ = 0, modeA8_ = 0;
  uint8_t control_ = 0;
  uint8_t data_ = 0xFF;
  uint32_t address_ = 0;
  uint32_t pendingAddress_ = 0;
  bool addressSet_ = false;
  bool flashOpen_ = false;
  bool afterId_ = false;  // the last frame read the identification
  Work work_ = Work::None;
  uint32_t workAddress_ = 0;
  uint8_t workData_ = 0xFF;
  InternalCycle cycle_;
};

// Puts the chip where the named configuration reaches it: "Megawin_icp_x" on a
// target board at the end of the cable (SCL on connector pin 1, SDA on pin 9,
// VCC from the cable), "Megawin_icp_40pin" in the socket from row 1, and the
// 44-, 48- and 28-pin placements ("Megawin_icp_44pin", "Megawin_icp_48pin",
// "Megawin_icp_28pin"). False for another name.
bool InsertMegawin(SimProgrammer& sim, std::shared_ptr<MegawinChip> chip, const std::string& configuration);
// The chip on a target board at the end of the cable of "Megawin_icp_x".
std::shared_ptr<SimChip> MegawinOnIspCable(std::shared_ptr<MegawinChip> chip);
