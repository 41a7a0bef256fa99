// What the SyncMOS in-circuit modules share. The chips take frames on two
// lines (control line 1 data, line 2 clock): an entry key of four frames
// (F8 FA 5A FD), then command frames that begin with FC (set address, erase,
// option access) followed by a data frame that begins with FE (bytes to write)
// or FF (bytes to read). SM39R12A2ICP and SM39R2051ICP clock every bit with
// line changes and sample the chip's answer on a socket pin; SM59R09A5 hands
// whole bytes to the programmer's I2C byte engine. The option registers 2 to 8
// (and 11) hold the same fields on SM39R12A2ICP, SM39R2051ICP and the
// parallel-programmed SM59RG1; their encoding is built here once, each module
// naming only its own clock table and the layout of its registers 4 to 6.
// Everything is queued; the callers flush.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ground/texts.h"
#include "modules/mcs51/mcs51_frame.h"
// Programmer commands of the in-circuit configurations.
constexpr uint8_t kSmSamplePin = 0x17;  // pin: its level into the pending reply
constexpr uint8_t kSmSampleAnswer = 0x03;  // byte engine: the chip's answer to an entry frame
constexpr uint8_t kSmByteWait = 0x19;   // after a written byte
constexpr uint8_t kSmShortWait = 0x1A;
constexpr uint8_t kSmLongWait = 0x1B;
constexpr uint8_t kSmEraseWait = 0x1C;
constexpr uint8_t kSmStreamWait = 0x1D;  // byte engine: after the FF of a read, before the first page written

// Frames of the chip.
constexpr uint8_t kSmCommand = 0xFC;
constexpr uint8_t kSmWriteData = 0xFE;
constexpr uint8_t kSmReadData = 0xFF;
constexpr uint8_t kSmWritePage = 0x05;     // FC 05 hi lo
constexpr uint8_t kSmSetAddress = 0x06;    // FC 06 hi lo, then the read stream
constexpr uint8_t kSmEraseCode = 0x03;
constexpr uint8_t kSmEraseOptions = 0x07;
constexpr uint8_t kSmOptionsDone = 0x0D;
constexpr uint8_t kSmWriteOption = 0x08;   // FC 08 n, then FE v
constexpr uint8_t kSmReadOptions = 0x09;   // FC 09 00, then FF and 16 bytes
constexpr uint8_t kSmEntryKey[] = {0xF8, 0xFA, 0x5A, 0xFD};

constexpr uint32_t kSmReadPage = 64;  // bytes to a reply
constexpr int kSmOptionBytes = 16;     // read by FC 09

constexpr const char* kSmCannotStart = "Не могу стартовать ICP!*不能启动ICP编程！";
constexpr const char* kSmEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kSmConfigNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

// Whether the connected model can switch VCC onto `pin`; else the selection's
// refusal in `why` (a chip left unpowered would never answer).
bool SmModelFeeds(int pin, std::string& why);

// --- Frames clocked bit by bit (SM39R12A2ICP, SM39R2051ICP) -------------------

// Eight bits of b, most significant first (a 1 clears line 1), each with a
// clock; then a ninth clock.
void SmBitSend(uint8_t b);
// The clock of a read byte after 0x3B: line 1 set (acknowledged), or cleared
// for the last byte of a stream.
void SmBitReadClock(bool last);
// A command frame: start, the bytes, end.
void SmBitCommand(std::span<const uint8_t> bytes);
// Start and the first byte of a data frame (FE or FF); the stream follows.
void SmBitOpenStream(uint8_t first);
// n bytes read into the pending reply (0x3B and its clock); the last one of a
// stream is not acknowledged.
void SmBitReadBytes(int n, bool endsStream);

struct SmBitPins {
  int option;  // where the chip's answer to an entry frame is sampled
  int ready;   // polled after the key: high once the chip is in program mode
};

// The entry key after the caller queued the chip's clock and VCC: the supply is
// checked, then up to 300 tries of F8 until the chip pulls the sampled pin
// low, the rest of the key and up to 30 polls of the ready pin. False when it
// never answered ("Не могу стартовать ICP!") or the supply is weak: VPP, VCC
// and the clock off, ErrorFlag 1.
bool SmBitEnter(const SmBitPins& pins);
// VPP, VCC and the clock off.
void SmBitPowerOff();

// The next page start of a walk at `a`: a page that would start at the gap's
// start (when that is not 0) starts at its end instead.
uint32_t SmGapWalk(uint32_t a, uint32_t gapStart, uint32_t gapEnd);

// What the page walks read and write of the bit-clocked chips.
struct SmBitWalk {
  uint32_t end;       // pages start below it
  uint32_t gapStart;  // 0: none
  uint32_t gapEnd;
};

enum class SmPass { kRead, kBlankCheck, kVerify, kErased };

constexpr Mcs51Pass Mcs51PassOf(SmPass pass) {
  return pass == SmPass::kRead ? Mcs51Pass::kRead : pass == SmPass::kVerify ? Mcs51Pass::kVerify
                                                                              : Mcs51Pass::kBlankCheck;
}

