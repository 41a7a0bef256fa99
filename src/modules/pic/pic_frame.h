// The frame every PIC-type module is built from, on the family frame
// (modules/family_frame.h: entry, selection, key table, describe): the common
// chip table of the 14-bit flash units, package tables as data, the ICSP
// primitives of the PIC configurations (commands 0x31 to 0x34 and the one mode
// register write), program-mode entry by profile, the programming cycle, the
// block loops of blank check, verify, read and write, the user ID and
// configuration words, and the data EEPROM. A family file keeps its key table,
// its package table, its entry profile and cycle, its lists and grid groups,
// and states only the handlers that differ.
//
// The chip image (every unit): program word n at bytes 2n (bits 0..7) and 2n+1
// (the high bits, under the family's mask); the configuration space at byte
// 2 x its word address by the same rule; data EEPROM byte i at the module's
// data area + i.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "modules/family_frame.h"

// --- Programmer commands of the PIC configurations ---------------------------

constexpr uint8_t kIcspCommandOnly = 0x31;  // a six-bit command
constexpr uint8_t kIcspCommandRead = 0x32;  // a command and a read frame (two reply bytes)
constexpr uint8_t kIcspCommandLoad = 0x33;  // a command and a 16-bit data frame
constexpr uint8_t kIcspReset = 0x34;        // opens every program-mode cycle: clock and data low
constexpr uint8_t kPicModeRegister = 0x14;
constexpr uint8_t kPicIcspMode = 0x84;
constexpr uint8_t kPicShortWait = 0x1A;
constexpr uint8_t kPicLongWait = 0x1B;
constexpr uint8_t kPicPulseWait = 0x19;  // 100 µs: the programming pulse of the EPROM and OTP parts

// The mid-range ICSP commands (the makers' programming guides).
constexpr uint8_t kIcspLoadConfiguration = 0x00;  // the counter jumps to 0x2000
constexpr uint8_t kIcspLoadProgram = 0x02;
constexpr uint8_t kIcspLoadData = 0x03;
constexpr uint8_t kIcspReadProgram = 0x04;
constexpr uint8_t kIcspReadData = 0x05;
constexpr uint8_t kIcspIncrement = 0x06;
constexpr uint8_t kIcspBeginProgramming = 0x08;  // internally timed erase and write
constexpr uint8_t kIcspBulkEraseProgram = 0x09;
constexpr uint8_t kIcspBulkEraseData = 0x0B;

// Said when a configuration write reads back other than it asked for.
constexpr const char* kPicConfigNotTaken = "Ошибка записи конфигурации!*配置写入错误!";
// Said when the configuration word shows the memory hidden by code protection.
constexpr const char* kPicProtected = "ИМС защищена!*芯片已加密!";
// Said by an erase that would lose the factory's oscillator calibration: the
// chip gives no valid OSCCAL (protected, or lost before) and neither does the
// buffer. A value from another chip would pass the check, hence "this chip's".
constexpr const char* kPicNoCalibration =
    "Нет верного OSCCAL! Впишите OSCCAL именно этой ИМС в последнее слово буфера и повторите стирание*"
    "没有有效的OSCCAL! 请将本芯片自己的OSCCAL值写入缓冲区最后一个字, 然后重新擦除";

// Words of the configuration space the modules read from its start (0x2000):
// the four user IDs, then reserved words, the device ID and the configuration words.
// The mid-range parts' words are 14 bits wide; the grid's words are 32.
constexpr uint16_t kPicMidrangeWord = 0x3FFF;
constexpr size_t kPicIdWords = 4;
constexpr size_t kPicDeviceIdWord = 6;  // 0x2006
constexpr size_t kPicConfigWord = 7;    // 0x2007
constexpr uint32_t kPicConfigSpace = 0x2000;
constexpr uint32_t kPicEnhancedConfigSpace = 0x8000;
// The data EEPROM's word address in the toolchains' HEX files.
constexpr uint32_t kPicHexDataWord = 0x2100;
constexpr uint32_t kPicEnhancedHexDataWord = 0xF000;

