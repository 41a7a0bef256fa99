// Baseline PIC microcontrollers (12-bit core: PIC10F20x, PIC12F50x, PIC16F50x,
// PIC16F5x) in program/verify mode, modelled at their pins from the maker's
// programming sheets for these parts. Figures marked "from
// memory" in the .cpp are recalled from those sheets, which are not at hand.
//
// Program mode: VDD in its window first, then MCLR raised to VIHH with ICSPCLK
// and ICSPDAT low; the first clock comes at least THLD0 after MCLR rose. MCLR
// at VIHH before VDD is an entry error and gives no program mode.
//
// Address space: twice the program memory. At entry the counter (PC) stands
// on the configuration word, the last address of the space; one Increment
// Address wraps it to program word 0. After the last program word come the
// four user IDs and, on parts with a factory calibration, the backup OSCCAL
// word; the rest of the upper half is reserved (reads 0xFFF, keeps nothing).
//
// Serial protocol as on the mid-range parts: 6-bit commands LSB first, taken
// on falling clock edges; loads and reads carry a 16-clock frame whose bits 1
// to 12 are the word (a read drives 0 in bits 13 and 14). The two upper
// command bits are don't-care.
//
// Programming is timed by the programmer: Begin Programming starts it at the
// PC, End Programming ends it; a word held for less than TPROG stays as it
// was (reported). A word programs only 1 to 0: these parts have no word
// erase. Bulk Erase is internally timed (TERA); its reach depends on the PC:
// on the configuration word everything (program memory with the OSCCAL word,
// configuration, user IDs, backup OSCCAL), in program memory the program
// memory only, in the ID area the user IDs and the backup OSCCAL. A command
// inside a programming or erase cycle is lost and reported, and so is power
// or VPP lost inside one.
//
// Code protection (CP, active low) is read from the configuration word at
// entry: program memory then reads 0x000 and takes no programming, and only
// an erase from the configuration word clears it.
//
// Programming that leaves the OSCCAL word or its backup copy neither as the
// chip held it on entry nor erased is reported: the calibration is lost
// (another MOVLW in the OSCCAL word while the backup keeps the value is not).
//
// The one-time-programmable parts (PIC12C508/509, PIC16C505) share the
// protocol but not the memory: no erase command (eraseNs 0, no code 0x09),
// bits only from 1 to 0, and a word takes its data once the pulses between
// Begin and End Programming of the same data at the same address add up to the
// part's pulse time (a planted slow cell needs more). Their space runs to the
// configuration word at 0xFFF; there is no backup OSCCAL, since nothing can
// erase the factory's word. The maker's algorithm gives N pulses until the word
// reads back, then 11N more; the chip cannot tell whether they came, so the
// model takes further pulses of the same data without complaint and asks for
// none. Program mode is entered with VDD first or MCLR first, and a pulse
// needs VDD at the programming supply.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/pic_icsp_serial.h"
#include "sim/chips/pic_midrange.h"

enum class PicBaselineCommand {
  kLoadProgram,      // data frame
  kReadProgram,      // read frame
  kIncrementAddress,
  kBeginProgramming,
  kEndProgramming,
  kBulkErase,
};

struct PicBaselineCode {
  uint8_t code;  // 6-bit command, don't-care bits 0
  PicBaselineCommand command;
};

// A package of the part: pin count and the pins programming uses.
struct PicBaselinePins {
  int count = 8;
  int vdd = 1, vss = 8, mclr = 4, clock = 6, data = 7;
};

struct PicBaselinePart {
  std::string name;
  PicBaselinePins pins;

  uint32_t programWords = 512;  // a power of two; the space is twice this
  uint8_t dontCare = 0x30;
  std::vector<PicBaselineCode> commands;

  uint16_t configImplemented = 0x01F;  // bits stored; the others read as 1
  uint16_t cpMask = 0x008;             // code protection when any of these bits is 0

  // Factory OSCCAL (a MOVLW at the last program word) and its backup copy
  // after the user IDs; false for parts without an internal oscillator.
  bool oscCal = true;
  uint16_t factoryCalibration = 0xC00;

  // Supply (data sheet operating range) and program-mode levels.
  int vddMinMv = 2000;
  int vddMaxMv = 5500;
  int bulkEraseMinMv = 4500;
  int vihhMinMv = 10000;
  int vihhMaxMv = 13500;

  uint64_t entryHoldNs = 5'000;       // THLD0
  uint64_t frameGapNs = 1'000;        // TDLY
  uint64_t programMinNs = 2'000'000;  // TPROG, Begin to End Programming
  uint64_t eraseNs = 10'000'000;      // TERA; 0: no bulk erase

