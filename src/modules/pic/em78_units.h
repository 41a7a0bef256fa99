// The EM78-series one-time-programmable microcontrollers (EMC78P458,
// EMC78P447, EMC78P156E, EMC78P153 serially; EMC78P451 over port 0), on the
// family frame. A word has 13 bits; the chip image holds word n at bytes 2n
// (bits 7..0) and 2n+1 (bits 12..8 in its low five bits); a blank word reads
// 0x1FFF. No address is ever sent: every transfer ends with an address step,
// so consecutive transfers reach consecutive words from the start of the area
// the entry chose (the program memory, or the option words).
//
// A module file keeps its rows, its lists and grid groups, its entry as a
// script (Em78Entry) and the few points where it differs in an Em78Unit; the
// loops of blank check, verify, read and write are shared here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "modules/family_frame.h"

// --- Chip table --------------------------------------------------------------

struct Em78Row {
  char name[30];
  int8_t vppPin;
  int8_t vccPin;
  int8_t gndPin;
  int32_t lastAddress;  // byte address of the last program byte
  uint64_t contactMask;  // bit k-1 = socket pin k
};

constexpr Em78Row MakeEm78Row(const char* name, int vpp, int vcc, int gnd, int32_t last, uint64_t mask) {
  Em78Row row{};
  CopyName(row.name, name);
  row.vppPin = static_cast<int8_t>(vpp);
  row.vccPin = static_cast<int8_t>(vcc);
  row.gndPin = static_cast<int8_t>(gnd);
  row.lastAddress = last;
  row.contactMask = mask;
  return row;
}

// A row that routes no supply cannot be served: its operations would report
// success on an unpowered chip.
bool Em78RowServes(const Em78Row& row);

struct Em78State : FrameState {
  Em78Row* row = nullptr;
  int32_t lastOption = 0;  // the option word read last
};

// --- Programmer commands -----------------------------------------------------

constexpr uint8_t kEm78ShortWait = 0x1A;
constexpr uint8_t kEm78LongWait = 0x1B;
constexpr uint8_t kEm78Strobe = 0x19;     // the write strobe (and the 153's entry pulse)
constexpr uint8_t kEm78PortSample = 0x01;  // one port-0 byte into the reply
constexpr uint32_t kEm78WordsPerReply = 32;
constexpr uint32_t kEm78BytesPerReply = 2 * kEm78WordsPerReply;
constexpr uint16_t kEm78BlankWord = 0x1FFF;
constexpr uint8_t kEm78HighMask = 0x1F;

// `n` short waits.
void EMC78P458_Delay(int n);

// --- Mode entry as data --------------------------------------------------------

// One step of a power-up and mode entry. Pins come from the chosen row.
enum class Em78Do : uint8_t {
  kSetLine,        // SetAuxSwitch(arg) (the port engine: SetControlLine)
  kClearLine,      // ClearAuxSwitch(arg) (ClearControlLine)
  kAreaLine,       // line arg high for the program memory, low for the option words
  kLongWaits,      // arg long waits
  kDelay,          // EMC78P458_Delay(arg)
  kStrobe,         // one 0x19
  kLeaveTestMode,  // LeavePinTestMode
  kGroundOff,      // SetGndPin(0)
  kGround,         // SetGndPin(row)
  kVccQueued,      // QueueVccPin(row)
  kVccPin,         // SetVccPin(row)
  kVppQueued,      // QueueVppPin(row)
  kVppPin,         // SetVppPin(row)
  kCheckSupply,    // the supply checked before the programming voltage: weak ends it
  kStep,           // one address step
  kStepOnPin8,     // one more address step on the rows with VCC on socket pin 8
  kPortArea,       // WritePort(0, the area code: arg for the option words, 0 for the program)
  kFlush,
};

struct Em78Action {
  Em78Do what;
  uint16_t arg = 0;  // a line, a count of waits, an area code
};
using Em78Entry = std::span<const Em78Action>;

enum class Em78Area : uint8_t { kProgram = 0, kOptions = 1 };

// --- The unit ----------------------------------------------------------------

enum class Em78Engine : uint8_t {
  kSerialLine6,  // aux lines, 5+8 bit shifts, address step: two pulses on line 6
  kSerialLine8,  // the same with one pulse on line 8 and a 0x00 before the strobe
  kPort,         // port 0 under control lines 1 to 4 (address step: two pulses on line 1)
};

struct Em78Unit {
  Em78Engine engine = Em78Engine::kSerialLine6;
  Em78Entry entry;
  int32_t readMv = 0;   // VCC level of blank check, verify, read, configuration read
  int32_t writeMv = 0;  // VCC level of write and configuration write
  // What reading and writing handlers do right after the entry.
  Em78Entry afterRead;
  Em78Entry afterWrite;
  uint32_t flushEvery = 8;  // words written per bulk write (progress with each)
  bool optionPassFirst = false;  // blank check, verify and read check the first option word first
};

// Enters `area` (the supply level, the entry script with its supply check).
// False when the supply was weak: VPP and VCC are off, ErrorFlag is set.
bool Em78Enter(const Em78State& s, const Em78Unit& u, Em78Area area, bool writing);

// --- Word transfer -----------------------------------------------------------

