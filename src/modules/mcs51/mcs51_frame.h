// The frame of the 40-pin 8051 modules that program in parallel (high-voltage)
// mode, on the family frame (modules/family_frame.h: entry, selection, key
// table, describe). It holds what those modules share: the socket's pin roles,
// the package set-up (DIP40 in the socket, or the 44-pin adapter), the standard
// program-mode entry, the address setter driven by each module's (bit, pin)
// table, the byte-write loop, the block loops of read, blank check and verify
// (256-byte replies of 0x20, or 64-byte replies of read strobes) with hooks for
// gaps, banks and areas, the signature read and its check, the lock dispatcher
// and the contact values of the describe. A module file keeps its chip table,
// its key table, its levels, the mode pins, strobes and waits of each operation
// and its lists, and writes only what differs from this frame.
//
// Rules every module on this frame keeps:
// - every path of every handler ends VPP, then VCC, off (the loops, the checks
//   and PowerDown() of the family frame do it);
// - no high voltage reaches a pin before the chip's VCC is on and checked: the
//   entry checks the supply, and VPP goes on only through Mcs51ApplyVpp();
// - what a module cannot serve (package, model, sizes) is refused at selection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "modules/family_frame.h"

// Socket pins of a 40-pin 8051. In DIP40 socket pin = chip pin; the 44-pin
// adapter keeps these numbers for every signal but VCC and VPP.
struct Pin51 {
  static constexpr int kRst = 9;
  static constexpr int kXtal2 = 18;
  static constexpr int kXtal1 = 19;  // also the clock pin
  static constexpr int kGnd = 20;
  static constexpr int kPsen = 29;
  static constexpr int kProg = 30;  // ALE/PROG: program and erase strobe
  static constexpr int kEa = 31;    // EA/VPP as a logic level
  static constexpr int kVcc = 40;
  static constexpr int P1(int bit) { return 1 + bit; }   // address bits 0-7, port 0 of the programmer
  static constexpr int P2(int bit) { return 21 + bit; }
  static constexpr int P3(int bit) { return 10 + bit; }
  static constexpr int P0(int bit) { return 39 - bit; }  // data: command 0x21 drives them
};

// Programmer commands of the 40-pin 8051 configurations.
constexpr uint8_t kCmd51DataPort = 0x21;    // b: drives P0 in port mode 15
constexpr uint8_t kCmd51LatchData = 0x22;   // P0 into the next reply byte
constexpr uint8_t kCmd51Wait19 = 0x19;      // shortest wait ("100 µс")
constexpr uint8_t kCmd51ShortWait = 0x1A;   // "1 мс"
constexpr uint8_t kCmd51LongWait = 0x1B;
constexpr uint8_t kCmd51Wait1C = 0x1C;
constexpr uint8_t kPortModeRead51 = 7;      // P0 released: the chip drives it
constexpr uint8_t kPortModeDrive51 = 15;    // P0 driven by 0x21

// The chip row of the Atmel-type layout.
struct Mcs51Row {
  char name[16];         // "1: AT89S8252"; row 0 "Exit"
  uint8_t codes[3];      // 12, 19, 1 in chip rows; read by no operation
  int32_t lastAddress;   // inclusive
  uint8_t oneTime;       // one-time programmable
};

constexpr Mcs51Row AtmelRow(const char* name, int32_t last, uint8_t oneTime = 0) {
  Mcs51Row row{};
  CopyName(row.name, name);
  if (last != 0) {
    row.codes[0] = 12;
    row.codes[1] = 19;
    row.codes[2] = 1;
  }
  row.lastAddress = last;
  row.oneTime = oneTime;
  return row;
}
constexpr Mcs51Row kMcs51ExitRow = AtmelRow("Exit", 0);

