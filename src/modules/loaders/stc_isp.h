// The STC boot loaders, reached through the programmer's UART bridge
// (uart_bridge.h): the chip is powered, caught with 0x7F bytes right after
// power-on, switched to a faster line where it erases or writes, and powered off
// again after every operation. One engine for every STC boot-loader module; a
// module fills an StcIspTable with what its loader does differently (frames,
// answers, tries, texts, packages) and keeps its directive list and key file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "catalogue/device_keys.h"
#include "modules/family_frame.h"

// The host frame's checksum: a 16-bit sum (two bytes, high first) or the low
// byte of the sum alone.
enum class StcChecksum : uint8_t { k16, k8 };

constexpr uint8_t kStcHostHeader[] = {0x46, 0xB9, 0x6A};
constexpr uint8_t kStcFrameEnd = 0x16;
constexpr uint8_t kStcAnswerStart = 0x46;

// 46 B9 6A, the length from 0x6A through the end byte, command, payload,
// checksum of the bytes from 0x6A through the payload, 16.
std::vector<uint8_t> StcFrame(uint8_t command, std::span<const uint8_t> payload, StcChecksum sum);
// A frame that names the chip: command, lead, 00 36 01 and the MCU ID the
// loader's status frame reported (set-up, checks, end of writing).
std::vector<uint8_t> StcIdFrame(uint8_t command, uint8_t lead, std::array<uint8_t, 2> id, StcChecksum sum);
// The loader's oscillator from the count c of its status frame, caught at a
// bit time of syncBitTime: f = baud x c x 12 / 7.
double StcClockMhz(uint32_t count, uint16_t syncBitTime);
// The bridge counts bit times in ticks of 12 MHz.
constexpr uint32_t kStcBridgeTickHz = 12'000'000;

// Where the chip sits for one pkg= value: picture, configuration, ground,
// supply and clock pins and the pins the contact check looks at.
enum class StcPicture : uint8_t { kChipPins, kInSocket, kPlace };
struct StcPackage {
  int32_t pkg;
  StcPicture picture;
  int pictureRow;           // kInSocket: the socket row of pin 1
  int pins;                 // kChipPins, kInSocket: the chip's pin count
  const char* placePicture; // kPlace
  const char* configuration;
  int gndPin;
  int vccPin;
  int clockPin;
  uint64_t contactMask;
};

constexpr uint64_t StcPin(int n) { return uint64_t{1} << (n - 1); }

// The socket places of the loaders clocked by the programmer: DIP40 and DIP20
// in their own rows, DIP16 and DIP18 with pin 1 at socket pin 11.
inline constexpr StcPackage kStcDip40{40, StcPicture::kChipPins, 0, 40, nullptr, "stc89c52isp40.bit", 20, 40, 19,
    StcPin(1) | StcPin(2) | StcPin(9) | StcPin(10) | StcPin(11) | StcPin(19) | StcPin(20) | StcPin(40)};
inline constexpr StcPackage kStcDip20{20, StcPicture::kChipPins, 0, 20, nullptr, "stc20pin.bit", 20, 30, 15,
    StcPin(11) | StcPin(12) | StcPin(13) | StcPin(15) | StcPin(20) | StcPin(22) | StcPin(23) | StcPin(30)};
inline constexpr StcPackage kStcDip16{16, StcPicture::kInSocket, 11, 16, nullptr, "stc16pin.bit", 18, 30, 15,
    StcPin(11) | StcPin(12) | StcPin(13) | StcPin(15) | StcPin(18) | StcPin(24) | StcPin(25) | StcPin(30)};
inline constexpr StcPackage kStcDip18{18, StcPicture::kInSocket, 11, 18, nullptr, "stc18pin.bit", 19, 30, 15,
    StcPin(11) | StcPin(12) | StcPin(13) | StcPin(15) | StcPin(19) | StcPin(23) | StcPin(24) | StcPin(30)};

// An erase: the frame's head as hex text (the countdown 0x7F..0x0E, checksum
// and end byte follow), the reply wait, how many receive calls the answer may
// take and the answer's length.
struct StcEraseFrame {
  const char* head;
  int32_t replyWait;
  int32_t tries;
  int32_t answerLength;
  bool answerStarts46;  // the answer must also start with 0x46
  uint8_t countdownLast = 0x0E;  // the countdown runs 0x7F down to this byte
  bool anyLength = false;        // any answer of at most answerLength bytes
  int32_t lead = 0;              // WaitSteps before the frame
  int32_t settle = 0;            // the frame flushed, then WaitSteps before the answer is read
};

