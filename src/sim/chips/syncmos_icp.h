// SyncMOS flash 8051s (SM59R09A5, SM39R2051/4051, the SM39R A2 parts) in their
// two-wire in-circuit programming mode: SDA and SCL, byte frames acknowledged at
// a ninth clock between start and stop conditions (sim/chips/two_wire_slave.h).
//
// The maker publishes no in-circuit programming protocol for these parts. The
// model is our own reading of the wire the programmer drives, kept consistent
// with it; the flash sizes are the parts', the identification bytes (option
// registers 0 and 1) and every time below are ours (stand-ins):
// - Powered (VCC within the part's range, ground), the chip waits for its entry
//   key: F8, FA, 5A, FD, each byte in a frame of its own. It acknowledges F8 and
//   FD and leaves FA and 5A unacknowledged, so the ninth clocks of the four
//   frames read 0 1 1 0. A wrong byte starts the key over. When the frame of FD
//   ends the chip enters its programming mode and holds SCL low until it is
//   ready (kSyncmosEntry); it listens to nothing meanwhile.
// - In the mode a frame opens with FC (a command), FE (data to program) or FF
//   (data to read); the chip acknowledges every byte it takes.
//   FC 03: chip erase, the code and option registers 2..11, which also lifts
//   the protection. FC 07: option erase, registers 2..11; a protected chip
//   keeps them. FC 0D: the chip takes its options into effect. FC 05 hi lo:
//   the programming address; FE then programs its bytes one by one, the
//   address stepping. FC 06 hi lo: the read address; FF then sends a byte
//   after another while the host acknowledges, the address stepping. FC 08 n:
//   option register n (2..11) for the next FE byte. FC 09 n: FF then reads the
//   sixteen option registers from n.
// - Programming only clears bits. Each programmed byte runs for its busy time
//   (kSyncmosByteProgram); erases and FC 0D for theirs. A byte, a frame or a
//   read while one runs breaks the rules and is not done; so does losing the
//   supply during one. Programming outside the flash breaks the rules; reads
//   there give 0xFF.
// - Option register 2 with bit 0 clear protects the code: taken at entry and by
//   FC 0D, it makes the code read 0x00 and leaves code programming undone.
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

constexpr BusySpan kSyncmosEntry{5'000'000, 20'000'000};
constexpr BusySpan kSyncmosChipErase{20'000'000, 50'000'000};
constexpr BusySpan kSyncmosOptionErase{10'000'000, 50'000'000};
constexpr BusySpan kSyncmosOptionLoad{100'000, 500'000};
constexpr BusySpan kSyncmosByteProgram{20'000, 50'000};
constexpr int kSyncmosOptionRegisters = 16;
constexpr int kSyncmosFirstOption = 2;
constexpr int kSyncmosLastOption = 11;

// Where a package puts the signals the model uses (chip pin numbers).
struct SyncmosPins {
  int pinCount;
  int rst, xtal1, gnd, sda, scl, vcc;
};
// A 40-pin 8051: SDA on EA (P4.6), SCL on PSEN (P4.4).
constexpr SyncmosPins kSyncmosDip40{40, 9, 19, 20, 31, 29, 40};
// The 20-pin parts: SDA on P1.0, SCL on P1.1.
constexpr SyncmosPins kSyncmosDip20{20, 1, 5, 10, 12, 13, 20};

struct SyncmosIcpPart {
  std::string name;
  uint32_t size;  // the address space the flash lies in, from 0
  // Addresses [gapStart, gapEnd) hold no flash (gapEnd 0: none).
  uint32_t gapStart = 0, gapEnd = 0;
  std::array<uint8_t, 2> id{};  // option registers 0 and 1: stand-ins of ours
  SyncmosPins pins = kSyncmosDip40;
  int minMv = 2700, maxMv = 5500;
};

const std::vector<SyncmosIcpPart>& SyncmosIcpParts();
const SyncmosIcpPart* FindSyncmosIcpPart(const std::string& name);

class SyncmosIcpChip : public SimChip {
 public:
  explicit SyncmosIcpChip(SyncmosIcpPart part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pins.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {part_.pins.vcc, part_.minMv, part_.maxMv}; }