// --- The chip table ----------------------------------------------------------

struct PicRow {
  char name[30];
  int8_t vppPin;
  int8_t vccPin;
  int8_t gndPin;
  int32_t lastCodeAddress;  // byte address of the last program byte
  int32_t dataLastIndex;    // data EEPROM bytes - 1; 0 without
  int32_t writeDelay;       // short waits after each begin-programming command
  uint64_t contactMask;     // bit k-1 = socket pin k
};

constexpr PicRow MakePicRow(const char* name, int32_t last, int32_t dataLast, int vpp, int vcc, int gnd,
                            uint64_t mask) {
  PicRow row{};
  CopyName(row.name, name);
  row.vppPin = static_cast<int8_t>(vpp);
  row.vccPin = static_cast<int8_t>(vcc);
  row.gndPin = static_cast<int8_t>(gnd);
  row.lastCodeAddress = last;
  row.dataLastIndex = dataLast;
  row.contactMask = mask;
  return row;
}

constexpr uint64_t kPicDip40Mask = 0xFFFFFFFFFFull;
constexpr uint64_t kPicDip28Mask = 0x3FFFFFF80ull;

// The common table of the 14-bit flash units. Selection replaces the chosen
// row's sizes, delay, pins and mask from the device line and the package, so
// the rows differ only in name; the 8 rows are the variants a line may name.
constexpr size_t kPicRowCount = 9;
constexpr PicRow kPicCommonRows[kPicRowCount] = {
    MakePicRow("Exit", 0, 0, 0, 0, 0, 0),
    MakePicRow("1: PIC16F870 2k", 0x0FFF, 63, 7, 26, 25, kPicDip28Mask),
    MakePicRow("2: PIC16F871 2k", 0x0FFF, 63, 1, 32, 31, kPicDip40Mask),
    MakePicRow("3: PIC16F872 2k", 0x0FFF, 63, 7, 26, 25, kPicDip28Mask),
    MakePicRow("4: PIC16F873 4k", 0x1FFF, 127, 7, 26, 25, kPicDip28Mask),
    MakePicRow("5: PIC16F874 4k", 0x1FFF, 127, 1, 32, 31, kPicDip40Mask),
    MakePicRow("6: PIC16F875 ???", 0, 0, 0, 0, 0, 0),
    MakePicRow("7: PIC16F876 8k", 0x3FFF, 255, 7, 26, 25, kPicDip28Mask),
    MakePicRow("8: PIC16F877 8k", 0x3FFF, 255, 1, 32, 31, kPicDip40Mask),
};

// --- Packages ----------------------------------------------------------------

// How the placement tab shows the chip.
struct PicPicture {
  int8_t byCode = 0;     // ShowChipByCode(byCode); 0: by row
  int8_t row = 0;        // else ShowChipInSocket(row, pins, 0, turned)
  int8_t pins = 0;
  bool turned = false;
  const char* file = nullptr;  // else ShowPackagePicture(file)
};

constexpr PicPicture PicByCode(int code) { return {.byCode = static_cast<int8_t>(code)}; }
constexpr PicPicture PicTurned(int row, int pins) {
  return {.row = static_cast<int8_t>(row), .pins = static_cast<int8_t>(pins), .turned = true};
}

// One package code of pkg= on a range of programmer models: its picture, the
// configuration loaded for it, the socket pins of VPP, VCC and ground, the mask.
struct PicPackage {
  int32_t code;
  int32_t fromModel;   // 0: any
  int32_t belowModel;  // 0: any
  PicPicture picture;
  const char* configuration;
  int8_t vppPin;
  int8_t vccPin;
  int8_t gndPin;
  uint64_t contactMask;
};

