// Mid-range flash PIC microcontrollers (14-bit words) in program/verify mode,
// modelled at their pins from the maker's programming guides.
//
// Program mode: MCLR at the programming voltage (VIHH) and VDD in its window,
// with ICSPCLK and ICSPDAT low. Parts that need VPP first must see MCLR at VIHH
// at least TPPDP before VDD rises; VPP raised on a powered chip, or VDD too soon
// after VPP, is an entry error. The first clock comes at least THLD0 after entry.
// The address counter (PC) is 0 at entry; Load Configuration moves it to 0x2000
// (0x8000 on the enhanced parts) and it stays in configuration memory until the
// next entry or a Reset Address.
//
// Serial protocol: a 6-bit command, LSB first, taken on falling ICSPCLK edges;
// loads follow with a 16-clock data frame (start bit, 14 data bits LSB first,
// stop bit), reads with a 16-clock frame whose data bits the chip drives on
// ICSPDAT from the rising edge of clock 2 until that of clock 16. Frames are
// TDLY2 apart. Each part lists its command codes; the bits in its don't-care
// mask are ignored, except in codes the part decodes in full (the 16F62xA's two
// programming cycles). A code outside the list is reported as not modelled.
//
// Begin Programming (internally timed) erases and writes the word at the PC:
// program memory, a user ID or the configuration word after a program or
// configuration load, data EEPROM after a data load. Begin Programming Only
// writes without the erase (bits only go from 1 to 0). Bulk erases need VDD at
// the part's bulk-erase minimum; their reach depends on the PC (see
// PicMidrange::EraseProgram). Every cycle takes the programming guide's worst
// case; a command inside it is lost and reported. Power or VPP lost inside a
// cycle loses its effect and is reported.
//
// Externally timed parts hold Begin Programming until End Programming: held
// shorter than the part's time, nothing is written; any other command between
// the two is lost. Such a write programs the part's block of latches over what
// is there. Older parts erase through Bulk Erase Setup1 and Setup2 followed by
// Begin Programming (with the PC on the configuration word: everything; after a
// data load: data EEPROM; else program memory); some start even their Bulk
// Erase commands only with Begin Programming.
//
// Newer parts write a block of latches with an internally timed Begin
// Programming too, over what is there: program memory is erased in bulk or by
// rows first. Configuration memory starts at 0x2000, or 0x8000 on the
// enhanced mid-range parts (sim/chips/pic_enhanced.h).
//
// Code protection (CP, CPD: active low) is read from the configuration word at
// entry: protected program memory reads 0x0000, protected data EEPROM 0x00.
// Configuration memory always reads as stored.
//
// Calibration words in configuration memory are the factory's: no erase
// reaches them and a programming cycle on one changes nothing and is reported,
// whatever value it carries. A programming cycle that leaves the OSCCAL word
// or the band-gap bits neither as the factory wrote them nor erased is
// reported too (against the values it held on entry): the calibration is lost.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/pic_icsp_serial.h"

// The mid-range ICSP commands a part may know.
enum class PicIcsp {
  kLoadConfiguration,   // data frame; PC to 0x2000
  kLoadProgram,         // data frame
  kLoadData,            // data frame, low 8 bits
  kReadProgram,         // read frame
  kReadData,            // read frame, low 8 bits
  kIncrementAddress,
  kBeginProgramming,    // internally timed: erase, then write
  kBeginProgrammingOnly,  // internally timed: write over what is there
  kBulkEraseProgram,
  kBulkEraseData,
  kBeginProgrammingHeld,  // externally timed: writes over what is there when End Programming comes
  kEndProgramming,
  kBulkEraseSetup1,     // with Setup2, then Begin Programming: an erase by the PC and the last load
  kBulkEraseSetup2,
  kChipErase,           // program and data memory and configuration; IDs with the PC in configuration memory
  kRowErase,            // the row of program memory the PC is in
  kResetAddress,        // PC to 0
};