  // The address space of program mode; 0: twice the program memory.
  uint32_t spaceWords = 0;
  // A backup copy of OSCCAL after the user IDs (the flash parts, whose bulk
  // erase would take the factory's word).
  bool backupOscCal = true;
  // One-time programmable: programMinNs is the pulse time a word needs in all,
  // given by pulses of the same data; no erase.
  bool oneTime = false;
  bool vppFirstAllowed = false;  // MCLR at VIHH before VDD also enters program mode
  int programVddMinMv = 0;       // VDD a programming pulse needs
};

// Every baseline part modelled, in its DIP package ("PIC12F508", "PIC10F206",
// "PIC16F505", "PIC16F54", "PIC16F57", "PIC12C508A", "PIC16C505", ...).
const std::vector<PicBaselinePart>& PicBaselineParts();
const PicBaselinePart* FindPicBaselinePart(std::string_view name);
// A PIC10F20x in the 6-pin SOT-23 package (on the socket adapter).
PicBaselinePart InSot23(PicBaselinePart part);
// The suffix of a catalogue name for the SOT-23 package ("PIC10F206-SOT23").
constexpr const char* kSot23Suffix = "-SOT23";

class PicBaseline : public SimChip {
 public:
  explicit PicBaseline(const PicBaselinePart& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pins.count; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {part_.pins.vdd, part_.vddMinMv, part_.vddMaxMv}; }

  const PicBaselinePart& part() const { return part_; }
  bool InProgramMode() const { return mode_ == Mode::kProgram; }
  bool Busy() const { return cycle_.kind != Cycle::kNone; }
  uint32_t Pc() const { return pc_; }

  // Addresses of the space.
  uint32_t Space() const { return part_.spaceWords ? part_.spaceWords : 2 * part_.programWords; }
  uint32_t ConfigAddress() const { return Space() - 1; }
  uint32_t IdAddress() const { return part_.programWords; }
  uint32_t BackupAddress() const { return part_.programWords + 4; }
  uint32_t OscCalAddress() const { return part_.programWords - 1; }

  // The chip's words as stored, without protection, by address of the space.
  uint16_t Word(uint32_t address) const;
  void SetWord(uint32_t address, uint16_t value);
  std::vector<uint16_t> program;   // erased: 0xFFF
  std::array<uint16_t, 4> ids{};
  uint16_t config = 0xFFF;         // as stored; Word() shows the unimplemented bits as 1
  uint16_t backupCalibration = 0xFFF;

  // The OSCCAL word is still what the factory wrote (true without one).
  bool CalibrationKept() const;

  // Stuck bits by address of the space; neverReady: a bulk erase never ends and
  // no programming takes; slow: a one-time word that needs this much pulse time.
  PicFaults faults;

 private:
  enum class Mode { kOff, kRun, kProgram };
  enum class Reach { kAll, kProgram, kIds };
  struct Cycle {
    enum Kind { kNone, kProgram, kErase } kind = kNone;
    uint64_t start = 0;
    uint64_t end = 0;  // the erase's
    uint32_t address = 0;
    uint16_t value = 0;
    Reach reach = Reach::kAll;
  };

  void Power(const SimChipPins& pins);
  void Enter(const SimChipPins& pins);
  void Leave(const char* why);
  void Clock(int level, int dataLevel);
  void Command(uint8_t bits);
  void Execute(PicBaselineCommand command);
  void EndProgramming();
  void Pulse(const Cycle& cycle, uint64_t held);
  void Settle();
  void CheckCalibration();
  void NoteCalibration();
  void Erase(Reach reach);
  bool Protected() const;
  bool HasBackup() const { return part_.oscCal && part_.backupOscCal; }
  uint16_t Stuck(uint32_t address, uint16_t value) const;

  PicBaselinePart part_;
  ChipClock clock_;
  Mode mode_ = Mode::kOff;
  int vddMv_ = 0;
  bool highVoltage_ = false;  // MCLR at VIHH
  bool vppReported_ = false;  // MCLR over its maximum, reported for this rise
  bool lowVppReported_ = false;  // one-time part: MCLR short of VIHH, reported for this level
  bool overVoltage_ = false;  // VDD over its maximum, reported for this power-up
  bool calibrationLost_ = false;  // reported for this loss
  uint16_t knownCalibration_ = 0;  // the calibration the chip held when last seen
  PicIcspSerial serial_;

  uint32_t pc_ = 0;
  uint16_t latch_ = 0xFFF;
  bool protect_ = false;
  Cycle cycle_;
  PicPulses pulses_;  // one-time parts
};