// The placements the 14-bit units share.
constexpr PicPackage kPicDip40{40, 0, 0, PicByCode(40), "pic16dip40.bit", 1, 32, 31, kPicDip40Mask};
constexpr PicPackage kPicDip28{28, 0, 0, PicByCode(34), "pic16dip28.bit", 7, 26, 25, kPicDip28Mask};
constexpr PicPackage kPicDip18{18, 0, 0, PicByCode(29), "pic16dip18.bit", 15, 25, 16, 0x1FFFF800};
// 14 pins lie turned end for end below model 3100.
constexpr PicPackage kPicDip14Turned{14, 0, 3100, PicTurned(8, 14), "pic16dip14.bit", 30, 27, 14, 0x24003800};
constexpr PicPackage kPicDip14{14, 3100, 0, PicByCode(27), "pic16dip14std.bit", 17, 14, 27, 0x07012000};

// The entry of `code` for the connected model, nullptr when the table has none.
const PicPackage* FindPicPackage(std::span<const PicPackage> packages, int32_t code);
void ShowPicPackage(const PicPackage& package);

// --- State and selection -----------------------------------------------------

struct PicState : FrameState {
  PicRow* row = nullptr;
  const PicPackage* package = nullptr;
  uint32_t words = 0;      // program words every loop covers
  uint32_t dataBytes = 0;  // data EEPROM bytes; 0: none
  uint32_t idScratch = 0;
  uint32_t configScratch = 0;
  int32_t writeSupply = 0;  // mV: erase, write, configuration and data write
  int32_t readSupply = 0;   // mV: blank check, verify, reads
};

// How fla= gives the last code address.
enum class PicSizeRule : uint8_t {
  kWordsLessOne,  // fla= is words - 1: last code address 2 x fla + 1
  kWords,         // fla= is words: last code address 2 x fla - 1
};

// Keys the PIC units read alike. fla= is required: without it the table's
// sizes would be a chip the line does not name.
constexpr DeviceKey PicProgramKey(int32_t largest) { return {"fla=", KeyKind::kSize, 0, 1, largest, true}; }
// ee= left out: the chip has no data EEPROM.
constexpr DeviceKey PicDataKey(int32_t largest) { return {"ee=", KeyKind::kSize, 0, 1, largest, false}; }
// Short waits after each begin-programming command: each part's programming time.
constexpr DeviceKey kPicDelayKey{"dly=", KeyKind::kDelay, 0, 1, 100, true};
// The package decides bitstream and pins: an unknown one is refused at choice.
constexpr DeviceKey kPicPackageKey{"pkg=", KeyKind::kVariant, 0, 1, 99, true};
constexpr DeviceKey PicGridKey(int32_t lastGroup) { return {"cfg=", KeyKind::kVariant, 0, 0, lastGroup, false}; }
// Word address of the configuration space in the buffer image (operation 4).
constexpr DeviceKey PicConfigAddressKey(int32_t fallback) {
  return {"cfa=", KeyKind::kVariant, fallback, 0x2000, 0x8000, false};
}

// The data EEPROM's buffer area of the PIC units.
constexpr int32_t kPicDataArea = 0x4200;
// The program image ends below the configuration image (word 0x2000 at byte 0x4000).
constexpr int32_t kPicLargestFla = 0x1FFF;
// The largest data EEPROM of the mid-range flash parts.
constexpr int32_t kPicLargestData = 256;

// Fills the chosen row from fla=, ee=, dly= and the package of pkg=; refuses a
// package the table has not got for this model. Sends nothing.
bool TakePicChip(PicState& s, PicRow& row, std::span<const PicPackage> packages, PicSizeRule rule);

template <size_t N>
bool ChoosePicChip(PicState& s, PicRow (&table)[N], const PicRow (&rows)[N], std::span<const PicPackage> packages,
                   PicSizeRule rule) {
  PicRow* row = SelectRow(s, table, rows);
  return row != nullptr && TakePicChip(s, *row, packages, rule);
}

// Shows the package, loads its configuration and routes nothing yet.
void ShowAndLoadPicPackage(const PicState& s);