// Where the chip sits and what the configuration, the supplies and the contact
// check use there.
struct Mcs51Placement {
  const char* configuration;  // loaded at selection
  int32_t gndPin;
  int32_t vccPin;             // SocketVccPin
  int32_t vppPin;             // SocketVppPin
  uint64_t contactMask;       // bit k-1 = socket pin k
};
constexpr Mcs51Placement kMcs51Dip40{"vtm2003.bit", Pin51::kGnd, Pin51::kVcc, Pin51::kEa, SocketPins(1, 40)};
// Pins 10, 21 and 32 are not tested on the adapter.
constexpr Mcs51Placement kMcs51Adapter44{"vtm2003at51plcc44.bit", Pin51::kGnd, 42, 33, 0xFF'7FEF'FDFFull};

// One bit of the address and the socket pin that carries it.
struct AddressLine {
  uint8_t bit;
  uint8_t pin;
};
// Bits 8 to 13 on P2.0 to P2.5: what every 40-pin module drives above port 0.
constexpr AddressLine kMcs51Bits8To13[] = {{8, 21}, {9, 22}, {10, 23}, {11, 24}, {12, 25}, {13, 26}};

// The bus of a module: its address lines above bit 7 in the order they are
// driven, and its mode pins in the order of its mode strings.
struct Mcs51Bus {
  std::span<const AddressLine> address;
  std::span<const int8_t> modePins;
};
// Mode pins of the Atmel-type parts: P2.6, P2.7, P3.3, P3.6, P3.7.
constexpr int8_t kAtmelModePins[] = {27, 28, 13, 16, 17};

// What every parallel 8051 module keeps.
struct Mcs51State : FrameState {
  explicit Mcs51State(const Mcs51Bus& b) : bus(&b) {}
  const Mcs51Bus* bus;
  const Mcs51Row* row = nullptr;  // Atmel-type rows; modules with their own rows leave it
  uint32_t lastAddress = 0;       // last buffer address the code operations reach, inclusive
  Mcs51Placement placement = kMcs51Dip40;
  uint8_t addressLow = 0;         // the low address byte last sent to port 0
};

// --- Selection -----------------------------------------------------------------

// A row the frame can serve: a chip, and one that the code buffer holds in
// whole 256-byte blocks.
bool ServesMcs51Row(const Mcs51Row& row);
// Whether the loops can serve `last` (inclusive) without running past the code buffer.
bool Mcs51FitsBuffer(uint32_t last);

// Choose of the Atmel-type rows: the row of ChipIndex (refused when it names no
// chip), its last address.
template <size_t N>
bool ChooseMcs51Row(Mcs51State& s, Mcs51Row (&table)[N], const Mcs51Row (&rows)[N], const RowRule& rule = {}) {
  const Mcs51Row* row = SelectRow(s, table, rows, ServesMcs51Row, rule);
  if (row == nullptr) return false;
  s.row = row;
  s.lastAddress = static_cast<uint32_t>(row->lastAddress);
  return true;
}

// Whether the device name asks for the 44-pin adapter ("*P44" or "*Q44").
bool Mcs51OnAdapter();
// Choose step of the placement: `adapter` when the name asks for it, else
// `dip`. A placement whose VCC or VPP pin the connected model cannot switch is
// refused.
// Sets the chip's pins for the key checks.
bool ChooseMcs51Placement(Mcs51State& s, const Mcs51Placement& dip = kMcs51Dip40,
                          const Mcs51Placement& adapter = kMcs51Adapter44);
// Set-up step: loads the placement's configuration, sets GndPin, SocketVccPin,
// SocketVppPin and PinMask, and routes ground.
void SetUpMcs51Placement(const Mcs51State& s);

// --- Program mode --------------------------------------------------------------

// The standard program-mode entry: leave the pin test mode; ground; the VCC and
// VPP levels; port mode 15; VCC on its pin; port mode 7; pin options on XTAL2
// and XTAL1; the clock on XTAL1; VPP off; RST high, PSEN low, ALE/PROG high, EA
// high. Then the supply is checked, before any high voltage: false, with VPP
// then VCC off and ErrorFlag 1, when it is weak.
bool Mcs51EnterProgramMode(int32_t vccMv, int32_t vppMv);
// VPP onto SocketVppPin and the supply checked again; false (VPP, VCC off,
// ErrorFlag) when weak.
bool Mcs51ApplyVpp();
// The supply checked with power on; a weak one switches VPP, then VCC, off.
bool Mcs51SupplyHolds();
// EA high as a logic level after all pins were driven low: its own pin and
// SocketVppPin, which on the 44-pin adapter is a second EA pin of the same node.
void Mcs51EaHigh();

