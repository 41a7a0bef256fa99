// What the modules that program Atmel 8051s by the maker's serial instructions
// share (AT89S52ISP, AT89S8252ISP, AT89S8253ISP), on the family frame: the two
// places (a target board on the in-circuit cable, the chip in the socket), one
// serial byte at the speed the entry found, the program-mode entry with its
// speed search, the page loops and the end every path takes (VPP, then VCC,
// off).
//
// The configurations "at89s52isp" and "at89s52dip40" clock the chip's lines:
// 0x64/0x65 MOSI low/high, 0x63/0x62 SCK high/low, 0x66 b a whole byte at the
// programmer's own speed; 0x01 or 0x02 puts the byte taken from MISO during
// the last byte into the reply; port 0 drives RST (0x80 high). Their engine
// exists only above model 2049, so older models are refused at selection.
//
// A chip answers only while its SCK stays below the limit its crystal sets
// (a sixteenth of the crystal on the AT89S52): the entry searches the speed
// steps from the whole-byte shift (step 0) down to bit-by-bit clocking with
// step - 1 delay units per half bit (step 9), and the operation keeps the step
// that answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "catalogue/device_keys.h"
#include "modules/family_frame.h"
#include "modules/mcs51/mcs51_frame.h"

// Where the chip sits.
struct At89SerialRow {
  char name[16];
  const char* configuration;  // loaded at selection
  int32_t vccPin;
  int32_t gndPin;             // 0 on the cable: the board has its own ground
  int32_t clockPin;           // what carries the programmer's clock to XTAL1
};

// The cable (its pin 5 to XTAL1, where the board has no crystal of its own)
// and the 40-pin socket (XTAL1 on pin 19).
constexpr At89SerialRow At89CableRow() {
  return At89SerialRow{"1: ISP", "at89s52isp.bit", 21, 0, 20};
}
constexpr At89SerialRow At89SocketRow(const char* name) {
  At89SerialRow row{{}, "at89s52dip40.bit", Pin51::kVcc, Pin51::kGnd, Pin51::kXtal1};
  CopyName(row.name, name);
  return row;
}
constexpr At89SerialRow kAt89SerialExitRow{"Exit", nullptr, 0, 0, 0};
// The rows of the AT89S52's two modules.
constexpr At89SerialRow kAt89S52SerialRows[] = {kAt89SerialExitRow, At89CableRow(),
                                                At89SocketRow("2: AT89S52DIP40")};

struct At89SerialState;

// How the write paces itself.
struct At89WritePace {
  uint32_t flushEvery;  // bytes per bulk write (and per progress step)
  int byteWaits;        // 0x19 pauses after each byte
  int pageWaits;        // long waits after each page
};

// How a module speaks the instruction set of its chip.
struct At89SerialStyle {
  uint8_t capture;       // 0x01 or 0x02
  bool fixedPause;       // each half bit one 0x18 pause, at one speed only
  bool resetEachStep;    // RST low, then high again before each speed step
  int echoAfter;         // the byte of Programming Enable after which the chip answers
  uint8_t echo;          // what it answers
  uint32_t page;         // bytes of a page instruction
  bool pageLowByte;      // page instructions carry the low address byte too
  void (*noAnswer)();    // logs what an entry without an answer says
  bool (*enter)(At89SerialState&);  // what each operation enters programming mode by
  int eraseWaits;        // long waits after Chip Erase
  At89WritePace pace;
};

struct At89SerialState : FrameState {
  explicit At89SerialState(const At89SerialStyle& st) : style(&st) {}
  const At89SerialStyle* style;
  const At89SerialRow* row = nullptr;
  uint32_t lastAddress = 0;  // len= - 1
  int32_t vccMv = 5000;
  int32_t step = 0;          // the speed step of the running operation
  bool supplyWeak = false;   // the last entry failed on its supply check
};

constexpr int32_t kAt89SerialSteps = 10;
constexpr int32_t kAt89SerialTries = 32;  // per step
constexpr int32_t kAt89SerialLastPortModel = 2049;