// The loaders that talk eight data bits without parity (10-bit characters)
// and close frames with a one-byte sum: no 0x50 set-up; the speed is
// announced and confirmed as fixed frames, the line then runs at twice the
// other loaders' bit time, and the loader takes five checks there unanswered.
struct StcPlainSpeed {
  const char* announce;    // 0x8F, hex text
  const char* confirm;     // 0x8E, hex text
  int32_t afterAnnounce;   // WaitSteps after the announcement's answer
  int32_t beforeChange;    // WaitSteps before the line changes
  uint8_t checkLead;       // the checks: 80 lead 00 36 01 ID
  int32_t afterCheck;      // WaitSteps after each check
};

// What one module's loader does, as far as it differs from another's.
struct StcIspTable {
  std::span<const StcPackage> packages;
  int inCircuitClockPin;
  const char* notFound;          // no answer to 30 synchronisation tries
  StcEraseFrame autoErase;            // the erase of the one-pass write
  StcEraseFrame erase;                // the erase operation
  bool blockWaits;               // a short wait after each block, a long one after its answer
  const char* written;           // all blocks written
  bool endOfWriting;             // 69 00 00 36 01 ID after the blocks, its answer not read
  // Options to the option frame's payload (after its command byte).
  std::vector<uint8_t> (*optionPayload)(const int32_t* options);
  int32_t optionAnswer;          // the longest answer taken
  const char* optionFailed;
  // The option bytes of a status frame into Options (after the common four).
  void (*moreOptions)(const uint8_t* status, int32_t* options);
  StcChecksum checksum = StcChecksum::k16;  // of the write and option frames
  uint32_t block = 128;          // data bytes per write frame
  int32_t blockAnswer = 10;      // the write frame's answer
  int32_t blockPause = 0;        // WaitSteps after each block's answer
  // The 8-bit loaders (nullptr: parity, 11-bit characters, the 0x50 set-up).
  const StcPlainSpeed* plainSpeed = nullptr;
  int32_t statusLongest = 55;     // the status frame's longest answer taken
  int32_t statusShortest = 33;    // and its shortest: every byte the operations read
  int32_t powerUpWait = 10;       // WaitSteps with the supply on, before the chip runs
  int32_t rows = 0;               // 0: ChipIndex reduced to its lowest bit; else 0 to rows - 1
  bool frameShortWait = false;    // 0x1A after each block's frame
  uint32_t answeredBelow = 0xFFFFFFFF;  // blocks from this address on go out without an answer
  int32_t optionCopies = 1;       // the option frame sent this often, answered once
  int32_t optionReplyWait = 100;
  bool optionExact = false;       // the option answer is exactly optionAnswer bytes
  // Where the status frame reports option bytes 0 to 3 (-1: not reported);
  // nullptr: 28, 29, 30 and 32.
  std::array<int, 4> (*statusOptions)(const uint8_t* status) = nullptr;
  bool longWaitAfterAnswer = false;  // the long wait after each block's answer, without the short one
  // A sync answer that does not start with 0x46 ends the connection with this
  // text (nullptr: the loader is tried again).
  const char* foreignSync = nullptr;
  // The option bytes the option frame carries, for the read-back (nullptr: StcOptionBytes).
  std::array<uint8_t, 4> (*optionBytes)(const int32_t* options) = nullptr;
  // The loader erases whole 512-byte sectors: the count of 256-byte blocks is even.
  bool eraseBy512 = false;
};

// What the 8-bit loaders (STC12C2052, STC12C54) share: the speed frames, and
// in their tables the cable's XTAL1 line (from socket pin 19, its legend's
// line 5: a clock on pin 20 would leave the target unclocked), one-byte sums,
// 128-byte blocks answered in 9 bytes, an option answer of exactly 8 bytes, a
// status frame of at least 39 and no end-of-writing frame. Each module sets
// the rest.
inline constexpr const char* kStcPlainAnnounce = "46b96a000c8fc0cc3f6878833316";
inline constexpr const char* kStcPlainConfirm = "46b96a000b8ec0cc3f6878ae16";
constexpr StcIspTable StcPlainTable() {
  StcIspTable t{};
  t.inCircuitClockPin = 19;
  t.blockWaits = false;
  t.endOfWriting = false;
  t.optionAnswer = 8;
  t.moreOptions = nullptr;
  t.checksum = StcChecksum::k8;
  t.block = 128;
  t.blockAnswer = 9;
  t.statusShortest = 39;
  t.optionExact = true;
  return t;
}
// Their function list (the watchdog prescaler box) and option grid.
inline constexpr const char* kStcPlainList[] = {
    "$Fonc:", "40 АвтоЗапись", "$DisTool:", "22,23,24,25,26,27,30,31,", "$Radio1:07 WDT(预分频)",
    "2",      "4",             "8",         "16",                       "32",
    "64",     "128",           "256",       "$end"};