// DeviceInfo of the chosen chip with its data area at dataStart (size 0 without
// one), and HexDataAddress: a chip with data EEPROM has it where the toolchains
// put it in a HEX file, word 0x2100 on the mid-range parts, 0xF000 on the
// enhanced ones (those whose configuration space starts at 0x8000).
ChipDescription PicChip(const PicState& s, int32_t dataStart, uint32_t configSpace = kPicConfigSpace);

// A fixed directive list less one entry: the list of a chip without data EEPROM
// is the full one without its data write.
template <size_t N>
constexpr std::array<const char*, N - 1> ListWithout(const char* const (&list)[N], std::string_view entry) {
  std::array<const char*, N - 1> out{};
  size_t k = 0;
  for (size_t i = 0; i < N; ++i) {
    if (std::string_view(list[i]) == entry) continue;
    if (k == N - 1) throw "the entry is not in the list";  // a compile-time error where constexpr
    out[k++] = list[i];
  }
  return out;
}
template <size_t N>
constexpr std::array<const char*, N - 1> ListWithout(const std::array<const char*, N>& list, std::string_view entry) {
  const char* plain[N];
  for (size_t i = 0; i < N; ++i) plain[i] = list[i];
  return ListWithout(plain, entry);
}

// --- ICSP primitives ---------------------------------------------------------

void IcspCommand(uint8_t command);
void IcspCommandRead(uint8_t command);
// The 14-bit word travels shifted up by one: bit 0 of the frame is its start bit.
void IcspLoadWord(uint8_t command, uint16_t word);
// Read Data from Program Memory, then Increment Address.
void ReadWordCmd();
// Register 0x14 = 0x84: the ICSP engine of the PIC configurations. Every
// caller routes the VPP pin just before.
void SetPicModeRegister();

// --- Program-mode cycles -----------------------------------------------------

enum class PicSupplyOrder : uint8_t {
  kVppFirst,  // VPP, the mode register, then VCC (the maker's entry for these parts)
  kVccFirst,  // VCC, a long wait, 0x34, then VPP and the mode register
};

// What a unit's program-mode entry does besides the order of its supplies.
struct PicEntry {
  PicSupplyOrder order = PicSupplyOrder::kVppFirst;
  bool leavesTestMode = true;  // LeavePinTestMode first
  bool routesGround = false;   // SetGndPin in every entry (else at selection)
  int32_t levelMv = 0;         // a supply level the entry sets itself; 0 none
  bool modeRegister = true;    // SetPicModeRegister right after VPP
};

// Enters program mode and checks the supply at once: right after the entry
// when VPP comes first (the maker ties VPP to VDD's rise), before VPP when VCC
// comes first. A weak supply switches VPP, then VCC, off and gives false
// (CheckPower has logged it and set ErrorFlag).
bool EnterProgramMode(const PicState& s, const PicEntry& entry);
// The supply level, then the entry.
bool StartPicCycle(const PicState& s, const PicEntry& entry, int32_t levelMv);

// One programming cycle: the load, the begin command, the waits, the unit's end
// command (0 none), then Increment Address. Without long waits at least one short
// wait follows the begin command.
struct PicCycle {
  uint8_t begin = kIcspBeginProgramming;
  uint8_t end = 0;
  int32_t shortWaits = 1;
  int32_t longWaits = 0;
  // Units that send the codes with their upper bits set give their own bytes.
  uint8_t load = kIcspLoadProgram;
  uint8_t increment = kIcspIncrement;
  uint8_t settle = 0;  // a wait command after the end command (0 none)
  uint8_t wait = kPicShortWait;  // the byte of each short wait (kPicPulseWait: pulses of 100 µs)
  // Units whose operator may choose no wait at all clear this.
  bool waitsAtLeastOnce = true;
};
void ProgramCycle(uint8_t load, uint16_t value, const PicCycle& cycle);
inline void ProgramWord(uint16_t word, const PicCycle& cycle) { ProgramCycle(cycle.load, word, cycle); }
// The cycle of the chosen row: its write delay in short waits.
PicCycle RowCycle(const PicState& s);