// An operation's mode: the port mode, the levels of the module's mode pins
// ('H', 'L', or '-' for a pin the operation leaves as it is), and the pins that
// get the pin option first (0 ends the list).
struct Mcs51Mode {
  uint8_t portMode;
  const char* levels;
  std::array<int8_t, 3> options;
};
void SetMcs51Mode(const Mcs51State& s, const Mcs51Mode& mode);
// The mode pins alone, from a level string in the module's pin order.
void SetMcs51ModePins(const Mcs51State& s, const char* levels);

// --- Address -------------------------------------------------------------------

// Keeps a's low byte, sends it to port 0 (P1, pins 1-8), then each line of the
// module's table (SetPin, in table order).
void Mcs51SetAddress(Mcs51State& s, uint32_t a);
// Low byte + 1 (within 8 bits) to port 0; the high lines stay as they are.
void Mcs51NextAddress(Mcs51State& s);

// --- Loops ---------------------------------------------------------------------

// Where a block of a loop lies: its buffer offset and the address the chip is
// given for it.
struct Mcs51Block {
  uint32_t buffer;
  uint32_t chip;
};
// Runs before each block's address is set (before each flush group of the
// write loop): may move the block on over a gap (never back; the chip address
// moves with it unless the hook gives another), give the chip another address
// (a bank's), or drive pins (a bank or an area). It must leave
// the port mode and the mode pins of the operation as they were.
using Mcs51BlockHook = void (*)(Mcs51State&, Mcs51Block&);

enum class Mcs51Pass { kRead, kBlankCheck, kVerify };

// How the block loop reads.
struct Mcs51Reads {
  uint32_t blockSize = 256;  // 256: one 0x20 reply; 64: read strobes into one 64-byte reply
  // 64-byte blocks: queues what puts one byte into the reply (e.g. command 0x22);
  // the frame steps the address after it.
  void (*strobe)(Mcs51State&) = nullptr;
  // 64-byte blocks: queued after each address step (pauses the bitstream needs).
  void (*afterStep)(Mcs51State&) = nullptr;
  Mcs51BlockHook atBlock = nullptr;
};

// Read, blank check or verify of the buffer from 0 to the chip's last address,
// block by block: ShowProgress, the address setter, the reply. Read stores the
// chip's bytes in the buffer; blank check and verify compare every byte up to
// the last address with 0xFF or with the buffer, and report the first
// difference at its address with the chip's byte (VPP, VCC off, ErrorFlag 1).
// Ends with ShowProgress(-1) and VPP, then VCC, off. True when nothing differed.
bool Mcs51ReadBlocks(Mcs51State& s, Mcs51Pass pass, const Mcs51Reads& how = {});

// How the write loop programs.
struct Mcs51Writes {
  uint32_t flushEvery = 16;  // bytes per bulk write: 16, 32, ... 256
  void (*program)(Mcs51State&, uint8_t) = nullptr;  // one byte at the address on the pins
  bool skipErased = false;   // 0xFF is stepped over, not programmed
  Mcs51BlockHook atBlock = nullptr;
  // The chip's status after the last byte, power still on: false when it says
  // the write failed (it has said why); the write then fails.
  bool (*ready)(Mcs51State&) = nullptr;
};

// The byte loop from 0 to the chip's last address: at each flush group a flush,
// ShowProgress and the full address; then the byte's strobe and the address
// step. Ends with a flush, ShowProgress(-1), the status check and VPP, then
// VCC, off. It does not read the bytes back: verify is its own operation.
void Mcs51WriteBytes(Mcs51State& s, const Mcs51Writes& how);

// --- Identification ------------------------------------------------------------

// Keeps the signature bytes at the given offsets of a reply in LastReadId (at
// most four; the rest 0).
void KeepMcs51Id(const uint8_t* reply, std::span<const uint32_t> offsets);
// "MFA = %02x,%02x,%02x" with the first three bytes of LastReadId.
void LogMcs51Id();