  const SyncmosIcpPart& part() const { return part_; }
  // The code by address over the whole space (cells in the gap are kept at
  // 0xFF and are not the chip's).
  std::vector<uint8_t>& Code() { return code_; }
  bool InFlash(uint32_t address) const;
  std::array<uint8_t, kSyncmosOptionRegisters>& Options() { return options_; }
  bool InIcpMode() const { return mode_ == Mode::Ready; }
  bool Protected() const { return protected_; }

  // Planted faults on code cells by address; neverReady: an erase or program
  // never ends, and the entry never lets SCL go.
  ChipFaults faults;
  BusyTime busyTime = BusyTime::Typical;
  // The next n entry keys go unanswered (a chip slow to wake): F8 of the
  // (n+1)th is the first it acknowledges. Counts down as keys come.
  int silentKeys = 0;
  // Answers the key 0 1 1 1 and stays out of the mode.
  bool refusesKey = false;
  // Answers nothing, as a missing chip.
  bool deaf = false;
  // Holds SCL low this much longer after the key than the entry takes.
  uint64_t slowEntryNs = 0;

  // What the wire asked for: the address of every FC 06 and FC 05 frame, and
  // the option register of every FE byte programmed into one.
  std::vector<uint32_t> readFrames;
  std::vector<uint32_t> writeFrames;
  std::vector<int> optionWrites;

 private:
  enum class Mode : uint8_t { Key, Entering, Ready };
  enum class Frame : uint8_t { None, Command, Data, Read, Ignored };
  enum class Work : uint8_t { None, ChipErase, OptionErase, OptionLoad, Program, OptionProgram };
  enum class Target : uint8_t { None, Code, Option };

  void Power(const SimChipPins& pins);
  void Leave();
  void Tick();
  void KeyByte(uint8_t b);
  void KeyFrameEnded();
  void Byte(uint8_t b);
  void FirstByte(uint8_t b);
  void Command(uint8_t b);
  void Data(uint8_t b);
  void Start(Work work, const BusySpan& span);
  bool Busy(const std::string& what);
  void Refuse(const std::string& why);
  uint8_t NextRead();
  void LoadOptions() { protected_ = !(options_[kSyncmosFirstOption] & 1); }

  SyncmosIcpPart part_;
  std::vector<uint8_t> code_;
  std::array<uint8_t, kSyncmosOptionRegisters> options_{};
  ChipClock clock_;
  TwoWireSlave bus_;
  bool powered_ = false;
  Mode mode_ = Mode::Key;
  int keyStep_ = 0;
  bool keyDone_ = false;  // the frame of FD was acknowledged: the mode starts at its stop
  uint64_t readyAt_ = 0;
  bool protected_ = false;
  Frame frame_ = Frame::None;
  int position_ = 0;
  uint8_t command_ = 0;
  uint32_t pending_ = 0;
  Target writeTo_ = Target::None;
  Target readFrom_ = Target::None;
  uint32_t writeAddress_ = 0;
  uint32_t readAddress_ = 0;
  int optionWrite_ = 0;
  int optionRead_ = 0;
  Work work_ = Work::None;
  uint32_t workAddress_ = 0;
  uint8_t workData_ = 0xFF;
  InternalCycle cycle_;
};

std::shared_ptr<SyncmosIcpChip> MakeSyncmosIcp(const std::string& name);

// Puts the chip where the named configuration reaches it: "sm39r_59r_icp" on a
// target board at the end of the cable (SCL on socket pin 24, SDA on 23, VCC
// from 21); "sm39r40pin" and "sm59r09a5icp_40pin" a 40-pin part in the socket
// from row 1, "SM39R4051(DIP20)" a 20-pin part from row 11; "sm39r24pin",
// "sm39r28pin", "sm59r09a5icp_44pin" and "sm59r09a5icp_48pin" (and a part in a
// placement of another package) on the socket pins of its RST, ground, SDA, SCL
// and VCC there. False for another name (case is ignored).
bool InsertSyncmosIcp(SimProgrammer& sim, std::shared_ptr<SyncmosIcpChip> chip, const std::string& configuration);
// The chip on a target board at the end of the cable of "sm39r_59r_icp".
std::shared_ptr<SimChip> SyncmosIcpOnCable(std::shared_ptr<SyncmosIcpChip> chip);