// --- Block loops -------------------------------------------------------------

// How a unit walks program memory from word 0: the words it covers, the bits
// its words have in the high byte, the read frames one 64-byte reply carries,
// and how many programmed words leave in one bulk write.
struct PicWalk {
  uint32_t words = 0;
  uint8_t highMask = 0x3F;
  uint32_t wordsPerReply = 32;
  uint32_t flushEvery = 8;
  uint8_t read = kIcspReadProgram;  // the read and increment codes of the unit
  uint8_t increment = kIcspIncrement;
};
// Every word of the chosen chip, 14 bits.
PicWalk ChipWalk(const PicState& s);

// Reads `count` words (at most one reply's) at the counter into dest (2 x count bytes).
void ReadWords(uint32_t count, uint8_t* dest);
// The same with the walk's read and increment codes.
void ReadWords(const PicWalk& walk, uint32_t count, uint8_t* dest);
// Within an entered cycle with the counter at 0. The first word that is not
// blank (or differs from the buffer) fails at its byte address with its low
// byte, VPP and VCC off; true when every word passed.
bool BlankCheckWords(const PicWalk& walk);
bool VerifyWords(const PicState& s, const PicWalk& walk);
// Reads the words into the buffer, the high bytes under the mask.
void ReadWordsInto(const PicState& s, const PicWalk& walk);
// Masks the buffer's high bytes, then programs every word of the walk.
void WriteWords(const PicState& s, const PicWalk& walk, const PicCycle& cycle);

// --- Configuration space -----------------------------------------------------

// Load Configuration (the counter at 0x2000), then `count` words (at most 32) read.
void ReadConfigSpace(uint16_t* words, size_t count);
// The user ID: four 4-bit digits, one in the low bits of each ID word, the
// first word's most significant.
uint32_t UserIdOf(const uint16_t* idWords);
// The four ID words written for an ID: each its digit with the next higher
// digit above it (0x1234: 0x01, 0x12, 0x23, 0x34).
std::array<uint16_t, kPicIdWords> IdWordsOf(uint32_t id);
// The configuration-space words of the buffer image (operation 4): Options [k]
// from the word at cfa + 7 + k, k < count; where cfa is the configuration
// space's start (0x2000 or 0x8000), the user ID from its first four words
// into Options [64].
void ConfigFromImage(const PicState& s, int32_t cfa, size_t count);
// What a HEX save writes beside the code, where ConfigFromImage takes it back:
// `words` configuration words from cfa + 7 and the user ID words where it
// takes them; factoryBits of the first word are the chip's own (band-gap).
void DescribeImageConfig(const PicState& s, int32_t words, uint32_t factoryBits = 0);
// The same for a loader that takes one configuration word at word address `word`.
void DescribeConfigWord(int64_t word);
// Whether word 0x2006 names the part of ExpectedId (byte 0 its bits 13..8,
// byte 1 its bits 7..5; bits 4..0 are the revision): no expectation passes.
bool PicIdMatches(uint16_t deviceId);
// Before erase and write: word 0x2006 as PicIdMatches takes it, else the
// operator is asked with both IDs named (IdAccepted: continuous mode stops).
// A line without identification bytes passes.
bool PicDeviceIdAccepted(uint16_t deviceId);

// --- What a configuration write asked of the chip -----------------------------

// One word a configuration write gave the chip: what it wrote, what reads back,
// the bits that must agree, and its byte in the buffer image.
struct PicWordCheck {
  uint32_t written;
  uint32_t read;
  uint32_t mask;
  uint32_t imageByte;
};
// The first word that differs under its mask: logged as a configuration that
// did not take, and failed at its byte with the low byte read (supplies off).
bool PicWordsTook(std::span<const PicWordCheck> checks);
// The mid-range layout read back from the start of the configuration space
// (`space`: 0x2000 or 0x8000): the user ID's four digits, then `count` words
// from word 7 under the bits the grid names for Options [0], [1]...
bool PicConfigTook(const PicState& s, uint32_t id, const uint16_t* written, size_t count, const uint16_t* read,
                   uint32_t space = kPicConfigSpace);