// The check before erase, write and Go: a line without identification bytes
// takes any chip; otherwise LastReadId's first `bytes` are compared with the
// line's (IdAccepted: another chip is named and the operator may go on with
// it, continuous mode stops).
bool Mcs51IdAccepted(int bytes);

struct Mcs51IdCheck {
  int bytes = 2;                   // compared: 2 or 3
  bool logPairs = true;            // "R=(%02x,%02x)  S=(%02x,%02x)"
  const char* refusal = nullptr;   // logged when the chip is another and the operator stops
};
// Runs the module's identification read (false when it failed: its supply was
// weak) and compares (Mcs51IdAccepted). False, ErrorFlag 1, when the read
// failed or the chip is not the line's and the operator stops; the caller then
// writes nothing.
bool CheckMcs51Id(Mcs51State& s, bool (*readId)(Mcs51State&), const Mcs51IdCheck& check = {});

// Before an erase of a family whose lock hides the signature (it then reads
// 0xFF in every byte): the module's identification read, then
// IdAcceptedBeforeErase. *compareAfter asks the caller to compare the
// identification again once the erase has cleared the lock
// (Mcs51IdAcceptedAfterErase). False, ErrorFlag 1, when the read failed or
// the chip is another and the operator stops.
bool CheckMcs51IdBeforeErase(Mcs51State& s, bool (*readId)(Mcs51State&), int bytes, bool* compareAfter);
// After such an erase passed: the identification read again and compared.
bool Mcs51IdAcceptedAfterErase(Mcs51State& s, bool (*readId)(Mcs51State&), int bytes);

// Whether the signature just read came from a chip: no maker's or device code
// is 0x00 or 0xFF, which is what a bus that no chip drives reads; one of the
// first two bytes of LastReadId must be another.
bool Mcs51MakerAnswered();
// A chip that gave no answer where one was needed.
constexpr const char* kMcs51NoAnswer = "ИМС не отвечает!*芯片无响应!";
// Before a step whose effect a read-back shows only on a chip that is there
// (a lock or configuration read that an empty bus could answer the same): the
// module's identification read, and the maker's code in it. Where the
// family's lock hides the signature, a chip locked before cannot be told from
// none and may be protected. False, ErrorFlag 1, with the reason logged, when
// no chip answers.
bool Mcs51ChipAnswers(Mcs51State& s, bool (*readId)(Mcs51State&), bool lockHidesId);
// Before a protect or configuration write: the chip answers (Mcs51ChipAnswers)
// and is the line's (Mcs51IdAccepted on `bytes`), as before a write. False,
// ErrorFlag 1, when no chip answers or another does and the operator stops:
// nothing is sent to the chip then.
bool Mcs51ChipIsTheLines(Mcs51State& s, bool (*readId)(Mcs51State&), int bytes, bool lockHidesId);

// --- Lock ----------------------------------------------------------------------

// A protect step whose choice asks for no lock bit would program nothing.
constexpr const char* kMcs51NoLockChosen = "Не выбраны биты защиты!*未选择加密位!";

// Lock bit 2 of the Atmel-type parts hides the code and the signature: every
// read answers 0xFF. After a pass over a chip that gives no way to read its
// lock, what such a chip shows (a read, a blank check or a passed verify of
// nothing but 0xFF, a verify whose difference read 0xFF) is put to the
// signature, read by `readId` into LastReadId: FF FF there says the chip may
// be protected, and the pass fails (a verify keeps its address and byte).
void Mcs51SayIfHidden(Mcs51State& s, Mcs51Pass pass, bool passed, bool (*readId)(Mcs51State&));