struct PicIcspCode {
  uint8_t code;  // 6-bit command, don't-care bits 0
  PicIcsp command;
  bool exact = false;  // all six bits decoded, whatever the part's don't-care bits
};

// Where a part keeps its factory calibration.
enum class PicCalibration {
  kNone,
  kOscCalAndBandGap,  // a RETLW at the last program word and two band-gap bits in the configuration word
  kCalibrationWord,   // read-only words in configuration memory
};

struct PicMidrangePart {
  std::string name;
  int pinCount = 8;
  int vddPin = 1, vssPin = 8, mclrPin = 4, clockPin = 6, dataPin = 7;

  uint32_t programWords = 1024;  // a power of two; higher PC values alias
  uint32_t dataBytes = 0;        // data EEPROM, a power of two, 0 for none
  uint16_t deviceId = 0;         // word 0x2006 without its revision bits (4:0)
  uint8_t revision = 0;

  uint8_t dontCare = 0;                 // command bits the part ignores
  std::vector<PicIcspCode> commands;

  // Configuration memory: IDs from here, the device ID at +6. Load Configuration
  // moves the PC here; program memory is below it.
  uint32_t configBase = 0x2000;
  uint32_t configAddress = 0x2007;
  uint16_t configImplemented = 0x3FFF;  // bits stored; the others read as configFixed
  uint16_t configFixed = 0;
  uint16_t cpMask = 0;                  // code protection when any of these bits is 0
  uint16_t cpdMask = 0;                 // data protection likewise

  uint32_t config2Address = 0;          // a second configuration word, 0 for none
  uint16_t config2Implemented = 0;      // its stored bits; the others read as 1

  // A bulk erase of program memory with the PC in program memory takes the
  // configuration word too (else only with the PC in configuration memory).
  bool eraseTakesConfig = true;
  // Bulk Erase Program and Data only choose the erase; Begin Programming runs it.
  bool eraseOnBegin = false;
  // Program memory latches written together by an externally timed cycle
  // (a power of two); words not loaded since the last write stay 0x3FFF.
  uint32_t writeLatches = 1;
  // Begin Programming (internally timed) writes the block of latches the PC
  // is in over what is there, in programNs, and clears them; in configuration
  // memory it erases and writes the word at the PC in configProgramNs.
  bool latchedProgramming = false;
  uint64_t configProgramNs = 0;
  uint32_t rowWords = 0;    // Row Erase: a power of two
  uint64_t rowEraseNs = 0;

  PicCalibration calibration = PicCalibration::kNone;
  uint32_t calibrationAddress = 0;      // OSCCAL word, or the first calibration word
  uint32_t calibrationWords = 1;        // calibration words from calibrationAddress (at most 2)
  uint16_t bandGapMask = 0;             // configuration bits of the band-gap calibration
  uint16_t factoryCalibration = 0x3FFF; // the OSCCAL RETLW or the first calibration word
  uint16_t factoryCalibration2 = 0x3FFF;  // the second calibration word
  uint16_t factoryBandGap = 0;          // within bandGapMask

  // Supply (data sheet operating range) and program-mode levels.
  int vddMinMv = 2000;
  int vddMaxMv = 5500;
  int bulkEraseMinMv = 4500;
  int vihhMinMv = 10000;
  int vihhMaxMv = 13500;

  // Timing of the programming guide, cycles at their worst case.
  bool vppFirst = true;
  uint64_t vppBeforeVddNs = 5'000;   // TPPDP
  uint64_t entryHoldNs = 5'000;      // THLD0
  uint64_t frameGapNs = 1'000;       // TDLY2
  uint64_t programNs = 2'500'000;    // Begin Programming, program and configuration memory
  uint64_t programOnlyNs = 0;        // Begin Programming Only, where the part has it
  uint64_t dataProgramNs = 6'000'000;
  uint64_t bulkEraseNs = 8'000'000;  // also the erase after Bulk Erase Setup
  uint64_t chipEraseNs = 8'000'000;
  uint64_t heldProgramNs = 0;        // Begin Programming held at least this long before End Programming