// The code-protection bits (CP..., active low) the grid names in Options [word];
// with `data` the data-protection bits (CPD).
uint32_t PicProtectionBits(const FrameState& s, int32_t word, bool data = false);
// A configuration value that hides the memory (a named protection bit at 0)
// fails the operation with the protection's message; true when it does not.
bool PicNotProtected(uint32_t protectionBits, uint32_t value);
// The same for the chip's configuration word 0x2007, read in a program-mode
// cycle of its own (at levelMv; 0: the level set), the code's protection or
// with `data` the data EEPROM's. Nothing is read where the grid names none.
bool PicNotProtectedCycle(const PicState& s, const PicEntry& entry, int32_t levelMv, bool data = false);

// --- Factory calibration kept across an erase ---------------------------------

// Said before an erase that takes the chip's factory calibration with it: the
// value is in the buffer's last program word (and, with the band-gap bits, in
// the grid), where a forced end keeps it for the next start.
constexpr const char* kPicCalibrationKept =
    "Калибровка ИМС сохранена в последнем слове буфера: OSCCAL=%04X*芯片校准值已存入缓冲区最后一个字: OSCCAL=%04X";
constexpr const char* kPicCalibrationKeptBandGap =
    "Калибровка ИМС сохранена в последнем слове буфера: OSCCAL=%04X, BG=%X*"
    "芯片校准值已存入缓冲区最后一个字: OSCCAL=%04X, BG=%X";
// Said when the chip's own calibration reads as none and the buffer's stands in.
constexpr const char* kPicCalibrationFromBuffer = "OSCCAL из буфера: %04X*使用缓冲区中的OSCCAL: %04X";

// What the buffer's last program word held before an erase put the chip's
// calibration there.
struct ReplacedLastWord {
  uint8_t low = 0xFF;
  uint8_t high = 0xFF;
};
// Before the erase command is sent: the chip's calibration word into the
// buffer's last program word, where a forced end keeps it for the next start,
// and logged (with the band-gap bits where `bandGap` is not negative).
ReplacedLastWord KeepCalibrationInBuffer(const PicState& s, uint16_t word, int32_t bandGap = -1);
// The erase has put the calibration back on its chip and read it back: the
// buffer's last word is the operator's again, so that the next chip is never
// given this one's value.
void CalibrationBackOnChip(const PicState& s, const ReplacedLastWord& replaced);
// Whether the buffer's last word may stand in for a chip whose own reads as
// none: not in continuous mode, where each chip must give its own. Logs the
// value when it is taken.
bool BufferCalibrationTaken(uint16_t word);

// --- Data EEPROM -------------------------------------------------------------

// Refuses an operation on the data area of a chip that has none.
bool HasPicData(const PicState& s);
// Within an entered cycle with the data counter at 0: `count` bytes into dest,
// with the unit's read and increment codes.
void ReadDataBytes(uint32_t count, uint8_t* dest, uint8_t read = kIcspReadData, uint8_t increment = kIcspIncrement);
// Programs `count` bytes from src, one bulk write each, with progress on the
// program-memory scale unless the unit shows none.
void WriteDataBytes(const PicState& s, const uint8_t* src, uint32_t count, const PicCycle& cycle,
                    bool progress = true, uint8_t load = kIcspLoadData);
// Reads the data area back and compares every byte: the first difference fails
// at its buffer address (area + i) with the byte read, VPP and VCC off.
bool CheckDataBytes(const uint8_t* expected, uint32_t count, int32_t area, uint8_t read = kIcspReadData,
                    uint8_t increment = kIcspIncrement);