// Option register 2 with bit 0 clear protects the code, which then reads this.
constexpr uint8_t kSmProtectedRead = 0x00;
constexpr bool SmProtects(uint8_t option2) { return (option2 & 1) == 0; }

// Read, blank check or verify, page by page of 64 bytes: set address, the read
// stream, one reply. Every byte of a page is compared; the first difference
// fails at its address with the chip's byte (VPP, VCC, clock off; an erase's
// check also says "Ошибка очистки!"). The chip is entered before. Ends with the
// progress closed and everything off unless `keepPower`. True when nothing
// differed.
bool SmBitPages(uint8_t* buffer, const SmBitWalk& walk, SmPass pass, bool keepPower = false);
// Write, page by page of 128 bytes, each flushed.
void SmBitWrite(const uint8_t* buffer, const SmBitWalk& walk);
// The three erase frames with their pauses.
void SmBitErase();
// The option registers read by FC 09 into `out` (16 bytes).
void SmBitReadOptions(uint8_t* out);
// After the module's entry: the options read, the power off, and whether
// option register 2 (in `option2`) protects the code.
bool SmBitProtected(uint8_t& option2);
// The option writes between FC 07 and FC 0D, each flushed.
struct SmOption {
  uint8_t reg;
  uint8_t value;
};
void SmBitWriteOptions(std::span<const SmOption> options);

// Whether the option registers read back hold what was written; else
// "Ошибка записи конфигурации!" and ErrorFlag.
bool SmOptionsTaken(const uint8_t* readBack, std::span<const SmOption> written);
// "%02x," of bytes 0..count-1 after `head`.
void SmLogOptions(const char* head, const uint8_t* bytes, int count);

// The in-circuit cable of the models below 800 and what the two bit-clocked
// modules share around it: the firmware they need, the socket set-up, the
// list's opening tools and its closing boxes.
constexpr const char* kSmCableConfiguration = "sm39r_59r_icp.bit";
constexpr int32_t kSmCableVccPin = 21;
constexpr int32_t kSmCableOptionPin = 23;  // where the chip answers the entry key
constexpr int32_t kSmCableReadyPin = 24;
constexpr int32_t kSmCableModelsBelow = 800;
constexpr int32_t kSmVccMv = 5000;
constexpr const char* kSmHardwareTooOld = kTextHardwareTooOld;
inline constexpr const char* kSmBitListHead[] = {"$Fonc:",    "21 Стир.", "22 Пров.", "23 Зпс. ",
                                                 "24 Сверка", "25 Зп.Кфг", "$DisTool:", "26,28,30,31,"};
inline constexpr const char* kSmBitListTail[] = {
    "$Radio3:00,MAX810 time", "4мс", "8мс", "16мс", "50мс", "100мс", "200мс", "25мс", "$Radio4:00,ISP адрес",
    "0: НетISP", "1:$0F00~$0FFF", "2:$0E00~$0FFF", "3:$0D00~$0FFF", "4:$0C00~$0FFF", "$end"};

// The configuration and pins of the socket (or the cable), the chip off
// (`clockOff`: VPP, VCC and the clock, else VCC only), the ground, 5 V and the
// I2C lines idle, flushed.
void SmBitSetUpSocket(const char* configuration, int32_t gndPin, int32_t vccPin, uint64_t contactMask,
                      bool clockOff);

// The operations of the bit-clocked modules once the module's entry succeeded.
// Erase, then every cell read back: the erase gives no status.
void SmBitEraseChecked(uint8_t* buffer, const SmBitWalk& walk);
// The write, then everything off.
void SmBitWriteAll(const uint8_t* buffer, const SmBitWalk& walk);
// The option writes, then the registers read back: a write the chip did not
// take fails.
void SmBitWriteOptionsChecked(std::span<const SmOption> options);
// Only logs the first `count` registers: the grid keeps its values.
void SmBitLogOptions(int count);

// --- Option encoding (SM39R12A2ICP, SM39R2051ICP, SM59RG1) ---------------------

enum class SmPinFunction {
  kLowNibble,     // register 5 = Options[5] AND 0x0F
  kBoxTimesFour,  // register 5 = the pin-function box's item x 4 (Options[129])
  kChosenNibble,  // register 5 = Options[5]'s high nibble when its bit 4 is set, else its low nibble
};

struct SmOptionLayout {
  std::span<const uint8_t> clockCodes;  // register 4 by option box 1's item; none: 0xFF
  SmPinFunction pinFunction;
  int resetBox;    // option box whose item + 1 is register 6
  int ispBox;      // option box whose item is register 7
  bool writesOp11;  // register 11 from Options[11]
};

// The registers in their order (2 only when the Protect bit, Options[2] bit 0,
// is 0: 0x54 protects the code).
std::vector<SmOption> SmOptionValues(const int32_t* options, const SmOptionLayout& layout);
// The clock code of an item; an item the table has not got gets 0xFF.
uint8_t SmClockCode(std::span<const uint8_t> codes, int32_t item);