  // One-time programmable (EPROM): no erase but light on a windowed part; a
  // word takes its data once the pulses of the same data at its address add up
  // to heldProgramNs (a pulse is not refused for being short).
  bool oneTime = false;
  int programVddMinMv = 0;  // VDD a programming pulse needs
};

// Every mid-range part modelled, by name ("PIC12F629", "PIC16F630",
// "PIC16F628A", "PIC16F684", ...).
const std::vector<PicMidrangePart>& PicMidrangeParts();
const PicMidrangePart* FindPicMidrangePart(std::string_view name);
// The VDD, VSS, MCLR, ICSPCLK and ICSPDAT pins of a flash part's package: the
// 8-, 14- and 20-pin pin-outs of the 12F6xx/16F6xx, the 18-, 28- and 40-pin
// DIPs of the 16F8xx and a 64-pin TQFP.
void SetFlashPicPins(PicMidrangePart& part, int pinCount);

// Faults a test plants.
struct PicFaults {
  // Words (program memory from 0, configuration memory from configBase) whose bits
  // in `mask` keep `value` whatever is written or erased.
  struct Stuck {
    uint32_t address;
    uint16_t mask;
    uint16_t value;
  };
  std::vector<Stuck> words;
  std::vector<ChipFaults::Stuck> data;  // data EEPROM bytes
  bool neverReady = false;              // every cycle runs for ever
  // One-time parts: words that need this much pulse time instead of the part's.
  struct Slow {
    uint32_t address;
    uint64_t ns;
  };
  std::vector<Slow> slow;
  uint64_t PulseTime(uint32_t address, uint64_t normal) const {
    for (const Slow& s : slow) {
      if (s.address == address) return s.ns;
    }
    return normal;
  }
};

// A one-time part's MCLR over 9 V but short of VIHH is a programming voltage set
// too low: reported once per such level rather than taken silently as a
// run-mode level. Empty when there is nothing to report.
inline std::string LowVppReport(int mclrMv, int vihhMinMv, bool& reported) {
  const bool low = mclrMv >= 9000 && mclrMv < vihhMinMv;
  const bool report = low && !reported;
  reported = low;
  if (!report) return {};
  return "MCLR at " + std::to_string(mclrMv) + " mV, short of its " + std::to_string(vihhMinMv) +
         " mV programming voltage: no program mode";
}

// One-time cells keep the charge of every pulse: the pulse time each word has
// had of the data last pulsed into it (other data starts the count again).
class PicPulses {
 public:
  // True once the pulses of `value` at `address` reach `needs`.
  bool Add(uint32_t address, uint16_t value, uint64_t ns, uint64_t needs) {
    Given& given = words_[address];
    if (given.value != value) given = {value, 0};
    given.ns += ns;
    return given.ns >= needs;
  }
  void Clear() { words_.clear(); }

 private:
  struct Given {
    uint16_t value = 0xFFFF;
    uint64_t ns = 0;
  };
  std::unordered_map<uint32_t, Given> words_;
};