void Em78WriteWord(const Em78Unit& u, uint16_t word);
// One word into the next reply: the serial engines give bits 12..8, then 7..0;
// the port gives bits 6..0, then 12..7.
void Em78ReadWord(const Em78Unit& u);
// `count` (at most 32) word reads and their reply, into `dest` in the buffer
// layout (bits 7..0, then bits 12..8).
void Em78ReadWords(const Em78Unit& u, uint32_t count, uint8_t* dest);
// The reply block of the serial engines (high part first) and of the port
// (low seven bits, then bits 12..7) in the buffer layout.
void Em78SerialToImage(const uint8_t* reply, uint8_t* dest, uint32_t words);
void Em78PortToImage(const uint8_t* reply, uint8_t* dest, uint32_t words);

// --- Handlers the five modules share -------------------------------------------

void Em78BlankCheck(Em78State& s, const Em78Unit& u);
void Em78Verify(Em78State& s, const Em78Unit& u);
void Em78Read(Em78State& s, const Em78Unit& u);
void Em78Write(Em78State& s, const Em78Unit& u);
// Option words: `count` written from Options [0..count-1]; `count` read into words.
void Em78WriteOptions(Em78State& s, const Em78Unit& u, size_t count);
bool Em78ReadOptions(Em78State& s, const Em78Unit& u, uint16_t* words, size_t count);
// The one option word of EMC78P447, EMC78P156E and EMC78P451: kept, logged
// ("Config =%04x") and put in Options [0].
void Em78ReadOneOption(Em78State& s, const Em78Unit& u);

// The handlers of a module bound to its unit: `written` option words go out
// from Options, `readConfig` reads them back.
template <const Em78Unit& U>
void Em78ReadOneOptionOf(Em78State& s) {
  Em78ReadOneOption(s, U);
}
template <const Em78Unit& U, size_t written, StateHandler<Em78State> readConfig = Em78ReadOneOptionOf<U>>
struct Em78Ops {
  static void BlankCheck(Em78State& s) { Em78BlankCheck(s, U); }
  static void Write(Em78State& s) { Em78Write(s, U); }
  static void Verify(Em78State& s) { Em78Verify(s, U); }
  static void Read(Em78State& s) { Em78Read(s, U); }
  static void WriteConfig(Em78State& s) { Em78WriteOptions(s, U, written); }
  static constexpr FamilyOp<Em78State> ops[] = {
      {kOpBlankCheck, BlankCheck}, {kOpWrite, Write}, {kOpVerify, Verify},
      {kOpWriteConfig, WriteConfig}, {kOpRead, Read}, {kOpReadConfig, readConfig},
  };
};

// DeviceInfo of the chosen row: a byte image with the given ground and mask.
ChipDescription Em78Chip(const Em78State& s, uint64_t contactMask);

// The grid key every EM78 module reads.
constexpr DeviceKey kEm78GridKey{"cfg=", KeyKind::kVariant, 0, 0, 0, false};

// The selected row; a row that routes no supply is refused.
template <size_t N>
bool Em78Choose(Em78State& s, Em78Row (&table)[N], const Em78Row (&rows)[N]) {
  s.row = SelectRow(s, table, rows, Em78RowServes);
  return s.row != nullptr;
}

// The fixed list of the modules with no tools of their own.
inline constexpr const char* kEm78List[] = {"$Fonc:",    "22 Пров.",       "23 Зпс. ", "24 Сверка",
                                            "25 Зп.Кфг", "$DisTool:", "21,26,28,30,31,", "$end"};
// The option word's bits 8 to 12 as the serial parts' grids end them.
inline constexpr const char* kEm78OptionBits8To12[] = {
    "n=HLF(振荡频率),v=1,a=0,b=8,0=Low Freq*低频率,1=Hi Freq*高频率",
    "n=PTB(加密),v=1,a=0,b=9",
    "n=CLK(指令时钟数),v=1,a=0,b=10,0=2 Clock,1=4 Clock",
    "n=WDT(看门狗),v=1,a=0,b=11",
    "n=MS(振荡方式),v=1,a=0,b=12,0=RC*RC振荡,1=XT*XT晶体振荡",
};

// --- Entries two modules share -----------------------------------------------

// EM78P447 and EM78P156 families: supply and ground routed, the idle lines,
// the supply checked, then the area on line 6 and the programming voltage; the
// 247S/447S rows (VCC on socket pin 8) take a second address step.
inline constexpr Em78Action kEm78ParallelEntry[] = {
    {Em78Do::kLeaveTestMode}, {Em78Do::kGround},      {Em78Do::kVccPin},       {Em78Do::kClearLine, 3},
    {Em78Do::kSetLine, 5},    {Em78Do::kSetLine, 6},  {Em78Do::kSetLine, 2},   {Em78Do::kSetLine, 1},
    {Em78Do::kCheckSupply},   {Em78Do::kClearLine, 5}, {Em78Do::kSetLine, 4},  {Em78Do::kClearLine, 4},
    {Em78Do::kSetLine, 2},    {Em78Do::kSetLine, 1},  {Em78Do::kAreaLine, 6},  {Em78Do::kVppQueued},
    {Em78Do::kLongWaits, 2},  {Em78Do::kStep},        {Em78Do::kStepOnPin8},   {Em78Do::kFlush},
};
// The serial modules' line 5 after the entry: high to read, low to write.
inline constexpr Em78Action kEm78ReadLine5[] = {{Em78Do::kSetLine, 5}};
inline constexpr Em78Action kEm78WriteLine5[] = {{Em78Do::kClearLine, 5}};