inline constexpr const char* kStcPlainSets[] = {
    "0: (只有一种类型)",
    "n=Low RST(低压复位),v=1,a=0,b=6,0=3.7v,1=3.3v",
    "n=OSC(振荡方式),v=1,a=1,b=1,0=RC,1=Ext",
    "n=Idle(空闲),v=1,a=2,b=3,0=Yes,1=No",
    "n=WDT(上电启动),v=1,a=2,b=5,0=Yes,1=No",
    "n=P1.0/1(下载相关),v=1,a=3,b=0,0=Yes,1=No",
    "n=EraseData,v=1,a=3,b=1,0=Yes,1=No",
    "$end",
};

// Option bytes 0 to 3 (the loader's MSR0 to MSR3) from Options: words 0, 1,
// 2 and 3, byte 2 with the watchdog prescaler of option box 1 in its low
// three bits.
std::array<uint8_t, 4> StcOptionBytes(const int32_t* options);
// The 29-byte frame's payload: bytes 0, 1, 2, 3, four FF, byte 3, seven FF,
// four 00.
std::vector<uint8_t> StcShortOptionPayload(const int32_t* options);
// The 40-byte frame's payload of the 8-bit loaders: bytes 0, 1, 2, FF, byte
// 3, 00 7A 26 6C, byte 3, FF, bytes 0, 1, four FF, byte 2, seven FF,
// 00 7A 26 6C and three FF.
std::vector<uint8_t> StcPlainOptionPayload(const std::array<uint8_t, 4>& bytes);

// The 41-byte frame's payload: the same with 00 5B 82 90 in place of 00 7A 26 6C.
std::vector<uint8_t> StcLongOptionPayload(const int32_t* options);
// Option byte 0 with the oscillator start-up delay of option box 2 in its bits
// 4 and 5; the 29-byte frame with it; the delay read back from a status frame.
std::array<uint8_t, 4> StcDelayOptionBytes(const int32_t* options);
std::vector<uint8_t> StcDelayOptionPayload(const int32_t* options);
void StcDelayFromStatus(const uint8_t* status, int32_t* options);

constexpr size_t kStcStatusArea = 96;

struct StcState : FrameState {
  const StcIspTable* loader = nullptr;
  const StcPackage* package = nullptr;  // nullptr: the in-circuit cable
  int clockPin = 0;
  std::array<uint8_t, kStcStatusArea> status{};  // the loader's last status frame
};

// len= the flash in whole 128-byte blocks, pkg= the package (not on the cable),
// vcc= the socket supply.
inline constexpr DeviceKey kStcKeys[] = {
    {"len=", KeyKind::kSize, 0, 128, 0x10000, true},
    {"pkg=", KeyKind::kVariant, 0, 0, 255, false},
    {"vcc=", KeyKind::kVoltage, 3300, 2000, 5500, false},
};

bool StcChoose(StcState& s);
void StcInit(StcState& s);
ChipDescription StcChip(const StcState& s);

// The handlers: erase, read information, read configuration, the one-pass
// write, and the operations the loader cannot do (no flash read-back).
void StcErase(StcState& s);
void StcReadInfo(StcState& s);
void StcReadConfig(StcState& s);
void StcAutoWrite(StcState& s);
void StcNotServed(StcState& s);

inline constexpr FamilyOp<StcState> kStcOps[] = {
    {21, StcErase},     {23, StcNotServed},   {24, StcNotServed}, {25, StcNotServed}, {26, StcNotServed},
    {27, StcNotServed}, {28, StcReadInfo},    {29, StcReadConfig}, {40, StcAutoWrite},
};

// Steps the handlers are made of, for tests and later loaders.
bool StcConnect(StcState& s, uint16_t bitTime);
bool StcHandshake(StcState& s);
bool StcWriteOptions(StcState& s);
void StcPowerOff();
// Below firmware 6 the bridge is missing: logged, ErrorFlag 1, false.
bool StcFirmwareServes();
uint32_t StcFlashSize(const StcState& s);
void StcSendFrame(const std::vector<uint8_t>& frame);
// A frame (hex text) and the line moved to the speed it asks for, in one bulk
// write: the loader answers at that speed as soon as the frame is in.
void StcSendThenRetune(std::string_view frame, uint16_t bitTime, uint8_t charBits, uint16_t parity);
// The erase count: 256-byte blocks covering the whole flash (len=), an even
// count where the loader erases 512-byte sectors.
uint8_t StcEraseBlocks(const StcState& s);
// The erase frame (head with the count, countdown, checksum, end) and its late answer.
void StcSendErase(const StcEraseFrame& erase, uint8_t blocks, StcChecksum sum = StcChecksum::k16);
bool StcEraseAnswered(const StcEraseFrame& erase);
// Every block that is not blank, with its progress; false with ErrorFlag and
// ErrorAddress at the first block the loader did not take.
bool StcWriteBlocks(StcState& s);