// The lock of other families makes every code read answer one value (`hidden`,
// mostly 0xFF) while the signature stays readable, or the family has none.
// Whether a pass over `size` bytes of `buffer` from 0 showed what such a
// locked chip answers: a read, or a verify that passed, over nothing but
// `hidden`; a blank check that passed (0xFF) or failed at its first byte on
// `hidden`; a verify whose first difference read `hidden` with only `hidden`
// before it.
bool PassShowsHidden(const uint8_t* buffer, size_t size, Mcs51Pass pass, bool passed, uint8_t hidden = 0xFF);
// The same over the buffer from 0 to the chip's last address.
inline bool Mcs51PassShowsHidden(const Mcs51State& s, Mcs51Pass pass, bool passed, uint8_t hidden = 0xFF) {
  return PassShowsHidden(s.buffer, size_t{s.lastAddress} + 1, pass, passed, hidden);
}
// Where no lock read tells a locked chip from a blank one: a pass that showed
// it logs that the chip may be protected, and a read or verify says so in its
// result line too. The pass's result stands: a blank chip still passes its
// blank check.
void Mcs51SayMaybeLocked(Mcs51Pass pass, bool shown);
inline void Mcs51SayIfLockMayHide(const Mcs51State& s, Mcs51Pass pass, bool passed, uint8_t hidden = 0xFF) {
  Mcs51SayMaybeLocked(pass, Mcs51PassShowsHidden(s, pass, passed, hidden));
}
// A pass's error report, kept across a lock read.
struct Mcs51ErrorReport {
  uint8_t flag;
  int32_t address;
  int32_t value;
  int32_t kind;
};
Mcs51ErrorReport KeepErrorReport();
void PutBackErrorReport(const Mcs51ErrorReport& report);
// A pass the lock explains: the protection's own message, the lock byte as
// read in ErrorValue, no address.
void FailLockedPass(uint8_t lock);

// Where the family reads its lock: a pass that showed what a locked chip
// answers asks `locked` (the lock read: true, with the byte read, when the
// lock hides the code), and a locked chip fails the pass with the
// protection's own message. False when it did; otherwise the pass's own
// result stands.
template <class S>
bool Mcs51PassNotLocked(std::type_identity_t<S>& s, bool shown, bool (*locked)(S&, uint8_t& lock)) {
  if (!shown) return true;
  const Mcs51ErrorReport report = KeepErrorReport();
  uint8_t lock = 0;
  if (locked(s, lock)) {
    FailLockedPass(lock);
    return false;
  }
  PutBackErrorReport(report);
  return true;
}
// Whether `n` bytes from `from` all hold `value`.
bool Mcs51AllAre(const uint8_t* from, size_t n, uint8_t value);
// The cycles of one choice of the protection box: their patterns in order (data
// for P0, or levels the module's cycle decodes).
struct Mcs51LockChoice {
  uint8_t count;
  std::array<uint8_t, 3> patterns;
};
struct Mcs51Lock {
  std::span<const Mcs51LockChoice> choices;  // by the item of option box 1
  bool (*enter)(Mcs51State&);                // program-mode entry and the lock mode
  // One cycle; false when it stopped (a weak supply: it has switched VPP, then
  // VCC, off).
  bool (*cycle)(Mcs51State&, uint8_t pattern);
  bool (*ready)(Mcs51State&) = nullptr;      // the chip's status after the last cycle
  // Before the entry: whether the chip answers and is the line's (false,
  // ErrorFlag 1, stops the lock before anything is programmed).
  bool (*chipFirst)(Mcs51State&) = nullptr;
};
// Runs the cycles of the choice in option box 1; a choice outside the list
// fails ("Превышен диапазон!") before anything is sent. The lock stops at the
// first cycle that stops, with ErrorFlag 1; it ends with VPP, then VCC, off.
// True (ErrorFlag 0) only when every cycle ran and the chip is ready.
bool RunMcs51Lock(Mcs51State& s, const Mcs51Lock& lock);

// --- Describe ------------------------------------------------------------------

// What words 5 to 7 of the describe report.
enum class Mcs51Contact {
  kSocket40,  // ground 20, socket pins 1 to 40, whatever the package
  kPlacement,  // the placement's ground pin and mask
  kNone,      // no contact check
};
ChipDescription Mcs51Chip(const Mcs51State& s, Mcs51Contact contact);

// cfg= of the modules whose grid table has the one set 0.
constexpr DeviceKey kMcs51GridKey{"cfg=", KeyKind::kVariant, 0, 0, 0, false};