// Serial instructions of the AT89S52 and AT89S8253.
constexpr uint8_t kAt89Programming = 0xAC;  // enable, erase, lock and fuse writes
constexpr uint8_t kAt89Enable = 0x53;
constexpr uint8_t kAt89ChipErase = 0x80;
constexpr uint8_t kAt89WriteLock = 0xE0;    // + the mode or the lock bits
constexpr uint8_t kAt89ReadByte = 0x20;
constexpr uint8_t kAt89ReadLock = 0x24;
constexpr uint8_t kAt89ReadSignature = 0x28;
constexpr uint8_t kAt89ReadPage = 0x30;
constexpr uint8_t kAt89WritePage = 0x50;
constexpr uint8_t kAt89LongWait = 0x1B;
constexpr uint8_t kAt89ShortWait = 0x1A;
constexpr uint8_t kAt89BytePause = 0x19;

// The cable's pins as the picture names them.
extern const char* const kAt89CableLegend[];

// --- Selection -----------------------------------------------------------------

// The row of ChipIndex; a model whose engine lacks the line commands, or a
// len= that does not fill whole pages, is refused.
bool ChooseAt89SerialRow(At89SerialState& s, At89SerialRow* table, const At89SerialRow* rows, size_t count);
// The configuration, the cable's picture (row 1, legend not null), VPP off at
// 5 V, ground, the supply level. VCC reaches the chip only when an operation
// starts.
void SetUpAt89Serial(const At89SerialState& s, const char* const* legend);
// DeviceInfo: no data area, the row's ground, no contact check.
ChipDescription At89SerialChip(const At89SerialState& s);

// --- Serial lines --------------------------------------------------------------

// One byte, most significant bit first, at the state's step; queued.
void At89SpiByte(const At89SerialState& s, uint8_t b);
void At89SpiSend(const At89SerialState& s, std::initializer_list<uint8_t> bytes);
// Shifts 0xFF; the byte the chip answered joins the next reply.
void At89SpiRead(const At89SerialState& s);

// What the AT89S52's modules log when no step answered.
void LogAt89NoContact();

// --- Program mode --------------------------------------------------------------

// RST low, VCC and the clock on, RST high and the power-up wait, the supply
// checked; then Programming Enable, at each speed step up to 32 times, until
// the chip answers. False with VPP, then VCC, off and ErrorFlag 1 when the
// supply is weak or no step answered (the style's lines logged).
bool EnterAt89Serial(At89SerialState& s);

// --- Operations ----------------------------------------------------------------

// Read, blank check or verify from 0 to the last address, page by page, 64
// bytes to a reply. Ends with ShowProgress(-1) and the power off; the first
// difference fails at its address with the chip's byte.
bool At89SerialPages(At89SerialState& s, Mcs51Pass pass);

// Pages from 0 to the last address at the style's pace, then every byte read
// back (a locked or busy chip, or a bit that did not take, fails at its
// address). Ends with the power off.
void At89SerialWrite(At89SerialState& s);

// The handlers every module has, each after the style's entry: Chip Erase and
// its long waits, then every byte read back; blank check, write, verify, read
// (blank check, verify and read after the lock bits: a chip whose lock bit 2
// hides the code fails with the protection's message).
void At89SerialEraseOp(At89SerialState& s);
// The erase alone, in programming mode.
void At89SerialErase(At89SerialState& s);
void At89SerialBlankCheckOp(At89SerialState& s);
void At89SerialWriteOp(At89SerialState& s);
void At89SerialVerifyOp(At89SerialState& s);
void At89SerialReadOp(At89SerialState& s);

// The lock modes of option box 1 (item 0: mode 1; 1: modes 1 and 2; 2: modes
// 1 to 3), each a whole cycle of its own entry that reads the lock bits back.
// The first cycle that fails fails the lock.
void At89SerialLockModes(At89SerialState& s);