class PicMidrange : public SimChip {
 public:
  explicit PicMidrange(const PicMidrangePart& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pinCount; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override;
  SimSupplyWindow SupplyWindow() const override { return {part_.vddPin, part_.vddMinMv, part_.vddMaxMv}; }

  const PicMidrangePart& part() const { return part_; }
  bool InProgramMode() const { return mode_ == Mode::kProgram; }
  bool Busy() const { return cycle_.kind != Cycle::kNone; }
  uint32_t Pc() const { return pc_; }

  // The chip's memories as stored, without protection: program words from 0,
  // configuration memory from configBase (IDs, device ID, configuration word,
  // calibration word; other locations read 0x3FFF and keep nothing).
  uint16_t Word(uint32_t address) const;
  void SetWord(uint32_t address, uint16_t value);
  std::vector<uint16_t> program;  // erased: 0x3FFF
  std::vector<uint8_t> data;      // erased: 0xFF
  std::array<uint16_t, 4> ids{};
  uint16_t config = 0x3FFF;       // as stored; Word() shows the fixed bits
  std::array<uint16_t, 2> calibrationWords{0x3FFF, 0x3FFF};
  uint16_t config2 = 0x3FFF;      // as stored; Word() shows the unimplemented bits as 1

  // The factory calibration is still what the factory wrote.
  bool CalibrationKept() const;
  // A windowed one-time part under the eraser's light: program memory, IDs and
  // configuration blank (the factory calibration stays).
  void EraseByLight();

  PicFaults faults;

 private:
  enum class Mode { kOff, kRun, kProgram };
  struct Cycle {
    enum Kind { kNone, kWord, kData, kEraseProgram, kEraseData, kHeld, kLatches, kEraseRow } kind = kNone;
    uint64_t start = 0;
    uint64_t end = 0;
    uint32_t address = 0;
    uint16_t value = 0;
    bool withIds = false;
    bool withConfig = false;
    bool withData = false;
    bool over = false;  // Begin Programming Only: bits go from 1 to 0 only
    bool withProgram = true;
  };

  void Power(const SimChipPins& pins);
  void Enter(const SimChipPins& pins);
  void Leave(const char* why);
  void Clock(int level, int dataLevel);
  void Command(uint8_t bits);
  void Execute(PicIcsp command, uint8_t bits);
  void Loaded(uint16_t word);
  void Start(Cycle cycle, uint64_t ns);
  void Settle();
  void Finish();
  void CheckCalibration();
  void NoteCalibration();
  void BeginProgramming(PicIcsp command, uint8_t bits);
  void BulkErase(PicIcsp command);
  void Erase(Cycle cycle, uint64_t ns);
  void EndProgramming();
  void WriteLatches(uint32_t address);
  void Pulse(const Cycle& cycle, uint64_t held);
  void EraseProgram(const Cycle& cycle);
  void EraseData();
  void EraseRow(uint32_t address);
  bool ProtectsCode() const;
  bool ProtectsData() const;
  bool Writable(uint32_t address) const;
  // Whether a cycle at the address may change it; a calibration word is reported.
  bool Programmable(uint32_t address);
  bool IsCalibrationWord(uint32_t address) const;
  uint16_t Stuck(uint32_t address, uint16_t value) const;
  uint8_t StuckData(uint32_t address, uint8_t value) const;

  PicMidrangePart part_;
  ChipClock clock_;
  Mode mode_ = Mode::kOff;
  int vddMv_ = 0;
  bool highVoltage_ = false;   // MCLR at VIHH
  uint64_t highSince_ = 0;
  bool vppReported_ = false;   // MCLR over its maximum, reported for this rise
  bool lowVppReported_ = false;  // one-time part: MCLR short of VIHH, reported for this level
  bool calibrationLost_ = false;  // reported for this loss
  uint16_t knownOscCal_ = 0;      // the calibration the chip held when last seen
  uint16_t knownBandGap_ = 0;
  bool overVoltage_ = false;   // VDD over its maximum, reported for this power-up
  PicIcspSerial serial_;
  PicIcsp pending_ = PicIcsp::kIncrementAddress;  // the command whose frame runs

  uint32_t pc_ = 0;
  uint16_t latch_ = 0x3FFF;
  bool latchIsData_ = false;
  std::vector<uint16_t> latches_;  // program memory latches of an externally timed write
  int setupStep_ = 0;              // Bulk Erase Setup1, then Setup2: 1, 2
  PicIcsp chosenErase_ = PicIcsp::kIncrementAddress;  // the erase Begin Programming runs (eraseOnBegin)
  PicPulses pulses_;  // one-time parts
  bool protectCode_ = false;
  bool protectData_ = false;
  Cycle cycle_;
};
